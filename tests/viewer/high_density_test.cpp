// The view on a screen of two device pixels per toolkit pixel: the picture is drawn dot for dot,
// the client area, the mouse and the bars' places are counted in device pixels, and the toolkit
// draws the bars at its own scale. Run with QT_SCALE_FACTOR=2 (the viewer_high_density test);
// at one device pixel per toolkit pixel these tests are skipped.

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include "ViewerTestSupport.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

class HighDensity : public qttest::CWindowDriver<viewer::CViewerDlg> {
 protected:
  void SetUp() override {
    EnsureQt();
    if (qApp->devicePixelRatio() < 1.99) GTEST_SKIP() << "needs two device pixels per toolkit pixel (QT_SCALE_FACTOR=2)";
    window = std::make_unique<viewer::CViewerDlg>(nullptr, viewer::IDD_MAIN_WINDOW, viewer::IDR_TOOLBAR,
                                                  viewer::IDI_MAIN_ICON);
    ASSERT_TRUE(window->Create());
    // A client area of 320 by 260 toolkit pixels.
    window->Frame()->resize(320, 260 + window->Frame()->menuBar()->height());
    Settle();
    ASSERT_EQ(Client()->width(), 320);
  }

  // What the client widget shows on the screen, at the screen's pixels.
  QImage Shown() const { return Client()->grab().toImage().convertToFormat(QImage::Format_RGB888); }

  std::string Pane(int index) const { return window->statusBar.GetPaneText(index); }
  CScratch scratch;
};

TEST_F(HighDensity, TheClientAreaAndTheBarsAreCountedInDevicePixels) {
  const platform::Rect client = window->GetClientRect();
  EXPECT_EQ(client.Width(), 2 * Client()->width());
  EXPECT_EQ(client.Height(), 2 * Client()->height());
  ASSERT_NE(window->Surface(), nullptr);
  EXPECT_EQ(window->Surface()->Width(), client.Width());
  EXPECT_EQ(window->Surface()->Height(), client.Height());
  // The bars keep the toolkit's size; the view between them is told in device pixels.
  QWidget* toolBar = window->toolBar.Widget();
  ASSERT_NE(toolBar, nullptr);
  EXPECT_EQ(toolBar->height(), std::max(toolBar->sizeHint().height(), toolBar->minimumHeight()));
  EXPECT_EQ(window->toolBar.GetWindowRect().bottom, 2 * toolBar->geometry().bottom() + 2);
  window->UpdateViewArea(0, 0);
  EXPECT_EQ(window->viewArea.top, 2 * (toolBar->geometry().bottom() + 1));
  EXPECT_EQ(window->viewArea.bottom, 2 * window->statusBar.Widget()->geometry().top() - 1);
  EXPECT_EQ(window->viewArea.right, client.Width() - 1);
}

TEST_F(HighDensity, AtZoomOneEachImagePixelIsOneDevicePixel) {
  lastPath = scratch / "pattern.bmp";
  WriteBmp(lastPath, 200, 150, PatternColour);
  LoadFile(lastPath);
  ASSERT_TRUE(window->ImageShown());
  ASSERT_EQ(Pane(kZoomPane), "zm:1") << "the picture fits the view of device pixels at 1:1";
  ASSERT_EQ(window->screenRect.width, 200);
  const QImage shown = Shown();
  ASSERT_EQ(shown.width(), 2 * Client()->width()) << "the screen's pixels";
  int wrong = 0;
  for (int iy = 0; iy < 150; ++iy) {
    for (int ix = 0; ix < 200; ++ix) {
      const QRgb pixel = shown.pixel(window->screenRect.left + ix, window->screenRect.top + iy);
      const Rgb expected = PatternColour(ix, iy);
      wrong += int(!(Rgb{qRed(pixel), qGreen(pixel), qBlue(pixel)} == expected));
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(HighDensity, TheReadOutNamesTheImagePixelUnderTheDevicePixelOfThePointer) {
  lastPath = scratch / "pattern.bmp";
  WriteBmp(lastPath, 200, 150, PatternColour);
  LoadFile(lastPath);
  ASSERT_EQ(Pane(kZoomPane), "zm:1");
  // A toolkit pixel of the pointer is the device pixel twice as far from the client's corner.
  const QPoint at((window->screenRect.left + 61) / 2, (window->screenRect.top + 41) / 2);
  MouseMove(at);
  const int ix = 2 * at.x() - window->screenRect.left, iy = 2 * at.y() - window->screenRect.top;
  EXPECT_EQ(Pane(kPixelXPane), std::to_string(ix));
  EXPECT_EQ(Pane(kPixelYPane), std::to_string(iy));
  const Rgb c = PatternColour(ix, iy);
  EXPECT_EQ(Pane(kColourPane), std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
}

}  // namespace
}  // namespace viewertest
