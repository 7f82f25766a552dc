// A drag that computes what the view shows: screen passes into the shown part of the preview or
// into a reduced level, and the completion of the preview, checked against the live pass that
// runs the same pulls on a twin session.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "deform/Session.h"

namespace {

using deform::CellMode;
using deform::CPullSettings;
using deform::CSession;
using deform::LatticeNode;

constexpr int kWidth = 120, kHeight = 90;

void Paint(image::CImageRecord& record) {
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      const float value = float(std::floor(128.0 + 100.0 * std::sin(0.37 * x + 0.21 * y)));
      record.red.data[x][y] = value;
      record.green.data[x][y] = float((x * 7 + y * 3) % 256);
      record.blue.data[x][y] = float((x * y) % 251);
    }
  }
}

bool Same(const image::CImageRecord& a, int ax, int ay, const image::CImageRecord& b, int bx, int by) {
  return a.red.data[ax][ay] == b.red.data[bx][by] && a.green.data[ax][ay] == b.green.data[bx][by] &&
         a.blue.data[ax][ay] == b.blue.data[bx][by];
}

// A session over the painted picture with a 5 by 5 lattice.
struct CTestSession {
  CTestSession() {
    Paint(preview);
    image::CopyRecord(session.committed, preview);
    session.nodes.Allocate(5, 5);
    session.nodes.ForEachNode([](int i, int j, LatticeNode& n) {
      n.restX = n.x = n.baseX = 10.0 + 25.0 * (i - 1);
      n.restY = n.y = n.baseY = 5.0 + 20.0 * (j - 1);
    });
  }
  image::CImageRecord preview{true, kWidth, kHeight};
  CSession session{preview};
};

const CPullSettings kSettings{.localness = 0.002, .speed = 1.0};
const deform::LatticeRect kRect{10, 5, 110, 85};
const image::PixelBox kReach{9, 4, 111, 86};

// The pointer's moves from the press, in pull pixels. The last but one comes back within the
// threshold of the press, so that nodes that counted as moved stop counting; the last moves on.
const std::vector<std::pair<double, double>> kMoves{{4, 3}, {9, 6}, {15, 8}, {0.001, 0.0}, {1.0, -0.5}};

struct ViewCase {
  std::string name;
  CellMode mode;
  image::PixelBox visible;  // empty: the whole picture
  int block;                // 1: the preview itself
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class DragView : public testing::TestWithParam<ViewCase> {};

// The screen pass writes what the view shows of the live pass (the part in view, or the level
// pixels' own preview pixels) and nothing else; the completion makes the preview the press's
// picture with every touched cell mapped by one live pass of the lattice as it ends, and
// Undo gives the press's picture back.
TEST_P(DragView, ShowsWhatTheLivePassGivesAndCompletesToOneLivePassOfTheTouchedCells) {
  const ViewCase& c = GetParam();
  CTestSession screen, live;
  image::CImageRecord pressed(true, kWidth, kHeight);
  image::CopyRecord(pressed, screen.preview);
  const int b = c.block;
  image::CImageRecord level(true, (kWidth + b - 1) / b, (kHeight + b - 1) / b);
  const float unwritten = -1.0f;
  for (int i = 0; i < level.width; ++i) {
    for (int j = 0; j < level.height; ++j) level.red.data[i][j] = level.green.data[i][j] = level.blue.data[i][j] = unwritten;
  }
  deform::CDragView view;
  view.visible = c.visible;
  if (b > 1) {
    view.level = &level;
    view.block = b;
  }
  const image::PixelBox visible = c.visible.Empty() ? image::PixelBox{0, 0, kWidth - 1, kHeight - 1} : c.visible;

  screen.session.BeginPull(c.mode, 47, 45, kSettings, {}, kReach);
  live.session.BeginPull(c.mode, 47, 45, kSettings, {}, kReach);
  std::vector<uint8_t> touched(25, 0);
  for (const auto& [dx, dy] : kMoves) {
    screen.session.MovePull(dx, dy, kSettings, kRect);
    live.session.MovePull(dx, dy, kSettings, kRect);
    size_t k = 0;
    screen.session.nodes.ForEachNode([&](int, int, const LatticeNode& n) { touched[k++] |= n.moved ? 1 : 0; });
    image::PixelBox shownCorners, liveCorners;
    ASSERT_TRUE(screen.session.ScreenPass(c.mode, view, shownCorners));
    ASSERT_TRUE(live.session.LivePass(c.mode, liveCorners));
    EXPECT_EQ(shownCorners.left, liveCorners.left);
    EXPECT_EQ(shownCorners.bottom, liveCorners.bottom);
    if (shownCorners.Empty()) continue;
    if (b > 1) {
      // The preview waits; each level pixel written holds its own preview pixel's live value.
      for (int x = 0; x < kWidth; ++x) {
        for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(screen.preview, x, y, pressed, x, y)) << x << "," << y;
      }
      for (int i = 0; i < level.width; ++i) {
        for (int j = 0; j < level.height; ++j) {
          const int x = i * b + b / 2, y = j * b + b / 2;
          if (x >= kWidth || y >= kHeight) continue;
          const bool inView = x >= visible.left && x <= visible.right && y >= visible.top && y <= visible.bottom;
          if (level.red.data[i][j] == unwritten) {
            // Only pixels the pass did not reach stay unwritten.
            if (inView) {
              ASSERT_TRUE(Same(live.preview, x, y, pressed, x, y)) << i << "," << j;
            }
          } else if (inView) {
            ASSERT_TRUE(Same(level, i, j, live.preview, x, y)) << i << "," << j;
          }
        }
      }
    } else {
      for (int x = 0; x < kWidth; ++x) {
        for (int y = 0; y < kHeight; ++y) {
          const bool inView = x >= visible.left && x <= visible.right && y >= visible.top && y <= visible.bottom;
          if (inView) {
            ASSERT_TRUE(Same(screen.preview, x, y, live.preview, x, y)) << x << "," << y;
          } else {
            ASSERT_TRUE(Same(screen.preview, x, y, pressed, x, y)) << x << "," << y;
          }
        }
      }
    }
  }
  // Some node stopped counting as moved on the way, so the rule differs from the last live pass.
  size_t k = 0, stopped = 0;
  screen.session.nodes.ForEachNode([&](int, int, const LatticeNode& n) { stopped += touched[k++] && !n.moved; });
  EXPECT_GT(stopped, 0u);

