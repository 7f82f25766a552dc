// Right-button drags: weights, clamping, the border button, leaving the image, backups, and
// the live pass's re-render of the changed area at several zooms.

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>
#include <vector>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

// A lattice with one point per image pixel over the 200 by 100 image's rectangle 40..159 by
// 20..79, so that point (i, j) sits at pixel (39 + i, 19 + j).
class DenseLattice : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    window->settings.cellsX = 120;
    window->settings.cellsY = 60;
    LoadPattern(200, 100);
    ASSERT_EQ(window->PointsX(), 120);
    ASSERT_DOUBLE_EQ(Node(21, 31).x, 60.0);
    ASSERT_DOUBLE_EQ(Node(21, 31).y, 50.0);
  }
};

TEST_F(DenseLattice, PointsFollowTheMouseWithTheGaussianFalloff) {
  const QPoint press = ClientOf(60, 50);
  RightPress(press);
  MouseMove(press + QPoint(10, 0), Qt::RightButton);
  // Under the cursor 2 e^-1 of the mouse movement, 50 client pixels away 2 e^-2.
  EXPECT_NEAR((Node(21, 31).x - 60.0) / 10.0, 0.7358, 0.0005);
  EXPECT_NEAR((Node(71, 31).x - 110.0) / 10.0, 0.2707, 0.0005);
  EXPECT_DOUBLE_EQ(Node(71, 31).y, 50.0);
  EXPECT_TRUE(Node(21, 31).moved);
  EXPECT_FALSE(Node(120, 1).moved);
  EXPECT_TRUE(window->modified);
  EXPECT_TRUE(ButtonEnabled(ID_UNDO));
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
  RightRelease(press + QPoint(10, 0));
  EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
  EXPECT_TRUE(ButtonEnabled(ID_RESET_IMAGE));
  EXPECT_FALSE(window->dragging);
}

TEST_F(DenseLattice, TheDisplayedPictureFollowsTheDragAndUntouchedAreasKeepTheSource) {
  const QPoint press = ClientOf(60, 50);
  RightDrag(press, press + QPoint(12, 0));
  const image::CImageRecord& shown = window->displayImage;
  const image::CImageRecord& source = window->sourceImage;
  int changed = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 100; ++y) {
      if (shown.red.data[x][y] != source.red.data[x][y]) ++changed;
    }
  }
  EXPECT_GT(changed, 100);
  // Far from the press nothing moved.
  EXPECT_EQ(shown.red.data[150][25], source.red.data[150][25]);
  EXPECT_EQ(shown.red.data[5][5], source.red.data[5][5]);
  // What the screen shows under the hidden lattice is the picture.
  ClickToolButton(ID_SHOW_HIDE_LATTICE);
  const QPoint at = ClientOf(63, 50);
  const Rgb expected{int(shown.red.data[63][50]), int(shown.green.data[63][50]), int(shown.blue.data[63][50])};
  EXPECT_EQ(Screen(at.x(), at.y()), expected);
}

TEST_F(EditorTest, BorderPointsStayUnlessTheBorderButtonWasCheckedAtThePress) {
  LoadPattern(200, 100);
  const double edgeX = Node(1, 16).x;
  const QPoint press = ClientOf(int(edgeX), int(Node(1, 16).y));
  RightDrag(press, press + QPoint(20, 0));
  EXPECT_DOUBLE_EQ(Node(1, 16).x, edgeX);
  EXPECT_GT(Node(2, 16).x, 45.0);
  EXPECT_DOUBLE_EQ(Node(1, 16).weight, 0.0);

  ClickToolButton(ID_BORDER_TOGGLE);
  const QPoint again = ClientOf(int(Node(1, 16).x), int(Node(1, 16).y));
  RightDrag(again, again + QPoint(20, 0));
  EXPECT_GT(Node(1, 16).x, edgeX + 1.0);
}

TEST_F(EditorTest, FixedBorderPilesPointsOnTheLatticeRectangleMovableBorderOnTheImageEdge) {
  window->settings.speed = 10.0;
  LoadPattern(200, 100);
  const QPoint press = ClientOf(int(Node(3, 16).x), int(Node(3, 16).y));
  RightPress(press);
  MouseMove(press + QPoint(-35, 0), Qt::RightButton);
  double least = 1e9;
  for (int i = 1; i <= 32; ++i) least = std::min(least, Node(i, 16).x);
  EXPECT_DOUBLE_EQ(least, 40.0);
  RightRelease(press + QPoint(-35, 0));
  Command(ID_RESET_IMAGE);

  ClickToolButton(ID_BORDER_TOGGLE);
  RightPress(press);
  MouseMove(press + QPoint(-35, 0), Qt::RightButton);
  least = 1e9;
  for (int i = 1; i <= 32; ++i) least = std::min(least, Node(i, 16).x);
  EXPECT_DOUBLE_EQ(least, 0.0);
}

