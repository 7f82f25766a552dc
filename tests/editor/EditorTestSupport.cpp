#include "EditorTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/qt/QtServices.h"
#include "viewer/Resources.h"

// fontconfig keeps a cache of pattern objects for the life of the process and never frees it;
// the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace editortest {

void PrintTo(const Rgb& c, std::ostream* os) { *os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

void EnsureQt() {
  static QApplication* application = nullptr;
  static platform::CQtTextRenderer text;
  if (application) return;
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  static int argc = 1;
  static char name[] = "editor_tests";
  static char* argv[] = {name, nullptr};
  application = new QApplication(argc, argv);
  QApplication::setApplicationName("Meshmorph");
  platform::SetTextRenderer(&text);
  platform::ConnectMessageQueue();
}

void WriteBmp(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& colour) {
  const int row = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bytes(54 + size_t(row) * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, uint32_t(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, uint32_t(row * height));
  for (int y = 0; y < height; ++y) {
    uint8_t* line = bytes.data() + 54 + size_t(height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      line[x * 3] = uint8_t(c.b);
      line[x * 3 + 1] = uint8_t(c.g);
      line[x * 3 + 2] = uint8_t(c.r);
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Rgb PatternColour(int x, int y) { return {(x * 7 + 3) % 256, (y * 11 + 5) % 256, (x * 3 + y * 5 + 40) % 256}; }

Rgb PixelOf(const platform::CDib& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Row(y) + x * 3;
  return {p[2], p[1], p[0]};
}

void EditorTest::SetUp() {
  EnsureQt();
  char pattern[] = "/tmp/meshmorph-editor-XXXXXX";
  const char* made = mkdtemp(pattern);
  scratch = made ? made : "/tmp";
  OpenWindow(400, 300);
}

void EditorTest::TearDown() {
  window.reset();
  QCoreApplication::processEvents();
  std::error_code ignored;
  if (scratch != "/tmp") std::filesystem::remove_all(scratch, ignored);
}

void EditorTest::OpenWindow(int clientWidth, int clientHeight) {
  window.reset();
  window = std::make_unique<editor::CWarpEditorDlg>(nullptr);
  ASSERT_TRUE(window->Create());
  ResizeClient(clientWidth, clientHeight);
}

void EditorTest::ResizeClient(int clientWidth, int clientHeight) {
  const int menu = window->Frame()->menuBar()->height();
  window->Frame()->resize(clientWidth, clientHeight + menu);
  Settle();
  ASSERT_EQ(window->GetClientRect().Width(), clientWidth);
  ASSERT_EQ(window->GetClientRect().Height(), clientHeight);
}

void EditorTest::Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  platform::MessageQueue().DispatchWaiting();
}

void EditorTest::LoadPattern(int width, int height) {
  lastPath = scratch + "/pattern" + std::to_string(width) + "x" + std::to_string(height) + ".bmp";
  WriteBmp(lastPath, width, height, PatternColour);
  LoadFile(lastPath);
}

void EditorTest::LoadFile(const std::string& path) {
  services.QueueDialogAnswer(path);
  Command(viewer::ID_FILE_LOAD);
}

void EditorTest::Command(unsigned command) {
  window->PostMessage(platform::WM_COMMAND, command);
  Settle();
}

void EditorTest::ClickToolButton(unsigned command) {
  const int index = window->toolBar.CommandToIndex(command);
  ASSERT_GE(index, 0);
  QWidget* button = static_cast<QToolBar*>(window->toolBar.Widget())->widgetForAction(window->toolBar.Action(index));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
}

bool EditorTest::ButtonEnabled(unsigned command) const {
  return (window->CommandStyle(command) & platform::TBBS_DISABLED) == 0;
}

bool EditorTest::ButtonChecked(unsigned command) const {
  return (window->CommandStyle(command) & platform::TBBS_CHECKED) != 0;
}

void EditorTest::KeyPress(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, QString(), autoRepeat);
  QApplication::sendEvent(Client(), &press);
  Settle();
}

void EditorTest::KeyRelease(int qtKey, Qt::KeyboardModifiers modifiers) {
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
  QApplication::sendEvent(Client(), &release);
  Settle();
}

void EditorTest::MouseMove(QPoint at, Qt::MouseButtons held) {
  QMouseEvent move(QEvent::MouseMove, at, Client()->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(Client(), &move);
  Settle();
}

void EditorTest::RightPress(QPoint at) {
  QTest::mousePress(Client(), Qt::RightButton, Qt::NoModifier, at);
  Settle();
}

void EditorTest::RightRelease(QPoint at) {
  QTest::mouseRelease(Client(), Qt::RightButton, Qt::NoModifier, at);
  Settle();
}

void EditorTest::RightDrag(QPoint from, QPoint to, int steps) {
  RightPress(from);
  for (int k = 1; k <= steps; ++k) MouseMove(from + (to - from) * k / steps, Qt::RightButton);
  RightRelease(to);
}

QPoint EditorTest::ClientOf(int ix, int iy) const {
  int x = 0, y = 0;
  window->ImageToScreen(window->sourceRect, window->screenRect, ix, iy, x, y);
  return {x, y};
}

}  // namespace editortest
