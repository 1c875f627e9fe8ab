// The process-spawn test: how long starting `count` short-lived children and waiting for
// all of them takes, optionally while the parent holds a resident block of memory and
// hands extra environment variables to every child.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/worker_threads.h"

namespace qelv::os {

struct ProcessSpawnConfig {
  std::optional<std::string> command;  // absent: the default program (create_command)
  uint64_t count = 0;
  uint64_t memory_mib = 0;
  uint64_t env_vars = 0;
  uint64_t concurrency = 1;  // below 2: the caller starts every child
};

class ProcessSpawner {
 public:
  // Replaces any earlier block with memory_mib MiB of zeroes, every page made resident;
  // nothing for 0. Throws std::bad_alloc when the memory is not there.
  void allocate_memory(uint64_t memory_mib);
  // The variables BENCHMARK_VAR_<i>=value_<i> for i below n, replacing earlier ones.
  void setup_env_vars(uint64_t n);

  const std::map<std::string, std::string>& env_vars() const { return env_vars_; }
  const unsigned char* memory() const { return memory_.get(); }
  std::size_t memory_bytes() const { return memory_bytes_; }

  // How spawning threads are created; tests make it fail.
  ThreadStarter start_thread = start_std_thread;

 private:
  struct FreeDeleter {
    void operator()(void* p) const;
  };
  std::unique_ptr<unsigned char, FreeDeleter> memory_;
  std::size_t memory_bytes_ = 0;
  std::map<std::string, std::string> env_vars_;
};

// The children that were started, in list order, and the first failure if any.
struct SpawnOutcome {
  std::vector<pid_t> children;
  std::optional<std::string> error;
};

// Starts the children one after another on the calling thread, none waited for.
SpawnOutcome spawn_sequential(const ProcessSpawner& spawner, const ProcessSpawnConfig& config);

// Splits the children over `concurrency` threads (share_of), each starting its share
// as spawn_sequential does and appending its children to the shared list once.
SpawnOutcome spawn_concurrent(const ProcessSpawner& spawner, const ProcessSpawnConfig& config);

// Milliseconds from before the first child is started to after the last was waited
// for, or -1.0 when a child or a spawning thread failed (every started child is waited
// for first). The memory block and variables are set up before the clock starts.
double run_process_spawn_test(const ProcessSpawnConfig& config, ProcessSpawner& spawner);
double run_process_spawn_test(uint64_t count, uint64_t memory_mib, uint64_t env_vars,
                              uint64_t concurrency);

}  // namespace qelv::os
