// What the desktop adds around the editor window: menu shortcuts that run the menu's
// commands, a file given on the command line or dropped on the window going through the
// editor's Load, and Help/About running the About box modally.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "controls/AboutDlg.h"
#include "editor/WarpEditorDlg.h"
#include "platform/Messages.h"
#include "platform/qt/QtServices.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/Resources.h"

namespace {

// A test fixture that builds the editor window, feeds it generated pictures and drag-and-drop
// events, and checks what the recording services captured. OpenWindow creates the window, and
// Settle pumps Qt events and then the platform message queue, so work the window posted has run
// before any assertion. Photo writes patterned PNGs into the scratch folder. MenuAction finds menu
// entries by popup title and entry text, HasMessage searches the recorded messages, and Drop sends
// a drag-enter and, only if that is accepted, a drop. TearDown destroys the window before the
// services and scratch folder it used.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qttest::EnsureQt("desktop_tests");
    // Photo writes every picture into this folder, so the test stops here if it could not be made.
    ASSERT_TRUE(scratch.isValid());
  }
  void TearDown() override {
    // The window goes first and its pending events are handled while the services it reports to
    // still exist.
    window.reset();
    QCoreApplication::processEvents();
  }

  void OpenWindow(const std::string& openAtStart = {}) {
    window = std::make_unique<editor::CWarpEditorDlg>(nullptr);
    // Set before Create so the window sees the path when it starts; Settle then lets any startup
    // load finish.
    window->openAtStart = openAtStart;
    ASSERT_TRUE(window->Create());
    Settle();
  }
  void Settle() {
    // Several passes, since handling one event can post another; the platform queue runs after
    // them and delivers messages sent with PostMessage.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    platform::MessageQueue().DispatchWaiting();
  }
  std::string Photo(int width, int height, const char* name = "photo.png") {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
      // A gradient rather than a flat colour, e.g. pixel (100, 60) is (44, 44, 160), so the
      // picture is never blank.
      for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 3 % 256, y * 5 % 256, (x + y) % 256));
    }
    const QString path = scratch.filePath(name);
    // EXPECT rather than ASSERT, so the path is still returned and the failure shows up in the
    // test's later checks.
    EXPECT_TRUE(image.save(path));
    return path.toStdString();
  }
  // The entry of the popup with that title; menus are found by title, as others may be added.
  QAction* MenuAction(const char* popup, const char* text) {
    for (QAction* menu : window->Frame()->menuBar()->actions()) {
      // The title's marked letter ("&File") is not part of its name.
      if (QString(menu->text()).remove(QLatin1Char('&')) != popup || !menu->menu()) continue;
      for (QAction* action : menu->menu()->actions()) {
        // Only an exact text match counts, and the first one found is returned; nullptr means the
        // entry does not exist.
        if (action->text() == text) return action;
      }
    }
    return nullptr;
  }
  bool HasMessage(const std::string& text) const {
    for (const auto& m : services.messages) {
      // An exact match, unlike the substring search used for the missing-file message.
      if (m.text == text) return true;
    }
    return false;
  }
  void Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* frame = window->Frame();
    // Both events target the middle of the frame.
    const QPoint at(frame->width() / 2, frame->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    dropAccepted = enter.isAccepted();
    // As in a real drag, a drop only follows an accepted enter, so a refused URL never reaches the
    // loader.
    if (!dropAccepted) return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    Settle();
  }

  QTemporaryDir scratch;
  // Records messages, dialogs and questions; tests queue dialog answers and set answerYes to steer
  // it.
  platform::CRecordingServices services;
  std::unique_ptr<editor::CWarpEditorDlg> window;
  // Result of the most recent Drop's drag-enter.
  bool dropAccepted = false;
};

TEST_F(DesktopTest, TheMenusShowTheirShortcuts) {
  OpenWindow();
  const struct {
    const char* popup;
    const char* text;
    const char* keys;
  } entries[] = {{"File", "Load", "Ctrl+O"},          {"File", "Save", "Ctrl+S"},
                 {"File", "Exit", "Ctrl+Q"},          {"View", "Zoom In", "Ctrl++"},
                 {"View", "Zoom Out", "Ctrl+-"},      {"View", "1:1", "Ctrl+0"},
                 {"View", "Fit to Window", "Ctrl+9"}, {"Help", "About", "F1"}};
  for (const auto& e : entries) {
    QAction* action = MenuAction(e.popup, e.text);
    // ASSERT, because reading the shortcut of a missing entry would dereference null.
    ASSERT_NE(action, nullptr) << e.text;
    // QKeySequence parses the portable text, so "Ctrl++" is Ctrl with the plus key.
    EXPECT_EQ(action->shortcut(), QKeySequence(e.keys)) << e.text;
  }
}