  // The rule, worked out apart: the touched cells counted as moved, one live pass over the
  // press's picture.
  image::CImageRecord expected(true, kWidth, kHeight);
  image::CopyRecord(expected, pressed);
  {
    deform::CLattice lattice;
    ASSERT_TRUE(lattice.Allocate(5, 5));
    size_t n = 0;
    std::vector<LatticeNode> nodes;
    screen.session.nodes.ForEachNode([&](int, int, const LatticeNode& node) { nodes.push_back(node); });
    lattice.ForEachNode([&](int, int, LatticeNode& node) {
      node = nodes[n];
      node.moved = touched[n++] != 0;
    });
    deform::RunLivePass(screen.session.engine, screen.session.committed, expected,
                        deform::PlanLivePass(lattice, c.mode, kWidth, kHeight));
  }
  int slices = 0;
  screen.session.engine.dispatchInterval = {};
  image::PixelBox written;
  EXPECT_TRUE(screen.session.CompleteDrag(c.mode, written, [&slices] { ++slices; }));
  EXPECT_FALSE(screen.session.DragPending());
  EXPECT_GT(slices, 0);
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      ASSERT_TRUE(Same(screen.preview, x, y, expected, x, y)) << x << "," << y;
      if (!Same(screen.preview, x, y, pressed, x, y)) {
        ASSERT_TRUE(x >= written.left && x <= written.right && y >= written.top && y <= written.bottom);
        ASSERT_TRUE(screen.session.pullWritten.Contains({x, y, x, y}));
      }
    }
  }
  // The flags the pull set are as they were.
  k = 0;
  std::vector<uint8_t> movedNow;
  live.session.nodes.ForEachNode([&](int, int, const LatticeNode& n) { movedNow.push_back(n.moved); });
  screen.session.nodes.ForEachNode([&](int, int, const LatticeNode& n) { EXPECT_EQ(n.moved, movedNow[k++] != 0); });

  image::CImageRecord undone;
  ASSERT_TRUE(screen.session.ComposeUndoPicture(undone));
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(undone, x, y, pressed, x, y)) << x << "," << y;
  }
  // Nothing is left to complete.
  EXPECT_TRUE(screen.session.CompleteDrag(c.mode, written));
  EXPECT_TRUE(written.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Views, DragView,
    testing::Values(ViewCase{"WholeQuads", CellMode::quad, {}, 1}, ViewCase{"PartQuads", CellMode::quad, {30, 20, 70, 60}, 1},
                    ViewCase{"PartTriangles", CellMode::triangle, {50, 0, 119, 40}, 1},
                    ViewCase{"PartSmooth", CellMode::smooth, {0, 40, 60, 89}, 1},
                    ViewCase{"LevelQuads", CellMode::quad, {}, 4}, ViewCase{"LevelTriangles", CellMode::triangle, {}, 5},
                    ViewCase{"LevelPartQuads", CellMode::quad, {40, 30, 100, 80}, 6}),
    [](const testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

// A drag whose nodes never stop counting as moved completes to exactly what the live passes
// left, shown part or not.
TEST(DragViewCompletion, EqualsTheLivePassesWhileNoNodeStopsCountingAsMoved) {
  CTestSession screen, live;
  deform::CDragView view;
  view.visible = {0, 0, 40, 40};
  screen.session.BeginPull(CellMode::quad, 60, 45, kSettings, {}, kReach);
  live.session.BeginPull(CellMode::quad, 60, 45, kSettings, {}, kReach);
  for (int step = 1; step <= 6; ++step) {
    screen.session.MovePull(2.0 * step, 1.5 * step, kSettings, kRect);
    live.session.MovePull(2.0 * step, 1.5 * step, kSettings, kRect);
    image::PixelBox corners;
    ASSERT_TRUE(screen.session.ScreenPass(CellMode::quad, view, corners));
    ASSERT_TRUE(live.session.LivePass(CellMode::quad, corners));
  }
  image::PixelBox written;
  ASSERT_TRUE(screen.session.CompleteDrag(CellMode::quad, written));
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(screen.preview, x, y, live.preview, x, y)) << x << "," << y;
  }
}

