// Where the dialog's frame lies and how big it is: dialog units, placement, the size limits
// its handler sets, and the control bars inside its client area.

#include "platform/qt/Dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/qt/ControlBars.h"

namespace platform {

// Rounded to the nearest pixel: 3 units gives (15+2)/4 = 4 across and (30+4)/8 = 4 down, both from
// 3.75.
Point DialogUnitsToPixels(int x, int y) { return {(x * 5 + 2) / 4, (y * 10 + 4) / 8}; }

Point ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0};
  return {screen->geometry().width(), screen->geometry().height()};
}

// Once the frame exists its own ratio is used, which follows the screen it is on; before that the
// application's ratio is used.
double CDialog::ClientScale() const {
  if (!devicePixels) return 1.0;
  if (frame) return frame->devicePixelRatioF();
  return qApp ? qApp->devicePixelRatio() : 1.0;
}

// The tiny offset keeps a product that should be whole, but lands just below it in floating point,
// from being floored one pixel short.
int CDialog::ToClientPixels(double toolkit) const { return int(std::floor(toolkit * ClientScale() + 1e-9)); }

int CDialog::ToToolkitPixels(int clientPixels) const { return int(std::floor(clientPixels / ClientScale() + 1e-9)); }

Rect CDialog::GetClientRect() const {
  if (!client) return {};
  return {0, 0, ToClientPixels(client->width()), ToClientPixels(client->height())};
}

Rect CDialog::GetWindowRect() const {
  if (!frame) return {};
  const QRect r = frame->frameGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Width and height include the frame's decorations. With an 816-pixel outer and 800-pixel inner
// width, asking for 1000 resizes the inner window to 984. The handler's limits are refreshed
// first.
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
  // For a maximized frame, the restored rectangle comes from normalGeometry.
  const QRect r = placement.maximized ? frame->normalGeometry() : frame->geometry();
  placement.normal = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return placement;
}

bool CDialog::SetWindowPlacement(const WindowPlacement& placement) {
  if (!frame) return false;
  ApplyMinMaxInfo();
  // A window not shown yet takes its place and state without being shown by it.
  const bool shown = frame->isVisible();
  if (shown) frame->showNormal();
  else frame->setWindowState(Qt::WindowNoState);
  frame->setGeometry(placement.normal.left, placement.normal.top, placement.normal.Width(), placement.normal.Height());
  if (placement.maximized && shown) frame->showMaximized();
  else if (placement.maximized) frame->setWindowState(Qt::WindowMaximized);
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

// The handler gets screen-sized defaults through the pointer in lParam, and only maxTrackSize is
// applied, for resizable templates only. frame is checked again because the handler may have
// destroyed the window.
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

// Adding a bar twice keeps one entry, so it is laid out once.
void CDialog::AddControlBar(CControlBar* bar) {
  if (std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
}

void CDialog::RemoveControlBar(CControlBar* bar) { bars.erase(std::remove(bars.begin(), bars.end(), bar), bars.end()); }

// Bars are laid out in the order they were added: top bars stack down from 0 and bottom bars up
// from the height. In a 300-high client, a 24-high toolbar gets 0..24 and a 20-high status bar
// gets 280..300. Bars that were never created or are hidden take no space.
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
