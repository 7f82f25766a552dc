#pragma once
// A shown window of the program driven by real Qt events as the user would, with everything
// the user would see or hear sent to recording services. The viewer's and the editor's fixtures
// build on it; each opens its own kind of window.

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "platform/qt/QtServices.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/Resources.h"

namespace qttest {

template <class Window>
class CWindowDriver : public ::testing::Test {
 protected:
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
  }

  // Resizes the client area as the user would by resizing the window.
  void ResizeClient(int clientWidth, int clientHeight) {
    const int menu = window->Frame()->menuBar()->height();
    window->Frame()->resize(clientWidth, clientHeight + menu);
    Settle();
    ASSERT_EQ(window->GetClientRect().Width(), clientWidth);
    ASSERT_EQ(window->GetClientRect().Height(), clientHeight);
  }

  // Lets Qt deliver what is pending and the window paint what is waiting.
  void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    platform::MessageQueue().DispatchWaiting();
  }

  // Loads a file through File/Load, answering the Open dialog with its path.
  void LoadFile(const std::string& path) {
    services.QueueDialogAnswer(path);
    Command(viewer::ID_FILE_LOAD);
  }

  // Runs a command as the menu or toolbar would send it.
  void Command(unsigned command) {
    window->PostMessage(platform::WM_COMMAND, command);
    Settle();
  }

  void ClickToolButton(unsigned command) {
    const int index = window->toolBar.CommandToIndex(command);
    ASSERT_GE(index, 0);
    QWidget* button =
        static_cast<QToolBar*>(window->toolBar.Widget())->widgetForAction(window->toolBar.Action(index));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }

  void MouseMove(QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    SendMove(at, held);
    Settle();
  }

  // Input as the toolkit delivers it, without settling afterwards: for input that must arrive
  // while a long operation lets messages through.
  void SendMove(QPoint at, Qt::MouseButtons held) {
    // QTest's own mouseMove leaves the buttons out, so the move is sent as Qt would deliver it.
    QMouseEvent move(QEvent::MouseMove, at, Client()->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(Client(), &move);
  }
  void SendWheel(QPoint at, int turn) {
    QWheelEvent wheel(at, Client()->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Client(), &wheel);
  }
  void SendKey(int key, Qt::KeyboardModifiers modifiers, bool press, bool autoRepeat = false) {
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(Client(), &event);
  }

  void MousePress(QPoint at, Qt::MouseButton button) {
    QTest::mousePress(Client(), button, Qt::NoModifier, at);
    Settle();
  }

  void MouseRelease(QPoint at, Qt::MouseButton button) {
    QTest::mouseRelease(Client(), button, Qt::NoModifier, at);
    Settle();
  }

  Rgb Screen(int x, int y) const { return PixelOf(*window->Surface(), x, y); }
  Rgb Bitmap(int x, int y) const { return PixelOf(*window->displayImage.raster.bitmap, x, y); }
  QWidget* Client() const { return window->ClientWidget(); }

  platform::CRecordingServices services;
  std::unique_ptr<Window> window;
  std::string lastPath;
};

}  // namespace qttest
