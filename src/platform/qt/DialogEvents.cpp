// Qt's input, close and drop events posted as window messages, and the dialog's dispatch of
// those messages to its handlers.

#include "platform/qt/Dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "platform/qt/QtWindows.h"

namespace platform {

CFrameWidget::CFrameWidget(CDialog& owner) : owner(owner) {}

// Ignoring the event keeps Qt from closing the frame. The posted WM_CLOSE goes by default to
// OnCancel, which ends the dialog with IDCANCEL.
void CFrameWidget::closeEvent(QCloseEvent* event) {
  // The close box asks the dialog; the dialog ends itself when it agrees.
  event->ignore();
  owner.ToolkitClosed();
}

namespace {

// Only URLs naming a local file with a non-empty path count. Null data, or data without URLs,
// gives an empty list.
std::vector<std::string> LocalFilesOf(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

}  // namespace

// A drag is accepted only if it carries at least one local file; anything else is left unaccepted,
// so it cannot be dropped.
void CFrameWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFilesOf(event->mimeData()).empty()) event->acceptProposedAction();
}

void CFrameWidget::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalFilesOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  owner.PostDroppedFiles(paths);
}

// Converted to client pixels: a 400-pixel width at scale 1.5 arrives as 600.
void CClientWidget::resizeEvent(QResizeEvent*) {
  owner.ToolkitResized(owner.ToClientPixels(width()), owner.ToClientPixels(height()));
}

// The fractional position is floored into client pixels, and the button and modifier state goes in
// wParam.
void CClientWidget::PostMouse(unsigned message, QMouseEvent* event) {
  const QPointF at = event->position();
  owner.PostMessage(message, MouseFlags(event->buttons(), event->modifiers()),
                    MakeLParam(owner.ToClientPixels(at.x()), owner.ToClientPixels(at.y())));
}

void CClientWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostMouse(WM_LBUTTONDOWN, event);
  else if (event->button() == Qt::RightButton) PostMouse(WM_RBUTTONDOWN, event);
  event->accept();
}

// A double click arrives as a second button-down, not as a separate double-click message.
void CClientWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CClientWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostMouse(WM_LBUTTONUP, event);
  else if (event->button() == Qt::RightButton) PostMouse(WM_RBUTTONUP, event);
  event->accept();
}

void CClientWidget::mouseMoveEvent(QMouseEvent* event) {
  PostMouse(WM_MOUSEMOVE, event);
  event->accept();
}

// Only vertical turns are posted; a purely horizontal turn is ignored so it can reach the parent.
// The high word of wParam holds the delta as a signed 16-bit value: one notch down, -120, becomes
// 0xFF88.
void CClientWidget::wheelEvent(QWheelEvent* event) {
  const int turn = event->angleDelta().y();
  if (turn == 0) {
    event->ignore();
    return;
  }
  const QPoint at(owner.ToClientPixels(event->position().x()), owner.ToClientPixels(event->position().y()));
  const uintptr_t wParam = uintptr_t(uint16_t(MouseFlags(event->buttons(), event->modifiers()))) |
                           (uintptr_t(uint16_t(int16_t(std::clamp(turn, -32768, 32767)))) << 16);
  owner.PostMessage(WM_MOUSEWHEEL, wParam, MakeLParam(at.x(), at.y()));
  event->accept();
}

void CClientWidget::leaveEvent(QEvent*) { owner.PostMessage(WM_MOUSELEAVE); }

// A key with no virtual-key code is ignored, so Qt can pass it on instead of posting a message.
void CClientWidget::PostKey(unsigned message, QKeyEvent* event) {
  const unsigned key = VirtualKeyOf(event->key(), event->modifiers(), event->nativeVirtualKey());
  if (!key) {
    event->ignore();
    return;
  }
  // lParam: repeat count in the low word, bit 30 for a key that was already down.
  intptr_t lParam = 1;
  // For an auto-repeat, lParam becomes 1 | 0x40000000.
  if (event->isAutoRepeat()) lParam |= intptr_t(1) << 30;
  owner.PostMessage(message, key, lParam);
  event->accept();
}

