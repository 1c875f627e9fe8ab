/*
 * Times the start of a number of child processes and the wait for them. run_process_spawn_test
 * first fills the ProcessSpawner with its memory block and variables, then starts the clock and
 * spawns on the calling thread or over worker threads. Both ways go through spawn_into and only
 * read the spawner. A failure travels as text beside the children already started, so that they
 * can still be waited for.
 */
#include "os/process_spawn.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "os/child_process.h"

namespace qelv::os {
namespace {

// The step between writes in allocate_memory. Where pages are larger, a page gets several writes,
// so none is skipped.
constexpr std::size_t kPageBytes = 4096;

// Starts `n` children of the configured program into `out`; the first failure ends it.
std::optional<std::string> spawn_into(std::vector<pid_t>& out, uint64_t n,
                                      const std::optional<std::string>& program,
                                      const std::map<std::string, std::string>& env_vars) {
  for (uint64_t i = 0; i < n; ++i) {
    Command command = create_command(program);
    for (const auto& [name, value] : env_vars) command.env[name] = value;
    SpawnResult child = spawn_process(command);
    // Children started earlier stay in `out` on failure; the caller still has to wait for them.
    if (!child.started()) return std::move(child.error);
    out.push_back(child.pid);
  }
  return std::nullopt;
}

}  // namespace

// The block comes from calloc, so it has to go back through free, not delete[].
void ProcessSpawner::FreeDeleter::operator()(void* p) const { std::free(p); }

void ProcessSpawner::allocate_memory(uint64_t memory_mib) {
  // The old block goes before the new one is requested, so both are never held at once, and a
  // throw below leaves a null block with size 0.
  memory_.reset();
  memory_bytes_ = 0;
  if (memory_mib == 0) return;
  constexpr uint64_t kMib = 1024 * 1024;
  // Keeps the multiplication below from wrapping; with a 64-bit size_t the largest accepted value
  // is 2^44 - 1.
  if (memory_mib > SIZE_MAX / kMib) throw std::bad_alloc();
  const std::size_t bytes = memory_mib * kMib;
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) throw std::bad_alloc();
  memory_.reset(static_cast<unsigned char*>(block));
  memory_bytes_ = bytes;
  // calloc's pages may be untouched mappings of the zero page; one write per page makes
  // them resident (volatile, so the stores into a block never read are kept).
  volatile unsigned char* pages = memory_.get();
  for (std::size_t offset = 0; offset < bytes; offset += kPageBytes) pages[offset] = 0;
}

void ProcessSpawner::setup_env_vars(uint64_t n) {
  env_vars_.clear();
  for (uint64_t i = 0; i < n; ++i)
    env_vars_["BENCHMARK_VAR_" + std::to_string(i)] = "value_" + std::to_string(i);
}

SpawnOutcome spawn_sequential(const ProcessSpawner& spawner, const ProcessSpawnConfig& config) {
  SpawnOutcome outcome;
  outcome.error = spawn_into(outcome.children, config.count, config.command, spawner.env_vars());
  return outcome;
}

SpawnOutcome spawn_concurrent(const ProcessSpawner& spawner, const ProcessSpawnConfig& config) {
  SpawnOutcome outcome;
  std::mutex children_lock;
  const WorkersOutcome workers = run_workers(
      config.concurrency,
      [&](std::size_t t) {
        // Each thread spawns from its own copies into its own list, so the lock is needed just for
        // the final append.
        const std::optional<std::string> program = config.command;
        const std::map<std::string, std::string> env_vars = spawner.env_vars();
        std::vector<pid_t> mine;
        std::optional<std::string> error =
            spawn_into(mine, share_of(config.count, config.concurrency, t), program, env_vars);
        // A failed share gets here too, so its started children are recorded. Shares land in the
        // order the threads finish, not by index.
        const std::lock_guard lock(children_lock);
        outcome.children.insert(outcome.children.end(), mine.begin(), mine.end());
        return error;
      },
      spawner.start_thread);
  // run_workers has joined its threads by now, so outcome can be used without the lock.
  outcome.error = workers.failure();
  return outcome;
}

double run_process_spawn_test(const ProcessSpawnConfig& config, ProcessSpawner& spawner) {
  spawner.allocate_memory(config.memory_mib);
  spawner.setup_env_vars(config.env_vars);
  const auto start = std::chrono::steady_clock::now();
  // 0 and 1 both spawn on the calling thread; spawn_concurrent with 0 would start no thread and
  // therefore no child.
  const SpawnOutcome outcome = config.concurrency < 2 ? spawn_sequential(spawner, config)
                                                      : spawn_concurrent(spawner, config);
  // Has to precede the error check, or a failed run would leave its started children as zombies.
  // It also belongs to the measured time.
  wait_for_children(outcome.children);
  if (outcome.error) return -1.0;
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

double run_process_spawn_test(uint64_t count, uint64_t memory_mib, uint64_t env_vars,
                              uint64_t concurrency) {
  ProcessSpawnConfig config;
  config.count = count;
  config.memory_mib = memory_mib;
  config.env_vars = env_vars;
  config.concurrency = concurrency;
  ProcessSpawner spawner;
  return run_process_spawn_test(config, spawner);
}

}  // namespace qelv::os
