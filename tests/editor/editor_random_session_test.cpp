// A random session: the editor driven by real input as a restless person would drive it, drags,
// the wheel, keys, Undo and Redo, `\` held, saves, loads and deformation files, with more input
// arriving while saves, loads, bank builds and finalize passes let the window's messages
// through. After every event the window must be at rest and consistent; on the sanitizer
// build any use of freed memory ends the run. The session is the same for the same seed:
//
//   export QT_QPA_PLATFORM=offscreen MESHMORPH_SESSION_SEED=7 MESHMORPH_SESSION_EVENTS=4000
//   build/sanitize/bin/editor_session_tests --gtest_filter='RandomSession.*'
//
// The suite runs a short session of a fixed seed.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EditorTestSupport.h"
#include "deform/Deformation.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

class RandomSession : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    window->Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Frame()));
    // The images the session loads: photos of a few sizes, one with opacity, one too small to
    // deform, and a damaged file.
    for (auto [width, height] : {std::pair{200, 100}, {160, 120}, {96, 64}}) {
      images.push_back(scratch + "/pattern" + std::to_string(width) + ".bmp");
      WriteBmp(images.back(), width, height, PatternColour);
    }
    QImage transparent(120, 90, QImage::Format_ARGB32);
    for (int x = 0; x < 120; ++x)
      for (int y = 0; y < 90; ++y) {
        const Rgb c = PatternColour(x, y);
        transparent.setPixelColor(x, y, QColor(c.r, c.g, c.b, (x * 3 + y * 7) % 256));
      }
    images.push_back(scratch + "/transparent.png");
    ASSERT_TRUE(transparent.save(QString::fromStdString(images.back()), "PNG"));
    images.push_back(scratch + "/small.bmp");
    WriteBmp(images.back(), 30, 20, PatternColour);
    images.push_back(scratch + "/damaged.png");
    std::ofstream(images.back(), std::ios::binary) << "\x89PNG\r\n\x1a\n damaged";
    deformations.push_back(scratch + "/damaged.mmwarp");
    std::ofstream(deformations.back()) << "{\"version\": 1, \"points\": [[0, 0], ";
  }

  int Pick(int n) { return int(random() % uint32_t(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  QPoint AnyPoint() { return {Pick(420) - 10, Pick(320) - 10}; }
  QPoint OverPicture() {
    if (!window->displayImage.valid) return AnyPoint();
    return ClientOf(Pick(window->displayImage.width), Pick(window->displayImage.height));
  }

  void Note(const std::string& what) {
    trace.push_back(std::to_string(event) + ": " + what);
    if (trace.size() > 40) trace.erase(trace.begin());
  }

  // ---- input as the toolkit delivers it
  // A key the Edit menu's shortcuts answer, typed on the window.
  void Shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window->Frame(), key, modifiers);
    Settle();
  }
  void Post(unsigned command) { window->PostMessage(platform::WM_COMMAND, command); }

  // ---- what arrives while a long operation lets messages through
  // The first pump of each long operation (every one pumps at least once) brings up to two
  // random pieces of input, handled one message at a time without pre-translation, as the
  // program's pump does; later pumps bring nothing. They are drawn from a generator of their own,
  // seeded by the event, so that the session is the same for the same seed however many pumps
  // an operation happens to make.
  void Pumped() {
    if (inPump || pumpsThisEvent++ > 0) return;
    inPump = true;
    std::swap(random, pumpRandom);
    for (int count = Pick(3); count > 0; --count) PumpedInput();
    std::swap(random, pumpRandom);
    inPump = false;
  }
  void PumpedInput() {
    const int kind = Pick(14);
    Note("  pumped " + std::to_string(kind));
    switch (kind) {
      case 0: SendWheel(AnyPoint(), (Pick(5) - 2) * 120); break;
      case 1: SendKey(Qt::Key_Backslash, Qt::NoModifier, true, Chance(50)); break;
      case 2: SendKey(Qt::Key_Backslash, Qt::NoModifier, false); break;
      case 3: Post(ID_EDIT_REDO); break;
      case 4: Post(ID_EDIT_UNDO); break;
      case 5: QTest::mousePress(Client(), Qt::RightButton, Qt::NoModifier, OverPicture()); break;
      case 6: SendMove(OverPicture(), Qt::RightButton); break;
      case 7: QTest::mouseRelease(Client(), Qt::RightButton, Qt::NoModifier, OverPicture()); break;
      case 8: QueueLoad(); Post(ID_FILE_LOAD); break;
      case 9: QueueDeformation(); Post(ID_FILE_LOAD_DEFORMATION); break;
      case 10: Post(Chance(50) ? ID_FINALIZE : ID_RESET_IMAGE); break;
      case 11: Post(Chance(50) ? ID_ZOOM_IN : ID_FULL_SCREEN); break;
      case 12: window->Frame()->resize(300 + Pick(300), 250 + Pick(200)); break;
      default: Post(ID_SHOW_ORIGINAL); break;
    }
    QCoreApplication::processEvents();
    while (platform::MessageQueue().DispatchOne()) {
    }
    services.ForgetDialogAnswers();
  }

  void QueueLoad() { services.QueueDialogAnswer(images[size_t(Pick(int(images.size())))]); }
  void QueueDeformation() {
    services.QueueDialogAnswer(Chance(10) ? std::optional<std::string>() : deformations[size_t(Pick(int(deformations.size())))]);
  }

  // ---- one event of the session
  void RandomRightDrag(bool interleaved) {
    const QPoint from = OverPicture();
    QPoint to = from + QPoint(Pick(61) - 30, Pick(61) - 30);
    const int steps = 1 + Pick(6);
    Note("right drag " + std::to_string(steps) + (interleaved ? " interleaved" : ""));
    RightPress(from);
    for (int k = 1; k <= steps; ++k) {
      if (interleaved && Chance(30)) OneEvent(true);
      MouseMove(from + (to - from) * k / steps, Qt::RightButton);
    }
    RightRelease(to);
  }

  void Save() {
    static const char* const extensions[] = {".png", ".bmp", ".jpg", ".webp"};
    const std::string path = scratch + "/saved" + std::to_string(Pick(3)) + extensions[Pick(4)];
    Note("save " + path);
    // The encoder waits a little on its thread while the window takes input.
    const int hold = Pick(4) * 15;
    window->displayImage.raster.whileEncoderStarts = [hold] { std::this_thread::sleep_for(std::chrono::milliseconds(hold)); };
    services.QueueDialogAnswer(path);
    const bool wasUnsaved = window->UnsavedWork();
    Command(ID_FILE_SAVE);
    window->displayImage.raster.whileEncoderStarts = nullptr;
    const std::string said = window->statusBar.GetPaneText(kPathPane);
    if (said.rfind("saved " + path, 0) == 0) {
      ++saves;
      // What was written is the picture shown, at its size.
      if (path.find(".webp") == std::string::npos) {
        const QImage written(QString::fromStdString(path));
        ASSERT_EQ(written.width(), window->displayImage.width) << path;
        ASSERT_EQ(written.height(), window->displayImage.height) << path;
      }
      ASSERT_FALSE(window->UnsavedWork());
    } else if (wasUnsaved && window->finalized) {
      ASSERT_TRUE(window->UnsavedWork()) << "a failed save lost the unsaved mark";
    }
  }

  void OneEvent(bool insideDrag = false) {
    const int kind = Pick(100);
    if (kind < 18 && !insideDrag) {
      RandomRightDrag(Chance(20));
    } else if (kind < 28) {
      Note("wheel");
      SendWheel(AnyPoint(), (Pick(7) - 3) * 120);
      Settle();
    } else if (kind < 33) {
      static const Qt::Key arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
      const bool shift = Chance(40);
      Note(std::string("arrows") + (shift ? " with shift" : ""));
      if (shift) KeyPress(Qt::Key_Shift, Qt::ShiftModifier);
      const Qt::Key key = arrows[Pick(4)];
      for (int repeat = Pick(3); repeat >= 0; --repeat) KeyPress(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
      KeyRelease(key);
      if (shift) KeyRelease(Qt::Key_Shift, Qt::ShiftModifier);
    } else if (kind < 36) {
      Note("[ or ]");
      KeyPress(Chance(50) ? Qt::Key_BracketLeft : Qt::Key_BracketRight);
    } else if (kind < 39) {
      Note("+ or -");
      KeyPress(Chance(50) ? Qt::Key_Plus : Qt::Key_Minus);
    } else if (kind < 46) {
      Note("ctrl+z");
      Shortcut(Qt::Key_Z, Qt::ControlModifier);
    } else if (kind < 52) {
      const bool withY = Chance(70);
      Note(withY ? "ctrl+y" : "ctrl+shift+z");
      Shortcut(withY ? Qt::Key_Y : Qt::Key_Z, withY ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    } else if (kind < 57) {
      const int repeats = Pick(5);
      Note("hold \\ " + std::to_string(repeats));
      KeyPress(Qt::Key_Backslash);
      for (int k = 0; k < repeats; ++k) {
        if (Chance(25)) {
          SendWheel(AnyPoint(), 120 * (Pick(3) - 1));
          Settle();
        }
        KeyPress(Qt::Key_Backslash, Qt::NoModifier, true);
      }
      KeyRelease(Qt::Key_Backslash);
    } else if (kind < 63) {
      Note("finalize");
      if (Chance(50)) window->engine.dispatchInterval = {};
      ClickToolButton(ID_FINALIZE);
      window->engine.dispatchInterval = std::chrono::milliseconds(10);
    } else if (kind < 71) {
      static const unsigned buttons[] = {ID_UNDO,          ID_RESET_IMAGE,        ID_QUAD_MODE,
                                         ID_TRIANGLE_MODE, ID_SHOW_HIDE_LATTICE, ID_BORDER_TOGGLE};
      const unsigned button = buttons[Pick(6)];
      Note("button " + std::to_string(button));
      ClickToolButton(button);
    } else if (kind < 76 && !insideDrag) {
      Save();
    } else if (kind < 79 && !insideDrag) {
      Note("load");
      services.answerYes = Chance(60);
      QueueLoad();
      Command(ID_FILE_LOAD);
    } else if (kind < 84) {
      Note("load deformation");
      QueueDeformation();
      Command(ID_FILE_LOAD_DEFORMATION);
    } else if (kind < 87) {
      const std::string path = scratch + "/lattice" + std::to_string(Pick(4)) + ".mmwarp";
      Note("save deformation " + path);
      services.QueueDialogAnswer(path);
      Command(ID_FILE_SAVE_DEFORMATION);
      if (std::filesystem::exists(path) && std::find(deformations.begin(), deformations.end(), path) == deformations.end()) {
        deformations.push_back(path);
      }
    } else if (kind < 90) {
      Note("resize");
      window->Frame()->resize(300 + Pick(300), 250 + Pick(200));
      Settle();
    } else if (kind < 95) {
      static const unsigned views[] = {ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_1X, ID_FIT_TO_WINDOW, ID_FULL_SCREEN,
                                       ID_SHOW_ORIGINAL};
      const unsigned view = views[Pick(6)];
      Note("view " + std::to_string(view));
      Command(view);
    } else {
      Note("pan");
      const QPoint from = AnyPoint();
      MousePress(from, Qt::LeftButton);
      for (int k = 1; k <= 3; ++k) MouseMove(from + QPoint(Pick(41) - 20, Pick(41) - 20) * k, Qt::LeftButton);
      MouseRelease(from, Qt::LeftButton);
    }
  }

  // The window at rest after an event: no operation left running, the pictures of one size,
  // a bitmap to paint, the history in range and the undo picture of the shown picture's size.
  void CheckAtRest() {
    ASSERT_FALSE(window->Ended());
    ASSERT_FALSE(window->ImagesInUse());
    ASSERT_FALSE(window->engine.Busy());
    const auto& shown = window->displayImage;
    if (!shown.valid) return;
    ASSERT_TRUE(window->sourceImage.valid);
    ASSERT_EQ(window->sourceImage.width, shown.width);
    ASSERT_EQ(window->sourceImage.height, shown.height);
    ASSERT_NE(shown.raster.bitmap, nullptr);
    ASSERT_LT(window->History().Position(), window->History().Count());
    ASSERT_GE(window->PointsX(), 2);
    ASSERT_GE(window->PointsY(), 2);
    if (window->undoImage.valid) {
      ASSERT_EQ(window->undoImage.width, shown.width);
      ASSERT_EQ(window->undoImage.height, shown.height);
    }
  }

  void Run(uint64_t seed, uint64_t events) {
    random.seed(uint32_t(seed));
    window->engine.SetThreadCount(3);
    services.onPump = [this] { Pumped(); };
    LoadFile(images[0]);
    for (event = 0; event < events; ++event) {
      pumpsThisEvent = 0;
      pumpRandom.seed(uint32_t(seed * 1000003u + event));
      OneEvent();
      Settle();
      services.ForgetDialogAnswers();
      CheckAtRest();
      if (HasFatalFailure() || HasFailure()) {
        std::string last;
        for (const std::string& line : trace) last += line + "\n";
        ADD_FAILURE() << "seed " << seed << ", event " << event << "; the last events:\n" << last;
        break;
      }
    }
    services.onPump = nullptr;
    std::printf("session of seed %llu: %llu events, %d saves written, %zu dialogs, %zu messages\n",
                (unsigned long long)seed, (unsigned long long)event, saves, services.dialogs.size(),
                services.messages.size());
  }

  std::mt19937 random, pumpRandom;
  std::vector<std::string> images, deformations, trace;
  uint64_t event = 0;
  int pumpsThisEvent = 0;
  bool inPump = false;
  int saves = 0;
};

TEST_F(RandomSession, ShortSessionOfAFixedSeed) {
  Run(FromEnvironment("MESHMORPH_SESSION_SEED", 2024), FromEnvironment("MESHMORPH_SESSION_EVENTS", 300));
}

}  // namespace
}  // namespace editortest
