#include "platform/qt/Dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/qt/ControlBars.h"
#include "platform/qt/QtWindows.h"

namespace platform {

Point DialogUnitsToPixels(int x, int y) { return {(x * 5 + 2) / 4, (y * 10 + 4) / 8}; }

Point ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0};
  return {screen->geometry().width(), screen->geometry().height()};
}

namespace {

CDib* PreparedSurface(CDialog& window) {
  window.ContextOpened();
  return window.Surface();
}

unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

}  // namespace

// ---- client drawing contexts

CClientDC::CClientDC(CDialog& window) : CDrawContext(PreparedSurface(window)), window(window) {}

CClientDC::~CClientDC() { window.ContextReleased(Touched()); }

CPaintDC::CPaintDC(CDialog& window) : CClientDC(window) {
  bool erase = false;
  const Rect area = window.TakeInvalid(erase);
  if (erase) FillSolidRect(area, window.BackgroundColour());
  IntersectClipRect(area);
}

CPaintDC::~CPaintDC() = default;

// ---- the Qt widgets

unsigned VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers, quint32) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? VK_NUMPAD0 + unsigned(key - Qt::Key_0) : unsigned(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + unsigned(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Asterisk: return keypad ? unsigned(VK_MULTIPLY) : 0u;
    case Qt::Key_Slash: return keypad ? unsigned(VK_DIVIDE) : 0u;
    case Qt::Key_Period: return keypad ? unsigned(VK_DECIMAL) : 0u;
    default: return 0;
  }
}

CFrameWidget::CFrameWidget(CDialog& owner) : owner(owner) {}

void CFrameWidget::closeEvent(QCloseEvent* event) {
  // The close box asks the dialog; the dialog ends itself when it agrees.
  event->ignore();
  owner.ToolkitClosed();
}

namespace {

std::vector<std::string> LocalFilesOf(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

}  // namespace

void CFrameWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFilesOf(event->mimeData()).empty()) event->acceptProposedAction();
}

void CFrameWidget::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalFilesOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  owner.PostDroppedFiles(paths);
}

CClientWidget::CClientWidget(CDialog& owner, QWidget* parent) : QWidget(parent), owner(owner) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName("view");
}

void CClientWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const CDib* surface = owner.Surface();
  const ColorRef bg = owner.BackgroundColour();
  const QColor background(RedOf(bg), GreenOf(bg), BlueOf(bg));
  if (!surface) {
    painter.fillRect(rect(), background);
    return;
  }
  // The surface is top-down blue-green-red, so Qt can show it in place.
  const QImage image(surface->Row(0), surface->Width(), surface->Height(), int(surface->RowLength()),
                     QImage::Format_BGR888);
  const QRect exposed = event->rect() & image.rect();
  if (!exposed.isEmpty()) painter.drawImage(exposed.topLeft(), image, exposed);
  if (width() > surface->Width()) painter.fillRect(surface->Width(), 0, width() - surface->Width(), height(), background);
  if (height() > surface->Height()) painter.fillRect(0, surface->Height(), width(), height() - surface->Height(), background);
}

void CClientWidget::resizeEvent(QResizeEvent*) { owner.ToolkitResized(width(), height()); }

void CClientWidget::PostMouse(unsigned message, QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  owner.PostMessage(message, MouseFlags(event->buttons(), event->modifiers()), MakeLParam(at.x(), at.y()));
}

void CClientWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostMouse(WM_LBUTTONDOWN, event);
  else if (event->button() == Qt::RightButton) PostMouse(WM_RBUTTONDOWN, event);
  event->accept();
}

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

void CClientWidget::leaveEvent(QEvent*) { owner.PostMessage(WM_MOUSELEAVE); }

