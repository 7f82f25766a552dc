// The client area's persistent surface: kept at the client's size, and copied to the screen
// when Qt paints the client widget.

#include "platform/qt/Dialog.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/qt/QtWindows.h"

namespace platform {

CClientWidget::CClientWidget(CDialog& owner, QWidget* parent) : QWidget(parent), owner(owner) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName("view");
}

void CClientWidget::paintEvent(QPaintEvent* event) {
  owner.ClientPainted();
  QPainter painter(this);
  const CDib* surface = owner.Surface();
  const ColorRef bg = owner.BackgroundColour();
  const QColor background(RedOf(bg), GreenOf(bg), BlueOf(bg));
  if (!surface) {
    painter.fillRect(rect(), background);
    return;
  }
  // The surface is top-down blue-green-red, so Qt can show it in place; in client pixels of the
  // device, each goes to one pixel of the screen.
  QImage image(surface->Row(0), surface->Width(), surface->Height(), int(surface->RowLength()), QImage::Format_BGR888);
  const double scale = owner.ClientScale();
  image.setDevicePixelRatio(scale);
  const QRect wanted = event->rect();
  const QRect exposed = QRect(QPoint(int(std::floor(wanted.left() * scale)), int(std::floor(wanted.top() * scale))),
                              QPoint(int(std::ceil((wanted.right() + 1) * scale)) - 1,
                                     int(std::ceil((wanted.bottom() + 1) * scale)) - 1)) &
                        QRect(0, 0, surface->Width(), surface->Height());
  if (!exposed.isEmpty()) {
    painter.drawImage(QRectF(exposed.left() / scale, exposed.top() / scale, exposed.width() / scale,
                             exposed.height() / scale),
                      image, QRectF(exposed));
  }
  const double shownWidth = surface->Width() / scale, shownHeight = surface->Height() / scale;
  if (width() > shownWidth) painter.fillRect(QRectF(shownWidth, 0, width() - shownWidth, height()), background);
  if (height() > shownHeight) painter.fillRect(QRectF(0, shownHeight, width(), height() - shownHeight), background);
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

}  // namespace platform