TEST_F(EditorTest, LeavingTheImageEndsTheDragForGood) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightPress(press);
  MouseMove(press + QPoint(10, 0), Qt::RightButton);
  EXPECT_TRUE(window->dragging);
  const double x = Node(16, 16).x;
  MouseMove(ClientOf(0, 50) - QPoint(20, 0), Qt::RightButton);
  EXPECT_FALSE(window->dragging);
  MouseMove(press + QPoint(30, 0), Qt::RightButton);
  EXPECT_DOUBLE_EQ(Node(16, 16).x, x);
  RightRelease(press + QPoint(30, 0));
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
  EXPECT_FALSE(ButtonEnabled(ID_RESET_IMAGE));
  EXPECT_TRUE(ButtonEnabled(ID_UNDO));
}

TEST_F(EditorTest, APressOutsideTheImageMakesNoBackupAndAPressInsideAlwaysDoes) {
  LoadPattern(200, 100);
  RightPress(ClientOf(0, 50) - QPoint(20, 0));
  EXPECT_FALSE(window->dragging);
  EXPECT_FALSE(window->undoImage.valid);
  RightPress(ClientOf(100, 50));
  EXPECT_TRUE(window->dragging);
  EXPECT_TRUE(window->undoImage.valid);
  EXPECT_EQ(window->undoImage.width, 200);
}

// After a drag the screen bitmap holds exactly what a full render of the picture gives: the
// re-rendered dirty box covers every changed pixel at any zoom, zoomed out with the smooth
// view's averages and without them.
class DragAtZoom : public EditorTest, public ::testing::WithParamInterface<std::tuple<unsigned, int, bool>> {};

TEST_P(DragAtZoom, TheDirtyBoxRenderMatchesAFullRender) {
  OpenWindow(400, 300);
  LoadPattern(200, 100);
  if (window->smoothView != std::get<2>(GetParam())) Command(viewer::ID_SMOOTH_VIEW);
  ASSERT_EQ(window->smoothView, std::get<2>(GetParam()));
  for (int i = 0; i < std::get<1>(GetParam()); ++i) Command(std::get<0>(GetParam()));
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(14, 9), 5);
  const platform::CDib& bitmap = *window->displayImage.raster.bitmap;
  std::vector<uint8_t> live(bitmap.Bits(), bitmap.Bits() + bitmap.RowLength() * bitmap.Height());
  ASSERT_TRUE(window->RenderView(nullptr));
  const platform::CDib& full = *window->displayImage.raster.bitmap;
  ASSERT_EQ(full.RowLength() * full.Height(), int64_t(live.size()));
  EXPECT_TRUE(std::equal(live.begin(), live.end(), full.Bits()));
}

// Zoom 1, 2 and 1/2 with the smooth view off and on, and 1/3 with it on. (Without the averages
// at 1/3 the dirty box is sampled at its own ratio, which is not the view's.)
INSTANTIATE_TEST_SUITE_P(Zooms, DragAtZoom,
                         ::testing::Combine(::testing::Values(ID_ZOOM_1X, ID_ZOOM_IN, ID_ZOOM_OUT), ::testing::Values(1),
                                            ::testing::Bool()));
INSTANTIATE_TEST_SUITE_P(AThird, DragAtZoom, ::testing::Values(std::make_tuple(unsigned(ID_ZOOM_OUT), 2, true)));
// 1/4 and 1/5 with it on, drawn from the picture's reduced levels, which the drag's passes
// bring up to date.
INSTANTIATE_TEST_SUITE_P(FarOut, DragAtZoom,
                         ::testing::Values(std::make_tuple(unsigned(ID_ZOOM_OUT), 3, true),
                                           std::make_tuple(unsigned(ID_ZOOM_OUT), 4, true)));

class ScreenTest : public EditorTest {
 protected:
  // Differences between the screen and a copy of it on which the whole view was painted.
  int DifferencesFromAWholePaint() {
    const platform::CDib& surface = *window->Surface();
    auto copy = platform::CDib::Create(platform::MakeHeader24(surface.Width(), -surface.Height()));
    for (int y = 0; y < surface.Height(); ++y) std::copy_n(surface.Row(y), surface.Width() * 3, copy->Row(y));
    platform::CDrawContext dc(copy.get());
    window->ClipToVisible(&dc);
    window->PaintImage(&dc);
    if (window->latticeVisible) window->DrawLattice(&dc);
    // The pull's outline, as the paint handler draws it over both outside a drag.
    if (!window->dragging) window->DrawBrushOutline(&dc);
    int differences = 0;
    for (int y = 0; y < surface.Height(); ++y) {
      differences += int(!std::equal(surface.Row(y), surface.Row(y) + surface.Width() * 3, copy->Row(y)));
    }
    return differences;
  }
};

