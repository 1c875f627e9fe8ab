#include "storage/worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/file_size_signal.h"
#include "storage/request_generator.h"

namespace qelv::storage {
namespace {

constexpr uint64_t kPrefillChunk = 131'072;
constexpr uint64_t kStopPollUs = 100'000;

uint64_t now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000;
}

void sleep_us(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

void wait_for_stop(const std::atomic<int32_t>& stop) {
  while (stop.load() == 0) sleep_us(kStopPollUs);
}

// Writes the first chunk of the buffer (FileSize / chunk) + 1 times from the start.
bool prefill(int fd, const RunContext& run, FileCacheMode cache) {
  const uint64_t chunk = run.buffer_size < kPrefillChunk ? run.buffer_size : kPrefillChunk;
  const uint64_t count = run.options->qwFileSize / kPrefillChunk + 1;
  for (uint64_t k = 0; k < count; ++k) {
    const off_t offset = static_cast<off_t>(k * chunk);
    if (pwrite(fd, run.buffer, chunk, offset) != static_cast<ssize_t>(chunk)) return false;
    if (cache == FileCacheMode::kDropAfterTransfer)
      run.io->drop_cached_pages(fd, static_cast<uint64_t>(offset), chunk);
  }
  return true;
}

// The requests of one worker and the batch loop over them.
class Transfers {
 public:
  Transfers(WorkerStats& stats, int fd, FileCacheMode cache)
      : stats_(stats),
        run_(*stats.pContext),
        o_(*run_.options),
        io_(*run_.io),
        fd_(fd),
        cache_(cache) {}

  // Runs batches until the stop flag is set, a transfer fails or the trace ends.
  void run() {
    while (stats_.pStop->load() == 0) {
      const uint64_t n = batch_size(o_, uniform_);
      batch_start_us_ = batch_end_us_ = 0;
      if (!submit_batch(n) || !collect()) {
        drain();
        wait_for_stop(*stats_.pStop);
        return;
      }
      if (trace_ended_) return;
      if (!o_.dwReplay) think();
    }
  }

 private:
  // False on a failed submission; the requests already submitted stay outstanding.
  bool submit_batch(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
      StorageRequest request;
      if (o_.dwReplay) {
        TraceRequest traced;
        uint64_t wait_us = 0;
        if (!run_.trace->next(traced, wait_us)) {
          stats_.pStop->store(1);
          trace_ended_ = true;
          return true;
        }
        if (wait_us > 0) sleep_us(wait_us);
        request = {traced.offset, traced.size, traced.op};
      } else {
        request = next_request(o_, stats_.qwLastOffset, uniform_);
      }
      stats_.qwLastOffset = request.offset;
      const BufferWindow window = buffer_window(run_.buffer_size, request.size, uniform_.next());

      IoSlot& slot = slots_[i];
      slot.qwOffset = request.offset;
      slot.qwSize = window.size;
      slot.dwOp = request.op;
      slot.cb.aio_fildes = fd_;
      slot.cb.aio_offset = static_cast<off_t>(request.offset);
      slot.cb.aio_buf = run_.buffer + window.start;
      slot.cb.aio_nbytes = window.size;
      slot.cb.aio_lio_opcode = request.op == kOpWrite ? LIO_WRITE : LIO_READ;
      slot.cb.aio_sigevent.sigev_notify = SIGEV_NONE;
      slot.qwStartUs = now_us();
      if (i == 0) batch_start_us_ = slot.qwStartUs;
      if (io_.submit(&slot.cb) != 0) {
        slot = IoSlot{};
        return false;
      }
      // Only requests in flight are listed: glibc's aio_suspend returns at once for any
      // listed request that is not in progress, a zeroed free slot included.
      list_[i] = &slot.cb;
      ++outstanding_;
      used_ = static_cast<int>(i) + 1;
    }
    return true;
  }

  // Collects every outstanding request; false on a transfer error.
  bool collect() {
    while (outstanding_ > 0) {
      if (io_.suspend(list_, used_) != 0) {
        if (errno == EINTR) continue;
        return false;
      }
      int k = 0;
      while (k < used_ && (list_[k] == nullptr || io_.error(list_[k]) == EINPROGRESS)) ++k;
      if (k == used_) return false;  // woken with nothing finished
      if (!complete(slots_[k], k)) return false;
    }
    used_ = 0;
    return true;
  }

  bool complete(IoSlot& slot, int k) {
    const int status = io_.error(&slot.cb);
    const ssize_t done = io_.result(&slot.cb);
    const uint64_t end_us = now_us();
    const uint64_t offset = slot.qwOffset;
    const uint64_t size = slot.qwSize;
    list_[k] = nullptr;
    --outstanding_;
    const uint64_t latency = end_us - slot.qwStartUs;
    slot = IoSlot{};
    if (status == -1 || done < 0 || static_cast<uint64_t>(done) != size) return false;
    if (cache_ == FileCacheMode::kDropAfterTransfer) io_.drop_cached_pages(fd_, offset, size);
    stats_.qwBytes += size;
    ++stats_.qwIOs;
    stats_.dblLatencySum += static_cast<double>(latency);
    if (outstanding_ == 0) batch_end_us_ = end_us;
    if (latency / 1000 > o_.qwSlowMs) ++stats_.qwSlowIOs;
    if (latency > stats_.qwMaxLatency) stats_.qwMaxLatency = latency;
    return true;
  }

  // After a transfer error: cancels what has not started and waits for every request
  // still in flight, so that none outlives the file or the buffer.
  void drain() {
    if (outstanding_ == 0) return;
    io_.cancel(fd_);
    for (int k = 0; k < used_; ++k) {
      if (list_[k] == nullptr) continue;
      const aiocb* const one[1] = {list_[k]};
      while (io_.error(list_[k]) == EINPROGRESS)
        if (io_.suspend(one, 1) != 0 && errno != EINTR) sleep_us(1'000);
      io_.result(&slots_[k].cb);
      slots_[k] = IoSlot{};
      list_[k] = nullptr;
    }
    outstanding_ = 0;
    used_ = 0;
  }

  // The pause is measured from the first submission to the last completion of the batch.
  void think() {
    const uint64_t t = think_time_us(o_, uniform_);
    const uint64_t spent = batch_end_us_ > batch_start_us_ ? batch_end_us_ - batch_start_us_ : 0;
    if (t > spent) sleep_us(t - spent);
  }

  WorkerStats& stats_;
  const RunContext& run_;
  const StorageOptions& o_;
  StorageIo& io_;
  const int fd_;
  const FileCacheMode cache_;
  RandUniform uniform_;
  IoSlot slots_[kMaxQueueDepth]{};
  const aiocb* list_[kMaxQueueDepth]{};
  int used_ = 0;  // list entries of the current batch
  int outstanding_ = 0;
  uint64_t batch_start_us_ = 0;
  uint64_t batch_end_us_ = 0;
  bool trace_ended_ = false;
};

}  // namespace

bool scratch_path(const StorageOptions& o, uint64_t index, char (&path)[kPathCapacity]) {
  char folder[kPathCapacity];
  std::memcpy(folder, o.szPath, kPathCapacity);
  folder[kPathCapacity - 1] = '\0';
  const std::size_t len = std::strlen(folder);
  if (len > 0) folder[len - 1] = static_cast<char>(folder[len - 1] + index);
  const int n = o.dwPathIsFile
                    ? std::snprintf(path, kPathCapacity, "%s", folder)
                    : std::snprintf(path, kPathCapacity, "%s/%s", folder, kScratchFileName);
  return n >= 0 && static_cast<std::size_t>(n) < kPathCapacity;
}

int open_scratch_file(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void workerThread(WorkerStats* stats) {
  // A prefill write past the file-size limit fails like any other; the requests run on
  // glibc's aio threads, which block every signal.
  const FileSizeSignalBlock file_size_limit_fails_the_write;
  const RunContext& run = *stats->pContext;
  const StorageOptions& o = *run.options;
  char path[kPathCapacity];
  const int fd = scratch_path(o, stats->qwIndex, path) ? open_scratch_file(path) : -1;
  FileCacheMode cache = FileCacheMode::kCached;
  bool ready = fd >= 0;
  if (ready) {
    cache = run.io->set_no_cache(fd, o.dwCache == 0 ? 1 : 0);
    if (o.dwPrewrite) ready = prefill(fd, run, cache);
  }
  if (ready && o.dwReplay) run.trace->open_once(o.szReplayPath);

  stats->pRendezvous->arrive_at_start();
  if (!ready) {
    wait_for_stop(*stats->pStop);
  } else {
    Transfers(*stats, fd, cache).run();
  }
  stats->pRendezvous->arrive_at_end();
  if (fd >= 0) run.io->close(fd);
}

}  // namespace qelv::storage
