/*
 * Moves blocks through a pipeline guarded by one mutex: the caller fills a block and queues it
 * under the next index, a worker turns it into a member stored under that index, and the output
 * thread takes members strictly by index. Room is counted from submission to the finished sink
 * write, which bounds memory when the sink is slow. The first failure on a thread stops them all
 * and is rethrown to the caller.
 */
#include "hashing/parallel_gzip.h"

#include <libdeflate.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "hashing/gzip_member.h"

namespace qelv {

namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

ParallelGzip::ParallelGzip(const ParallelGzipSettings& settings, ByteSink& out)
    : settings_(settings),
      // Enough blocks in flight that a worker never waits for the writing thread to be
      // scheduled again, without holding all of a long input in memory.
      max_in_flight_(2 * static_cast<std::size_t>(settings.workers) + 16),
      out_(out) {
  if (settings_.block_size == 0 || settings_.workers == 0)
    throw std::invalid_argument("parallel gzip: block size and worker count must be positive");
  current_.reserve(settings_.block_size);
  try {
    writer_ = std::thread([this] { write_members(); });
    for (unsigned i = 0; i < settings_.workers; ++i)
      workers_.emplace_back([this] { compress_blocks(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the process, so threads already started are joined here.
    stop_threads();
    throw;
  }
}

// Without finish(), queued blocks are still compressed and written, but a partly filled one is
// dropped.
ParallelGzip::~ParallelGzip() { stop_threads(); }

void ParallelGzip::write(std::span<const uint8_t> data) {
  while (!data.empty()) {
    const std::size_t take = std::min(data.size(), settings_.block_size - current_.size());
    current_.insert(current_.end(), data.begin(), data.begin() + take);
    data = data.subspan(take);
    if (current_.size() == settings_.block_size) submit_current_block();
  }
}

void ParallelGzip::finish() {
  if (!current_.empty()) submit_current_block();
  stop_threads();
  rethrow_failure();
}

void ParallelGzip::submit_current_block() {
  std::unique_lock lock(mutex_);
  if (closed_) throw std::logic_error("parallel gzip: write after finish");
  // With 4 workers the limit is 2 * 4 + 16 = 24 blocks; a waiting caller is woken at 12 or fewer.
  member_written_.wait(lock, [&] { return failure_ || submitted_ - written_ < max_in_flight_; });
  if (failure_) {
    lock.unlock();
    rethrow_failure();
  }
  queued_.push_back(Block{submitted_++, std::move(current_)});
  // A moved-from vector has no specified contents, so the next block starts from a new one.
  current_ = std::vector<uint8_t>();
  current_.reserve(settings_.block_size);
  block_queued_.notify_one();
}

void ParallelGzip::compress_blocks() {
  try {
    // One compressor per worker, as libdeflate does not allow two threads to use the same one at
    // once.
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(settings_.level));
    if (!compressor) throw std::bad_alloc();
    for (;;) {
      Block block{0, {}};
      {
        std::unique_lock lock(mutex_);
        block_queued_.wait(lock, [&] { return failure_ || closed_ || !queued_.empty(); });
        // Closing lets the workers empty the queue first; a failure abandons what is queued.
        if (failure_ || queued_.empty()) return;
        block = std::move(queued_.front());
        queued_.pop_front();
      }
      std::vector<uint8_t> member;
      make_gzip_member(compressor.get(), block.bytes, member);
      std::lock_guard lock(mutex_);
      members_.emplace(block.index, std::move(member));
      // Only the member due next can unblock the output thread. It finds later ones itself when it
      // checks again after a write.
      if (block.index == written_) member_ready_.notify_one();
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void ParallelGzip::write_members() {
  try {
    for (;;) {
      std::vector<uint8_t> member;
      {
        std::unique_lock lock(mutex_);
        member_ready_.wait(lock, [&] {
          return failure_ || members_.contains(written_) || (closed_ && written_ == submitted_);
        });
        if (failure_ || !members_.contains(written_)) return;
        auto next = members_.find(written_);
        member = std::move(next->second);
        members_.erase(next);
      }
      // Written without the lock, so workers can go on storing members during a slow write.
      out_.write(member);
      std::lock_guard lock(mutex_);
      ++written_;
      // The writing thread is woken only once half the room is free, so that it refills
      // many blocks at a time instead of being woken for each member.
      if (submitted_ - written_ <= max_in_flight_ / 2) member_written_.notify_one();
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void ParallelGzip::fail(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  // Later errors are dropped. All three conditions are notified because a thread may be waiting on
  // any of them.
  if (!failure_) failure_ = std::move(error);
  block_queued_.notify_all();
  member_ready_.notify_all();
  member_written_.notify_all();
}

void ParallelGzip::stop_threads() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    block_queued_.notify_all();
    member_ready_.notify_all();
  }
  // The joinable() checks let the destructor repeat this after finish().
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  if (writer_.joinable()) writer_.join();
}

void ParallelGzip::rethrow_failure() {
  std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace qelv
