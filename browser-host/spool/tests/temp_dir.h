// A fresh directory under the temporary folder, removed with its contents when
// the object goes away. Tests only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::spool::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as text.
  std::string File(std::string_view name) const;
  // Writes `content` to `name` inside the directory and returns its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velmora::spool::testing