void CClientWidget::PostKey(unsigned message, QKeyEvent* event) {
  const unsigned key = VirtualKeyOf(event->key(), event->modifiers(), event->nativeVirtualKey());
  if (!key) {
    event->ignore();
    return;
  }
  // lParam: repeat count in the low word, bit 30 for a key that was already down.
  intptr_t lParam = 1;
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

// ---- the dialog

CDialog::CDialog(const DialogTemplate& dialogTemplate, CDialog* parent)
    : dialogTemplate(dialogTemplate), parent(parent) {}

CDialog::~CDialog() { DestroyWindow(); }

bool CDialog::Create() {
  if (frame) return true;
  if (!qApp) return false;
  ended = false;
  frame = new CFrameWidget(*this);
  frame->setWindowTitle(QString::fromStdString(dialogTemplate.caption));
  frame->setAccessibleName(QString::fromStdString(dialogTemplate.caption));
  for (const MenuPopup& popup : dialogTemplate.menu) {
    QMenu* menu = frame->menuBar()->addMenu(QString::fromStdString(popup.text));
    menu->setAccessibleName(QString::fromStdString(popup.text));
    for (const MenuItem& item : popup.items) {
      if (item.command == 0) {
        menu->addSeparator();
        continue;
      }
      // A tab separates an entry's text from its shortcut ("Load\tCtrl+O"); the shortcut
      // runs the same command and the menu shows it.
      const std::string::size_type tab = item.text.find('\t');
      QAction* action = menu->addAction(QString::fromStdString(item.text.substr(0, tab)));
      if (tab != std::string::npos) action->setShortcut(QKeySequence(QString::fromStdString(item.text.substr(tab + 1))));
      const unsigned command = item.command;
      QObject::connect(action, &QAction::triggered, frame, [this, command] { PostMessage(WM_COMMAND, command); });
    }
  }
  frame->setAcceptDrops(acceptFiles);
  client = new CClientWidget(*this, frame);
  frame->setCentralWidget(client);
  frame->setFocusProxy(client);
  const QColor face = client->palette().color(QPalette::Window);
  background = MakeRgb(face.red(), face.green(), face.blue());

  Point size = DialogUnitsToPixels(dialogTemplate.widthUnits, dialogTemplate.heightUnits);
  const int menuHeight = frame->menuBar()->sizeHint().height();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    size.x = std::min(size.x, available.width());
    size.y = std::min(size.y, available.height() - menuHeight);
  }
  size.x = std::max(size.x, 1);
  size.y = std::max(size.y, 1);
  frame->resize(size.x, size.y + menuHeight);
  if (!dialogTemplate.resizable) frame->setFixedSize(frame->size());
  surfaceWanted = size;
  EnsureSurface();
  ApplyMinMaxInfo();

  SendMessage(WM_INITDIALOG);
  if (!frame) return false;
  frame->show();
  if (frame->layout()) frame->layout()->activate();
  client->setFocus();
  frame->activateWindow();
  Invalidate(true);
  return true;
}

int CDialog::DoModal() {
  if (!Create()) return -1;
  if (!ended) {
    QEventLoop loop;
    runningModal = true;
    QObject::connect(frame, &QObject::destroyed, &loop, [&loop] { loop.exit(); });
    modalLoop = &loop;
    loop.exec();
    modalLoop = nullptr;
    runningModal = false;
  }
  DestroyWindow();
  return result;
}

void CDialog::EndDialog(int value) {
  result = value;
  ended = true;
  if (frame) frame->hide();
  if (modalLoop) modalLoop->exit(value);
}

void CDialog::DestroyWindow() {
  if (!frame) return;
  MessageQueue().Discard(this);
  QMainWindow* doomed = frame;
  frame = nullptr;
  client = nullptr;
  bars.clear();
  delete doomed;
}

Rect CDialog::GetClientRect() const {
  if (!client) return {};
  return {0, 0, client->width(), client->height()};
}