TEST_F(DesktopTest, ShortcutsRunTheSameCommandsAsTheMenu) {
  OpenWindow();
  QWidget* frame = window->Frame();
  frame->activateWindow();
  // Key clicks only trigger window shortcuts once the frame is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  // Ctrl+O asks for a file with the Open dialog, as File/Load does.
  QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
  Settle();
  // With no answer queued, the dialog is recorded and returns nothing, so no picture loads.
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_TRUE(services.dialogs[0].open);
  // With a picture loaded and deformed but not finalized, Ctrl+S answers as File/Save does.
  services.QueueDialogAnswer(Photo(64, 48));
  QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
  Settle();
  ASSERT_TRUE(window->displayImage.valid);
  // Forced to false so Save takes the path that asks for finalizing first.
  window->finalized = false;
  QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
  Settle();
  EXPECT_TRUE(HasMessage(editor::kFinalizeFirstMessage));
  // Ctrl+Q ends the window as File/Exit does.
  QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
  Settle();
  EXPECT_TRUE(window->Ended());
}

TEST_F(DesktopTest, F1AndHelpAboutRunTheAboutBoxModally) {
  OpenWindow();
  QWidget* frame = window->Frame();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  // Pass 0 uses F1 and pass 1 triggers the menu entry; both must show the same box.
  for (int way = 0; way < 2; ++way) {
    QString seen;
    // Closes the box once it is up, as a person would with Escape.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* modal = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isModal()) modal = top;
      }
      if (!modal) return;
      seen = modal->windowTitle();
      // Stopped before the key click, so the timer does not fire again while the box closes.
      closer.stop();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    closer.start();
    if (way == 0) QTest::keyClick(frame, Qt::Key_F1);
    else MenuAction("Help", "About")->trigger();
    Settle();
    // Stopped here too, in case the box never appeared.
    closer.stop();
    EXPECT_EQ(seen, "About Meshmorph") << (way == 0 ? "F1" : "Help/About");
    for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top->isVisible() && top->isModal()) << "the box is closed";
  }
  // Closing the About box must leave the editor running.
  EXPECT_FALSE(window->Ended());
}

TEST_F(DesktopTest, AFileFromTheCommandLineGoesThroughTheEditorsLoad) {
  const std::string path = Photo(80, 60);
  OpenWindow(path);
  EXPECT_TRUE(services.dialogs.empty()) << "no Open dialog";
  ASSERT_TRUE(window->displayImage.valid);
  EXPECT_EQ(window->displayImage.width, 80);
  EXPECT_EQ(window->displayImage.height, 60);
  EXPECT_TRUE(HasMessage(editor::kLoadHelpMessage));
  EXPECT_EQ(window->PointsX(), 32) << "the lattice is laid";
  EXPECT_EQ(window->latticeRect.left, 16);
  EXPECT_TRUE(window->sourceImage.valid);
  EXPECT_EQ(window->statusBar.GetPaneText(viewer::kPathPane), path);
  // The next Open dialog starts in the file's folder.
  window->PostMessage(platform::WM_COMMAND, viewer::ID_FILE_LOAD);
  Settle();
  ASSERT_EQ(services.dialogs.size(), 1u);
  // The folder comes from the path loaded at start.
  EXPECT_EQ(services.dialogs[0].initialDirectory, scratch.path().toStdString());
}

