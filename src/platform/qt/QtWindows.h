#pragma once
// The Qt widgets behind a dialog: the frame with its menu and the client widget that shows the
// dialog's surface and turns Qt's input events into window messages.

#include <QMainWindow>
#include <QWidget>

namespace platform {

class CDialog;

// A Qt key as a virtual-key code, 0 when it has none.
unsigned VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey);
// The buttons held and the modifiers as a mouse message's flags (MK_...).
unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

class CFrameWidget : public QMainWindow {
 public:
  explicit CFrameWidget(CDialog& owner);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CDialog& owner;
};

class CClientWidget : public QWidget {
 public:
  CClientWidget(CDialog& owner, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void PostMouse(unsigned message, QMouseEvent* event);
  void PostKey(unsigned message, QKeyEvent* event);
  CDialog& owner;
};

}  // namespace platform
