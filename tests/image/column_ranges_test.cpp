#include <gtest/gtest.h>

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

  const std::vector<Call> large = Split(4000, kSplitBytes);
  std::set<std::thread::id> threads;
  for (const Call& call : large) threads.insert(call.thread);
  EXPECT_EQ(threads.size(), large.size()) << "one part per thread";
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the calling thread takes a part";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "a single processor";
  EXPECT_EQ(large.size(), size_t(std::min(std::thread::hardware_concurrency(), 4u)));
}

}  // namespace
}  // namespace image