void CClientWidget::keyPressEvent(QKeyEvent* event) { PostKey(WM_KEYDOWN, event); }

void CClientWidget::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its key-down messages only; it comes up once, when it is let go.
  if (event->isAutoRepeat()) {
    event->accept();
    return;
  }
  PostKey(WM_KEYUP, event);
}

void CDialog::DragAcceptFiles(bool accept) {
  acceptFiles = accept;
  if (frame) frame->setAcceptDrops(accept);
}

// Paths pile up, and each call posts one WM_DROPFILES. Two drops before the handler runs are both
// taken by its first TakeDroppedFiles, and the second message then finds an empty list.
void CDialog::PostDroppedFiles(const std::vector<std::string>& paths) {
  if (!frame || paths.empty()) return;
  droppedFiles.insert(droppedFiles.end(), paths.begin(), paths.end());
  PostMessage(WM_DROPFILES);
}

std::vector<std::string> CDialog::TakeDroppedFiles() { return std::exchange(droppedFiles, {}); }

// Until the first paint the paths wait in filesWhenShown; after it they are posted at once.
void CDialog::PostDroppedFilesWhenShown(const std::vector<std::string>& paths) {
  if (clientShown) {
    PostDroppedFiles(paths);
    return;
  }
  filesWhenShown.insert(filesWhenShown.end(), paths.begin(), paths.end());
}

// Acts only on the first paint; DestroyWindow clears clientShown for a later Create.
void CDialog::ClientPainted() {
  if (clientShown || !frame) return;
  clientShown = true;
  if (filesWhenShown.empty()) return;
  // Posted once this paint has reached the screen.
  QTimer::singleShot(0, frame, [this] { PostDroppedFiles(std::exchange(filesWhenShown, {})); });
}

// Only the wanted size is stored here. The surface itself is resized when WM_SIZE is handled, so
// resizes follow the message order.
void CDialog::ToolkitResized(int width, int height) {
  surfaceWanted = {width, height};
  const unsigned kind = frame && frame->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  PostMessage(WM_SIZE, kind, MakeLParam(width, height));
}

void CDialog::ToolkitClosed() { PostMessage(WM_CLOSE); }

void CDialog::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (!frame) return;
  MessageQueue().Post({this, message, wParam, lParam});
}

bool CDialog::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
  return MessageQueue().Send({this, message, wParam, lParam});
}

// An Escape key-down is consumed here and never reaches the handlers.
bool CDialog::PreTranslateMessage(const Message& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
    OnCancel();
    return true;
  }
  return false;
}

// EnsureSurface runs before the handlers, so a WM_SIZE handler draws into a surface of the new
// size. WM_INITDIALOG goes straight to OnInitDialog and bypasses the message table. For an
// unhandled WM_PAINT, a paint context is made and released without drawing, which marks the window
// painted.
bool CDialog::WindowProc(const Message& message) {
  if (message.message == WM_SIZE) EnsureSurface();
  if (message.message == WM_INITDIALOG) return OnInitDialog();
  if (OnWndMsg(message)) return true;
  switch (message.message) {
    case WM_PAINT: {
      CPaintDC validated(*this);
      return true;
    }
    case WM_CLOSE: OnCancel(); return true;
    case WM_COMMAND:
      if (LowWord(intptr_t(message.wParam)) == IDCANCEL) {
        OnCancel();
        return true;
      }
      if (LowWord(intptr_t(message.wParam)) == IDOK) {
        EndDialog(IDOK);
        return true;
      }
      return false;
    default: return false;
  }
}

bool CDialog::OnWndMsg(const Message&) { return false; }

bool CDialog::OnInitDialog() { return true; }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace platform
