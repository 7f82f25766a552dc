// Panning with the left button, the incremental render after a pan, and the pixel read-out.

#include <QTest>
#include <vector>

#include "ViewerTestSupport.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

class ViewerPan : public ViewerTest {
 protected:
  // A row-major snapshot of the display bitmap: pixel (x, y) sits at y * Width + x. It lets a
  // later render into the same bitmap be compared against the old contents.
  std::vector<Rgb> BitmapCopy() const {
    const platform::CDib& bitmap = *window->displayImage.raster.bitmap;
    std::vector<Rgb> copy;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) copy.push_back(PixelOf(bitmap, x, y));
    }
    return copy;
  }
};

TEST_F(ViewerPan, IncrementalRenderScrollsAndFillsTheNewColumns) {
  LoadPattern(200, 150);
  // Keypad Plus three times walks 1, 2, 3, 4 in the level table.
  for (int i = 0; i < 3; ++i) KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(window->zoomLevel, 4);
  const std::vector<Rgb> before = BitmapCopy();
  const int w = window->displayImage.raster.width, h = window->displayImage.raster.height;
  const viewer::CViewRect old = window->sourceRect;
  // Leaves room to move three image columns right without leaving the 200-wide image.
  ASSERT_LT(old.right + 3, 200);
  // At zoom 4, three image columns are 3 × 4 = 12 bitmap columns, which is the shift checked
  // below.
  window->sourceRect.Move(3, 0);
  // Passing the old rectangle asks for the incremental render: scroll the old pixels and draw only
  // the uncovered band.
  ASSERT_TRUE(window->RenderView(&old));
  ASSERT_EQ(window->displayImage.raster.width, w) << "the bitmap keeps its size";
  int moved = 0, fresh = 0;
  for (int y = 0; y < h; ++y) {
    // After the scroll, bitmap column x must hold what column x + 12 held before.
    for (int x = 0; x < w - 12; ++x) moved += Bitmap(x, y) == before[size_t(y) * w + x + 12] ? 0 : 1;
    for (int x = w - 12; x < w; ++x) {
      // The new band covers image columns right - 2 through right, four bitmap pixels each. For
      // example, x = w - 12 maps to right - 2 and x = w - 1 maps to right - 2 + 11 / 4 = right.
      const int ix = window->sourceRect.right - 2 + (x - (w - 12)) / 4;
      const int iy = window->sourceRect.top + y / 4;
      fresh += Bitmap(x, y) == PatternColour(ix, iy) ? 0 : 1;
    }
  }
  EXPECT_EQ(moved, 0) << "the old contents move 12 pixels to the left";
  EXPECT_EQ(fresh, 0) << "the 12 new columns show the three new image columns";
  EXPECT_TRUE(services.beeps.empty());
}

struct IncrementalCase {
  const char* name;
  int dx, dy;
  // Lets gtest print a failing case by its name instead of its raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const IncrementalCase& c) { return out << c.name; }
};

class ViewerIncrementalRender : public ViewerPan, public ::testing::WithParamInterface<IncrementalCase> {};

// Whichever way the view moves, scrolling the old pixels and rendering only the uncovered band
// gives the same bitmap as rendering the whole view again.
TEST_P(ViewerIncrementalRender, MatchesAWholeRender) {
  LoadPattern(200, 150);
  for (int i = 0; i < 3; ++i) KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(window->zoomLevel, 4);
  const viewer::CViewRect old = window->sourceRect;
  // A margin of 3 on every side keeps each case's move of up to 3 inside the 200 by 150 image.
  ASSERT_GE(old.left, 3);
  ASSERT_GE(old.top, 3);
  ASSERT_LT(old.right + 3, 200);
  ASSERT_LT(old.bottom + 3, 150);
  window->sourceRect.Move(GetParam().dx, GetParam().dy);
  ASSERT_TRUE(window->RenderView(&old));
  const std::vector<Rgb> incremental = BitmapCopy();
  // A null old rectangle renders the whole view, giving the reference to compare the incremental
  // result against.
  ASSERT_TRUE(window->RenderView(nullptr));
  const std::vector<Rgb> whole = BitmapCopy();
  ASSERT_EQ(incremental.size(), whole.size());
  const int w = window->displayImage.raster.width;
  int wrong = 0, first = -1;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (incremental[i] == whole[i]) continue;
    if (first < 0) first = int(i);
    ++wrong;
  }
  // first is a row-major index, so % w gives its column and / w its row.
  EXPECT_EQ(wrong, 0) << "first differing pixel at (" << first % w << "," << first / w << ")";
}