// A pass that writes all its box while every touched node still counts as moved leaves nothing
// to complete; once a touched node stops counting, or the view leaves part out, the drag waits
// for its completion.
TEST(DragViewCompletion, APassThatWritesItsWholeBoxIsTheCompletion) {
  CTestSession t;
  deform::CDragView whole;
  t.session.BeginPull(CellMode::quad, 47, 45, kSettings, {}, kReach);
  image::PixelBox corners;
  for (double d : {3.0, 6.0, 9.0}) {
    t.session.MovePull(d, d / 2, kSettings, kRect);
    ASSERT_TRUE(t.session.ScreenPass(CellMode::quad, whole, corners));
    ASSERT_FALSE(corners.Empty());
    EXPECT_FALSE(t.session.DragPending()) << d;
  }
  t.session.MovePull(1.0, 0.5, kSettings, kRect);
  ASSERT_TRUE(t.session.ScreenPass(CellMode::quad, whole, corners));
  EXPECT_TRUE(t.session.DragPending()) << "nodes stopped counting as moved";
  image::PixelBox written;
  ASSERT_TRUE(t.session.CompleteDrag(CellMode::quad, written));
  // Back at the press: no node counts as moved, the pass maps nothing, the cells wait.
  t.session.MovePull(0.0, 0.0, kSettings, kRect);
  ASSERT_TRUE(t.session.ScreenPass(CellMode::quad, whole, corners));
  EXPECT_TRUE(corners.Empty());
  EXPECT_TRUE(t.session.DragPending()) << "every node came back";
  ASSERT_TRUE(t.session.CompleteDrag(CellMode::quad, written));
  deform::CDragView part;
  part.visible = {0, 0, 20, 20};
  t.session.MovePull(9.0, 4.5, kSettings, kRect);
  ASSERT_TRUE(t.session.ScreenPass(CellMode::quad, part, corners));
  EXPECT_TRUE(t.session.DragPending()) << "the view left part out";
}

// A new press forgets what the last drag touched: a press without a move completes nothing.
TEST(DragViewCompletion, ANewPressStartsWithNothingTouched) {
  CTestSession t;
  deform::CDragView view;
  view.visible = {0, 0, 10, 10};
  t.session.BeginPull(CellMode::quad, 47, 45, kSettings, {}, kReach);
  t.session.MovePull(9, 6, kSettings, kRect);
  image::PixelBox corners;
  ASSERT_TRUE(t.session.ScreenPass(CellMode::quad, view, corners));
  ASSERT_TRUE(t.session.DragPending());
  image::PixelBox written;
  ASSERT_TRUE(t.session.CompleteDrag(CellMode::quad, written));
  image::CImageRecord completed(true, kWidth, kHeight);
  image::CopyRecord(completed, t.preview);
  t.session.BeginPull(CellMode::quad, 47, 45, kSettings, {}, kReach);
  EXPECT_FALSE(t.session.DragPending());
  ASSERT_TRUE(t.session.CompleteDrag(CellMode::quad, written));
  EXPECT_TRUE(written.Empty());
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) ASSERT_TRUE(Same(t.preview, x, y, completed, x, y));
  }
}

}  // namespace
