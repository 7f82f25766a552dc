// A session over a picture without a window: a pull shown live, and a finalize cancelled or
// completed in the preview.

#include <gtest/gtest.h>

#include <cmath>

#include "deform/FinalizeFilter.h"
#include "deform/Session.h"

namespace {

using deform::CellMode;
using deform::CPullSettings;
using deform::CSession;
using deform::LatticeNode;

// The picture's size, shared by the fixture and every loop.
constexpr int kWidth = 100, kHeight = 80;

void Paint(image::CImageRecord& record, double phase) {
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      // Floored, so every sample is a whole level.
      const float value = float(std::floor(128.0 + 100.0 * std::sin(0.37 * x + 0.21 * y + phase)));
      record.red.data[x][y] = record.green.data[x][y] = record.blue.data[x][y] = value;
    }
  }
}

bool Same(const image::CImageRecord& a, const image::CImageRecord& b, int x, int y) {
  return a.red.data[x][y] == b.red.data[x][y] && a.green.data[x][y] == b.green.data[x][y] &&
         a.blue.data[x][y] == b.blue.data[x][y];
}

class Session : public testing::Test {
 protected:
  // committed takes a copy of the starting picture, and the 4 by 4 nodes rest at x 10, 35, 60, 85
  // and y 10, 30, 50, 70.
  void SetUp() override {
    Paint(preview, 0.0);
    image::CopyRecord(session.committed, preview);
    ASSERT_TRUE(session.nodes.Allocate(4, 4));
    session.nodes.ForEachNode([](int i, int j, LatticeNode& n) {
      n.restX = n.x = 10.0 + 25.0 * (i - 1);
      n.restY = n.y = 10.0 + 20.0 * (j - 1);
    });
  }
  // preview is declared before session, which is constructed from it.
  image::CImageRecord preview{true, kWidth, kHeight};
  CSession session{preview};
  const deform::LatticeRect rect{10, 10, 85, 70};
  const CPullSettings settings{.localness = 0.002, .speed = 1.0};
};

TEST_F(Session, APullWritesOnlyAroundTheCellsItMovedAndUndoKeepsWhatWasThere) {
  image::CImageRecord before(true, kWidth, kHeight);
  image::CopyRecord(before, preview);
  // The press at (47, 42) lies in the cell between x 35 .. 60 and y 30 .. 50.
  session.BeginPull(CellMode::quad, 47, 42, settings, {}, {9, 9, 86, 71});
  // MovePull returns true since the move shifted nodes.
  ASSERT_TRUE(session.MovePull(6.0, 4.0, settings, rect));
  image::PixelBox corners;
  ASSERT_TRUE(session.LivePass(CellMode::quad, corners));
  ASSERT_FALSE(corners.Empty());
  int changed = 0;
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      // Unchanged pixels are skipped; any changed one must lie within one pixel of the corners'
      // box.
      if (Same(preview, before, x, y)) continue;
      ++changed;
      ASSERT_TRUE(x >= corners.left - 1 && x <= corners.right + 1 && y >= corners.top - 1 && y <= corners.bottom + 1)
          << x << "," << y;
    }
  }
  EXPECT_GT(changed, 0);
  // pullWritten covers at least the box this pass wrote.
  EXPECT_TRUE(session.pullWritten.Contains({corners.left, corners.top, corners.right, corners.bottom}));
  image::CImageRecord undone;
  // The undo picture equals the preview as it was before the pull, everywhere.
  ASSERT_TRUE(session.ComposeUndoPicture(undone));
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(undone, before, x, y)) << x << "," << y;
  }
}

TEST_F(Session, ACancelledFinalizeLeavesThePreviewAsItWasAndACompletedOneMapsFromTheStart) {
  ASSERT_TRUE(session.engine.BuildKernelBank(deform::FinalizeBank(deform::kSharpeningFilter)));
  // The preview holds something else than the starting picture, as after a drag.
  Paint(preview, 1.0);
  image::CImageRecord shown(true, kWidth, kHeight);
  image::CopyRecord(shown, preview);
  // An interior node moved 6 pixels past rest, enough for the finalize to plan cells.
  session.nodes.Node(2, 2).x += 6.0;
  // A call back after every cell, as in the finalize tests.
  session.engine.dispatchInterval = {};
  // Cancelled at the first call, FinalizePreview returns false and the preview keeps exactly what
  // was shown.
  EXPECT_FALSE(session.FinalizePreview(deform::PlanFinalize(session.nodes, CellMode::quad, kWidth, kHeight), deform::kSharpeningFilter,
                                       [](double) { return false; }));
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(preview, shown, x, y)) << x << "," << y;
  }

  image::CImageRecord expected;
  // The expectation maps from committed, the starting picture, not from the repainted preview.
  ASSERT_TRUE(deform::Finalize(session.engine, session.nodes, CellMode::quad, deform::kSharpeningFilter, session.committed,
                                 expected));
  // Completed, the preview holds that result in every sample.
  EXPECT_TRUE(session.FinalizePreview(deform::PlanFinalize(session.nodes, CellMode::quad, kWidth, kHeight), deform::kSharpeningFilter,
                                      [](double) { return true; }));
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(preview, expected, x, y)) << x << "," << y;
  }
}

}  // namespace
