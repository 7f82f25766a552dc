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
  std::vector<deform::LatticeNode> DragAtZoom(int zoomIns, bool inImagePixels) {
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

namespace editortest {
namespace {

// Holding \ shows the picture as loaded in place of the deformed one, drawn the way the loaded
// one was (over the checkerboard when it has opacity); letting go returns.
class BeforeAfter : public EditorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void LoadPicture() {
    if (GetParam()) return LoadTransparentPattern(200, 150);
    LoadPattern(200, 150);
  }
  // The window's pixels over the picture, as painted.
  std::vector<Rgb> Shown() {
    std::vector<Rgb> pixels;
    for (int y = window->screenRect.top; y <= window->screenRect.bottom; ++y)
      for (int x = window->screenRect.left; x <= window->screenRect.right; ++x) pixels.push_back(Screen(x, y));
    return pixels;
  }
};

TEST_P(BeforeAfter, BackslashShowsTheOriginalWhileHeld) {
  ASSERT_NO_FATAL_FAILURE(LoadPicture());
  // The loaded picture as drawn, without the lattice over it.
  ClickToolButton(viewer::ID_SHOW_HIDE_LATTICE);
  const std::vector<uint8_t> loadedBitmap = BitmapBytes();
  const std::vector<Rgb> loadedScreen = Shown();
  ClickToolButton(viewer::ID_SHOW_HIDE_LATTICE);
  const QPoint press = ClientOf(100, 75);
  RightDrag(press, press + QPoint(15, 9));
  ASSERT_NE(BitmapBytes(), loadedBitmap);
  const std::vector<uint8_t> deformedBitmap = BitmapBytes();
  const std::vector<Rgb> deformedScreen = Shown();
  const Snapshot deformed(window->displayImage);

  KeyPress(Qt::Key_Backslash);
  EXPECT_EQ(BitmapBytes(), loadedBitmap) << "the original while held";
  // Neither the lattice nor the pull's outline is drawn over it.
  EXPECT_EQ(Shown(), loadedScreen);
  KeyPress(Qt::Key_Backslash, Qt::NoModifier, true);
  EXPECT_EQ(BitmapBytes(), loadedBitmap) << "repeats keep it";
  KeyRelease(Qt::Key_Backslash);
  EXPECT_EQ(BitmapBytes(), deformedBitmap) << "released";
  EXPECT_EQ(Shown(), deformedScreen);
  EXPECT_TRUE(SamePicture(window->displayImage, deformed.picture)) << "the deformed planes stay";

  // The View menu's entry shows it until it is chosen again or anything else is done.
  Command(viewer::ID_SHOW_ORIGINAL);
  EXPECT_EQ(BitmapBytes(), loadedBitmap);
  Command(viewer::ID_SHOW_ORIGINAL);
  EXPECT_EQ(BitmapBytes(), deformedBitmap);
  Command(viewer::ID_SHOW_ORIGINAL);
  RightPress(press);
  EXPECT_FALSE(window->showingOriginal) << "a drag works on the deformed picture";
  RightRelease(press);
  EXPECT_EQ(BitmapBytes(), deformedBitmap);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BeforeAfter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithOpacity" : "Opaque");
                         });

// After a finalize the original is the finalized picture, the one a reset returns to.
TEST_F(EditorTest, TheOriginalIsTheLastFinalizedPicture) {
  LoadPattern(200, 150);
  const QPoint press = ClientOf(100, 75);
  RightDrag(press, press + QPoint(15, 9));
  Command(viewer::ID_FINALIZE);
  const std::vector<uint8_t> finalized = BitmapBytes();
  RightDrag(press, press + QPoint(-12, 7));
  const std::vector<uint8_t> deformed = BitmapBytes();
  ASSERT_NE(deformed, finalized);
  KeyPress(Qt::Key_Backslash);
  EXPECT_EQ(BitmapBytes(), finalized);
  KeyRelease(Qt::Key_Backslash);
  EXPECT_EQ(BitmapBytes(), deformed);
}

// The caption names the file, marks unsaved work, and ends with the program's own caption
// once, with nothing added by the toolkit.
TEST_F(EditorTest, TheCaptionNamesTheFileAndMarksUnsavedWork) {
  EXPECT_EQ(window->Frame()->windowTitle().toStdString(), "Meshmorph 1.0 by ORVIK");
  LoadPattern(200, 150);
  const std::string name = lastPath.substr(lastPath.rfind('/') + 1);
  EXPECT_EQ(window->Frame()->windowTitle().toStdString(), name + " \u2014 Meshmorph 1.0 by ORVIK");
  const QPoint press = ClientOf(100, 75);
  RightDrag(press, press + QPoint(15, 9));
  RightRelease(press + QPoint(15, 9));
  EXPECT_EQ(window->Frame()->windowTitle().toStdString(), "*" + name + " \u2014 Meshmorph 1.0 by ORVIK");
  Command(viewer::ID_RESET_IMAGE);
  EXPECT_EQ(window->Frame()->windowTitle().toStdString(), name + " \u2014 Meshmorph 1.0 by ORVIK");
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName() ||
              window->Frame()->windowTitle().endsWith(QGuiApplication::applicationDisplayName()));
}

}  // namespace
}  // namespace editortest
