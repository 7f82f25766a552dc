// How often the cell operations call back their caller (a window lets its messages through
// there): by the time that has passed, never by the number of columns or pixels, so that the
// triangles of a finalize cost no more trips through the event loop than the quads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "WarpTestSupport.h"
#include "warp/ResampleEngine.h"

namespace warp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using image::CImageRecord;

// A clock that advances by one step at every reading.
struct CSteppingClock {
  Clock::duration step;
  Clock::time_point now = Clock::time_point{} + 1h;
  int reads = 0;
  Clock::time_point Read() {
    ++reads;
    now += step;
    return now;
  }
};

class DispatchTest : public testing::CMapFixture, public ::testing::WithParamInterface<bool> {
 protected:
  DispatchTest() : CMapFixture(500, 400) {
    testing::BuildEditorBank(engine);
    engine.useKernel = engine.clampToBytes = true;
  }
  // One large cell, slightly warped, as a quad or as the two triangles of the warp pass.
  void MapLargeCell() {
    const CQuad rest{{20, 20}, {480, 20}, {20, 380}, {480, 380}};
    const CQuad now{{24, 18}, {476, 25}, {17, 383}, {482, 377}};
    const std::function<void()> between = [this] {
      ++calls;
      if (onCall) onCall();
    };
    const std::function<void()>& given = calledBack ? between : nothing;
    if (!GetParam()) {
      ASSERT_TRUE(engine.MapQuad(source, destination, rest, now, given));
      return;
    }
    ASSERT_TRUE(
        engine.MapTriangle(source, destination, {rest.tl, rest.bl, rest.tr}, {now.tl, now.bl, now.tr}, given));
    ASSERT_TRUE(
        engine.MapTriangle(source, destination, {rest.bl, rest.br, rest.tr}, {now.bl, now.br, now.tr}, given));
  }
  void UseClock(CSteppingClock& clock) {
    engine.dispatchClock = [&clock] { return clock.Read(); };
  }

  // Whether the cell operations are given a callback, how often it ran, and what it does.
  bool calledBack = true;
  int calls = 0;
  std::function<void()> onCall;
  const std::function<void()> nothing;
};

// A message that starts waiting at some moment of the pass is handled by the first dispatch
// after it, no later than one interval on; and no two dispatches come closer than an interval.
TEST_P(DispatchTest, AWaitingMessageIsHandledWithinOneInterval) {
  CSteppingClock clock{1ms};
  UseClock(clock);
  const Clock::time_point start = clock.now;
  const Clock::time_point posted = start + 15ms;
  Clock::time_point handled{};
  std::vector<Clock::time_point> dispatches;
  onCall = [&] {
    dispatches.push_back(clock.now);
    if (clock.now >= posted && handled == Clock::time_point{}) handled = clock.now;
  };
  MapLargeCell();
  ASSERT_GT(clock.now, posted + 20ms) << "the pass ends too early to tell";
  ASSERT_NE(handled, Clock::time_point{});
  EXPECT_LE(handled - posted, engine.dispatchInterval);
  for (size_t k = 1; k < dispatches.size(); ++k) EXPECT_GE(dispatches[k] - dispatches[k - 1], engine.dispatchInterval);
}

// However many columns and pixels go by, a clock that stands still allows one dispatch only.
TEST_P(DispatchTest, AClockThatStandsStillAllowsOneDispatch) {
  CSteppingClock clock{0ms};
  UseClock(clock);
  MapLargeCell();
  EXPECT_GT(clock.reads, 20);
  EXPECT_EQ(calls, 1);
}

// Without a callback (the live pass) nothing is called and the clock is not even read.
TEST_P(DispatchTest, ALivePassDispatchesNothing) {
  CSteppingClock clock{20ms};
  UseClock(clock);
  calledBack = false;
  MapLargeCell();
  EXPECT_EQ(clock.reads, 0);
  EXPECT_EQ(calls, 0);
}

// A whole pass over several threads calls back between slices, on the calling thread, with
// every worker at rest: the picture does not change while the callback runs. The progress it
// reports rises, and answering false stops it there. Without a callback it runs whole.
TEST_P(DispatchTest, AWholePassDispatchesBetweenSlicesAndStopsWhenAsked) {
  CSteppingClock clock{1ms};
  UseClock(clock);
  engine.SetThreadCount(3);
  std::vector<CCellMapping> cells;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j) {
      const CellPoint tl{20.0 + 75 * i, 20.0 + 70 * j}, tr{95.0 + 75 * i, 20.0 + 70 * j};
      const CellPoint bl{20.0 + 75 * i, 90.0 + 70 * j}, br{95.0 + 75 * i, 90.0 + 70 * j};
      const CellPoint shift{3.0 * (i % 2), -2.0 * (j % 2)};
      auto moved = [&](CellPoint p) { return CellPoint{p.x + shift.x, p.y + shift.y}; };
      if (GetParam()) {
        cells.push_back({.triangle = true, .restTriangle = {tl, bl, tr}, .currentTriangle = {moved(tl), bl, tr}});
        cells.push_back({.triangle = true, .restTriangle = {bl, br, tr}, .currentTriangle = {bl, moved(br), tr}});
      } else {
        cells.push_back({.restQuad = {tl, tr, bl, br}, .currentQuad = {moved(tl), tr, bl, moved(br)}});
      }
    }
  // Undisturbed, in one thread, whole: the clock is not even read.
  CImageRecord expected(true, 500, 400);
  engine.SetThreadCount(1);
  ASSERT_TRUE(engine.MapCells(source, expected, cells, kFinalizeSampling));
  EXPECT_EQ(clock.reads, 0);
  engine.SetThreadCount(3);

  std::vector<double> progress;
  CImageRecord whole(true, 500, 400);
  auto sum = [&whole] {
    double total = 0.0;
    for (int32_t x = 0; x < whole.width; ++x)
      for (int32_t y = 0; y < whole.height; ++y) total += whole.red.data[x][y];
    return total;
  };
  auto between = [&](double done) {
    EXPECT_TRUE(engine.Busy());
    const double before = sum();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(sum(), before);
    progress.push_back(done);
    return true;
  };
  EXPECT_TRUE(engine.MapCells(source, whole, cells, kFinalizeSampling, between));
  EXPECT_FALSE(engine.Busy());
  EXPECT_TRUE(testing::SamePlanes(whole, expected));
  ASSERT_GT(progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.front(), 0.0);
  EXPECT_LE(progress.back(), 1.0);

  // Stopped at the second slice: MapCells says so, and the rest is left unwritten.
  int slices = 0;
  EXPECT_FALSE(
      engine.MapCells(source, destination, cells, kFinalizeSampling, [&](double) { return ++slices < 2; }));
  EXPECT_EQ(slices, 2);
  EXPECT_FALSE(Written().empty());
  EXPECT_FALSE(testing::SamePlanes(destination, expected));
}

INSTANTIATE_TEST_SUITE_P(QuadAndTriangles, DispatchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Triangles" : "Quad"; });

}  // namespace
}  // namespace warp