INSTANTIATE_TEST_SUITE_P(EachDirection, ViewerIncrementalRender,
                         ::testing::Values(IncrementalCase{"Right", 3, 0}, IncrementalCase{"Left", -3, 0},
                                           IncrementalCase{"Down", 0, 3}, IncrementalCase{"Up", 0, -3},
                                           IncrementalCase{"DownLeft", -2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerPan, IncrementalRenderWhenNotMagnifiedOnlyBeeps) {
  LoadPattern(64, 48);
  const std::vector<Rgb> before = BitmapCopy();
  const viewer::CViewRect old = window->sourceRect;
  // The 64 by 48 image opens at zm:1. There an incremental render returns false, beeps once with
  // the values checked below, and leaves the bitmap untouched.
  EXPECT_FALSE(window->RenderView(&old));
  ASSERT_EQ(services.beeps.size(), 1u);
  EXPECT_EQ(services.beeps[0].frequencyHz, 2222);
  EXPECT_EQ(services.beeps[0].durationMs, 666);
  EXPECT_EQ(BitmapCopy(), before);
}

TEST_F(ViewerPan, MagnifiedDragFollowsTheMousePixelForPixel) {
  LoadPattern(300, 200);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  KeyClick(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(window->zoomLevel, 3);
  const QPoint start = ViewCentre();
  int ix0 = 0, iy0 = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, start.x(), start.y(), ix0, iy0);
  Press(start);
  QPoint at = start;
  // Ten small moves total (-10, -20); only the end position is checked, not each step.
  for (int step = 0; step < 10; ++step) {
    at += QPoint(-1, -2);
    MouseMove(at, Qt::LeftButton);
  }
  // The image pixel that was under the pointer is still under it.
  int ix = 0, iy = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, at.x(), at.y(), ix, iy);
  EXPECT_EQ(ix, ix0);
  EXPECT_EQ(iy, iy0);
  EXPECT_EQ(Screen(at.x(), at.y()), PatternColour(ix0, iy0));
  // While magnified, the drawn picture still covers the whole view area, so no background shows
  // during the drag.
  EXPECT_LE(window->screenRect.left, window->viewArea.left);
  EXPECT_GE(window->screenRect.right, window->viewArea.right);
  Release(at);
  // Releasing ends the pan without moving or redrawing the picture.
  EXPECT_FALSE(window->panning);
  EXPECT_EQ(Screen(at.x(), at.y()), PatternColour(ix0, iy0));
}

TEST_F(ViewerPan, DragAtZoomOneStopsAtTheImageEdges) {
  LoadPattern(640, 480);
  // Larger than the view, it opens fitted; this starts from 1:1.
  Command(viewer::ID_ZOOM_1X);
  const QPoint start = ViewCentre();
  Press(start);
  // A drag far beyond the image is clamped, so the image's last column, 639, ends at the view's
  // right edge.
  MouseMove(start + QPoint(-5000, 40), Qt::LeftButton);
  Release(start + QPoint(-5000, 40));
  // The right edge meets the view's right edge; no background is uncovered.
  EXPECT_EQ(window->screenRect.right, window->viewArea.right);
  int ix = 0, iy = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, window->viewArea.right, ViewCentre().y(), ix, iy);
  EXPECT_EQ(ix, 639);
  EXPECT_EQ(Screen(window->viewArea.right, ViewCentre().y()), PatternColour(ix, iy));
}