Rect CDialog::GetWindowRect() const {
  if (!frame) return {};
  const QRect r = frame->frameGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool CDialog::SetWindowSize(int width, int height) {
  if (!frame) return false;
  ApplyMinMaxInfo();
  const QRect outer = frame->frameGeometry(), inner = frame->geometry();
  frame->resize(std::max(1, width - (outer.width() - inner.width())), std::max(1, height - (outer.height() - inner.height())));
  if (frame->layout()) frame->layout()->activate();
  return true;
}

bool CDialog::MoveWindowTo(int x, int y) {
  if (!frame) return false;
  // The frame's corner goes to (x, y): the window inside it keeps its offset to the frame.
  const QRect inner = frame->geometry(), outer = frame->frameGeometry();
  frame->setGeometry(QRect(QPoint(x, y) + (inner.topLeft() - outer.topLeft()), inner.size()));
  return true;
}

void CDialog::ShowNormal() {
  if (frame) frame->showNormal();
}

void CDialog::ShowMaximized() {
  if (frame) frame->showMaximized();
}

bool CDialog::IsMaximized() const { return frame && frame->isMaximized(); }

void CDialog::BringToTop() {
  if (!frame) return;
  frame->show();
  frame->raise();
  frame->activateWindow();
}

WindowPlacement CDialog::GetWindowPlacement() const {
  WindowPlacement placement;
  if (!frame) return placement;
  placement.maximized = frame->isMaximized();
  const QRect r = placement.maximized ? frame->normalGeometry() : frame->geometry();
  placement.normal = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return placement;
}

bool CDialog::SetWindowPlacement(const WindowPlacement& placement) {
  if (!frame) return false;
  ApplyMinMaxInfo();
  frame->showNormal();
  frame->setGeometry(placement.normal.left, placement.normal.top, placement.normal.Width(), placement.normal.Height());
  if (placement.maximized) frame->showMaximized();
  if (frame->layout()) frame->layout()->activate();
  return true;
}

void CDialog::CenterWindow() {
  if (!frame) return;
  QRect area;
  if (parent && parent->Frame()) area = parent->Frame()->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  const QRect outer = frame->frameGeometry();
  frame->move(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2);
}

void CDialog::SetIcon(const QIcon& icon) {
  if (frame) frame->setWindowIcon(icon);
}

void CDialog::DragAcceptFiles(bool accept) {
  acceptFiles = accept;
  if (frame) frame->setAcceptDrops(accept);
}

void CDialog::PostDroppedFiles(const std::vector<std::string>& paths) {
  if (!frame || paths.empty()) return;
  droppedFiles.insert(droppedFiles.end(), paths.begin(), paths.end());
  PostMessage(WM_DROPFILES);
}

std::vector<std::string> CDialog::TakeDroppedFiles() { return std::exchange(droppedFiles, {}); }

void CDialog::Invalidate(bool erase) { InvalidateRect(GetClientRect(), erase); }

void CDialog::InvalidateRect(const Rect& rect, bool erase) {
  if (!frame || rect.IsEmpty()) return;
  if (invalid.IsEmpty()) {
    invalid = rect;
  } else {
    invalid = {std::min(invalid.left, rect.left), std::min(invalid.top, rect.top), std::max(invalid.right, rect.right),
               std::max(invalid.bottom, rect.bottom)};
  }
  eraseInvalid = eraseInvalid || erase;
  if (!MessageQueue().HasWaiting(this, WM_PAINT)) PostMessage(WM_PAINT);
}

Rect CDialog::TakeInvalid(bool& erase) {
  const Rect area = invalid;
  erase = eraseInvalid;
  invalid = {};
  eraseInvalid = false;
  return area;
}

std::unique_ptr<CDrawContext> CDialog::GetDC() {
  if (!frame) return nullptr;
  if (openContexts == 0) EnsureSurface();
  return std::make_unique<CClientDC>(*this);
}

void CDialog::ContextReleased(const Rect& drawn) {
  if (openContexts > 0) --openContexts;
  if (!drawn.IsEmpty()) {
    ++drawingContexts;
    if (client) client->update(drawn.left, drawn.top, drawn.Width(), drawn.Height());
  }
  if (openContexts == 0) EnsureSurface();
}

void CDialog::EnsureSurface() {
  // A context in use keeps the surface it draws into; the new size waits for its release.
  if (openContexts > 0) return;
  const int width = std::max(surfaceWanted.x, 1), height = std::max(surfaceWanted.y, 1);
  if (surface && surface->Width() == width && surface->Height() == height) return;
  auto resized = CDib::Create(MakeHeader24(width, -height));  // top-down, as the screen reads it
  if (!resized) return;
  CDrawContext target(resized.get());
  target.FillSolidRect({0, 0, width, height}, background);
  if (surface) {
    CDrawContext old(surface.get());
    target.BitBlt(0, 0, surface->Width(), surface->Height(), old, 0, 0);
    if (width > surface->Width()) InvalidateRect({surface->Width(), 0, width, height}, true);
    if (height > surface->Height()) InvalidateRect({0, surface->Height(), width, height}, true);
  }
  surface = std::move(resized);
  if (client) client->update();
}

void CDialog::ApplyMinMaxInfo() {
  if (!frame) return;
  const Point screen = ScreenSize();
  MinMaxInfo info;
  info.maxSize = screen;
  info.maxPosition = {0, 0};
  info.minTrackSize = {1, 1};
  info.maxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
  if (!frame || !dialogTemplate.resizable) return;
  frame->setMaximumSize(std::clamp(info.maxTrackSize.x, 1, QWIDGETSIZE_MAX), std::clamp(info.maxTrackSize.y, 1, QWIDGETSIZE_MAX));
}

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

bool CDialog::PreTranslateMessage(const Message& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
    OnCancel();
    return true;
  }
  return false;
}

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

void CDialog::AddControlBar(CControlBar* bar) {
  if (std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
}

void CDialog::RemoveControlBar(CControlBar* bar) { bars.erase(std::remove(bars.begin(), bars.end(), bar), bars.end()); }

void CDialog::RepositionBars() {
  if (!client) return;
  const int width = client->width();
  int top = 0, bottom = client->height();
  for (CControlBar* bar : bars) {
    if (!bar->Exists() || !bar->Widget()->isVisibleTo(client)) continue;
    const int height = bar->PreferredHeight();
    if (bar->Placement() == CControlBar::Side::top) {
      bar->SetGeometry({0, top, width, top + height});
      top += height;
    } else {
      bar->SetGeometry({0, bottom - height, width, bottom});
      bottom -= height;
    }
  }
}

}  // namespace platform
