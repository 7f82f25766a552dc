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

namespace editortest {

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
