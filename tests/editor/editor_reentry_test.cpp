// Input that arrives while a long operation lets the window's messages through: a save held
// open on its thread, the finalize filter's bank being built for a loaded deformation, a
// finalize pass. What the operation works on stays its own: the save writes the picture as it
// stood when it began, however the view changes meanwhile, and the commands that would change
// the picture, the lattice or the history are refused until the operation has ended.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "deform/Deformation.h"
#include "editor/WarpSettingsDlg.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class Reentry : public EditorTest {
 protected:
  // What the toolkit hands the window during a pump, then the window's handling of what that
  // posted, one message at a time and without pre-translation, as the program's pump does.
  void Deliver() {
    QCoreApplication::processEvents();
    while (platform::MessageQueue().DispatchOne()) {
    }
  }
  void SendDrag(Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(Client(), button, Qt::NoModifier, from);
    for (int k = 1; k <= 3; ++k) SendMove(from + (to - from) * k / 3, button);
    QTest::mouseRelease(Client(), button, Qt::NoModifier, to);
  }

  // Everything a person may do while a long operation runs, each handled as it comes: the
  // view's wheel, zoom, scroll, full screen, window size and before/after, and the commands
  // that change the picture, the lattice or the history: a drag, the arrows, Undo and Redo
  // (toolbar and Edit menu), Reset, Finalize, Load and Load Deformation, with files ready in
  // their dialogs.
  void EverythingAtOnce(const std::string& image, const std::string& deformation) {
    const QPoint middle(200, 150);
    for (int turn : {120, 120, -120, 240, -360}) {
      SendWheel(middle, turn);
      Deliver();
    }
    for (unsigned command : {ID_ZOOM_IN, ID_ZOOM_IN, ID_FIT_TO_WINDOW, ID_ZOOM_IN, ID_FULL_SCREEN}) {
      window->PostMessage(platform::WM_COMMAND, command);
      Deliver();
    }
    SendDrag(Qt::LeftButton, middle, middle + QPoint(-40, -25));
    Deliver();
    window->Frame()->resize(520, 380);
    Deliver();
    window->PostMessage(platform::WM_COMMAND, ID_FULL_SCREEN);
    Deliver();
    window->Frame()->resize(400, 300 + window->Frame()->menuBar()->height());
    Deliver();
    window->PostMessage(platform::WM_COMMAND, ID_SHOW_ORIGINAL);
    Deliver();
    SendKey(Qt::Key_Backslash, Qt::NoModifier, true);
    SendKey(Qt::Key_Backslash, Qt::NoModifier, true, true);
    Deliver();
    SendKey(Qt::Key_Backslash, Qt::NoModifier, false);
    Deliver();
    window->PostMessage(platform::WM_COMMAND, ID_SHOW_ORIGINAL);
    Deliver();
    SendDrag(Qt::RightButton, ClientOf(60, 30), ClientOf(60, 30) + QPoint(12, 9));
    Deliver();
    SendKey(Qt::Key_Left, Qt::NoModifier, true);
    SendKey(Qt::Key_Left, Qt::NoModifier, false);
    Deliver();
    services.QueueDialogAnswer(image);
    services.QueueDialogAnswer(deformation);
    for (unsigned command : {ID_UNDO, ID_EDIT_UNDO, ID_EDIT_REDO, ID_RESET_IMAGE, ID_FINALIZE, ID_FILE_LOAD,
                             ID_FILE_LOAD_DEFORMATION, ID_EDIT_UNDO}) {
      window->PostMessage(platform::WM_COMMAND, command);
      Deliver();
    }
  }

  // A deformation of this picture saved to a file, with the other finalize filter, so that
  // loading it builds a bank; and a small picture to offer to Load.
  void PrepareFiles() {
    deformationPath = scratch + "/other.mmwarp";
    deform::CDeformation deformation = window->CurrentDeformation();
    deformation.finalizeFilter = 1 - window->settings.finalizeFilter;
    std::string problem;
    ASSERT_TRUE(deform::SaveDeformationFile(deformationPath, deformation, problem)) << problem;
    imagePath = scratch + "/other.bmp";
    WriteBmp(imagePath, 64, 48, [](int, int) { return Rgb{9, 9, 9}; });
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string imagePath, deformationPath;
};

