// Loading over a picture: refusals, failures and cancels change nothing, unsaved work is asked
// about first, and only a picture that differs from the last loaded or saved one counts as
// unsaved.

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "platform/qt/QtServices.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

// Everything a load could disturb.
class Everything {
 public:
  Everything(const editor::CWarpEditorDlg& window, std::vector<deform::LatticeNode> lattice,
             std::vector<unsigned> styles, std::vector<uint8_t> bitmap)
      : shown(window.displayImage),
        source(window.sourceImage),
        undo(UndoPictureOf(window).picture),
        lattice(std::move(lattice)),
        styles(std::move(styles)),
        bitmap(std::move(bitmap)),
        path(window.statusBar.GetPaneText(kPathPane)),
        finalized(window.finalized),
        modified(window.modified) {}
  Snapshot shown, source, undo;
  std::vector<deform::LatticeNode> lattice;
  std::vector<unsigned> styles;
  std::vector<uint8_t> bitmap;
  std::string path;
  bool finalized, modified;
};

class Loading : public EditorTest {
 protected:
  Everything Now() { return Everything(*window, Lattice(), Styles(), BitmapBytes()); }
  void ExpectUnchanged(const Everything& before) {
    EXPECT_TRUE(SamePicture(window->displayImage, before.shown.picture));
    EXPECT_TRUE(SamePicture(window->sourceImage, before.source.picture));
    EXPECT_TRUE(SamePicture(UndoPicture().picture, before.undo.picture));
    EXPECT_TRUE(SameLattice(Lattice(), before.lattice));
    EXPECT_EQ(Styles(), before.styles);
    EXPECT_EQ(BitmapBytes(), before.bitmap);
    EXPECT_EQ(window->statusBar.GetPaneText(kPathPane), before.path);
    EXPECT_EQ(window->finalized, before.finalized);
    EXPECT_EQ(window->modified, before.modified);
  }
  // A picture finalized once and then deformed again: every record holds something else.
  void FinalizedAndDeformed() {
    LoadPattern(200, 100);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(9, -6));
    Command(ID_FINALIZE);
    RightDrag(press, press + QPoint(-5, 7));
    ASSERT_TRUE(window->finalized);
    ASSERT_TRUE(ButtonEnabled(ID_FINALIZE));
  }
};

TEST_F(Loading, AnImageTooSmallOverAFinalizedPictureKeepsEverything) {
  FinalizedAndDeformed();
  services.answerYes = true;  // the deformation may be discarded
  const Everything before = Now();
  LoadPattern(39, 400);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().text, editor::kTooSmallMessage);
  ExpectUnchanged(before);
  // Undo still goes back to the picture before the last drag.
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, before.undo.picture));
}

// The undo picture belongs to the picture a load replaces: Undo must not bring it back under
// the new file's name, even when the two are of one size.
TEST_F(Loading, UndoAfterLoadingAnotherPictureOfTheSameSizeChangesNothing) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  services.answerYes = true;  // the deformation may be discarded
  const std::string flat = scratch + "/flat200x100.bmp";
  WriteBmp(flat, 200, 100, [](int, int) { return qttest::Rgb{90, 90, 90}; });
  LoadFile(flat);
  const Snapshot loaded(window->displayImage);
  ASSERT_EQ(loaded.picture.red.data[0][0], 90.0f);
  Command(ID_UNDO);
  EXPECT_TRUE(SamePicture(window->displayImage, loaded.picture));
  EXPECT_FALSE(window->undoImage.valid);
}

TEST_F(Loading, AnImageTooSmallWithNothingShownShowsNothing) {
  LoadPattern(39, 400);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().text, editor::kTooSmallMessage);
  EXPECT_FALSE(window->displayImage.valid);
  EXPECT_FALSE(window->ImageShown());
  EXPECT_FALSE(window->nodes);
  LoadPattern(40, 40);
  EXPECT_TRUE(window->ImageShown());
}

