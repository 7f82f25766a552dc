#include "ViewerTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/qt/QtServices.h"
#include "viewer/Resources.h"

// fontconfig, under Qt's text, keeps a cache for the life of the process and never frees it;
// the leak checker of the sanitizer build is told that this one is the system library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace viewertest {

void PrintTo(const Rgb& c, std::ostream* os) { *os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

void EnsureQt() {
  static QApplication* application = nullptr;
  static platform::CQtTextRenderer text;
  if (application) return;
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  static int argc = 1;
  static char name[] = "viewer_tests";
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

CScratch::CScratch() {
  char pattern[] = "/tmp/meshmorph-viewer-XXXXXX";
  const char* made = mkdtemp(pattern);
  path = made ? made : "/tmp";
}

CScratch::~CScratch() {
  std::error_code ignored;
  if (path != "/tmp") std::filesystem::remove_all(path, ignored);
}

Rgb PixelOf(const platform::CDib& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Row(y) + x * 3;
  return {p[2], p[1], p[0]};
}

void ViewerTest::SetUp() {
  EnsureQt();
  OpenWindow(400, 300);
}

void ViewerTest::TearDown() {
  window.reset();
  QCoreApplication::processEvents();
}

void ViewerTest::OpenWindow(int clientWidth, int clientHeight) {
  window.reset();
  window = std::make_unique<viewer::CViewerDlg>(nullptr, viewer::IDD_MAIN_WINDOW, viewer::IDR_TOOLBAR,
                                                viewer::IDI_MAIN_ICON);
  ASSERT_TRUE(window->Create());
  ResizeClient(clientWidth, clientHeight);
}

void ViewerTest::ResizeClient(int clientWidth, int clientHeight) {
  const int menu = window->Frame()->menuBar()->height();
  window->Frame()->resize(clientWidth, clientHeight + menu);
  Settle();
  ASSERT_EQ(window->GetClientRect().Width(), clientWidth);
  ASSERT_EQ(window->GetClientRect().Height(), clientHeight);
}

void ViewerTest::Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  platform::MessageQueue().DispatchWaiting();
}

void ViewerTest::LoadPattern(int width, int height) {
  lastPath = scratch / ("pattern" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
  WriteBmp(lastPath, width, height, PatternColour);
  LoadFile(lastPath);
  ASSERT_TRUE(window->ImageShown());
  ASSERT_EQ(window->displayImage.width, width);
}

void ViewerTest::LoadFile(const std::string& path) {
  services.QueueDialogAnswer(path);
  Command(viewer::ID_FILE_LOAD);
}

void ViewerTest::Command(unsigned command) {
  window->PostMessage(platform::WM_COMMAND, command);
  Settle();
}

void ViewerTest::ClickToolButton(unsigned command) {
  const int index = window->toolBar.CommandToIndex(command);
  ASSERT_GE(index, 0);
  QWidget* button = static_cast<QToolBar*>(window->toolBar.Widget())->widgetForAction(window->toolBar.Action(index));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
}

void ViewerTest::KeyClick(int qtKey, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(Client(), Qt::Key(qtKey), modifiers);
  Settle();
}

void ViewerTest::MouseMove(QPoint at, Qt::MouseButtons held) {
  // QTest's own mouseMove leaves the buttons out, so the move is sent as Qt would deliver it.
  QMouseEvent move(QEvent::MouseMove, at, Client()->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(Client(), &move);
  Settle();
}

void ViewerTest::Press(QPoint at) {
  QTest::mousePress(Client(), Qt::LeftButton, Qt::NoModifier, at);
  Settle();
}

void ViewerTest::Release(QPoint at) {
  QTest::mouseRelease(Client(), Qt::LeftButton, Qt::NoModifier, at);
  Settle();
}

QWidget* ViewerTest::Client() const { return window->ClientWidget(); }

QPoint ViewerTest::ViewCentre() const {
  return QPoint(viewer::Truncate(window->viewArea.cx), viewer::Truncate(window->viewArea.cy));
}

}  // namespace viewertest
