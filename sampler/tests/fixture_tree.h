// A temporary folder for fixture trees and scripts, removed with everything in it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace sampler::testing {

class FixtureTree {
 public:
  FixtureTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sampler-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;
  ~FixtureTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(const std::string& relative) const { return root_ / relative; }

  // Writes `content` to root/relative, creating folders; returns the full path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    const auto p = path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
  }

  // An executable shell script at root/relative.
  std::filesystem::path script(const std::string& relative, const std::string& body) const {
    const auto p = write(relative, "#!/bin/sh\n" + body);
    chmod(p.c_str(), 0755);
    return p;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace sampler::testing
