/*
 * Maps a file kind to its name suffix and builds the bytes that fill the benchmark files, fully
 * determined by kind and length.
 */
#include "os/file_kinds.h"

#include <cstring>

namespace qelv::os {

std::string get_extension(const FileKind& kind) {
  switch (kind.tag) {
    case FileKind::None:
      return "";
    case FileKind::Txt:
      return ".txt";
    case FileKind::Exe:
      return ".exe";
    case FileKind::Dll:
      return ".dll";
    case FileKind::Bin:
      return ".bin";
    case FileKind::Tmp:
      return ".tmp";
    case FileKind::Log:
      return ".log";
    case FileKind::Custom:
      // The dot is added here, so a custom name of "dat" gives ".dat".
      return "." + kind.custom;
  }
  return "";
}

std::vector<uint8_t> generate_content(ContentKind kind, uint64_t n) {
  switch (kind) {
    case ContentKind::Zeroes:
      return std::vector<uint8_t>(n, 0);
    case ContentKind::BytePattern: {
      std::vector<uint8_t> bytes(n);
      // The cast keeps the low 8 bits: the sequence starts 17, 148, 23, the last from 279 - 256.
      for (uint64_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(17 + 131 * i);
      return bytes;
    }
    case ContentKind::Text: {
      static constexpr char kText[] = "This is benchmark file content. ";
      // Leaves out the terminating null, so repeats join without a zero byte between them.
      constexpr std::size_t kLength = sizeof kText - 1;
      std::vector<uint8_t> bytes(n);
      for (uint64_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(kText[i % kLength]);
      return bytes;
    }
    case ContentKind::MzPattern: {
      std::vector<uint8_t> bytes(n, 0);
      // Up to 64 bytes the content stays all zero; the two letters appear from 65 bytes on.
      if (n <= 64) return bytes;
      bytes[0] = 'M';
      bytes[1] = 'Z';
      for (uint64_t i = 2; i < n; ++i) bytes[i] = static_cast<uint8_t>(23 + 97 * i);
      return bytes;
    }
    case ContentKind::Empty:
      return {};
  }
  return {};
}

}  // namespace qelv::os
