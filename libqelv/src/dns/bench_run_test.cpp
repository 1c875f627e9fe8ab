// The run handle's exports over shared state built by hand, without workers or network.
#include "dns/bench_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "dns/query.h"
#include "run/locked_testing.h"

namespace qelv::dns {
namespace {

DnsQueryResult record_named(const char* name) {
  QueryRequest request;
  request.name = name;
  return planned_record(request);
}

using qelv::test_support::break_lock;

// Owns a handle without threads, so the stop call in the destructor has nothing to join and just
// deletes it. This also frees the handle when an ASSERT leaves a test early.
struct HandOwner {
  DnsBenchHandle* handle = new DnsBenchHandle{std::make_shared<RunShared>(1), {}};
  RunShared& shared() { return *handle->shared; }
  ~HandOwner() { dns_bench_stop(handle); }
};

TEST(RunHandle, NullHandlesAreHarmless) {
  uint32_t total = 7, done = 7;
  DnsServerReverseDns names[1];
  EXPECT_EQ(dns_bench_get_result(nullptr), nullptr);
  EXPECT_EQ(dns_bench_get_reverse_dns(nullptr, names, 1), 0u);
  EXPECT_FALSE(dns_bench_progress(nullptr, &total, &done));
  EXPECT_FALSE(dns_bench_is_running(nullptr));
  dns_bench_stop(nullptr);
  dns_bench_free_result(nullptr);
  // The outputs keep their old value when the call refuses.
  EXPECT_EQ(total, 7u);
}

// The queue is first in, first out, and each fetch removes one record. A null result is expected
// both before the first record and after the last.
TEST(RunHandle, HandsOutRecordsInQueueOrderAsOwnedCopies) {
  HandOwner run;
  EXPECT_EQ(dns_bench_get_result(run.handle), nullptr);
  queue_record(run.shared(), record_named("first"));
  queue_record(run.shared(), record_named("second"));
  DnsQueryResult* a = dns_bench_get_result(run.handle);
  DnsQueryResult* b = dns_bench_get_result(run.handle);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->query_name, "first");
  EXPECT_STREQ(b->query_name, "second");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(dns_bench_get_result(run.handle), nullptr);
  dns_bench_free_result(a);
  dns_bench_free_result(b);
  // Records never fetched are freed with the handle (checked by the leak sanitizer).
  queue_record(run.shared(), record_named("left behind"));
}

TEST(RunHandle, ReverseNamesAreCopiedFromTheStartUpToMax) {
  HandOwner run;
  DnsServerReverseDns names[3];
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, names, 3), 0u);
  for (uint32_t i = 0; i < 3; ++i) {
    DnsServerReverseDns entry{};
    // Pushed as 2, 1, 0, so the checks below can tell insertion order from an order sorted by
    // server index.
    entry.server_index = 2 - i;
    run.shared().reverse_names.lock()->push_back(entry);
  }
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, names, 0), 0u);
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, nullptr, 3), 0u);
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, names, 2), 2u);
  EXPECT_EQ(names[0].server_index, 2u);
  EXPECT_EQ(names[1].server_index, 1u);
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, names, 3), 3u);
  // The same call again still returns 3, because reading does not remove entries.
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, names, 3), 3u);
}

TEST(RunHandle, ProgressWritesBothOrNeither) {
  HandOwner run;
  add_to(run.shared().total, 20);
  add_to(run.shared().done, 5);
  uint32_t total = 0, done = 0;
  EXPECT_FALSE(dns_bench_progress(run.handle, &total, nullptr));
  EXPECT_FALSE(dns_bench_progress(run.handle, nullptr, &done));
  // The valid pointer must not be written when the other one is null.
  EXPECT_EQ(total, 0u);
  ASSERT_TRUE(dns_bench_progress(run.handle, &total, &done));
  EXPECT_EQ(total, 20u);
  EXPECT_EQ(done, 5u);
  // Only the second lock that the call takes is broken, so the total is read successfully before
  // the failure. Both outputs staying at 99 shows that no half result is written.
  break_lock(run.shared().done);
  total = done = 99;
  EXPECT_FALSE(dns_bench_progress(run.handle, &total, &done));
  EXPECT_EQ(total, 99u);
  EXPECT_EQ(done, 99u);
}

TEST(RunHandle, BrokenLocksGiveEachExportsFailureValue) {
  HandOwner run;
  // The queue and the name list each get an entry before their locks break, so the null and the 0
  // below come from the broken lock and not from emptiness.
  queue_record(run.shared(), record_named("queued"));
  run.shared().reverse_names.lock()->push_back(DnsServerReverseDns{});
  break_lock(run.shared().results);
  break_lock(run.shared().reverse_names);
  break_lock(run.shared().finished);
  DnsServerReverseDns names[1];
  EXPECT_EQ(dns_bench_get_result(run.handle), nullptr);
  EXPECT_EQ(dns_bench_get_reverse_dns(run.handle, names, 1), 0u);
  EXPECT_FALSE(dns_bench_is_running(run.handle));
  // Workers drop their records while the queue is broken.
  queue_record(run.shared(), record_named("dropped"));
  // The lock still gives access to the queue after it is broken. The size of 1 is the record
  // queued earlier, so the later one was not added.
  EXPECT_EQ(run.shared().results.lock()->size(), 1u);
  // A broken stop lock leaves the flag unset.
  break_lock(run.shared().stop.flag());
  // Setting the flag must return normally even though it has no effect, as the destructor's stop
  // call goes through it again.
  run.shared().stop.set();
  EXPECT_FALSE(run.shared().stop.is_set());
}

}  // namespace
}  // namespace qelv::dns
