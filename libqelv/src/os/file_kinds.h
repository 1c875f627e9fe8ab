// What the file-creation test writes: the extension of every file name and the bytes of
// every file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelv::os {

struct FileKind {
  enum Tag : uint8_t { None, Txt, Exe, Dll, Bin, Tmp, Log, Custom };
  Tag tag = None;
  std::string custom;  // the extension without its dot, for Custom

  friend bool operator==(const FileKind&, const FileKind&) = default;
};

enum class ContentKind : uint8_t { Zeroes, BytePattern, Text, MzPattern, Empty };

// "" for None, else "." and the extension (".txt" for Txt, "." + custom for Custom).
std::string get_extension(const FileKind& kind);

// The content of every file for a requested size of n bytes.
std::vector<uint8_t> generate_content(ContentKind kind, uint64_t n);

}  // namespace qelv::os
