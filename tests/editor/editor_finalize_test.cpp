// Finalize, the save gate, the cancel button, commands arriving during a finalize, and closing
// with unsaved work.

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QMainWindow>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "EditorTestSupport.h"
#include "deform/Passes.h"
#include "editor/WarpSettingsDlg.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class Finalize : public EditorTest {
 protected:
  void Deform() {
    LoadPattern(200, 100);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(9, -6));
  }
};

// Triangle mode or not, and the finalize filter.
class FinalizeMode : public Finalize, public ::testing::WithParamInterface<std::tuple<bool, int>> {
 protected:
  void SetUp() override {
    Finalize::SetUp();
    window->settings.finalizeFilter = std::get<1>(GetParam());
    window->BuildFinalizeBank();
  }
  bool Triangles() const { return std::get<0>(GetParam()); }
};

TEST_P(FinalizeMode, WritesWholeBytesWhereCellsMovedAndKeepsTheSourceElsewhere) {
  Deform();
  if (Triangles()) ClickToolButton(ID_TRIANGLE_MODE);
  const Snapshot before(window->sourceImage);
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  EXPECT_EQ(services.messages.back().text, "Now you can save the deformed image in File/Save!");
  const image::CImageRecord& result = window->displayImage;
  int rewritten = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 100; ++y) {
      for (float** plane : {result.red.data, result.green.data, result.blue.data}) {
        const float v = plane[x][y];
        ASSERT_TRUE(v >= 0.0f && v <= 255.0f && v == std::floor(v)) << x << "," << y << ": " << v;
      }
      const bool inside = x >= 40 && x <= 159 && y >= 20 && y <= 79;
      if (!inside) {
        ASSERT_EQ(result.red.data[x][y], before.picture.red.data[x][y]) << x << "," << y;
      }
      if (result.red.data[x][y] != before.picture.red.data[x][y]) ++rewritten;
    }
  }
  EXPECT_GT(rewritten, 50);
  EXPECT_TRUE(SamePicture(window->sourceImage, window->displayImage));
  EXPECT_FALSE(window->latticeVisible);
  EXPECT_FALSE(ButtonChecked(ID_SHOW_HIDE_LATTICE));
  EXPECT_FALSE(ButtonEnabled(ID_FINALIZE));
  EXPECT_FALSE(ButtonEnabled(ID_UNDO));
  EXPECT_FALSE(ButtonEnabled(ID_RESET_IMAGE));
  EXPECT_DOUBLE_EQ(Node(16, 16).x, Node(16, 16).restX);
  EXPECT_FALSE(window->progressCtrl.IsVisible());
}

TEST_P(FinalizeMode, ALatticeBackAtRestReproducesTheSource) {
  LoadPattern(200, 100);
  if (Triangles()) ClickToolButton(ID_TRIANGLE_MODE);
  const QPoint press = ClientOf(100, 50);
  RightPress(press);
  MouseMove(press + QPoint(10, 4), Qt::RightButton);
  MouseMove(press, Qt::RightButton);
  RightRelease(press);
  ASSERT_TRUE(ButtonEnabled(ID_FINALIZE));
  const Snapshot before(window->sourceImage);
  Command(ID_FINALIZE);
  EXPECT_TRUE(window->finalized);
  EXPECT_TRUE(SamePicture(window->displayImage, before.picture));
}

