// The pull's reach: [ and ] step Localness within its range, the outline under the pointer
// follows Localness and the zoom, and a pull measured in image pixels does the same to the
// picture at every zoom.

#include <QTest>
#include <cmath>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using editor::CWarpEditorDlg;

struct StepCase {
  const char* name;
  double start;
  int key;
  int presses;
  double expected;
};

class LocalnessKeys : public EditorTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(LocalnessKeys, StepWithinTheRange) {
  const StepCase& c = GetParam();
  window->settings.localness = c.start;
  for (int i = 0; i < c.presses; ++i) {
    KeyPress(c.key);
    KeyRelease(c.key);
  }
  EXPECT_NEAR(window->settings.localness, c.expected, c.expected * 1e-12);
  char text[32];
  std::snprintf(text, sizeof text, "localness %.3g,", c.expected);
  EXPECT_EQ(window->statusBar.GetPaneText(viewer::kBrushPane).rfind(text, 0), 0u)
      << window->statusBar.GetPaneText(viewer::kBrushPane);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LocalnessKeys,
    ::testing::Values(StepCase{"bracket_left_is_more_local", 0.0004, Qt::Key_BracketLeft, 1, 0.0005},
                      StepCase{"bracket_right_reaches_further", 0.0004, Qt::Key_BracketRight, 2, 0.000256},
                      StepCase{"stops_at_one", 0.9, Qt::Key_BracketLeft, 3, 1.0},
                      StepCase{"stops_above_zero", 1.5e-6, Qt::Key_BracketRight, 4, 1e-6},
                      StepCase{"leaves_zero", 0.0, Qt::Key_BracketLeft, 1, 1.25e-6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PullReach, IsWhereTheWeightFallsToATenth) {
  for (const double localness : {0.0004, 0.01, 1.0}) {
    const double r = editor::PullReach(localness);
    EXPECT_NEAR(std::exp(-localness * r * r), 0.1, 1e-12) << localness;
  }
  EXPECT_TRUE(std::isinf(editor::PullReach(0.0)));
}

class BrushOutline : public EditorTest {
 protected:
  static constexpr Rgb kFlat{100, 150, 200};
  void LoadFlat(int width, int height) {
    lastPath = scratch + "/flat.bmp";
    WriteBmp(lastPath, width, height, [](int, int) { return kFlat; });
    LoadFile(lastPath);
    ASSERT_TRUE(window->displayImage.valid);
    services.messages.clear();
    // The lattice's lines would cross the outline's pixels; without it only the outline is drawn.
    ClickToolButton(viewer::ID_SHOW_HIDE_LATTICE);
    ASSERT_FALSE(window->latticeVisible);
  }
  // The outline of radius r around the pointer at p: dark at r, light just outside, and the
  // picture beyond.
  void ExpectOutline(QPoint p, int r, const char* where) {
    EXPECT_EQ(Screen(p.x() + r, p.y()), Rgb{}) << where << " r=" << r;
    EXPECT_EQ(Screen(p.x() - r, p.y()), Rgb{}) << where << " r=" << r;
    EXPECT_EQ(Screen(p.x(), p.y() + r), Rgb{}) << where << " r=" << r;
    EXPECT_EQ(Screen(p.x() + r + 1, p.y()), (Rgb{255, 255, 255})) << where << " r=" << r;
    EXPECT_EQ(Screen(p.x() + r + 3, p.y()), kFlat) << where << " r=" << r;
    EXPECT_EQ(Screen(p.x() + r - 2, p.y()), kFlat) << where << " r=" << r;
  }
};

TEST_F(BrushOutline, FollowsLocalnessAndTheZoom) {
  LoadFlat(300, 200);
  window->settings.localness = 0.01;  // a reach of 15.2 client pixels
  const QPoint p = ClientOf(150, 100);
  MouseMove(p);
  ExpectOutline(p, 15, "at zm:1");
  KeyPress(Qt::Key_BracketRight);
  ExpectOutline(p, 17, "after ]");  // 0.008: 16.97
  // Measured in client pixels the reach stays the same size on the screen at any zoom.
  KeyPress(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(window->statusBar.GetPaneText(viewer::kZoomPane), "zm:2");
  ExpectOutline(p, 17, "client pixels at zm:2");
  // Measured in image pixels it covers the same part of the picture: twice as large at zm:2.
  window->settings.pullInImagePixels = true;
  MouseMove(p + QPoint(1, 0));
  MouseMove(p);
  ExpectOutline(p, 34, "image pixels at zm:2");
  KeyPress(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(window->statusBar.GetPaneText(viewer::kZoomPane), "zm:3");
  ExpectOutline(p, 51, "image pixels at zm:3");
}

TEST_F(BrushOutline, GoesAwayWhenThePointerLeavesThePicture) {
  LoadFlat(100, 80);
  window->settings.localness = 0.01;
  const QPoint p = ClientOf(50, 40);
  MouseMove(p);
  ExpectOutline(p, 15, "over the picture");
  // Off the picture, over the background around it.
  MouseMove(QPoint(window->screenRect.left - 20, p.y()));
  EXPECT_EQ(Screen(p.x() + 15, p.y()), kFlat);
  EXPECT_EQ(Screen(p.x() + 16, p.y()), kFlat);
  MouseMove(p);
  ExpectOutline(p, 15, "back");
  // Leaving the window takes it away too.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Client(), &leave);
  Settle();
  EXPECT_EQ(Screen(p.x() + 15, p.y()), kFlat);
}

// The lattice after one drag from image pixel (100, 75) to (110, 80) at the given zoom.
class PullMeasure : public EditorTest {
 protected:
  std::vector<editor::LatticeNode> DragAtZoom(int zoomIns, bool inImagePixels) {
    OpenWindow(400, 300);
    LoadPattern(200, 150);
    window->settings.pullInImagePixels = inImagePixels;
    for (int i = 0; i < zoomIns; ++i) Command(viewer::ID_ZOOM_IN);
    RightDrag(ClientOf(100, 75), ClientOf(110, 80));
    RightRelease(ClientOf(110, 80));
    return Lattice();
  }
};

TEST_F(PullMeasure, InImagePixelsADragDoesTheSameAtEveryZoom) {
  const auto atOne = DragAtZoom(0, true);
  ASSERT_NE(window->statusBar.GetPaneText(viewer::kZoomPane), "");
  EXPECT_TRUE(SameLattice(DragAtZoom(1, true), atOne)) << "zm:2";
  EXPECT_TRUE(SameLattice(DragAtZoom(2, true), atOne)) << "zm:3";
  // The default measure is the screen's: the same drag over the picture does more when zoomed.
  EXPECT_TRUE(SameLattice(DragAtZoom(0, false), atOne)) << "both measures agree at zoom 1";
  EXPECT_FALSE(SameLattice(DragAtZoom(1, false), atOne));
}

}  // namespace
}  // namespace editortest