// The save's encoder is held back until every kind of input has been handled: the file is
// byte for byte the one an undisturbed save of the same picture writes, the picture, the
// lattice and the history are as the save found them, no dialog came up for Load, and the
// picture counts as saved.
TEST_F(Reentry, InputDuringASaveHeldOpenLeavesTheSaveAndThePictureSound) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->finalized);
  PrepareFiles();
  RightDrag(press, press + QPoint(-7, 5));
  Command(ID_FINALIZE);
  ASSERT_TRUE(window->UnsavedWork());
  const Snapshot picture(window->displayImage), source(window->sourceImage);
  const std::vector<deform::LatticeNode> lattice = Lattice();
  const size_t position = window->History().Position(), steps = window->History().Count();

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool held = false;
  window->displayImage.raster.whileEncoderStarts = [released, &held] {
    held = released.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  };
  int pumps = 0;
  services.onPump = [&] {
    if (++pumps > 1) return;
    EXPECT_TRUE(window->ImagesInUse());
    EverythingAtOnce(imagePath, deformationPath);
    release.set_value();
  };
  const size_t dialogs = services.dialogs.size();
  const std::string heldPath = scratch + "/held.png";
  services.QueueDialogAnswer(heldPath);
  Command(ID_FILE_SAVE);
  services.onPump = nullptr;
  window->displayImage.raster.whileEncoderStarts = nullptr;

  EXPECT_TRUE(held);
  EXPECT_GE(pumps, 1);
  EXPECT_EQ(services.dialogs.size(), dialogs + 1) << "only the save's own dialog";
  EXPECT_TRUE(SamePicture(window->displayImage, picture.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
  EXPECT_TRUE(SameLattice(Lattice(), lattice));
  EXPECT_EQ(window->History().Position(), position);
  EXPECT_EQ(window->History().Count(), steps);
  EXPECT_FALSE(window->ImagesInUse());
  EXPECT_FALSE(window->UnsavedWork());
  EXPECT_EQ(window->statusBar.GetPaneText(kPathPane).rfind("saved " + heldPath, 0), 0u);
  const QImage written(QString::fromStdString(heldPath));
  EXPECT_EQ(written.width(), 200);
  EXPECT_EQ(written.height(), 100);

  // The same picture saved again, with nothing happening meanwhile (the answers meant for the
  // refused Load dialogs are dropped first).
  services.ForgetDialogAnswers();
  const std::string quietPath = scratch + "/quiet.png";
  services.QueueDialogAnswer(quietPath);
  Command(ID_FILE_SAVE);
  const std::string quiet = Read(quietPath);
  ASSERT_FALSE(quiet.empty());
  EXPECT_TRUE(Read(heldPath) == quiet) << "the held save wrote another picture";
}

// The sequence that once read a freed cell list: a right-drag, File/Load Deformation with the
// other finalize filter (whose bank is built while the window takes input), Ctrl+Y, and `\`
// held; and its neighbours, each arriving while the bank is built. The picture shown at the
// end is the loaded deformation's, as without the input, and the history can walk back over
// it.
TEST_F(Reentry, InputWhileALoadedDeformationBuildsItsBankIsRefused) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  PrepareFiles();
  // The same load without any input during it, for comparison.
  services.QueueDialogAnswer(deformationPath);
  Command(ID_FILE_LOAD_DEFORMATION);
  const Snapshot quiet(window->displayImage);
  const std::vector<deform::LatticeNode> quietLattice = Lattice();
  const int filter = window->settings.finalizeFilter;
  Command(ID_EDIT_UNDO);
  window->settings.finalizeFilter = 1 - filter;
  window->BuildFinalizeBank();
  RightDrag(press, press + QPoint(9, -6));

  int pumps = 0;
  bool busyAll = true;
  services.onPump = [&] {
    busyAll = busyAll && window->ImagesInUse();
    if (++pumps != 2) return;
    // Ctrl+Y as typed, and as the Edit menu's shortcut sends it.
    SendKey(Qt::Key_Y, Qt::ControlModifier, true);
    SendKey(Qt::Key_Y, Qt::ControlModifier, false);
    window->PostMessage(platform::WM_COMMAND, ID_EDIT_REDO);
    Deliver();
    for (bool repeat : {false, true, true, true}) SendKey(Qt::Key_Backslash, Qt::NoModifier, true, repeat);
    Deliver();
    EverythingAtOnce(imagePath, deformationPath);
    SendKey(Qt::Key_Backslash, Qt::NoModifier, false);
    Deliver();
  };
  services.QueueDialogAnswer(deformationPath);
  Command(ID_FILE_LOAD_DEFORMATION);
  services.onPump = nullptr;
  // Ctrl+Y and `\` after the load, as the person goes on typing.
  Command(ID_EDIT_REDO);
  KeyPress(Qt::Key_Backslash);
  KeyPress(Qt::Key_Backslash, Qt::NoModifier, true);
  KeyRelease(Qt::Key_Backslash);

  EXPECT_GT(pumps, 2);
  EXPECT_TRUE(busyAll);
  EXPECT_FALSE(window->ImagesInUse());
  EXPECT_EQ(window->settings.finalizeFilter, filter);
  EXPECT_TRUE(SamePicture(window->displayImage, quiet.picture));
  EXPECT_TRUE(SameLattice(Lattice(), quietLattice));
  // Undo goes back to the drag, Redo forward to the deformation again.
  Command(ID_EDIT_UNDO);
  EXPECT_FALSE(SamePicture(window->displayImage, quiet.picture));
  Command(ID_EDIT_REDO);
  EXPECT_TRUE(SamePicture(window->displayImage, quiet.picture));
}

// The same input arriving between the slices of a finalize pass: refused, and the pass ends
// with the picture an undisturbed finalize makes.
TEST_F(Reentry, InputBetweenTheSlicesOfAFinalizeIsRefused) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(9, -6));
  Command(ID_FINALIZE);
  const Snapshot quiet(window->displayImage);
  Command(ID_EDIT_UNDO);
  PrepareFiles();
  window->engine.dispatchInterval = {};
  int pumps = 0;
  bool busyAll = true;
  services.onPump = [&] {
    busyAll = busyAll && window->ImagesInUse() && window->engine.Busy();
    if (++pumps != 1) return;
    SendKey(Qt::Key_Y, Qt::ControlModifier, true);
    SendKey(Qt::Key_Y, Qt::ControlModifier, false);
    window->PostMessage(platform::WM_COMMAND, ID_EDIT_REDO);
    for (bool repeat : {false, true, true}) SendKey(Qt::Key_Backslash, Qt::NoModifier, true, repeat);
    Deliver();
    EverythingAtOnce(imagePath, deformationPath);
    SendKey(Qt::Key_Backslash, Qt::NoModifier, false);
    Deliver();
  };
  Command(ID_FINALIZE);
  services.onPump = nullptr;
  EXPECT_GT(pumps, 1);
  EXPECT_TRUE(busyAll);
  EXPECT_TRUE(window->finalized);
  EXPECT_TRUE(SamePicture(window->displayImage, quiet.picture));
  EXPECT_TRUE(SamePicture(window->sourceImage, quiet.picture));
}

}  // namespace
}  // namespace editortest