// A drag that comes back to where it started leaves live pixels in the display away from the
// cells the finalize maps; the finalized picture has the source there, as everywhere outside
// those cells.
TEST_P(FinalizeMode, WhereNoCellIsMappedTheFinalizedPictureIsTheSourceWhateverTheDisplayShowed) {
  LoadPattern(200, 100);
  if (Triangles()) ClickToolButton(ID_TRIANGLE_MODE);
  const QPoint back = ClientOf(60, 50);
  RightPress(back);
  MouseMove(back + QPoint(10, 4), Qt::RightButton);
  MouseMove(back, Qt::RightButton);
  RightRelease(back);
  window->settings.localness = 0.01;
  const QPoint strong = ClientOf(140, 50);
  RightDrag(strong, strong + QPoint(9, -6));
  const Snapshot source(window->sourceImage);
  // The drag that came back left its cells as one live pass of where it ended maps them: the
  // source itself.
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 100; ++y) ASSERT_EQ(window->displayImage.red.data[x][y], source.picture.red.data[x][y]);
  }
  // Whatever the display shows there, say a leftover of an earlier pass, the finalize does not
  // read it.
  for (int x = 40; x < 80; ++x) {
    for (int y = 30; y < 70; ++y) window->displayImage.red.data[x][y] = 255.0f - window->displayImage.red.data[x][y];
  }
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  int rewritten = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 100; ++y) {
      if (x < 100) {
        ASSERT_EQ(window->displayImage.red.data[x][y], source.picture.red.data[x][y]) << x << "," << y;
        ASSERT_EQ(window->displayImage.green.data[x][y], source.picture.green.data[x][y]) << x << "," << y;
        ASSERT_EQ(window->displayImage.blue.data[x][y], source.picture.blue.data[x][y]) << x << "," << y;
      } else if (window->displayImage.red.data[x][y] != source.picture.red.data[x][y]) {
        ++rewritten;
      }
    }
  }
  EXPECT_GT(rewritten, 20);
}

// The smooth filter stores each sum rounded to the nearest level, the sharpening filter
// truncated; both clamped to 0..255. The sums are those of the same cells mapped through the
// filter's bank without any rule.
TEST_P(FinalizeMode, StoresEachFiltersSumsByItsOwnRule) {
  Deform();
  if (Triangles()) ClickToolButton(ID_TRIANGLE_MODE);
  const int filter = std::get<1>(GetParam());
  EXPECT_EQ(deform::FinalizeSampling(filter).store,
            filter == deform::kSmoothFilter ? warp::Storing::roundToBytes : warp::Storing::truncateToBytes);
  // The cells the finalize maps.
  std::vector<warp::CCellMapping> cells =
      deform::PlanFinalize(window->nodes, window->cellMode, window->displayImage.width, window->displayImage.height).cells;
  ASSERT_FALSE(cells.empty());
  warp::CResampleEngine engine;
  ASSERT_TRUE(engine.BuildKernelBank(deform::FinalizeBank(filter)));
  const Snapshot source(window->sourceImage);
  image::CImageRecord sums(true, 200, 100);
  image::CopyRecord(sums, source.picture);
  ASSERT_TRUE(engine.MapCells(source.picture, sums, std::move(cells), {warp::Filtering::kernel, warp::Storing::asIs}));

  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  int checked = 0, unlikeTruncation = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 100; ++y) {
      const double sum = std::clamp(double(sums.red.data[x][y]), 0.0, 255.0);
      const double fraction = sum - std::floor(sum);
      // The float a sum is kept in may lie on the other side of a half or a whole number.
      if (fraction < 1e-3 || fraction > 1.0 - 1e-3 || std::fabs(fraction - 0.5) < 1e-3) continue;
      const double stored = window->displayImage.red.data[x][y];
      ASSERT_EQ(stored, filter == deform::kSmoothFilter ? std::round(sum) : std::trunc(sum)) << x << "," << y;
      if (stored != std::trunc(sum)) ++unlikeTruncation;
      ++checked;
    }
  }
  EXPECT_GT(checked, 50);
  if (filter == deform::kSmoothFilter) {
    EXPECT_GT(unlikeTruncation, checked / 4);
  } else {
    EXPECT_EQ(unlikeTruncation, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(QuadAndTriangleWithEachFilter, FinalizeMode,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(deform::kSharpeningFilter, deform::kSmoothFilter)));

TEST_F(Finalize, ResetAfterAFinalizeReturnsToTheFinalizedPicture) {
  Deform();
  Command(ID_FINALIZE);
  const Snapshot finalized(window->displayImage);
  const QPoint press = ClientOf(80, 40);
  RightDrag(press, press + QPoint(-7, 5));
  ASSERT_FALSE(SamePicture(window->displayImage, finalized.picture));
  Command(ID_RESET_IMAGE);
  EXPECT_TRUE(SamePicture(window->displayImage, finalized.picture));
  EXPECT_TRUE(window->finalized);
}

TEST_F(Finalize, SaveIsGatedByFinalizeAndWritesAfterIt) {
  Command(ID_FILE_SAVE);
  EXPECT_TRUE(services.messages.empty());
  Deform();
  const size_t dialogs = services.dialogs.size();
  Command(ID_FILE_SAVE);
  EXPECT_EQ(services.messages.back().text,
            "         The deformed image must be finalized by the 'F' button!\r\nFinalizing is an important method to "
            "get a high-quality deformed image.");
  EXPECT_EQ(services.dialogs.size(), dialogs);
  Command(ID_FINALIZE);
  const std::string out = scratch + "/out.bmp";
  services.QueueDialogAnswer(out);
  Command(ID_FILE_SAVE);
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(window->UnsavedWork());
}

// A 16-bit grey or colour photo, deformed, finalized and saved as JPEG, is said to be written
// with 8 bits per channel, once: at its first save, not at the next.
TEST_F(Finalize, ADeepGreyOrColourPhotoSavedAsJpegSaysOnceThatItWasWrittenWithEightBits) {
  for (const QImage::Format format : {QImage::Format_Grayscale16, QImage::Format_RGBX64}) {
    SCOPED_TRACE(format == QImage::Format_Grayscale16 ? "16-bit grey" : "16-bit colour");
    QImage picture(200, 100, format);
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 100; ++y) picture.setPixelColor(x, y, QColor::fromRgba64(x * 300, y * 600, 40000));
    const std::string source = scratch + "/deep" + std::to_string(int(format)) + ".png";
    ASSERT_TRUE(picture.save(QString::fromStdString(source), "PNG"));
    LoadFile(source);
    ASSERT_EQ(window->displayImage.width, 200);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(9, -6));
    Command(ID_FINALIZE);
    ASSERT_TRUE(window->finalized);
    for (const bool first : {true, false}) {
      const std::string out = scratch + (first ? "/first.jpg" : "/second.jpg");
      services.QueueDialogAnswer(out);
      Command(ID_FILE_SAVE);
      ASSERT_TRUE(std::filesystem::exists(out));
      const std::string pane = window->statusBar.GetPaneText(kPathPane);
      EXPECT_EQ(pane.find(kEightBitNotice) != std::string::npos, first) << pane;
    }
  }
}