TEST_F(ViewerPan, ASmallImageStaysCentred) {
  LoadPattern(64, 48);
  const viewer::CViewRect before = window->screenRect;
  const QPoint start = ViewCentre();
  Press(start);
  MouseMove(start + QPoint(37, -21), Qt::LeftButton);
  Release(start + QPoint(37, -21));
  // An image smaller than the view does not pan: its screen rectangle keeps the centred position
  // it opened with.
  EXPECT_EQ(window->screenRect.left, before.left);
  EXPECT_EQ(window->screenRect.top, before.top);
  int ix = 0, iy = 0;
  window->ScreenToImage(window->sourceRect, window->screenRect, start.x(), start.y(), ix, iy);
  EXPECT_EQ(Screen(start.x(), start.y()), PatternColour(ix, iy));
}

TEST_F(ViewerPan, ReadOutFollowsThePointer) {
  EXPECT_EQ(Pane(kPixelXPane), "");
  EXPECT_EQ(Pane(kColourPane), "");
  MouseMove(ViewCentre());
  EXPECT_EQ(Pane(kPixelXPane), "") << "without an image there is nothing to read out";
  EXPECT_EQ(Pane(kPixelYPane), "");
  EXPECT_EQ(Pane(kColourPane), "");

  LoadPattern(64, 48);
  // At zm:1 the screen offset (10, 7) from the image's top-left corner is image pixel (10, 7).
  const QPoint inside(window->screenRect.left + 10, window->screenRect.top + 7);
  MouseMove(inside);
  EXPECT_EQ(Pane(kPixelXPane), "10");
  EXPECT_EQ(Pane(kPixelYPane), "7");
  const Rgb c = PatternColour(10, 7);
  EXPECT_EQ(Pane(kColourPane), std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
  // Status bar pane item 4 also carries the colour, as a platform RGB value.
  EXPECT_EQ(window->statusBar.GetPaneItemData(4), platform::MakeRgb(c.r, c.g, c.b));

  // Beside the image, and over the toolbar: outside, while the colour stays.
  MouseMove(QPoint(window->screenRect.left - 5, window->screenRect.top + 7));
  // Outside the image the coordinates read -1, while the colour pane keeps the last colour read.
  EXPECT_EQ(Pane(kPixelXPane), "-1");
  EXPECT_EQ(Pane(kPixelYPane), "-1");
  EXPECT_EQ(Pane(kColourPane), std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
  EXPECT_EQ(window->statusBar.GetPaneItemData(4), platform::MakeRgb(c.r, c.g, c.b));
  // Above the view area, over the toolbar, also counts as outside.
  MouseMove(QPoint(10, window->viewArea.top - 2));
  EXPECT_EQ(Pane(kPixelXPane), "-1");
}

TEST_F(ViewerPan, NoReadOutWhilePanning) {
  LoadPattern(640, 480);
  // Larger than the view, it opens fitted; this starts from 1:1.
  Command(viewer::ID_ZOOM_1X);
  const QPoint start = ViewCentre();
  MouseMove(start);
  const std::string x = Pane(kPixelXPane), y = Pane(kPixelYPane), rgb = Pane(kColourPane);
  Press(start);
  MouseMove(start + QPoint(-30, -30), Qt::LeftButton);
  // While the left button drags, the read-out panes keep the values read before the press.
  EXPECT_EQ(Pane(kPixelXPane), x);
  EXPECT_EQ(Pane(kPixelYPane), y);
  EXPECT_EQ(Pane(kColourPane), rgb);
  Release(start + QPoint(-30, -30));
  MouseMove(start + QPoint(-30, -29));
  // After the release, moving one screen pixel down at zm:1 reaches another image row, so the
  // read-out updates again.
  EXPECT_NE(Pane(kPixelYPane), y);
}

TEST_F(ViewerPan, PanningNeverStartsWithoutAnImage) {
  Press(ViewCentre());
  EXPECT_FALSE(window->panning);
  // With no image, neither a press nor a direct PanBy starts or performs a pan.
  EXPECT_FALSE(window->PanBy(5, 5));
  Release(ViewCentre());
}

}  // namespace
}  // namespace viewertest
