// The live pass and the finalize over a picture, without a window.

#include <gtest/gtest.h>

#include <cmath>

#include "deform/FinalizeFilter.h"
#include "deform/Lattice.h"
#include "deform/Passes.h"
#include "image/ImageRecord.h"

namespace {

using deform::CellMode;
using deform::CLattice;
using deform::LatticeNode;

// The picture's size, also passed to the planners as their bounds.
constexpr int kWidth = 120, kHeight = 90;

// Soft stripes, all three planes alike.
void PaintStripes(image::CImageRecord& record) {
  // Values stay within 28 .. 228 and are mostly not whole numbers, so mapped samples can be told
  // from copied ones.
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      const float value = float(128.0 + 100.0 * std::sin(0.3 * x + 0.1 * y));
      record.red.data[x][y] = record.green.data[x][y] = record.blue.data[x][y] = value;
    }
  }
}

// A 4 by 4 lattice over (20, 20) .. (80, 80), node (2, 2) pulled by (dx, dy).
void Pulled(CLattice& nodes, double dx, double dy) {
  // Nodes at 20, 40, 60 and 80 on both axes; an ASSERT in this void helper ends only the helper,
  // not the test.
  ASSERT_TRUE(nodes.Allocate(4, 4));
  nodes.ForEachNode([](int i, int j, LatticeNode& n) {
    n.restX = n.x = 20.0 + 20.0 * (i - 1);
    n.restY = n.y = 20.0 + 20.0 * (j - 1);
  });
  // Only the current position moves, so the node's distance from rest is exactly (dx, dy).
  nodes.Node(2, 2).x += dx;
  nodes.Node(2, 2).y += dy;
}

bool SameSamples(const image::CImageRecord& a, const image::CImageRecord& b, int x, int y) {
  return a.red.data[x][y] == b.red.data[x][y] && a.green.data[x][y] == b.green.data[x][y] &&
         a.blue.data[x][y] == b.blue.data[x][y];
}

TEST(FinalizePlan, CountsOnlyNodesPastItsThresholdAndBoxesTheirCells) {
  CLattice nodes;
  // A pull of 0.01 stays within 0.02 of rest.
  Pulled(nodes, 0.01, 0.0);
  EXPECT_TRUE(deform::PlanFinalize(nodes, CellMode::quad, kWidth, kHeight).cells.empty())
      << "a drag that came back within 0.02 of rest changes nothing";
  // Planning a finalize leaves a node this close to rest unflagged.
  EXPECT_FALSE(nodes.Node(2, 2).moved);

  // Pulled allocates and lays the lattice again, so the earlier pull is gone.
  Pulled(nodes, 7.5, -3.0);
  const deform::CPassPlan plan = deform::PlanFinalize(nodes, CellMode::quad, kWidth, kHeight);
  // Node (2, 2) is a corner of the four cells whose rest corners run from (20, 20) to (60, 60);
  // the pulled node, at (47.5, 37), lies within them.
  EXPECT_EQ(plan.cells.size(), 4u) << "the four cells around the pulled node";
  // Their corners span (20, 20) .. (60, 60), the box one pixel more.
  EXPECT_EQ(plan.box.left, 19);
  EXPECT_EQ(plan.box.top, 19);
  EXPECT_EQ(plan.box.right, 61);
  EXPECT_EQ(plan.box.bottom, 61);
}

TEST(LivePlan, TakesTheDragsMovedFlagsAsTheyAre) {
  CLattice nodes;
  Pulled(nodes, 0.01, 0.0);
  nodes.Node(2, 2).moved = true;  // a drag flags what it moved against the press, not rest
  // Unlike the finalize, the live plan does not measure from rest: a flagged node yields its four
  // cells even at 0.01.
  EXPECT_EQ(deform::PlanLivePass(nodes, CellMode::quad, kWidth, kHeight).cells.size(), 4u);
  EXPECT_TRUE(nodes.Node(2, 2).moved);
}

class Finalize : public testing::Test {
 protected:
  void SetUp() override {
    // The engine needs its kernel bank before any finalize.
    ASSERT_TRUE(engine.BuildKernelBank(deform::FinalizeBank(deform::kSharpeningFilter)));
    PaintStripes(source);
    // A pull of (7.5, -3), well past the threshold.
    Pulled(nodes, 7.5, -3.0);
  }
  warp::CResampleEngine engine;
  // true makes a colour record, as the grey one made with false below shows.
  image::CImageRecord source{true, kWidth, kHeight};
  CLattice nodes;
};

TEST_F(Finalize, OverwritesAWholeDestinationWithTheFinalizedPicture) {
  image::CImageRecord fresh;
  ASSERT_TRUE(deform::Finalize(engine, nodes, CellMode::quad, deform::kSharpeningFilter, source, fresh));
  // A destination that held another picture ends up with the same samples everywhere.
  image::CImageRecord used(true, kWidth, kHeight);
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) used.red.data[x][y] = used.green.data[x][y] = used.blue.data[x][y] = -7.0f;
  }
  // The planned pass writes the whole destination, not just its box: the -7 fill is gone
  // everywhere.
  ASSERT_TRUE(deform::RunFinalize(engine, deform::kSharpeningFilter, source, used, deform::PlanFinalize(nodes, CellMode::quad, kWidth, kHeight)));
  int changed = 0;
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      ASSERT_TRUE(SameSamples(used, fresh, x, y)) << x << "," << y;
      // Samples equal to the source are copies; only the others are checked as mapped.
      if (SameSamples(fresh, source, x, y)) continue;
      ++changed;
      // A mapped sample is a whole level.
      ASSERT_EQ(fresh.red.data[x][y], std::floor(fresh.red.data[x][y])) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 0) << "the pulled cells differ from the source";
}

TEST_F(Finalize, ACancelledPassLeavesEverythingOutsideItsBoxAlone) {
  image::CImageRecord destination(true, kWidth, kHeight);
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      destination.red.data[x][y] = destination.green.data[x][y] = destination.blue.data[x][y] = -7.0f;
    }
  }
  engine.dispatchInterval = {};  // a call back after every cell
  deform::CPassPlan plan = deform::PlanFinalize(nodes, CellMode::quad, kWidth, kHeight);
  // The box is kept here because the plan is moved into the call.
  const image::PixelBox box = plan.box;
  int calls = 0;
  // The callback returns false to cancel, which makes RunFinalize return false.
  EXPECT_FALSE(deform::RunFinalize(engine, deform::kSharpeningFilter, source, destination, std::move(plan), [&calls](double) {
    ++calls;
    return false;
  }));
  // A single call: the pass stops at the first false.
  EXPECT_EQ(calls, 1);
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      // Inside the box the pass may have written before stopping; outside it the fill must be
      // untouched.
      const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      if (!inside) {
        ASSERT_EQ(destination.red.data[x][y], -7.0f) << x << "," << y;
      }
    }
  }
}

TEST_F(Finalize, RefusesADestinationOfAnotherShape) {
  // One column short is refused.
  image::CImageRecord smaller(true, kWidth - 1, kHeight);
  EXPECT_FALSE(deform::RunFinalize(engine, deform::kSharpeningFilter, source, smaller, deform::PlanFinalize(nodes, CellMode::quad, kWidth, kHeight)));
  // A grey record is refused too, though its size matches.
  image::CImageRecord grey(false, kWidth, kHeight);
  EXPECT_FALSE(deform::RunFinalize(engine, deform::kSharpeningFilter, source, grey, deform::PlanFinalize(nodes, CellMode::quad, kWidth, kHeight)));
}

}  // namespace