// A picture with transparency keeps it through a drag, a finalize and a PNG save: outside the
// deformed cells every pixel comes back with its exact colour and opacity, inside the
// opacity was deformed with the colours.
TEST_F(Finalize, TransparencySurvivesDragFinalizeAndPngSave) {
  const auto opacity = [](int x, int y) { return (x * 3 + y * 7) % 256; };
  QImage picture(200, 100, QImage::Format_ARGB32);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 100; ++y) {
      const Rgb c = PatternColour(x, y);
      picture.setPixelColor(x, y, QColor(c.r, c.g, c.b, opacity(x, y)));
    }
  const std::string source = scratch + "/transparent.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(source), "PNG"));
  LoadFile(source);
  ASSERT_TRUE(window->displayImage.HasAlpha());
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  const std::string out = scratch + "/out.png";
  services.QueueDialogAnswer(out);
  Command(ID_FILE_SAVE);
  const QImage saved(QString::fromStdString(out));
  ASSERT_EQ(saved.size(), picture.size());
  ASSERT_TRUE(saved.hasAlphaChannel());
  int wrongOutside = 0, deformedInside = 0;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 100; ++y) {
      const bool inside = x >= 40 && x <= 159 && y >= 20 && y <= 79;
      const QColor was = picture.pixelColor(x, y), now = saved.pixelColor(x, y);
      if (!inside) wrongOutside += now != was;
      if (inside) deformedInside += now.alpha() != was.alpha();
    }
  EXPECT_EQ(wrongOutside, 0);
  EXPECT_GT(deformedInside, 100);
}

TEST_F(Finalize, WithoutAKernelBankFinalizeTellsTheUserAndChangesNothing) {
  Deform();
  window->engine.ReleaseBank();
  const Snapshot shown(window->displayImage), source(window->sourceImage);
  const auto lattice = Lattice();
  const auto styles = Styles();
  Command(ID_FINALIZE);
  EXPECT_EQ(services.messages.back().text, editor::kNoFilterMessage);
  EXPECT_FALSE(window->finalized);
  EXPECT_TRUE(window->latticeVisible);
  EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  EXPECT_EQ(Styles(), styles);
}