// A drag step repaints only where the picture or the overlay changed; the screen must still be
// what painting the whole view would give, lines and handles appearing and vanishing included.
// Zoomed out, with the smooth view's averages and without them.
class DragStepScreen : public ScreenTest, public ::testing::WithParamInterface<std::tuple<unsigned, bool, bool>> {};

// Panning scrolls the picture under the lattice: while the button is held and after it is let go,
// the lattice on the screen sits where a whole paint of the view puts it.
TEST_F(ScreenTest, TheLatticeFollowsALeftButtonPan) {
  LoadPattern(400, 300);
  Command(ID_ZOOM_IN);
  Command(ID_ZOOM_IN);
  ASSERT_TRUE(window->latticeVisible);
  const viewer::CViewRect start = window->sourceRect;
  const QPoint press = ClientOf(200, 150);
  MousePress(press, Qt::LeftButton);
  ASSERT_TRUE(window->panning);
  const QPoint steps[] = {{5, 3}, {17, -4}, {-9, 12}, {-25, -20}, {30, 8}};
  for (const QPoint& step : steps) {
    MouseMove(press + step, Qt::LeftButton);
    Settle();
    EXPECT_EQ(DifferencesFromAWholePaint(), 0) << "while panning to " << step.x() << ", " << step.y();
  }
  MouseRelease(press + steps[std::size(steps) - 1], Qt::LeftButton);
  Settle();
  EXPECT_FALSE(window->panning);
  EXPECT_NE(window->sourceRect.left, start.left) << "the view moved";
  EXPECT_EQ(DifferencesFromAWholePaint(), 0) << "after the release";
}

// Collects the regions of the paint events a widget receives.
class CPaintWatcher : public QObject {
 public:
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

TEST_P(DragStepScreen, EveryStepLeavesTheScreenAsPaintingTheWholeViewWould) {
  // A dense lattice and a narrow falloff, so that a step changes a small part of the view.
  window->settings.cellsX = 40;
  window->settings.cellsY = 20;
  window->settings.localness = 0.004;
  LoadPattern(200, 100);
  if (window->smoothView != std::get<2>(GetParam())) Command(viewer::ID_SMOOTH_VIEW);
  Command(std::get<0>(GetParam()));
  if (std::get<1>(GetParam())) ClickToolButton(ID_TRIANGLE_MODE);
  const QPoint press = ClientOf(100, 50);
  RightPress(press);
  CPaintWatcher watcher;
  Client()->installEventFilter(&watcher);
  // Out, further, back past the press (points that moved come to rest again) and out again.
  const QPoint steps[] = {{6, 2}, {14, 9}, {22, 11}, {9, 4}, {0, 0}, {1, 0}, {-12, 7}, {-30, -8}, {-30, -8}, {40, 20}, {0, 0}};
  int smallRepaints = 0;
  for (const QPoint& step : steps) {
    watcher.painted = QRegion();
    MouseMove(press + step, Qt::RightButton);
    Settle();
    const viewer::CViewRect &area = window->viewArea, &image = window->screenRect;
    const QRect visible(QPoint(std::max(area.left, image.left), std::max(area.top, image.top)),
                        QPoint(std::min(area.right, image.right), std::min(area.bottom, image.bottom)));
    // The status bar's panes below the view repaint with every step as well.
    const QRegion repainted = watcher.painted & visible;
    if (!repainted.isEmpty() && repainted != QRegion(visible)) ++smallRepaints;
    EXPECT_EQ(DifferencesFromAWholePaint(), 0) << "after the step to " << step.x() << ", " << step.y();
  }
  Client()->removeEventFilter(&watcher);
  // Comparing draws beside the screen, so the steps after the first are drawn in part.
  EXPECT_GT(smallRepaints, 3);
  RightRelease(press + steps[std::size(steps) - 1]);
}

INSTANTIATE_TEST_SUITE_P(ZoomsAndModes, DragStepScreen,
                         ::testing::Combine(::testing::Values(ID_ZOOM_1X, ID_ZOOM_IN), ::testing::Bool(),
                                            ::testing::Values(true)));
INSTANTIATE_TEST_SUITE_P(ZoomedOutModes, DragStepScreen,
                         ::testing::Combine(::testing::Values(ID_ZOOM_OUT), ::testing::Bool(), ::testing::Bool()));

}  // namespace
}  // namespace editortest
