// Whole runs of the storage test on a fresh scratch folder, with a short timed phase.
#include "storage/storage_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qelv::storage {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr uint64_t kMiB = 1'048'576;
// The prefill writes 1,048,576 / 131,072 + 1 = 9 chunks of 131,072 bytes, one chunk more than the
// configured file size.
constexpr uint64_t kPrefilledSize = 1'179'648;
const RunSeams kShort{milliseconds(200)};

// Owns a fresh temporary folder for one test and removes it with its contents at the end of the
// scope.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qelv-storage-XXXXXX").string();
    // mkdtemp replaces the X characters in place. On failure path_ stays empty, and the destructor
    // then removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string scratch_file() const { return path_ + "/velmora.deleteme"; }

 private:
  std::string path_;
};

StorageOptions mode(int sequential, int write, const std::string& dir) {
  StorageOptions o;
  // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
  // function that returns one.
  EXPECT_TRUE(store_mode_settings(o, sequential, write, dir.c_str()));
  return o;
}

uint64_t file_size(const std::string& path) {
  struct stat st;
  // lstat measures a link itself and not its target; a missing file counts as 0 bytes.
  return lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Submitted {
  uint64_t offset, size;
  int opcode;
};

// Forwards to the system and records what the worker asked for: each submission, the
// most requests in flight at once, the cache mode, and what was left at close.
class RecordingIo : public StorageIo {
 public:
  FileCacheMode set_no_cache(int fd, int no_cache) override {
    cache_mode = StorageIo::set_no_cache(fd, no_cache);
    return cache_mode;
  }
  void drop_cached_pages(int fd, uint64_t offset, uint64_t length) override {
    ++drops;
    StorageIo::drop_cached_pages(fd, offset, length);
  }
  int submit(aiocb* request) override {
    const int r = StorageIo::submit(request);
    std::lock_guard lock(mutex_);
    // A refused submission is recorded here too, but it does not enter pending_, which holds what
    // the system has accepted and the worker has not yet collected.
    submitted.push_back(
        {static_cast<uint64_t>(request->aio_offset), request->aio_nbytes, request->aio_lio_opcode});
    if (r == 0) pending_.insert(request);
    max_in_flight = std::max(max_in_flight, pending_.size());
    return r;
  }
  ssize_t result(aiocb* request) override {
    std::lock_guard lock(mutex_);
    // The request leaves the set when its result is taken, not when the transfer finishes, so the
    // set also shows finished requests that nobody collected.
    pending_.erase(request);
    // Counts every collected result, short or failed ones included.
    ++results_;
    changed_.notify_all();
    return StorageIo::result(request);
  }
  int cancel(int fd) override {
    ++cancels;
    return StorageIo::cancel(fd);
  }
  int close(int fd) override {
    {
      std::lock_guard lock(mutex_);
      // The snapshot is taken before the descriptor goes away. Unreturned requests are those whose
      // result was not taken; the in-progress ones among them are still being worked on by the
      // system.
      unreturned_at_close = pending_.size();
      for (const aiocb* p : pending_) in_progress_at_close += aio_error(p) == EINPROGRESS;
    }
    flags_at_close = fcntl(fd, F_GETFL);
    closed = true;
    return StorageIo::close(fd);
  }

  // Waits until `done` holds, checked after each recorded result or fault, for at most
  // a bound far above what even a loaded machine needs.
  void wait_until(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it may read the counters directly but must not lock
    // again. A timeout is not reported here; the test's own expectations then fail.
    changed_.wait_for(lock, std::chrono::seconds(60), done);
  }
  void wait_for_results(uint64_t count) {
    wait_until([&] { return results_ >= count; });
  }
  void wait_for_a_fault() {
    wait_until([&] { return faults_ > 0; });
  }

  // Tests read these fields without the lock, which is sound once the run has returned, because
  // its worker is joined by then.
  std::vector<Submitted> submitted;
  std::size_t max_in_flight = 0;
  FileCacheMode cache_mode = FileCacheMode::kCached;
  int drops = 0;
  int cancels = 0;
  bool closed = false;
  std::size_t unreturned_at_close = 0;
  int in_progress_at_close = 0;
  int flags_at_close = 0;

 protected:
  void note_fault() {
    // Must be called without mutex_ held, since std::mutex is not recursive; FaultyIo calls it
    // before or after the recording methods, not inside them.
    std::lock_guard lock(mutex_);
    ++faults_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<const aiocb*> pending_;
  uint64_t results_ = 0;
  int faults_ = 0;
};

// A short timed phase that ends only once `io` has given `results` results, so that the
// counts a test expects do not depend on how fast the machine is.
RunSeams with_io(RecordingIo& io, uint64_t results = 1) {
  RunSeams seams = kShort;
  seams.io = &io;
  // The recorder is captured by reference, so it must outlive the run.
  seams.after_timed_phase = [&io, results] { io.wait_for_results(results); };
  return seams;
}

TEST(ThroughputFormula, TruncatesWholeMiBPerSecond) {
  // 2,621,440,000 bytes in 5 s are 524,288,000 bytes per second, exactly 500 MiB.
  EXPECT_EQ(throughput_mib_per_s(2'621'440'000, 5'000), 500u);
  EXPECT_EQ(throughput_mib_per_s(1'000'000'000, 5'003), 190u);
  // One byte short of a MiB in one second is cut to 0, not rounded up.
  EXPECT_EQ(throughput_mib_per_s(kMiB - 1, 1'000), 0u);
  EXPECT_EQ(throughput_mib_per_s(0, 5'000), 0u);
  EXPECT_EQ(throughput_mib_per_s(1'000'000, 0), 0u);
  EXPECT_EQ(throughput_mib_per_s(1'000'000, -3), 0u);
  // About 1.8e19 bytes in a millisecond is far beyond 32 bits and must give the largest value
  // instead of an undefined conversion.
  EXPECT_EQ(throughput_mib_per_s(UINT64_MAX, 1), UINT32_MAX);
}

TEST(StorageRun, EachModeIssuesItsRequestsWithTheCacheOff) {
  struct Case {
    int sequential, write;
    uint64_t size;
    int opcode;
    std::size_t in_flight;
  };
  // The sequential modes ask for 4 MiB blocks, but the buffer holds 1 MiB, so each of their
  // requests moves 1 MiB.
  const Case cases[] = {
      {1, 0, kMiB, LIO_READ, 8},
      {1, 1, kMiB, LIO_WRITE, 8},
      {0, 0, 4'096, LIO_READ, 1},
      {0, 1, 4'096, LIO_WRITE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sequential " << c.sequential << " write " << c.write);
    ScratchFolder dir;
    RecordingIo io;
    // More than one batch (a free slot listed for aio_suspend would end the run in the
    // first), and at least a MiB, so that the run's whole MiB/s is not 0.
    const uint64_t results = std::max<uint64_t>(9, kMiB / c.size);
    const RunResult r =
        run_storage_test(mode(c.sequential, c.write, dir.path()), with_io(io, results));
    EXPECT_GT(r.ios, 8u);
    EXPECT_EQ(r.bytes, r.ios * c.size);
    EXPECT_GE(r.elapsed_ms, 200);
    EXPECT_EQ(r.mib_per_s, throughput_mib_per_s(r.bytes, r.elapsed_ms));
    EXPECT_GT(r.mib_per_s, 0u);
    // Reaching exactly the queue depth shows that a whole batch is submitted before the first
    // result is collected.
    EXPECT_EQ(io.max_in_flight, c.in_flight);
    EXPECT_EQ(io.cache_mode, FileCacheMode::kDirect);
    EXPECT_TRUE(io.flags_at_close & O_DIRECT);
    EXPECT_EQ(io.drops, 0);
    std::set<uint64_t> offsets;
    for (const Submitted& s : io.submitted) {
      ASSERT_EQ(s.size, c.size);
      ASSERT_EQ(s.opcode, c.opcode);
      ASSERT_EQ(s.offset % 4'096, 0u);
      // Sequential requests all start at 0, since one of them already spans the file size. Random
      // ones are aligned to 4,096, and the last that fits starts at 1,044,480.
      ASSERT_LE(s.offset, c.sequential ? 0 : kMiB - 4'096);
      offsets.insert(s.offset);
    }
    // A random run collects at least 256 requests over 256 possible offsets, so a single repeated
    // offset would mean that the draw is stuck.
    EXPECT_EQ(offsets.size() > 1, !c.sequential);
    EXPECT_EQ(io.unreturned_at_close, 0u);
    // The requests stay within the first MiB, so the file keeps the length that the prefill gave
    // it.
    EXPECT_EQ(file_size(dir.scratch_file()), kPrefilledSize);
  }
}

TEST(StorageRun, ThinkTimePacesTheBatches) {
  ScratchFolder dir;
  StorageOptions o = mode(0, 0, dir.path());
  o.qwThinkTime = 50'000;  // each batch of one takes at least 50 ms, its transfer included
  RecordingIo io;
  const RunResult r = run_storage_test(o, with_io(io));
  EXPECT_GE(r.ios, 1u);
  // For 200 ms the bound is 200 / 50 + 1 = 5; the extra one is the batch that may start just as
  // the phase ends.
  EXPECT_LE(r.ios, static_cast<uint64_t>(r.elapsed_ms / 50 + 1));
}

TEST(StorageRun, ReusesTheScratchFileWithoutTruncatingIt) {
  ScratchFolder dir;
  const std::string before(2 * kMiB, 'Z');
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the run opens it.
  std::ofstream(dir.scratch_file(), std::ios::binary) << before;
  RecordingIo io;
  const RunResult r = run_storage_test(mode(1, 1, dir.path()), with_io(io));
  EXPECT_GT(r.bytes, 0u);
  const std::string after = read_file(dir.scratch_file());
  ASSERT_EQ(after.size(), before.size());
  // The prefill and the requests touch the first 1,179,648 bytes; the remaining 917,504 would be
  // lost if the file were opened with truncation.
  EXPECT_EQ(after.substr(kPrefilledSize), before.substr(kPrefilledSize));
  EXPECT_NE(after.substr(0, kPrefilledSize), before.substr(0, kPrefilledSize));
}

TEST(StorageRun, AFolderThatCannotBeUsedGivesZeroAfterTheRun) {
  ScratchFolder dir;
  // The worker cannot open its file, yet it still arrives at both rendezvous and waits for the
  // stop flag, so the run ends normally after the full phase. kShort is passed without a wait for
  // results, because none will come.
  const RunResult r = run_storage_test(mode(0, 0, dir.path() + "/missing"), kShort);
  EXPECT_EQ(r.mib_per_s, 0u);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_GE(r.elapsed_ms, 200);
  EXPECT_EQ(storagetest_last_error(), nullptr);
}

TEST(StorageRun, RefusesAScratchFileThatIsNotARegularFile) {
  ScratchFolder dir;
  const std::string target = dir.path() + "/target";
  const std::string kept = "must stay as it is";
  struct Case {
    const char* what;
    void (*plant)(const std::string& scratch, const std::string& target);
    bool target_exists;
  };
  // The links are refused by O_NOFOLLOW. The pipe does open, since Linux does not block a
  // read-write open of a pipe, and is refused by the regular-file check.
  const Case cases[] = {
      {"link to a file",
       [](const std::string& s, const std::string& t) { symlink(t.c_str(), s.c_str()); }, true},
      {"dangling link",
       [](const std::string& s, const std::string& t) { symlink((t + "-new").c_str(), s.c_str()); },
       false},
      {"named pipe", [](const std::string& s, const std::string&) { mkfifo(s.c_str(), 0600); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target, std::ios::binary) << kept;
    // Removes the link or pipe of the previous case itself, not what a link points to.
    fs::remove(dir.scratch_file());
    c.plant(dir.scratch_file(), target);
    // A write mode is used so that a link followed by mistake would overwrite the target during
    // the prefill.
    const RunResult r = run_storage_test(mode(0, 1, dir.path()), kShort);
    EXPECT_EQ(r.mib_per_s, 0u);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(read_file(target), kept);
    // Following the dangling link with O_CREAT would have created this file.
    EXPECT_FALSE(fs::exists(target + "-new"));
  }
}

// Fails one call of a kind, counted from 1.
class FaultyIo : public RecordingIo {
 public:
  enum Kind { kShortTransfer, kSubmitFails, kSuspendFails };
  FaultyIo(Kind kind, int at) : kind_(kind), at_(at) {}
  int submit(aiocb* request) override {
    // The kind is tested first, so calls_ advances only for calls of the chosen kind. The refused
    // request does not reach the system and is not recorded.
    if (kind_ == kSubmitFails && ++calls_ == at_) {
      note_fault();
      errno = EAGAIN;
      return -1;
    }
    return RecordingIo::submit(request);
  }
  int suspend(const aiocb* const list[], int count) override {
    if (kind_ == kSuspendFails && ++calls_ == at_) {
      note_fault();
      // EINTR would not do here, because the worker retries after it.
      errno = EINVAL;
      return -1;
    }
    return RecordingIo::suspend(list, count);
  }
  ssize_t result(aiocb* request) override {
    // The real result is taken even when a short one is reported, as the system's request must be
    // collected exactly once.
    const ssize_t done = RecordingIo::result(request);
    if (kind_ != kShortTransfer || ++calls_ != at_) return done;
    note_fault();
    return done - 512;
  }

 private:
  const Kind kind_;
  const int at_;
  int calls_ = 0;
};

TEST(StorageRun, ATransferErrorDrainsItsRequestsAndKeepsWhatCompleted) {
  struct Case {
    const char* what;
    FaultyIo::Kind kind;
    int at;
    uint64_t completed;
  };
  // Sequential reads, eight in flight per batch.
  const Case cases[] = {
      {"short transfer in the second batch", FaultyIo::kShortTransfer, 10, 9},
      {"submission refused in the second batch", FaultyIo::kSubmitFails, 12, 8},
      {"aio_suspend fails", FaultyIo::kSuspendFails, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    FaultyIo io(c.kind, c.at);
    RunSeams seams = with_io(io);
    // Replaces the wait for results: the stop flag must not go up before the fault has happened,
    // or the expected counts would not hold.
    seams.after_timed_phase = [&io] { io.wait_for_a_fault(); };
    const RunResult r = run_storage_test(mode(1, 0, dir.path()), seams);
    EXPECT_EQ(r.ios, c.completed);
    EXPECT_EQ(r.bytes, c.completed * kMiB);
    EXPECT_EQ(r.mib_per_s, throughput_mib_per_s(r.bytes, r.elapsed_ms));
    EXPECT_EQ(io.cancels, 1);
    ASSERT_TRUE(io.closed);
    // A request still running after the close could use the descriptor or the buffer after its
    // release.
    EXPECT_EQ(io.in_progress_at_close, 0);
    EXPECT_EQ(io.unreturned_at_close, 0u);
  }
}

// Refuses O_DIRECT, as some file systems do.
class NoDirectIo : public RecordingIo {
 public:
  FileCacheMode set_no_cache(int fd, int no_cache) override {
    // The qualified name selects the free function, which takes the call to try as an argument;
    // this one fails with EINVAL. The mode is stored here because the recording override is
    // bypassed.
    cache_mode = qelv::set_no_cache(fd, no_cache, [](int, int) {
      errno = EINVAL;
      return -1;
    });
    return cache_mode;
  }
};

TEST(StorageRun, WithoutODirectCachedPagesAreDroppedAfterEachTransfer) {
  ScratchFolder dir;
  NoDirectIo io;
  const RunResult r = run_storage_test(mode(0, 1, dir.path()), with_io(io));
  EXPECT_EQ(io.cache_mode, FileCacheMode::kDropAfterTransfer);
  EXPECT_FALSE(io.flags_at_close & O_DIRECT);
  EXPECT_GT(r.ios, 0u);
  // A request is dropped from the cache and counted in the same completion step, so the two
  // numbers agree.
  EXPECT_EQ(static_cast<uint64_t>(io.drops), 9 + r.ios);  // the prefill writes, then each request
}

TEST(StorageRun, ReplaysATraceToItsEndAndStopsTheRun) {
  ScratchFolder dir;
  const std::string trace = dir.path() + "/trace.csv";
  std::vector<Submitted> expected;
  {
    std::ofstream out(trace);
    out << "stamp,size,x,op,sector,us\n";
    for (int i = 0; i < 20; ++i) {
      const bool write = i % 3 == 0;
      // Multiplying by an odd number modulo 256 gives 20 different blocks of eight sectors. For i
      // = 7, 259 % 256 = 3 gives sector 24, or byte 12,288. The highest possible block still ends
      // within the first MiB.
      const uint64_t sector = static_cast<uint64_t>(i * 37 % 256) * 8;
      out << i << ",4096,0," << (write ? "write" : "read") << "," << sector << "," << i * 500
          << "\n";
      expected.push_back({sector * 512, 4'096, write ? LIO_WRITE : LIO_READ});
    }
  }
  // The 20 requests go out as 8 + 8 + 4. The end of the trace does not count as a failure, so the
  // last four are still collected before the worker leaves its loop.
  StorageOptions o = mode(1, 0, dir.path());  // batches of eight: the last one is cut short
  o.dwReplay = 1;
  std::snprintf(o.szReplayPath, sizeof o.szReplayPath, "%s", trace.c_str());
  // A reader of its own is needed, because the process-wide one keeps the first file it was given.
  TraceReader reader;
  RecordingIo io;
  RunSeams seams = with_io(io, 20);
  seams.trace = &reader;
  const RunResult r = run_storage_test(o, seams);
  EXPECT_EQ(r.ios, 20u);
  EXPECT_EQ(r.bytes, 20u * 4'096);
  ASSERT_EQ(io.submitted.size(), expected.size());
  // One worker submits everything, so the submissions must follow the order of the trace.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(io.submitted[i].offset, expected[i].offset) << i;
    EXPECT_EQ(io.submitted[i].size, expected[i].size) << i;
    EXPECT_EQ(io.submitted[i].opcode, expected[i].opcode) << i;
  }
}

TEST(StorageTest, RefusesUnusableFoldersAtOnce) {
  // 990 + 17 = 1007 characters do not fit in 1000. The refusal comes before any thread starts, so
  // these calls do not take the five-second phase.
  const std::string too_long(990, 'd');
  for (const char* dir : {static_cast<const char*>(nullptr), "", too_long.c_str()}) {
    EXPECT_EQ(storagetest(1, 0, dir), 0u);
    EXPECT_EQ(storagetest_last_error(), nullptr);
  }
  EXPECT_STREQ(opt.szPath, "/Volumes/disk0");  // nothing was stored
}

}  // namespace
}  // namespace qelv::storage
