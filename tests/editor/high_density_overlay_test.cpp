// The lattice on a screen of two device pixels per toolkit pixel: its lines are one device pixel
// wide over a picture drawn dot for dot. Run with QT_SCALE_FACTOR=2 (the
// editor_high_density_overlay test); at one device pixel per toolkit pixel it is skipped.

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <cmath>

#include "EditorTestSupport.h"

namespace editortest {
namespace {

class HighDensityOverlay : public qttest::CWindowDriver<editor::CWarpEditorDlg> {
 protected:
  void SetUp() override {
    EnsureQt();
    if (qApp->devicePixelRatio() < 1.99) GTEST_SKIP() << "needs two device pixels per toolkit pixel (QT_SCALE_FACTOR=2)";
    window = std::make_unique<editor::CWarpEditorDlg>(nullptr);
    ASSERT_TRUE(window->Create());
    window->Frame()->resize(320, 260 + window->Frame()->menuBar()->height());
    Settle();
  }
  std::string directory = testing::TempDir();
};

TEST_F(HighDensityOverlay, LatticeLinesAreOneDevicePixelWide) {
  lastPath = directory + "/white-high-density.bmp";
  qttest::WriteBmp(lastPath, 200, 150, [](int, int) { return qttest::Rgb{255, 255, 255}; });
  LoadFile(lastPath);
  ASSERT_TRUE(window->ImageShown());
  ASSERT_TRUE(window->latticeVisible);
  ASSERT_DOUBLE_EQ(window->zoomFactor, 1.0);
  const QImage shown = Client()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shown.width(), 2 * Client()->width()) << "the screen's pixels";
  const QRgb line = qRgb(128, 128, 128);
  // Down a column and along a row through the picture's middle, away from the lines that run
  // with them: every run of the lattice's colour is one pixel long.
  const viewer::CViewRect& s = window->screenRect;
  auto runs = [&](bool across, int at, int from, int to) {
    std::vector<int> lengths;
    int run = 0;
    for (int k = from; k <= to; ++k) {
      const QRgb pixel = across ? shown.pixel(k, at) : shown.pixel(at, k);
      if (pixel == line) {
        ++run;
      } else if (run > 0) {
        lengths.push_back(run);
        run = 0;
      }
    }
    if (run > 0) lengths.push_back(run);
    return lengths;
  };
  // A row and a column that lie on no line: fewer than half their pixels have its colour.
  auto onLine = [&](bool across, int at, int from, int to) {
    int count = 0;
    for (int k = from; k <= to; ++k) count += int((across ? shown.pixel(k, at) : shown.pixel(at, k)) == line);
    return 2 * count > to - from + 1;
  };
  int row = int(s.top + s.height / 2), column = int(s.left + s.width / 2);
  while (onLine(true, row, s.left, s.right)) ++row;
  while (onLine(false, column, s.top, s.bottom)) ++column;
  for (const auto& [what, lengths] : {std::pair{"across", runs(true, row, s.left, s.right)},
                                      std::pair{"down", runs(false, column, s.top, s.bottom)}}) {
    ASSERT_GE(lengths.size(), 3u) << what << ": the lattice's lines are crossed";
    for (int length : lengths) EXPECT_EQ(length, 1) << what;
  }
}

// A pin's mark is drawn in screen points, so that it is as legible as on a plain screen: each of
// its rings is two device pixels wide here. The pin is set by a Ctrl+click in toolkit pixels.
TEST_F(HighDensityOverlay, APinsMarkIsTwiceAsLargeInDevicePixels) {
  window->settings.cellsX = 9;
  window->settings.cellsY = 7;
  lastPath = directory + "/white-high-density-pin.bmp";
  qttest::WriteBmp(lastPath, 200, 150, [](int, int) { return qttest::Rgb{255, 255, 255}; });
  LoadFile(lastPath);
  ASSERT_TRUE(window->ImageShown());
  ASSERT_DOUBLE_EQ(window->zoomFactor, 1.0);
  deform::LatticeNode& n = window->Node(5, 4);
  int sx = 0, sy = 0;
  window->ImageToScreen(window->sourceRect, window->screenRect, int(std::lround(n.x)), int(std::lround(n.y)), sx, sy);
  QTest::mouseClick(Client(), Qt::LeftButton, Qt::ControlModifier, QPoint(sx / 2, sy / 2));
  Settle();
  ASSERT_TRUE(n.pinned);
  const qttest::Rgb black{0, 0, 0}, white{255, 255, 255};
  // Dark centre two device pixels out, light ring from three to six, dark frame at seven and eight.
  for (const auto& [offset, colour] : {std::pair{0, black}, std::pair{2, black}, std::pair{3, white},
                                       std::pair{6, white}, std::pair{7, black}, std::pair{8, black}}) {
    EXPECT_EQ(Screen(n.screenX + offset, n.screenY), colour) << "offset " << offset;
    EXPECT_EQ(Screen(n.screenX, n.screenY - offset), colour) << "offset up " << offset;
  }
}

}  // namespace
}  // namespace editortest