TEST_F(Finalize, TheCancelButtonLeavesEverythingAsBeforeFinalize) {
  Deform();
  const Snapshot shown(window->displayImage), source(window->sourceImage), undo(UndoPicture());
  const auto lattice = Lattice();
  const auto styles = Styles();
  const platform::CDib& bitmap = *window->displayImage.raster.bitmap;
  const std::vector<uint8_t> pixels(bitmap.Bits(), bitmap.Bits() + bitmap.RowLength() * bitmap.Height());
  bool progressShown = false, cancelShown = false;
  // A message after every column, so that the click lands in the middle of this small pass.
  window->engine.dispatchInterval = {};
  int calls = 0;
  services.onPump = [&] {
    progressShown = progressShown || window->progressCtrl.IsVisible();
    cancelShown = cancelShown || window->cancelButton.IsVisible();
    if (++calls == 3) QTest::mouseClick(window->cancelButton.Widget(), Qt::LeftButton);
    platform::MessageQueue().DispatchOne();
  };
  const size_t messages = services.messages.size();
  Command(ID_FINALIZE);
  services.onPump = nullptr;
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(cancelShown);
  EXPECT_FALSE(window->progressCtrl.IsVisible());
  EXPECT_FALSE(window->cancelButton.IsVisible());
  EXPECT_EQ(services.messages.size(), messages);
  EXPECT_FALSE(window->finalized);
  EXPECT_TRUE(window->modified);
  EXPECT_TRUE(window->latticeVisible);
  EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
  EXPECT_TRUE(SamePicture(UndoPicture().picture, undo.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  EXPECT_EQ(Styles(), styles);
  const platform::CDib& after = *window->displayImage.raster.bitmap;
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), after.Bits()));
  // A later finalize runs to its end.
  Command(ID_FINALIZE);
  EXPECT_TRUE(window->finalized);
}

// Load, Reset Image, Undo, a drag, Configuration and Exit, each arriving as real input while
// the finalize pass pumps messages, are refused: the pass finishes on the pictures and the
// lattice it started with.
TEST_F(Finalize, CommandsArrivingDuringTheFinalizeLeaveItSound) {
  Deform();
  Command(ID_FINALIZE);
  const Snapshot undisturbed(window->displayImage);

  OpenWindow(400, 300);
  Deform();
  const std::string other = scratch + "/other.bmp";
  WriteBmp(other, 64, 48, [](int, int) { return Rgb{9, 9, 9}; });
  services.QueueDialogAnswer(other);
  const size_t dialogs = services.dialogs.size();
  // Should a settings dialog come up after all, it is closed so that the test can fail.
  QTimer guard;
  guard.setInterval(200);
  bool dialogSeen = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogSeen = true;
      modal->close();
    }
  });
  guard.start();

  auto click = [&](unsigned command) {
    const int index = window->toolBar.CommandToIndex(command);
    QWidget* button = static_cast<QToolBar*>(window->toolBar.Widget())->widgetForAction(window->toolBar.Action(index));
    QTest::mouseClick(button, Qt::LeftButton);
  };
  // A message after every column, so that all of them arrive while the pass runs.
  window->engine.dispatchInterval = {};
  int calls = 0;
  services.onPump = [&] {
    if (++calls == 1) {
      window->PostMessage(platform::WM_COMMAND, ID_FILE_LOAD);
      click(ID_RESET_IMAGE);
      click(ID_UNDO);
      const QPoint at = ClientOf(60, 30);
      QTest::mousePress(Client(), Qt::RightButton, Qt::NoModifier, at);
      QMouseEvent move(QEvent::MouseMove, at + QPoint(15, 15), Client()->mapToGlobal(at + QPoint(15, 15)),
                       Qt::NoButton, Qt::RightButton, Qt::NoModifier);
      QApplication::sendEvent(Client(), &move);
      QTest::mouseRelease(Client(), Qt::RightButton, Qt::NoModifier, at + QPoint(15, 15));
      click(ID_CONFIGURATION);
      click(ID_FINALIZE);
      window->PostMessage(platform::WM_COMMAND, ID_FILE_EXIT);
      QTest::keyClick(Client(), Qt::Key_Escape);
    }
    platform::MessageQueue().DispatchOne();
  };
  Command(ID_FINALIZE);
  services.onPump = nullptr;
  guard.stop();
  Settle();
  EXPECT_GE(calls, 10);
  EXPECT_FALSE(dialogSeen);
  EXPECT_EQ(services.dialogs.size(), dialogs);
  EXPECT_FALSE(window->Ended());
  EXPECT_TRUE(window->finalized);
  EXPECT_EQ(window->displayImage.width, 200);
  EXPECT_TRUE(SamePicture(window->displayImage, undisturbed.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, undisturbed.picture));
  EXPECT_EQ(window->PointsX(), 32);
  EXPECT_DOUBLE_EQ(Node(16, 16).x, Node(16, 16).restX);
}

