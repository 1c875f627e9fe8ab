// The hashing exports and the stress check as a caller sees them, through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <type_traits>

#include "lib/exports_testing.h"
#include "qelv.h"

// Counts the threads this process starts: the compressor starts its workers and one
// output thread per round, which shows how many workers a call asked for.
namespace {
std::atomic<int> threads_started{0};
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  threads_started.fetch_add(1);
  return real(thread, attr, start, arg);
}

namespace {

TEST(HashingExports, RefuseDurationsOfZeroOrLess) {
  auto b4 = QELV_TEST_EXPORT(b4);
  auto b5 = QELV_TEST_EXPORT(b5);
  ASSERT_TRUE(b4 && b5);
  for (int32_t d : {0, -5, INT32_MIN}) {
    EXPECT_EQ(b4(d), -1.0) << d;
    EXPECT_EQ(b5(d, false), -1.0) << d;
    EXPECT_EQ(b5(d, true), -1.0) << d;
  }
  EXPECT_GT(b4(1), 0.0);
}

// single_thread is a one-byte bool: only the low byte of its register decides, so the
// export is called through a type that fills the whole register.
TEST(HashingExports, GzipTestReadsOnlyTheLowByteOfItsFlag) {
  static_assert(std::is_same_v<decltype(&::b5), double (*)(int32_t, bool) noexcept>,
                "the widened type below mirrors the declared one");
  auto b5 = qelv::test_support::find_export<double (*)(int32_t, uint32_t)>("b5");
  ASSERT_TRUE(b5);
  const unsigned cpus = static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN));
  struct Case {
    uint32_t reg;
    bool single_thread;
  };
  for (const Case c : {Case{0x0, false}, Case{0x1, true}, Case{0x100, false},
                       Case{0xFFFFFF00, false}, Case{0x101, true}, Case{0x2, true}}) {
    const int before = threads_started.load();
    EXPECT_GT(b5(1, c.reg), 0.0) << std::hex << c.reg;
    // One round: its workers and its output thread.
    const int expected = c.single_thread ? 2 : static_cast<int>(cpus) + 1;
    EXPECT_EQ(threads_started.load() - before, expected) << std::hex << c.reg;
  }
}

// s1 does not return while the compressor reproduces the built-in copy: in a child it is
// still running after a few seconds, and is then killed.
TEST(HashingExports, StressCheckKeepsRunningOnASoundMachine) {
  auto s1 = QELV_TEST_EXPORT(s1);
  ASSERT_TRUE(s1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(s1() ? 3 : 4);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int status = 0;
  const pid_t waited = waitpid(child, &status, WNOHANG);
  kill(child, SIGKILL);
  if (waited == 0) waitpid(child, &status, 0);
  EXPECT_EQ(waited, 0) << "s1 ended with status " << status;
}

}  // namespace
