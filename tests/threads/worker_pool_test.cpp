#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "threads/WorkerPool.h"

namespace threads {
namespace {

using namespace std::chrono_literals;

// Holds every arrival until count have arrived or the time is up; tells whether they all came.
class CMeeting {
 public:
  explicit CMeeting(int count) : count(count) {}
  bool Arrive() {
    std::unique_lock<std::mutex> lock(mutex);
    if (++arrived == count) all.notify_all();
    return all.wait_for(lock, 10s, [this] { return arrived >= count; });
  }

 private:
  std::mutex mutex;
  std::condition_variable all;
  int count;
  int arrived = 0;
};

TEST(WorkerPoolTest, EveryItemRunsOnceAndNoRunnerIsHeldTwiceAtOnce) {
  struct Case {
    int poolThreads;
    size_t items;
    int runners;
  };
  const Case cases[] = {{1, 0, 4}, {1, 1, 4}, {1, 5, 1}, {1, 7, 2}, {3, 2, 8}, {3, 1000, 4}, {2, 300, 9}, {0, 50, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.poolThreads << " threads, " << c.items << " items, " << c.runners << " runners");
    CWorkerPool pool(c.poolThreads);
    std::vector<std::atomic<int>> times(c.items);
    std::vector<std::atomic<int>> holding(size_t(c.runners));
    std::atomic<bool> overlapped{false}, outOfRange{false};
    pool.ForEach(c.items, c.runners, [&](size_t item, int runner) {
      if (runner < 0 || runner >= c.runners) {
        outOfRange = true;
        return;
      }
      if (holding[size_t(runner)]++ != 0) overlapped = true;
      ++times[item];
      std::this_thread::yield();
      --holding[size_t(runner)];
    });
    EXPECT_FALSE(outOfRange);
    EXPECT_FALSE(overlapped);
    for (size_t k = 0; k < c.items; ++k) EXPECT_EQ(times[k], 1) << "item " << k;
  }
}

// The runners meet while each holds an item: only threads that run side by side get there.
TEST(WorkerPoolTest, RunnersRunSideBySideOnTheCallerAndThePoolsThreads) {
  CWorkerPool pool(3);
  CMeeting meeting(4);
  std::mutex lock;
  std::set<std::thread::id> seen;
  std::atomic<int> met{0};
  pool.ForEach(4, 4, [&](size_t, int) {
    {
      std::lock_guard<std::mutex> hold(lock);
      seen.insert(std::this_thread::get_id());
    }
    if (meeting.Arrive()) ++met;
  });
  EXPECT_EQ(met, 4);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.count(std::this_thread::get_id()), 1u) << "the caller is a runner";
}

// A batch's pictures run on the pool and each one's pass asks the pool again: with every thread
// taken, each caller does its own items.
TEST(WorkerPoolTest, WorkThatCallsThePoolAgainFinishesWhenEveryThreadIsBusy) {
  CWorkerPool pool(1);
  std::atomic<int> inner{0};
  pool.ForEach(6, 3, [&](size_t, int) {
    pool.ForEach(5, 4, [&](size_t, int) { ++inner; });
  });
  EXPECT_EQ(inner, 30);
}

TEST(WorkerPoolTest, AnExceptionReachesTheCallerAndThePoolGoesOn) {
  CWorkerPool pool(2);
  // Every other item waits until item 0 has failed and then a while longer, so that however
  // the threads are scheduled the failure is known before the next items are handed out.
  std::atomic<bool> thrown{false};
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.ForEach(100, 2,
                            [&](size_t item, int) {
                              ++ran;
                              if (item == 0) {
                                thrown = true;
                                throw std::runtime_error("item 0");
                              }
                              while (!thrown) std::this_thread::yield();
                              std::this_thread::sleep_for(20ms);
                            }),
               std::runtime_error);
  EXPECT_LT(ran, 10) << "the items after the failure are skipped";
  std::atomic<int> after{0};
  pool.ForEach(20, 3, [&](size_t, int) { ++after; });
  EXPECT_EQ(after, 20);
}

TEST(WorkerPoolTest, RunWhileServesTheCallerUntilTheTaskOnAnotherThreadEnds) {
  CWorkerPool pool(1);
  std::thread::id taskThread;
  std::atomic<int> served{0};
  bool sawThreeServings = false;
  pool.RunWhile(
      [&] {
        taskThread = std::this_thread::get_id();
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (served < 3 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
        sawThreeServings = served >= 3;
      },
      [&] { ++served; }, 5ms);
  EXPECT_NE(taskThread, std::this_thread::get_id());
  EXPECT_TRUE(sawThreeServings) << "served at the start and every interval while the task runs";
}

// With the pool's only thread held by longer work, the task is not left waiting for it.
TEST(WorkerPoolTest, RunWhileRunsTheTaskItselfWhenNoThreadIsFree) {
  CWorkerPool pool(1);
  std::atomic<bool> release{false};
  std::thread holder([&] {
    pool.ForEach(2, 2, [&](size_t, int) {
      while (!release) std::this_thread::sleep_for(1ms);
    });
  });
  // Both items taken: the holder's thread and the pool's.
  std::this_thread::sleep_for(50ms);
  std::thread::id taskThread;
  int served = 0;
  pool.RunWhile([&] { taskThread = std::this_thread::get_id(); }, [&] { ++served; }, 10ms);
  EXPECT_EQ(taskThread, std::this_thread::get_id());
  EXPECT_GE(served, 1);
  release = true;
  holder.join();
}

TEST(WorkerPoolTest, RunWhilePassesOnTheTasksException) {
  CWorkerPool pool(1);
  EXPECT_THROW(pool.RunWhile([] { throw std::runtime_error("task"); }, [] {}, 5ms), std::runtime_error);
}

// The task uses the caller's frame: a failing whileWaiting must not return before it ends.
TEST(WorkerPoolTest, RunWhileWaitsForTheTaskWhenWhileWaitingThrows) {
  CWorkerPool pool(1);
  std::atomic<bool> ended{false};
  EXPECT_THROW(pool.RunWhile(
                   [&] {
                     std::this_thread::sleep_for(50ms);
                     ended = true;
                   },
                   [] { throw std::runtime_error("waiting"); }, 5ms),
               std::runtime_error);
  EXPECT_TRUE(ended);
}

TEST(WorkerPoolTest, RangesCoverEveryUnitOnceInOrder) {
  struct Case {
    int64_t count, parts;
  };
  for (const Case c : {Case{1, 1}, Case{7, 3}, Case{3, 3}, Case{4001, 4}, Case{10, 7}}) {
    SCOPED_TRACE(testing::Message() << c.count << " in " << c.parts);
    EXPECT_EQ(RangeStart(c.count, c.parts, 0), 0);
    EXPECT_EQ(RangeStart(c.count, c.parts, c.parts), c.count);
    for (int64_t k = 0; k < c.parts; ++k) {
      const int64_t length = RangeStart(c.count, c.parts, k + 1) - RangeStart(c.count, c.parts, k);
      EXPECT_GE(length, c.count / c.parts);
      EXPECT_LE(length, c.count / c.parts + 1);
    }
  }
}

}  // namespace
}  // namespace threads