// A large photo takes a while to load: the window is painted on the screen first, empty,
// and the command-line file is loaded after that.
TEST_F(DesktopTest, TheCommandLineFileIsLoadedOnlyOnceTheWindowIsOnTheScreen) {
  const std::string path = Photo(80, 60);
  // Built by hand instead of with OpenWindow, whose Settle could let the load happen before the
  // paint watcher is installed.
  window = std::make_unique<editor::CWarpEditorDlg>(nullptr);
  window->openAtStart = path;
  ASSERT_TRUE(window->Create());
  class CFirstPaint : public QObject {
   public:
    // Holds a reference, so each paint reads the live value of displayImage.valid.
    explicit CFirstPaint(const bool& loaded) : loaded(loaded) {}
    bool eventFilter(QObject*, QEvent* event) override {
      // paints++ == 0 holds only on the first paint, which is the one whose load state is kept.
      if (event->type() == QEvent::Paint && paints++ == 0) loadedAtFirstPaint = loaded;
      // Returning false lets the paint go ahead.
      return false;
    }
    const bool& loaded;
    int paints = 0;
    bool loadedAtFirstPaint = false;
  } watch(window->displayImage.valid);
  window->ClientWidget()->installEventFilter(&watch);
  // At most 20 rounds, stopping once the picture is loaded and at least one paint was seen.
  for (int i = 0; i < 20 && (!window->displayImage.valid || watch.paints == 0); ++i) Settle();
  ASSERT_GT(watch.paints, 0);
  EXPECT_FALSE(watch.loadedAtFirstPaint) << "the photo was loaded before the window was painted";
  ASSERT_TRUE(window->displayImage.valid);
  EXPECT_TRUE(HasMessage(editor::kLoadHelpMessage));
}

// The help note comes up over the loaded picture and its lattice, already painted, not over an
// empty window.
TEST_F(DesktopTest, TheHelpNoteComesUpOverThePaintedPicture) {
  const std::string path = Photo(300, 200);
  std::vector<uint8_t> atNote;
  const auto surfaceBytes = [this] {
    const platform::CDib* surface = window->Surface();
    if (!surface) return std::vector<uint8_t>();
    // Copies the surface's bytes, RowLength times Height; an empty vector means there is no
    // surface yet.
    return std::vector<uint8_t>(surface->Bits(), surface->Bits() + surface->RowLength() * surface->Height());
  };
  services.onMessage = [&](const platform::CRecordingServices::Message& m) {
    // The snapshot is taken at the moment the help note is recorded.
    if (m.text == editor::kLoadHelpMessage) atNote = surfaceBytes();
  };
  OpenWindow(path);
  for (int i = 0; i < 20 && atNote.empty(); ++i) Settle();
  // Cleared because the callback captures locals that are gone once the test returns, while
  // services lives on.
  services.onMessage = nullptr;
  ASSERT_FALSE(atNote.empty()) << "no help note";
  // If the window was fully painted before the note, later settling changes nothing, so the bytes
  // are equal.
  EXPECT_TRUE(atNote == surfaceBytes()) << "the window changed after the note: it was not painted before it";
}

TEST_F(DesktopTest, ACommandLineFileTooSmallOrUnreadableIsReportedLikeAChosenOne) {
  // 30 by 30 is a size the editor reports as too small.
  const std::string small = Photo(30, 30, "small.png");
  OpenWindow(small);
  EXPECT_TRUE(HasMessage(editor::kTooSmallMessage));
  EXPECT_FALSE(window->displayImage.valid);
  EXPECT_EQ(window->PointsX(), 0);
  // A fresh window and an empty message list, so the second case is judged on its own.
  window.reset();
  services.messages.clear();
  const std::string missing = scratch.filePath("missing.jpg").toStdString();
  OpenWindow(missing);
  ASSERT_EQ(services.messages.size(), 1u);
  // A substring check, since the message only has to name the path.
  EXPECT_NE(services.messages[0].text.find(missing), std::string::npos) << services.messages[0].text;
  EXPECT_FALSE(window->displayImage.valid);
}

TEST_F(DesktopTest, AFileDroppedOnTheWindowIsLoadedAndOthersAreRefused) {
  OpenWindow();
  // A remote URL is refused at drag-enter.
  Drop({QUrl("https://example.org/photo.png")});
  EXPECT_FALSE(dropAccepted) << "only local files can be dropped";
  const std::string first = Photo(64, 48, "first.png"), second = Photo(50, 70, "second.png");
  // Two local files in one drop; only the first should be loaded.
  Drop({QUrl::fromLocalFile(QString::fromStdString(first)), QUrl::fromLocalFile(QString::fromStdString(second))});
  EXPECT_TRUE(dropAccepted);
  ASSERT_TRUE(window->displayImage.valid);
  EXPECT_EQ(window->displayImage.width, 64) << "the first of several files is opened";
  EXPECT_TRUE(HasMessage(editor::kLoadHelpMessage));
  EXPECT_TRUE(services.dialogs.empty());
  // A second drop replaces the picture, as a second Load would.
  Drop({QUrl::fromLocalFile(QString::fromStdString(second))});
  EXPECT_EQ(window->displayImage.width, 50);
  EXPECT_EQ(window->statusBar.GetPaneText(viewer::kPathPane), second);
}