// A cancelled dialog and a file that cannot be read, after a drag: no help message, and the
// deformation can still be finalized and saved.
TEST_F(Loading, AFailedOrCancelledLoadAfterADragChangesNothing) {
  const std::string broken = scratch + "/broken.bmp";
  { std::FILE* f = std::fopen(broken.c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
  const std::optional<std::string> answers[] = {std::nullopt, broken};
  for (const auto& answer : answers) {
    OpenWindow(400, 300);
    LoadPattern(200, 100);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(8, 6));
    services.answerYes = true;
    const Everything before = Now();
    const size_t messages = services.messages.size();
    services.QueueDialogAnswer(answer);
    Command(ID_FILE_LOAD);
    for (size_t k = messages; k < services.messages.size(); ++k) {
      EXPECT_NE(services.messages[k].text, editor::kLoadHelpMessage) << answer.value_or("cancelled");
    }
    ExpectUnchanged(before);
    EXPECT_TRUE(ButtonEnabled(ID_FINALIZE));
    Command(ID_FINALIZE);
    const std::string out = scratch + "/after.bmp";
    services.QueueDialogAnswer(out);
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::exists(out)) << answer.value_or("cancelled");
    std::filesystem::remove(out);
  }
}

// The menu's Load and a dropped file ask before unsaved work goes, saying that another picture
// is about to be opened; No keeps everything and opens no dialog, Yes loads.
TEST_F(Loading, OverUnsavedWorkAsksFirst) {
  const std::string other = scratch + "/other.bmp";
  WriteBmp(other, 64, 48, [](int, int) { return Rgb{9, 9, 9}; });
  for (const bool dropped : {false, true}) {
    OpenWindow(400, 300);
    LoadPattern(200, 100);
    const QPoint press = ClientOf(100, 50);
    RightDrag(press, press + QPoint(8, 6));
    services.questions.clear();
    services.answerYes = false;
    const Everything before = Now();
    const size_t dialogs = services.dialogs.size();
    auto load = [&] {
      if (dropped) {
        window->PostDroppedFiles({other});
        Settle();
      } else {
        services.QueueDialogAnswer(other);
        Command(ID_FILE_LOAD);
      }
    };
    load();
    ASSERT_EQ(services.questions.size(), 1u) << dropped;
    EXPECT_EQ(services.questions[0], "The deformed image has not been saved.\r\nOpen another picture and discard it?");
    EXPECT_EQ(services.dialogs.size(), dialogs);
    ExpectUnchanged(before);
    services.answerYes = true;
    // The menu's answer queued above was never asked for; it answers this time.
    if (dropped) {
      load();
    } else {
      Command(ID_FILE_LOAD);
    }
    EXPECT_EQ(window->displayImage.width, 64) << dropped;
  }
}

// The real question box, answered with Enter as a hurried person would: the work stays.
TEST_F(Loading, EnterOnTheDiscardQuestionKeepsTheWork) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 6));
  const Everything before = Now();
  platform::CQtServices real;
  platform::SetServices(&real);
  // Enter on the first box; any box after it (the Open dialog of a load that went ahead) is
  // noted and closed so that the test can fail instead of waiting.
  bool answered = false, anotherBox = false;
  QTimer enter;
  enter.setInterval(20);
  QObject::connect(&enter, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    if (answered) {
      anotherBox = true;
      box->close();
      return;
    }
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &key);
    answered = true;
  });
  enter.start();
  Command(ID_FILE_LOAD);
  enter.stop();
  platform::SetServices(&services);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(anotherBox);
  ExpectUnchanged(before);
  EXPECT_TRUE(window->UnsavedWork());
}

TEST_F(Loading, WithNothingUnsavedLoadsWithoutAsking) {
  LoadPattern(200, 100);
  LoadPattern(100, 50);
  EXPECT_TRUE(services.questions.empty());
  EXPECT_EQ(window->displayImage.width, 100);
}

// Undo back to the loaded picture, or Reset, leaves nothing unsaved; a finalized picture not
// yet saved stays unsaved through a Reset.
TEST_F(Loading, OnlyAPictureThatDiffersFromTheLastLoadedOrSavedIsUnsaved) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(8, 6));
  EXPECT_TRUE(window->UnsavedWork());
  Command(ID_UNDO);
  EXPECT_FALSE(window->UnsavedWork());
  Command(ID_UNDO);
  EXPECT_TRUE(window->UnsavedWork());
  Command(ID_RESET_IMAGE);
  EXPECT_FALSE(window->UnsavedWork());
  RightDrag(press, press + QPoint(8, 6));
  Command(ID_FINALIZE);
  Command(ID_RESET_IMAGE);
  EXPECT_TRUE(window->UnsavedWork());
  services.QueueDialogAnswer(scratch + "/saved.bmp");
  Command(ID_FILE_SAVE);
  EXPECT_FALSE(window->UnsavedWork());
  Command(ID_FILE_EXIT);
  EXPECT_TRUE(services.questions.empty());
  EXPECT_TRUE(window->Ended());
}

}  // namespace
}  // namespace editortest
