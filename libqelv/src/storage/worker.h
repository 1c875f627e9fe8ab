// One storage worker: opens (and prefills) its scratch file, meets the others at the
// start, then runs batches of asynchronous requests until the stop flag is set, and
// counts what completed in its WorkerStats.
#pragma once

#include <aio.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "storage/rendezvous.h"
#include "storage/storage_io.h"
#include "storage/storage_options.h"
#include "storage/trace_reader.h"

namespace qelv::storage {

// What every worker of one run shares; read-only while the run lasts.
struct RunContext {
  const StorageOptions* options = nullptr;
  uint8_t* buffer = nullptr;  // threadInfo, the data buffer
  uint64_t buffer_size = 0;
  StorageIo* io = nullptr;
  TraceReader* trace = nullptr;
};

struct WorkerStats {
  uint64_t qwIndex = 0;
  uint64_t qwBytes = 0;  // bytes of completed requests, the only figure the result uses
  uint64_t qwIOs = 0;
  uint64_t qwSlowIOs = 0;
  double dblLatencySum = 0.0;  // microseconds
  uint64_t qwMaxLatency = 0;   // microseconds
  uint64_t qwLastOffset = 0;   // where the sequential pattern continues
  std::thread thread;
  std::atomic<int32_t>* pStop = nullptr;
  Rendezvous* pRendezvous = nullptr;
  const RunContext* pContext = nullptr;
};

// One request slot; 0 in qwStartUs marks it free.
struct IoSlot {
  uint64_t qwStartUs = 0;  // submission time, monotonic microseconds
  uint64_t qwOffset = 0;
  uint64_t qwSize = 0;
  int32_t dwOp = 0;  // 0 read, 1 write
  aiocb cb{};
};

// The scratch path of worker `index`: the folder with its last character advanced by the
// index, then "/" and the file name unless the options name the file itself. False when
// it does not fit kPathCapacity bytes.
bool scratch_path(const StorageOptions& o, uint64_t index, char (&path)[kPathCapacity]);

// Opens the scratch file for reading and writing, creating it (0666 less the umask) but
// never truncating it. A symbolic link or anything but a regular file is refused: -1.
int open_scratch_file(const char* path);

void workerThread(WorkerStats* stats);

}  // namespace qelv::storage
