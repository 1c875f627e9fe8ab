// The file-creation test: the cost of creating, writing and closing many small files in
// a private scratch folder under the temporary directory, from one thread or several.
// Every file and folder it makes is removed again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "os/file_kinds.h"
#include "run/worker_threads.h"

namespace qelv::os {

struct FileCreationConfig {
  enum class Base { TemporaryDirectory, CurrentDirectory, Path };
  Base base = Base::TemporaryDirectory;
  std::filesystem::path base_path;  // for Base::Path
  FileKind file_kind;
  uint64_t file_count = 0;
  uint64_t file_size = 0;
  uint64_t threads = 1;  // below 2: the calling thread makes every file
  uint64_t depth = 0;    // levels of nested folders under the scratch folder
  ContentKind content_kind = ContentKind::Zeroes;
};

// One file, in milliseconds on the monotonic clock.
struct FileOperationTiming {
  double create_ms = 0, write_ms = 0, close_ms = 0;
  double total_ms = 0;  // from before the create step to after the close
};

// One run's state. Every method that fails throws FileTestError; whatever was made up
// to then is removed by cleanup, at the latest when the benchmark is destroyed.
class FileCreationBenchmark {
 public:
  explicit FileCreationBenchmark(std::filesystem::path base_dir);
  ~FileCreationBenchmark();
  FileCreationBenchmark(const FileCreationBenchmark&) = delete;
  FileCreationBenchmark& operator=(const FileCreationBenchmark&) = delete;

  // run_sequential or run_concurrent, then cleanup (whose failure fails the run).
  std::vector<FileOperationTiming> run(const FileCreationConfig& config);
  std::vector<FileOperationTiming> run_sequential(const FileCreationConfig& config);
  // Splits the files over `threads` threads (share_of); thread t names its file j
  // "benchmark_file_<t>_<j>" and the extension.
  std::vector<FileOperationTiming> run_concurrent(const FileCreationConfig& config);

  // Makes (or accepts) the scratch folder "velmora_file_benchmark_<pid>" in the base
  // folder and moves base_dir there.
  void setup_directory(const FileCreationConfig& config);
  // The folder the files go in: depth levels "depth_<i>" below the scratch folder.
  std::filesystem::path create_nested_dirs(uint64_t depth);
  // Removes the files made (a failure stops it at once), then the folders, deepest
  // first (failures ignored).
  void cleanup();

  const std::filesystem::path& base_dir() const { return base_dir_; }
  const std::vector<std::filesystem::path>& created_files() const { return created_files_; }
  const std::vector<std::filesystem::path>& created_dirs() const { return created_dirs_; }

  // Seams for tests: called by run just before cleanup; how file-making threads start.
  std::function<void()> before_cleanup;
  ThreadStarter start_thread = start_std_thread;

 private:
  // What every file of a run shares: its folder, its content and its extension.
  struct Plan {
    std::filesystem::path target;
    std::vector<uint8_t> content;
    std::string extension;
  };
  Plan prepare(const FileCreationConfig& config);

  std::filesystem::path base_dir_;
  std::vector<std::filesystem::path> created_files_;
  std::vector<std::filesystem::path> created_dirs_;
};

// The mean total_ms over all files (NaN for no files), or -1.0 when the run or its
// cleanup failed. Calls are serialised within the process: they share the scratch
// folder and the file names.
double run_file_creation_test(uint64_t file_count, uint64_t file_size, uint64_t threads,
                              FileKind file_kind, ContentKind content_kind);

}  // namespace qelv::os