class Closing : public Finalize, public ::testing::WithParamInterface<int> {
 protected:
  void CloseTheWindow() {
    switch (GetParam()) {
      case 0: Command(ID_FILE_EXIT); break;
      case 1: KeyPress(Qt::Key_Escape); break;
      default:
        window->Frame()->close();
        Settle();
        break;
    }
  }
};

TEST_P(Closing, WithNothingUnsavedClosesAtOnce) {
  LoadPattern(200, 100);
  CloseTheWindow();
  EXPECT_TRUE(services.questions.empty());
  EXPECT_TRUE(window->Ended());
}

TEST_P(Closing, WithAnUnsavedDeformationAsksFirst) {
  Deform();
  CloseTheWindow();
  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0], editor::kDiscardQuestion);
  EXPECT_FALSE(window->Ended());
  services.answerYes = true;
  CloseTheWindow();
  EXPECT_TRUE(window->Ended());
}

TEST_P(Closing, AfterSavingTheFinalizedPictureClosesAtOnce) {
  Deform();
  Command(ID_FINALIZE);
  services.QueueDialogAnswer(scratch + "/saved.png");
  Command(ID_FILE_SAVE);
  CloseTheWindow();
  EXPECT_TRUE(services.questions.empty());
  EXPECT_TRUE(window->Ended());
}

// Closing while the finalize runs asks whether to stop it; Yes cancels it exactly as the cancel
// button does, then the unsaved deformation is asked about: No keeps the window, Yes closes it.
TEST_P(Closing, DuringAFinalizeAsksToStopThenAboutUnsavedWork) {
  for (const bool discard : {false, true}) {
    OpenWindow(400, 300);
    Deform();
    services.questions.clear();
    const Snapshot shown(window->displayImage), source(window->sourceImage);
    const auto lattice = Lattice();
    const auto styles = Styles();
    window->engine.dispatchInterval = {};
    int calls = 0;
    services.onPump = [&] {
      if (++calls == 3) {
        services.answerYes = true;
        switch (GetParam()) {
          case 0: window->PostMessage(platform::WM_COMMAND, ID_FILE_EXIT); break;
          case 1: QTest::keyClick(Client(), Qt::Key_Escape); break;
          default: window->Frame()->close(); break;
        }
        platform::MessageQueue().DispatchOne();
        services.answerYes = discard;
      }
      platform::MessageQueue().DispatchOne();
    };
    Command(ID_FINALIZE);
    services.onPump = nullptr;
    Settle();
    ASSERT_EQ(services.questions.size(), 2u) << discard;
    EXPECT_EQ(services.questions[0], editor::kStopFinalizeQuestion);
    EXPECT_EQ(services.questions[1], editor::kDiscardQuestion);
    EXPECT_EQ(window->Ended(), discard);
    EXPECT_FALSE(window->finalized);
    EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
    EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
    EXPECT_TRUE(SameLattice(Lattice(), lattice));
    EXPECT_EQ(Styles(), styles);
  }
}

INSTANTIATE_TEST_SUITE_P(ExitEscapeAndCloseBox, Closing, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace editortest
