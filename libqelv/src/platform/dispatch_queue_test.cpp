/*
 * Checks the ordering, overlap and shutdown of the queues, and the group's waiting. The tests
 * start items that record what they see in shared variables, then wait on a group, or destroy the
 * queue, before reading the results. Items capture locals by reference, so that wait also keeps
 * those locals alive for as long as the items use them.
 */
#include "platform/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qelv::platform {
namespace {

TEST(DispatchQueue, SerialQueueRunsItsItemsOneAtATimeInOrder) {
  auto queue = DispatchQueue::create("com.velmora.test.serial", DispatchQueueAttr::Serial);
  EXPECT_EQ(queue->label(), "com.velmora.test.serial");
  DispatchGroup group;
  std::vector<int> order;  // written by the queue's items only
  std::atomic<int> running{0}, mostAtOnce{0};
  for (int i = 0; i < 50; ++i) {
    group.enter();
    queue->async([&, i] {
      // The increment counts this item too, so an item that started while another was still
      // running would record 2 here. The sleep below widens the window for such an overlap.
      mostAtOnce = std::max(mostAtOnce.load(), ++running);
      order.push_back(i);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      --running;
      group.leave();
    });
  }
  group.wait();
  EXPECT_EQ(mostAtOnce.load(), 1);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// Submits one item to each queue listed; each item waits for all the others, so they
// finish only if they all run at once.
void expectAllRunAtOnce(const std::vector<DispatchQueue*>& queues) {
  std::atomic<std::size_t> arrived{0};
  DispatchGroup group;
  for (auto* q : queues) {
    group.enter();
    q->async([&] {
      // Each item spins until the last one arrives. If a queue held one back, the test would hang
      // here instead of failing an expectation.
      ++arrived;
      while (arrived.load() < queues.size()) std::this_thread::yield();
      group.leave();
    });
  }
  group.wait();
  EXPECT_EQ(arrived.load(), queues.size());
}

TEST(DispatchQueue, SeparateSerialQueuesRunAtTheSameTime) {
  auto a = DispatchQueue::create("a", DispatchQueueAttr::Serial);
  auto b = DispatchQueue::create("b", DispatchQueueAttr::Serial);
  expectAllRunAtOnce({a.get(), b.get()});
}

TEST(DispatchQueue, ConcurrentQueueStartsItemsAtOnce) {
  auto queue = DispatchQueue::create("c", DispatchQueueAttr::Concurrent);
  EXPECT_EQ(queue->attributes(), DispatchQueueAttr::Concurrent);
  expectAllRunAtOnce({queue.get(), queue.get(), queue.get()});
}

TEST(DispatchQueue, ReleasingAQueueRunsWhatWasSubmitted) {
  std::atomic<int> ran{0};
  {
    auto queue = DispatchQueue::create("s", DispatchQueueAttr::Serial);
    // No group is needed: leaving the block drops the only reference, and the destructor joins the
    // worker after it has run all 20 items.
    for (int i = 0; i < 20; ++i) queue->async([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 20);
}

TEST(DispatchGroup, WaitWithNothingEnteredReturnsAtOnce) {
  DispatchGroup group;
  // The first wait covers a count that was never raised, the second one that has gone from 1 back
  // to 0.
  group.wait();
  group.enter();
  group.leave();
  group.wait();
}

}  // namespace
}  // namespace qelv::platform
