// A small stand-in for the CoreFoundation objects that the signature check hands to the
// code-signing calls: immutable strings and file URLs, created with a count of one and
// destroyed by CFRelease. There is no retain; every object has exactly one owner.
#pragma once

#include <cstdint>
#include <string>

using CFIndex = long;
using UInt8 = uint8_t;
using Boolean = bool;
using CFStringEncoding = uint32_t;
using CFAllocatorRef = const void*;

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

class CFObject {
 public:
  virtual ~CFObject() = default;
  CFObject(const CFObject&) = delete;
  CFObject& operator=(const CFObject&) = delete;

 protected:
  CFObject() = default;
};

class CFString final : public CFObject {
 public:
  explicit CFString(std::string utf8) : utf8_(std::move(utf8)) {}
  const std::string& utf8() const { return utf8_; }

 private:
  std::string utf8_;
};

class CFURL final : public CFObject {
 public:
  CFURL(std::string file_system_path, bool is_directory)
      : path_(std::move(file_system_path)), is_directory_(is_directory) {}
  const std::string& file_system_path() const { return path_; }
  bool is_directory() const { return is_directory_; }

 private:
  std::string path_;
  bool is_directory_;
};

using CFTypeRef = const CFObject*;
using CFStringRef = const CFString*;
using CFURLRef = const CFURL*;

// Null when the text is not valid in the encoding; only UTF-8 is supported.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* c_str,
                                      CFStringEncoding encoding);

// Null for an empty path or one that holds a NUL byte (no file-system path does).
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex length, Boolean is_directory);

void CFRelease(CFTypeRef object);
