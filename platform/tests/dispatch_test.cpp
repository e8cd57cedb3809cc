/*
 * Exercises a queue of calls that one thread drains and an event that lets one waiter through for
 * each set. Workers hand calls to the loop with Send, which waits for the call to finish, or with
 * Post, which only queues it, while the test thread turns the loop. The test thread has to keep
 * the loop turning while a worker is in Send and may join the worker only afterwards; joining
 * first would leave each waiting for the other.
 */
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::AutoResetEvent;
using platform::LoopDispatcher;
using platform::WaitResult;

// Generous limits that only keep a broken build from hanging.
constexpr auto kHangGuard = 20s;

TEST(LoopDispatcher, SendFromAWorkerWaitsForTheUiThread) {
  LoopDispatcher loop;
  const auto ui = std::this_thread::get_id();
  std::thread::id ranOn;
  int value = 0;
  // The flags are atomic because the two threads use them at the same time. The plain variables
  // need no lock: value is read after Send has returned, ranOn after the join.
  std::atomic<bool> seenAfterSend{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    EXPECT_FALSE(loop.OnUiThread());
    loop.Send([&] {
      ranOn = std::this_thread::get_id();
      value = 42;
    });
    seenAfterSend = value == 42;  // Send returned, so the call has run
    finished = true;
  });
  // The worker sets finished without posting anything, so RunUntil has to look at the predicate
  // again even when no new call arrives.
  EXPECT_TRUE(loop.RunUntil([&] { return finished.load(); }, kHangGuard));
  worker.join();
  EXPECT_EQ(ranOn, ui);
  EXPECT_TRUE(seenAfterSend);
}

TEST(LoopDispatcher, SendOnTheUiThreadRunsAtOncePostQueues) {
  LoopDispatcher loop;
  std::vector<int> order;
  loop.Post([&] {
    order.push_back(2);
    loop.Post([&] { order.push_back(4); });  // posted while running: next round
  });
  // If this call were queued and waited for, it could never finish, since the waiting thread is
  // the one that serves the queue. It runs at once, ahead of the earlier post.
  loop.Send([&] { order.push_back(1); });
  EXPECT_EQ(order, (std::vector<int>{1}));
  loop.Post([&] { order.push_back(3); });
  // One round runs only what was queued when it began, here 2 and 3. The 4 queued by the first
  // call waits, so a call that keeps posting itself cannot hold a round forever.
  EXPECT_EQ(loop.RunPending(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(loop.RunPending(), 1u);
  EXPECT_EQ(loop.RunPending(), 0u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(LoopDispatcher, RunServesWorkersUntilQuit) {
  LoopDispatcher loop;
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) loop.Post([&order, i] { order.push_back(i); });
    loop.Send([&] { order.push_back(10); });
    // Quit goes through the queue, so it takes effect after the posts and the sent call before it
    // have run.
    loop.Post([&] { loop.Quit(); });
  });
  loop.Run();
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 10}));
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 1ms));  // times out, nothing queued
}

TEST(LoopDispatcher, SendCarriesTheCallsExceptionBack) {
  LoopDispatcher loop;
  std::atomic<bool> caught{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      // The throw happens on the loop's thread but has to surface in the worker with its type
      // kept, and must not escape from RunUntil.
      loop.Send([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    finished = true;
  });
  EXPECT_TRUE(loop.RunUntil([&] { return finished.load(); }, kHangGuard));
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(UiDispatcher, IsTheInstalledOne) {
  LoopDispatcher mine;
  platform::SetUiDispatcher(&mine);
  EXPECT_EQ(&platform::UiDispatcher(), &mine);
  // The dispatcher is known by its address, so it is taken out before mine goes out of scope.
  // UiDispatcher still returns a reference after null was set, to some other object.
  platform::SetUiDispatcher(nullptr);
  EXPECT_NE(&platform::UiDispatcher(), &mine);
}

TEST(AutoResetEvent, SetWakesOneWaiterAndResets) {
  AutoResetEvent event;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<WaitResult> results;
  auto waiter = [&] {
    const WaitResult r = event.Wait(kHangGuard);
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(r);
    cv.notify_all();
  };
  std::thread a(waiter), b(waiter);
  // This may run before either thread has reached Wait. The set state is kept until a waiter takes
  // it, so no wake-up is lost.
  event.Set();
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kHangGuard, [&] { return results.size() >= 1; }));
  }
  EXPECT_EQ(event.Wait(0ms), WaitResult::kTimeout) << "the set state was not consumed";
  event.Set();
  a.join();
  b.join();
  // A waiter that got no set would have stored kTimeout when kHangGuard ran out, so two sets must
  // account for both results.
  EXPECT_EQ(results, (std::vector<WaitResult>{WaitResult::kSignaled, WaitResult::kSignaled}));
}

TEST(AutoResetEvent, StatesInTurn) {
  AutoResetEvent event(true);
  EXPECT_EQ(event.Wait(0ms), WaitResult::kSignaled);
  EXPECT_EQ(event.Wait(0ms), WaitResult::kTimeout);
  EXPECT_EQ(event.Wait(5ms), WaitResult::kTimeout);
  event.Set();
  event.Reset();
  EXPECT_EQ(event.Wait(0ms), WaitResult::kTimeout);
}

TEST(AutoResetEvent, CancelReleasesWaitersUntilRearmed) {
  AutoResetEvent event;
  std::atomic<int> cancelled{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait() == WaitResult::kCancelled) ++cancelled;  // no time-out: only Cancel ends it
    });
  }
  // Some threads may not have reached Wait yet. Cancelling is a lasting state, so those that come
  // late return too.
  event.Cancel();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(cancelled, 3);
  EXPECT_TRUE(event.Cancelled());
  event.Set();
  // Cancelling outranks a set: the answer stays kCancelled until Rearm.
  EXPECT_EQ(event.Wait(0ms), WaitResult::kCancelled);
  event.Rearm();
  EXPECT_FALSE(event.Cancelled());
  EXPECT_EQ(event.Wait(0ms), WaitResult::kTimeout);  // the set before the rearm is gone
  event.Set();
  EXPECT_EQ(event.Wait(0ms), WaitResult::kSignaled);
}

}  // namespace
