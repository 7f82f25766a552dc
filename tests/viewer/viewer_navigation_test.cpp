// Zooming as photo tools do: the wheel about the pointer, the main keyboard's keys and the
// View menu's shortcuts, Fit to Window, and a large photo opening whole.

#include <QTest>
#include <QWheelEvent>

#include "ViewerTestSupport.h"
#include "viewer/Resources.h"
#include "viewer/ZoomLevels.h"

namespace viewertest {
namespace {

// One Fit to Window case: image and view sizes in pixels, and the text the zoom pane should show.
// The name becomes the test's suffix through the instantiation's name generator.
struct FitCase {
  const char* name;
  int imageWidth, imageHeight, viewWidth, viewHeight;
  const char* level;  // as the zoom pane shows it
};

// Formats a zoom value the way the zoom pane does. A factor of 1 or more becomes zm: followed by
// Nearest of the factor; a smaller one becomes zm:1/ followed by Nearest of its reciprocal. For
// example, a factor of 0.25 has 1 / 0.25 = 4, giving zm:1/4.
std::string LevelText(double value) {
  const double factor = viewer::ZoomFactorOf(value);
  return factor >= 1 ? "zm:" + std::to_string(viewer::Nearest(factor))
                     : "zm:1/" + std::to_string(viewer::Nearest(1 / factor));
}

class FitLevel : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitLevel, IsTheLargestLevelThatShowsTheWholeImage) {
  const FitCase& c = GetParam();
  // The same 1.333 goes to NextZoomValue below, so the "next level" comes from the same step
  // sequence the fit was chosen from.
  const double value = viewer::FitZoomValue(c.imageWidth, c.imageHeight, c.viewWidth, c.viewHeight, 1.333);
  EXPECT_EQ(LevelText(value), c.level);
  const double factor = viewer::ZoomFactorOf(value);
  // Equality is allowed, which is why exactly_the_view fits at zm:1.
  EXPECT_LE(viewer::Nearest(c.imageWidth * factor), c.viewWidth);
  EXPECT_LE(viewer::Nearest(c.imageHeight * factor), c.viewHeight);
  // The next level in no longer fits.
  const double larger = viewer::ZoomFactorOf(viewer::NextZoomValue(value, 1.333, true));
  // At least one axis must overflow one level up, which proves the fit is the largest level that
  // fits rather than just any level that fits.
  EXPECT_TRUE(viewer::Nearest(c.imageWidth * larger) > c.viewWidth ||
              viewer::Nearest(c.imageHeight * larger) > c.viewHeight);
}

// Traces: one_pixel_too_wide has 401 > 400 at zm:1, so it falls to zm:1/2 with no level between.
// twelve_megapixels has 3000 / 4 = 750 > 520, and the table has no 1/5 (see the zoom tests), so
// 3000 / 6 = 500 fits. tall_limited_by_height has 2000 / 3 ≈ 667 > 520 but 2000 / 4 = 500 fits.
// small_is_magnified gives 400 by 240 at zm:4.
INSTANTIATE_TEST_SUITE_P(
    Levels, FitLevel,
    ::testing::Values(FitCase{"exactly_the_view", 400, 300, 400, 300, "zm:1"},
                      FitCase{"one_pixel_too_wide", 401, 300, 400, 300, "zm:1/2"},
                      FitCase{"twelve_megapixels", 4000, 3000, 818, 520, "zm:1/6"},
                      FitCase{"tall_limited_by_height", 300, 2000, 818, 520, "zm:1/4"},
                      FitCase{"small_is_magnified", 100, 60, 400, 300, "zm:4"},
                      FitCase{"magnified_exactly", 100, 75, 400, 300, "zm:4"},
                      FitCase{"a_pixel", 1, 1, 400, 300, "zm:235"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitLevelEdges, AnEmptyViewOrImageKeepsLevelOne) {
  // A zero view height gives exactly 1.0, compared with no tolerance; the second line does the
  // same for a zero-sized image.
  EXPECT_EQ(viewer::FitZoomValue(640, 480, 0, 300, 1.333), 1.0);
  EXPECT_EQ(viewer::FitZoomValue(0, 0, 400, 300, 1.333), 1.0);
}

class ViewerNavigation : public ViewerTest {
 protected:
  void Wheel(QPoint at, int turn, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The delta (0, turn) is the vertical angle delta, where Qt counts 120 per wheel notch; the
    // pixel delta is empty. The event goes synchronously to the client, and Settle runs before the
    // caller reads panes or pixels.
    QWheelEvent wheel(at, Client()->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Client(), &wheel);
    Settle();
  }
  // The image pixel the client point shows.
  QPoint ImagePixelAt(QPoint at) const {
    int ix = 0, iy = 0;
    // Uses the window's current source and screen rectangles, so a call made after a zoom sees the
    // new mapping; the boolean result is ignored.
    window->ScreenToImage(window->sourceRect, window->screenRect, at.x(), at.y(), ix, iy);
    return {ix, iy};
  }
};

TEST_F(ViewerNavigation, TheWheelKeepsThePixelUnderThePointer) {
  LoadPattern(640, 480);
  // A 640 by 480 image opens fitted, so the test first pins 1:1 and starts every step from a known
  // level.
  Command(viewer::ID_ZOOM_1X);
  ASSERT_EQ(Pane(kZoomPane), "zm:1");
  // Points off the view's centre, where a zoom about the centre would move the pixel away.
  const struct {
    // Each step starts from the level the previous step left. Ctrl does not change the wheel's
    // step: zm:2 goes to zm:3 with Ctrl just as a plain notch would.
    QPoint offset;
    int turn;
    Qt::KeyboardModifiers modifiers;
  } steps[] = {{{-120, -80}, 120, Qt::NoModifier},  // zm:2
               {{100, 70}, 120, Qt::ControlModifier},  // zm:3
               {{-60, 90}, 240, Qt::NoModifier},  // two notches: zm:6
               {{130, -90}, -120, Qt::NoModifier}};  // zm:4
  const char* levels[] = {"zm:2", "zm:3", "zm:6", "zm:4"};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const QPoint at = ViewCentre() + steps[i].offset;
    const QPoint before = ImagePixelAt(at);
    Wheel(at, steps[i].turn, steps[i].modifiers);
    EXPECT_EQ(Pane(kZoomPane), levels[i]);
    // Both the mapping and the drawn surface must agree, so a render that lags behind the updated
    // rectangles fails the colour check.
    EXPECT_EQ(ImagePixelAt(at), before) << "step " << i;
    EXPECT_EQ(qttest::PixelOf(*window->Surface(), at.x(), at.y()), PatternColour(before.x(), before.y()))
        << "the screen shows it there, step " << i;
  }
}

TEST_F(ViewerNavigation, WheelingOutKeepsThePixelWithinOneScreenPixel) {
  LoadPattern(1600, 1200);
  Command(viewer::ID_ZOOM_1X);
  const QPoint at = ViewCentre() + QPoint(-110, 70);
  const QPoint before = ImagePixelAt(at);
  Wheel(at, -120);
  ASSERT_EQ(Pane(kZoomPane), "zm:1/2");
  // A screen pixel now shows two image pixels a side.
  EXPECT_NEAR(ImagePixelAt(at).x(), before.x(), 2);
  EXPECT_NEAR(ImagePixelAt(at).y(), before.y(), 2);
}

// Half a notch does nothing on its own; the second half completes a notch, so the remainder
// carries across wheel events.
TEST_F(ViewerNavigation, PartsOfANotchAddUp) {
  LoadPattern(64, 48);
  Command(viewer::ID_ZOOM_1X);
  Wheel(ViewCentre(), 60);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  Wheel(ViewCentre(), 60);
  EXPECT_EQ(Pane(kZoomPane), "zm:2");
}

TEST_F(ViewerNavigation, KeysOfTheMainKeyboardZoom) {
  LoadPattern(64, 48);
  Command(viewer::ID_ZOOM_1X);
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* level;
  } keys[] = {{Qt::Key_Plus, Qt::NoModifier, "zm:2"},       {Qt::Key_Equal, Qt::NoModifier, "zm:3"},
              {Qt::Key_Plus, Qt::ControlModifier, "zm:4"},  {Qt::Key_Equal, Qt::ControlModifier, "zm:6"},
              {Qt::Key_Minus, Qt::NoModifier, "zm:4"},      {Qt::Key_Minus, Qt::ControlModifier, "zm:3"},
              {Qt::Key_0, Qt::ControlModifier, "zm:1"},     {Qt::Key_Minus, Qt::ControlModifier, "zm:1/2"},
              {Qt::Key_9, Qt::ControlModifier, nullptr}};
  // The fit is computed from the truncated view area and the window's own zoomStep, so the
  // expected text matches this window's size.
  const std::string fit = LevelText(viewer::FitZoomValue(64, 48, viewer::Truncate(window->viewArea.width),
                                                         viewer::Truncate(window->viewArea.height), window->zoomStep));
  QWidget* frame = window->Frame();
  frame->activateWindow();
  // The key clicks are sent only once the frame is the active window, so they are not lost to an
  // inactive one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  for (const auto& k : keys) {
    KeyClick(k.key, k.modifiers);
    EXPECT_EQ(Pane(kZoomPane), k.level ? k.level : fit) << QKeySequence(k.key | k.modifiers).toString().toStdString();
  }
  // If the fit were zm:1, a plain 0 zooming to 1:1 could not be told apart from it doing nothing.
  ASSERT_NE(fit, "zm:1");
  // Digits without Ctrl do nothing.
  KeyClick(Qt::Key_0);
  EXPECT_EQ(Pane(kZoomPane), fit);
}

