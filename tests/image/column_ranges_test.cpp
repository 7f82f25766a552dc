/*
 * Checks ForColumnRanges, which hands a callback column ranges [first, end) and may run them on
 * several threads. Split records each call's range and thread. The first test counts how often
 * each column is covered, for zero columns and for byte sizes on either side of kSplitBytes. The
 * second test needs work under kSplitBytes to come back as one call on the caller's thread. Larger
 * work must be spread as one part per thread, the caller included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "image/ColumnRanges.h"

namespace image {
namespace {

struct Call {
  int32_t first, end;
  std::thread::id thread;
};

std::vector<Call> Split(int32_t count, size_t bytes) {
  // The callback may run on several threads at once, so each push into calls is made under this
  // mutex.
  std::mutex lock;
  std::vector<Call> calls;
  ForColumnRanges(count, bytes, [&](int32_t first, int32_t end) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back({first, end, std::this_thread::get_id()});
  });
  return calls;
}

TEST(ColumnRangesTest, EveryColumnIsGivenToExactlyOnePart) {
  struct Case {
    int32_t count;
    size_t bytes;
  };
  // Sizes just under and at kSplitBytes, with 1 to 3 columns, probe the edges where parts could
  // overlap, leave a gap or come out empty.
  const Case cases[] = {{1, 0}, {7, kSplitBytes - 1}, {1, kSplitBytes}, {2, kSplitBytes}, {3, kSplitBytes},
                        {4001, 200 * kSplitBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " columns, " << c.bytes << " bytes");
    std::vector<int> times(size_t(c.count), 0);
    for (const Call& call : Split(c.count, c.bytes)) {
      ASSERT_LT(call.first, call.end);
      ASSERT_GE(call.first, 0);
      ASSERT_LE(call.end, c.count);
      for (int32_t x = call.first; x < call.end; ++x) ++times[size_t(x)];
    }
    for (int32_t x = 0; x < c.count; ++x) EXPECT_EQ(times[size_t(x)], 1) << "column " << x;
  }
  EXPECT_TRUE(Split(0, kSplitBytes).empty());
}

TEST(ColumnRangesTest, SmallWorkStaysOnTheCallingThreadAndLargeWorkIsSpread) {
  const std::vector<Call> small = Split(4000, kSplitBytes - 1);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].first, 0);
  EXPECT_EQ(small[0].end, 4000);
  EXPECT_EQ(small[0].thread, std::this_thread::get_id());

  // The parts wait for one another: only parts that run side by side, one per thread, all
  // get through.
  const size_t expected = size_t(std::min(std::max(std::thread::hardware_concurrency(), 1u), 4u));
  std::mutex lock;
  std::condition_variable arrival;
  std::vector<Call> large;
  bool allMet = true;
  ForColumnRanges(4000, kSplitBytes, [&](int32_t first, int32_t end) {
    std::unique_lock<std::mutex> hold(lock);
    large.push_back({first, end, std::this_thread::get_id()});
    arrival.notify_all();
    // Each part blocks until expected parts have arrived. The wait_for returns false after 10
    // seconds instead of hanging, which happens when fewer than expected parts run side by side.
    // For example, hardware_concurrency 8 gives 4 and 0 gives 1.
    if (!arrival.wait_for(hold, std::chrono::seconds(10), [&] { return large.size() >= expected; })) allMet = false;
  });
  EXPECT_TRUE(allMet);
  EXPECT_EQ(large.size(), expected);
  std::set<std::thread::id> threads;
  for (const Call& call : large) threads.insert(call.thread);
  EXPECT_EQ(threads.size(), large.size()) << "one part per thread";
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the calling thread takes a part";
}

}  // namespace
}  // namespace image
