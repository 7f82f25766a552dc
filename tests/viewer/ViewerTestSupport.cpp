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

namespace viewertest {

CScratch::CScratch() {
  char pattern[] = "/tmp/meshmorph-viewer-XXXXXX";
  const char* made = mkdtemp(pattern);
  path = made ? made : "/tmp";
}

CScratch::~CScratch() {
  std::error_code ignored;
  if (path != "/tmp") std::filesystem::remove_all(path, ignored);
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