// A drop goes through Load: unsaved work is asked about first, and a No keeps it.
TEST_F(DesktopTest, AFileDroppedOverUnsavedWorkAsksFirst) {
  OpenWindow();
  const std::string first = Photo(64, 48, "first.png"), second = Photo(50, 70, "second.png");
  Drop({QUrl::fromLocalFile(QString::fromStdString(first))});
  ASSERT_EQ(window->displayImage.width, 64);
  // Moving one node by 3 and loading the resulting deformation gives the window unsaved work.
  window->Node(16, 16).x += 3;
  ASSERT_TRUE(window->LoadDeformation(window->CurrentDeformation()));
  ASSERT_TRUE(window->UnsavedWork());
  Drop({QUrl::fromLocalFile(QString::fromStdString(second))});
  // answerYes has not been set yet, so the question is answered No.
  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0], editor::kOpenDiscardQuestion);
  EXPECT_EQ(window->displayImage.width, 64) << "No keeps the work";
  // Yes this time, so the drop replaces the picture.
  services.answerYes = true;
  Drop({QUrl::fromLocalFile(QString::fromStdString(second))});
  EXPECT_EQ(window->displayImage.width, 50);
}

// File/Open Recent lists what was loaded, the latest first, greys a file that has gone, and
// opens an entry through Load.
TEST_F(DesktopTest, OpenRecentListsTheLatestFirstGreysMissingFilesAndOpensAnEntry) {
  OpenWindow();
  QMenu* recent = window->Submenu(viewer::ID_FILE_RECENT);
  ASSERT_NE(recent, nullptr);
  // The submenu stays disabled until something has been loaded.
  EXPECT_FALSE(recent->isEnabled()) << "nothing opened yet";
  const std::string first = Photo(64, 48, "first.png"), second = Photo(50, 70, "second.png");
  const std::string gone = Photo(44, 44, "gone.png");
  // Dropped in this order, so second is the latest and first the oldest.
  for (const std::string& path : {first, gone, second}) Drop({QUrl::fromLocalFile(QString::fromStdString(path))});
  // Removed only after it was listed, to test the greying of a file that has disappeared.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
  // Emitted by hand, since the submenu builds its entries when it is about to be shown.
  Q_EMIT recent->aboutToShow();
  const QList<QAction*> entries = recent->actions();
  ASSERT_EQ(entries.size(), 3);
  // Each label is "&N " followed by the path; the ampersand makes the number the entry's marked
  // key.
  EXPECT_EQ(entries[0]->text().toStdString(), "&1 " + second);
  EXPECT_EQ(entries[1]->text().toStdString(), "&2 " + gone);
  EXPECT_EQ(entries[2]->text().toStdString(), "&3 " + first);
  EXPECT_TRUE(entries[0]->isEnabled());
  EXPECT_FALSE(entries[1]->isEnabled()) << "a missing file is greyed";
  EXPECT_TRUE(entries[2]->isEnabled());
  entries[2]->trigger();
  Settle();
  EXPECT_EQ(window->displayImage.width, 64);
  EXPECT_TRUE(services.dialogs.empty()) << "no Open dialog";
  // Opening an entry moves it to the front of the list.
  EXPECT_EQ(window->recentFiles.Paths().front(), first);
}

TEST_F(DesktopTest, ASettingWrittenInOneRunIsReadInTheNext) {
  // The user's own configuration stays out of it.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
  {
    // The block ends one services object before the next is made, standing for two separate runs.
    platform::CQtServices run;
    // A key that has never been written yields the given default.
    EXPECT_EQ(run.ReadSetting("finalizeFilter", "Sharpening"), "Sharpening");
    run.WriteSetting("finalizeFilter", "Smooth");
  }
  platform::CQtServices nextRun;
  EXPECT_EQ(nextRun.ReadSetting("finalizeFilter", "Sharpening"), "Smooth");
  EXPECT_EQ(nextRun.ReadSetting("somethingElse", "fallback"), "fallback");
  // Something was written under the scratch folder, confirming that the redirect took effect.
  EXPECT_FALSE(QDir(scratch.path()).isEmpty());
}

}  // namespace