TEST_F(ViewerNavigation, ALargePhotoOpensWholeAndFitComesBack) {
  // Each screen pixel shows one image pixel (the smooth view would show their averages).
  Command(viewer::ID_SMOOTH_VIEW);
  // The assertion confirms the command left smoothing off before the image loads.
  ASSERT_FALSE(window->smoothView);
  LoadPattern(1600, 1200);
  const double fit = viewer::FitZoomValue(1600, 1200, viewer::Truncate(window->viewArea.width),
                                          viewer::Truncate(window->viewArea.height), window->zoomStep);
  EXPECT_EQ(Pane(kZoomPane), LevelText(fit));
  EXPECT_LT(window->zoomFactor, 1.0);
  EXPECT_TRUE(window->WholeImageVisible());
  // The screen shows the whole image: each corner of the screen rectangle shows a pixel of the
  // image's corner block (one screen pixel stands for zoomLevel image pixels a side).
  const viewer::CViewRect& s = window->screenRect;
  auto expectCorners = [&](const char* when) {
    const int n = window->zoomLevel;
    const QPoint first = ImagePixelAt({s.left, s.top}), last = ImagePixelAt({s.right, s.bottom});
    EXPECT_TRUE(first.x() >= 0 && first.x() < n && first.y() >= 0 && first.y() < n) << when;
    // 1599 and 1199 are the last indices. With n = 3, for example, the last x must lie in
    // 1597..1599.
    EXPECT_TRUE(last.x() > 1599 - n && last.x() <= 1599 && last.y() > 1199 - n && last.y() <= 1199) << when;
    EXPECT_EQ(Screen(s.left, s.top), PatternColour(first.x(), first.y())) << when;
    EXPECT_EQ(Screen(s.right, s.bottom), PatternColour(last.x(), last.y())) << when;
  };
  expectCorners("opened");
  // Three notches zoom in far enough that the whole image no longer fits.
  Wheel(ViewCentre() + QPoint(50, 30), 360);
  EXPECT_FALSE(window->WholeImageVisible());
  Command(viewer::ID_FIT_TO_WINDOW);
  EXPECT_EQ(Pane(kZoomPane), LevelText(fit));
  EXPECT_TRUE(window->WholeImageVisible());
  expectCorners("fitted again");
}

TEST_F(ViewerNavigation, APhotoThatFitsOpensAtOneToOne) {
  // Fit would magnify a small image (see small_is_magnified), but an image that fits opens at 1:1
  // instead.
  LoadPattern(300, 200);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
}

TEST_F(ViewerNavigation, WithoutAnImageTheWheelAndFitDoNothing) {
  Wheel(ViewCentre(), 120);
  Command(viewer::ID_FIT_TO_WINDOW);
  EXPECT_EQ(Pane(kZoomPane), "");
  EXPECT_FALSE(window->ImageShown());
}

}  // namespace
}  // namespace viewertest
