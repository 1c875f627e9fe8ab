/*
 * Turns a bundle directory into the text its signature covers, and supplies the SHA-256 helpers
 * for that. bundle_manifest first walks the tree and collects relative names, then sorts them, and
 * only then hashes each file. One file may come already open and is hashed through its descriptor,
 * the others are opened by name. A failure at any stage gives no manifest at all, not a partial
 * one.
 */
#include "platform/bundle_manifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

std::optional<std::string> descriptor_sha256_hex(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(1 << 16);
  off_t offset = 0;
  while (ok) {
    // Reads at an offset kept here, so the descriptor's own position neither matters nor moves.
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read leaves ok true and offset unchanged, so the same range is read again;
      // another error ends the loop.
      ok = errno == EINTR;
      continue;
    }
    offset += n;
    ok = EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &digest_length) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < digest_length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::optional<std::string> file_sha256_hex(const std::string& path) {
  // With O_NOFOLLOW the open fails if the name has become a symbolic link since the walk saw a
  // regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> hex = descriptor_sha256_hex(fd);
  close(fd);
  return hex;
}

std::optional<std::string> bundle_manifest(const std::string& bundle_root,
                                           const OpenedFile* opened) {
  const fs::path root(bundle_root);
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Does not follow links, so a link is seen as itself and refused below, even if its target is
    // a regular file.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return std::nullopt;
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) return std::nullopt;
    std::string relative = it->path().lexically_relative(root).generic_string();
    // A line feed in a name would let one file pass for two lines.
    if (relative.find('\n') != std::string::npos) return std::nullopt;
    if (relative != kBundleSignatureName) files.push_back(std::move(relative));
  }
  if (ec) return std::nullopt;

  std::sort(files.begin(), files.end());  // char_traits<char> compares bytes as unsigned
  bool opened_listed = false;
  std::string manifest;
  for (const std::string& relative : files) {
    const bool is_opened = opened != nullptr && relative == opened->path_in_code;
    std::optional<std::string> hash = is_opened ? descriptor_sha256_hex(opened->descriptor)
                                                : file_sha256_hex((root / relative).string());
    if (!hash) return std::nullopt;
    opened_listed |= is_opened;
    manifest += *hash + "  " + relative + "\n";
  }
  if (opened != nullptr && !opened_listed) return std::nullopt;
  return manifest;
}
