// Zooming the view: the level sequence, the pixel kept at the view's centre, and what the
// screen shows at each level.

#include <QTest>

#include "ViewerTestSupport.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

class ViewerZoom : public ViewerTest {
 protected:
  void ZoomIn() { KeyClick(Qt::Key_Plus, Qt::KeypadModifier); }
  void ZoomOut() { KeyClick(Qt::Key_Minus, Qt::KeypadModifier); }

  // Every client pixel of the visible image part shows the pattern colour of the image pixel
  // the view maps it to.
  void ExpectScreenShowsImage(const std::string& where) {
    const viewer::CViewerDlg& w = *window;
    const int left = std::max(w.viewArea.left, w.screenRect.left), right = std::min(w.viewArea.right, w.screenRect.right);
    const int top = std::max(w.viewArea.top, w.screenRect.top), bottom = std::min(w.viewArea.bottom, w.screenRect.bottom);
    ASSERT_LT(left, right) << where;
    ASSERT_LT(top, bottom) << where;
    int wrong = 0;
    for (int y = top; y <= bottom; y += 3) {
      for (int x = left; x <= right; x += 3) {
        int ix = 0, iy = 0;
        ASSERT_TRUE(w.ScreenToImage(w.sourceRect, w.screenRect, x, y, ix, iy)) << where << " " << x << "," << y;
        if (!(Screen(x, y) == PatternColour(ix, iy))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << where;
  }
};

TEST_F(ViewerZoom, ZoomInAndOutWalkTheLevelTable) {
  LoadPattern(64, 48);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  for (const char* level : {"zm:2", "zm:3", "zm:4", "zm:6", "zm:7", "zm:10"}) {
    ZoomIn();
    EXPECT_EQ(Pane(kZoomPane), level);
  }
  Command(viewer::ID_ZOOM_1X);
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  for (const char* level : {"zm:1/2", "zm:1/3", "zm:1/4", "zm:1/6"}) {
    ClickToolButton(viewer::ID_ZOOM_OUT);
    EXPECT_EQ(Pane(kZoomPane), level);
  }
}

TEST_F(ViewerZoom, CrossingLevelOneBothWays) {
  LoadPattern(64, 48);
  ZoomOut();
  EXPECT_EQ(Pane(kZoomPane), "zm:1/2");
  ZoomIn();
  EXPECT_EQ(Pane(kZoomPane), "zm:1/1");
  EXPECT_DOUBLE_EQ(window->zoomFactor, 1.0);
  ExpectScreenShowsImage("zm:1/1");
  ZoomIn();
  EXPECT_EQ(Pane(kZoomPane), "zm:2");
  ZoomOut();
  EXPECT_EQ(Pane(kZoomPane), "zm:1");
  EXPECT_DOUBLE_EQ(window->zoomFactor, 1.0);
}

TEST_F(ViewerZoom, ScreenShowsTheImageAtEveryLevel) {
  LoadPattern(160, 120);
  ExpectScreenShowsImage("zm:1");
  for (const char* level : {"zm:2", "zm:3", "zm:4"}) {
    ZoomIn();
    ExpectScreenShowsImage(level);
  }
  Command(viewer::ID_ZOOM_1X);
  // Zoomed out, the sampling of one image pixel per screen pixel; the smooth view shows means.
  Command(viewer::ID_SMOOTH_VIEW);
  ASSERT_FALSE(window->smoothView);
  for (const char* level : {"zm:1/2", "zm:1/3"}) {
    ZoomOut();
    ExpectScreenShowsImage(level);
  }
}

TEST_F(ViewerZoom, ThePixelAtTheViewCentreStaysThere) {
  LoadPattern(640, 480);
  // Larger than the view, it opens fitted; this starts from 1:1.
  Command(viewer::ID_ZOOM_1X);
  // Pan away from the image's centre first, so that the kept pixel is not just the centre.
  const QPoint centre = ViewCentre();
  Press(centre);
  MouseMove(centre + QPoint(90, 60), Qt::LeftButton);
  Release(centre + QPoint(90, 60));
  for (int step = 0; step < 3; ++step) {
    int before[2], after[2];
    const viewer::CViewerDlg& w = *window;
    w.ScreenToImage(w.sourceRect, w.screenRect, centre.x(), centre.y(), before[0], before[1]);
    ZoomIn();
    w.ScreenToImage(w.sourceRect, w.screenRect, centre.x(), centre.y(), after[0], after[1]);
    // Not exact, because of how spans are placed: the kept pixel becomes the centre of a source
    // span whose start is truncated (one pixel early when its length is odd), and the screen span,
    // one zoom step wider than the view, starts within 2 of zero and is snapped to zero (up to one
    // more image pixel). So the pixel may move by up to 2, never more.
    EXPECT_NEAR(after[0], before[0], 2) << "step " << step;
    EXPECT_NEAR(after[1], before[1], 2) << "step " << step;
    ExpectScreenShowsImage(Pane(kZoomPane));
  }
}

TEST_F(ViewerZoom, AtTheImageEdgeTheSourceStaysInsideTheImage) {
  LoadPattern(640, 480);
  // Larger than the view, it opens fitted; this starts from 1:1.
  Command(viewer::ID_ZOOM_1X);
  for (int i = 0; i < 3; ++i) ZoomIn();
  ASSERT_EQ(Pane(kZoomPane), "zm:4");
  // Drag far to the right and down: the view stops with the image's corner at its corner.
  const QPoint centre = ViewCentre();
  Press(centre);
  MouseMove(centre + QPoint(2000, 2000), Qt::LeftButton);
  EXPECT_EQ(window->sourceRect.left, 0);
  EXPECT_EQ(window->sourceRect.top, 0);
  EXPECT_EQ(window->screenRect.left, window->viewArea.left);
  EXPECT_EQ(window->screenRect.top, window->viewArea.top);
  Release(centre + QPoint(2000, 2000));
  ExpectScreenShowsImage("zm:4 at the corner");
  // One level out, the part around the centre pixel would start left of the image: it is
  // pulled back inside.
  ZoomOut();
  ASSERT_EQ(Pane(kZoomPane), "zm:3");
  EXPECT_EQ(window->sourceRect.left, 0);
  EXPECT_EQ(window->sourceRect.top, 0);
  ExpectScreenShowsImage("zm:3 at the corner");
}

TEST_F(ViewerZoom, ResizingWhileMagnifiedRecentresOnTheImage) {
  LoadPattern(640, 480);
  // Larger than the view, it opens fitted; this starts from 1:1.
  Command(viewer::ID_ZOOM_1X);
  ZoomIn();
  ZoomIn();
  const QPoint centre = ViewCentre();
  Press(centre);
  MouseMove(centre + QPoint(120, 0), Qt::LeftButton);
  Release(centre + QPoint(120, 0));
  ResizeClient(360, 280);
  int ix = 0, iy = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, ViewCentre().x(), ViewCentre().y(), ix, iy);
  EXPECT_NEAR(ix, 320, 2);
  EXPECT_NEAR(iy, 240, 2);
  ExpectScreenShowsImage("after resize");
}

TEST_F(ViewerZoom, ZoomKeysWithoutAnImageChangeNothing) {
  ZoomIn();
  ZoomOut();
  EXPECT_EQ(Pane(kZoomPane), "") << "no zoom is shown without a picture";
  EXPECT_FALSE(window->ZoomIn());
  EXPECT_FALSE(window->ZoomOut());
  EXPECT_TRUE(services.beeps.empty());
}

}  // namespace
}  // namespace viewertest
