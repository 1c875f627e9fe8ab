/*
 * Measures file creation in a scratch folder named after the process id. A run first prepares
 * folders, content and extension, then makes the files on the calling thread or on several
 * workers, and finally cleans up. Paths are recorded in created_files_ and created_dirs_ as things
 * come into being, and cleanup works from these records alone. When a step throws, the destructor
 * makes a further cleanup attempt, so the records must be complete before an exception leaves a
 * method.
 */
#include "os/file_creation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>

#include "os/scratch_dir.h"
#include "platform/file_size_signal.h"

namespace qelv::os {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// write may take only part of the data, so the loop advances by what was accepted until nothing is
// left. A call interrupted before it wrote anything is repeated.
void write_all(int fd, const std::vector<uint8_t>& content, const std::filesystem::path& path) {
  const uint8_t* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(path.string(), errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Creates, writes and closes one file, timing each step. The path joins `created` as
// soon as the file exists, so a file whose write fails is still removed. O_NOFOLLOW: a
// link planted under one of our names is refused, never followed.
FileOperationTiming make_file(const std::filesystem::path& path,
                              const std::vector<uint8_t>& content,
                              std::vector<std::filesystem::path>& created,
                              Clock::time_point total_start) {
  FileOperationTiming timing;
  const auto create_start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(path.string(), errno);
  timing.create_ms = ms_since(create_start);
  created.push_back(path);

  const auto write_start = Clock::now();
  // With empty content no write call is made, and write_ms covers only this check.
  if (!content.empty()) {
    try {
      write_all(fd, content, path);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  timing.write_ms = ms_since(write_start);

  const auto close_start = Clock::now();
  ::close(fd);
  timing.close_ms = ms_since(close_start);
  timing.total_ms = ms_since(total_start);
  return timing;
}

// Compares whole path components: "a/../b" matches, while "a..b" does not.
bool has_parent_component(const std::filesystem::path& path) {
  for (const auto& part : path)
    if (part == "..") return true;
  return false;
}

// A function-local static is initialised once, even when several threads make the first call
// together.
std::mutex& scratch_folder_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

FileCreationBenchmark::FileCreationBenchmark(std::filesystem::path base_dir)
    : base_dir_(std::move(base_dir)) {}

// An exception leaving a destructor would end the process, so a cleanup failure is dropped here.
// After a successful run both records are empty and this does nothing.
FileCreationBenchmark::~FileCreationBenchmark() {
  try {
    cleanup();
  } catch (const FileTestError&) {
  }
}

void FileCreationBenchmark::setup_directory(const FileCreationConfig& config) {
  std::filesystem::path base;
  switch (config.base) {
    case FileCreationConfig::Base::TemporaryDirectory:
      base = temporary_directory();
      break;
    case FileCreationConfig::Base::CurrentDirectory: {
      std::error_code ec;
      base = std::filesystem::current_path(ec);
      if (ec) throw FileTestError("current folder: " + ec.message());
      break;
    }
    case FileCreationConfig::Base::Path:
      base = config.base_path;
      break;
  }
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (ec) throw FileTestError(base.string() + ": " + ec.message());
  const std::filesystem::path scratch =
      base / ("velmora_file_benchmark_" + std::to_string(::getpid()));
  make_private_dir(scratch);
  // From here on base_dir_ is the scratch folder, on which create_nested_dirs builds. The folder
  // is recorded only after make_private_dir accepted it, so cleanup never touches one that was
  // refused.
  base_dir_ = scratch;
  created_dirs_.push_back(scratch);
}

std::filesystem::path FileCreationBenchmark::create_nested_dirs(uint64_t depth) {
  std::filesystem::path target = base_dir_;
  for (uint64_t i = 0; i < depth; ++i) {
    target /= "depth_" + std::to_string(i);
    make_private_dir(target);
    // Recorded level by level, parents before children, so that a failure at a deeper level leaves
    // the upper ones known to cleanup.
    created_dirs_.push_back(target);
  }
  return target;
}

FileCreationBenchmark::Plan FileCreationBenchmark::prepare(const FileCreationConfig& config) {
  setup_directory(config);
  Plan plan;
  plan.target = create_nested_dirs(config.depth);
  plan.content = generate_content(config.content_kind, config.file_size);
  plan.extension = get_extension(config.file_kind);
  return plan;
}

std::vector<FileOperationTiming> FileCreationBenchmark::run_sequential(
    const FileCreationConfig& config) {
  const auto [target, content, extension] = prepare(config);

  // A write past the file-size limit then fails with EFBIG, as any failed write, instead
  // of ending the process; the same holds on each thread of run_concurrent.
  const FileSizeSignalBlock file_size_limit_fails_the_write;
  std::vector<FileOperationTiming> timings;
  for (uint64_t i = 0; i < config.file_count; ++i) {
    const std::filesystem::path path = target / ("benchmark_file_" + std::to_string(i) + extension);
    const auto total_start = Clock::now();
    // created_files_ is passed directly, so if a later file throws, the earlier ones are already
    // on record.
    timings.push_back(make_file(path, content, created_files_, total_start));
  }
  return timings;
}

std::vector<FileOperationTiming> FileCreationBenchmark::run_concurrent(
    const FileCreationConfig& config) {
  const Plan plan = prepare(config);

  std::mutex records_lock, paths_lock;
  std::vector<FileOperationTiming> records;
  std::vector<std::filesystem::path> paths;
  // The workers use the locks and vectors above by reference, so these must outlive every worker.
  const WorkersOutcome workers = run_workers(
      config.threads,
      [&](std::size_t t) -> std::optional<std::string> {
        // Each worker has its own copy of the plan and its own result vectors; the shared vectors
        // are touched only once, after its last file, which keeps lock waits out of the timings.
        const auto [my_target, my_content, my_extension] = plan;
        const FileSizeSignalBlock file_size_limit_fails_the_write;
        std::vector<FileOperationTiming> my_records;
        std::vector<std::filesystem::path> my_paths;
        std::optional<std::string> error;
        try {
          // For 10 files on 4 threads the shares are 3, 3, 2 and 2. The thread number in the name
          // keeps workers from opening each other's files.
          const uint64_t files = share_of(config.file_count, config.threads, t);
          for (uint64_t j = 0; j < files; ++j) {
            const std::filesystem::path path = my_target / ("benchmark_file_" + std::to_string(t) +
                                                            "_" + std::to_string(j) + my_extension);
            const auto total_start = Clock::now();
            if (has_parent_component(path)) throw FileTestError("Invalid input: " + path.string());
            my_records.push_back(make_file(path, my_content, my_paths, total_start));
          }
        } catch (const FileTestError& e) {
          error = e.what();
        }
        {
          // Reached after an error too, so what the worker finished before it is not lost. Records
          // are grouped by worker, in the order in which the workers get here.
          const std::lock_guard lock(records_lock);
          records.insert(records.end(), my_records.begin(), my_records.end());
        }
        {
          const std::lock_guard lock(paths_lock);
          paths.insert(paths.end(), my_paths.begin(), my_paths.end());
        }
        return error;
      },
      start_thread);
  // Must come before the failure check: once the exception is thrown, cleanup knows only the paths
  // in created_files_.
  created_files_.insert(created_files_.end(), paths.begin(), paths.end());
  if (const std::optional<std::string> failure = workers.failure()) throw FileTestError(*failure);
  return records;
}

std::vector<FileOperationTiming> FileCreationBenchmark::run(const FileCreationConfig& config) {
  std::vector<FileOperationTiming> timings =
      config.threads < 2 ? run_sequential(config) : run_concurrent(config);
  if (before_cleanup) before_cleanup();
  cleanup();
  return timings;
}

void FileCreationBenchmark::cleanup() {
  // A file that is already gone counts as removed. This also lets the destructor repeat a cleanup
  // that threw halfway, since the list is cleared only after the whole loop.
  for (const std::filesystem::path& path : created_files_)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw_errno(path.string(), errno);
  created_files_.clear();
  // rmdir removes only empty folders, so a folder holding entries that this run did not make
  // stays. Children were recorded after their parents, hence the reverse order.
  for (auto dir = created_dirs_.rbegin(); dir != created_dirs_.rend(); ++dir) ::rmdir(dir->c_str());
  created_dirs_.clear();
}

double run_file_creation_test(uint64_t file_count, uint64_t file_size, uint64_t threads,
                              FileKind file_kind, ContentKind content_kind) {
  // Declared before the benchmark and so released after its destructor: even the cleanup of a
  // failed run ends before the next call may use the folder.
  const std::lock_guard lock(scratch_folder_lock());
  FileCreationConfig config;
  config.file_kind = std::move(file_kind);
  config.file_count = file_count;
  config.file_size = file_size;
  config.threads = threads;
  config.content_kind = content_kind;
  FileCreationBenchmark benchmark(temporary_directory());
  std::vector<FileOperationTiming> timings;
  try {
    timings = benchmark.run(config);
  } catch (const FileTestError&) {
    return -1.0;
  }
  // Happens for a file_count of 0, where there is nothing to average; it stays distinct from the
  // -1.0 of a failure.
  if (timings.empty()) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (const FileOperationTiming& t : timings) sum += t.total_ms;
  return sum / static_cast<double>(timings.size());
}

}  // namespace qelv::os
