#include "controls/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace controls {

namespace {

// How far a lattice line at t (0..1 across the tile) bows toward the middle: most in the
// middle, none at the edges, as a drag from the centre leaves it.
double Bow(double t) { return std::sin(t * M_PI); }

void BentLattice(QPainter& p, const QRectF& area, int lines, double depth, const QPen& pen) {
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < lines; ++i) {
    const double t = (i + 0.5) / lines;
    const double bow = depth * Bow(t);
    QPainterPath across, down;
    const double y = area.top() + t * area.height(), x = area.left() + t * area.width();
    across.moveTo(area.left(), y);
    across.quadTo(area.center().x(), y + bow * area.height(), area.right(), y);
    down.moveTo(x, area.top());
    down.quadTo(x + bow * area.width(), area.center().y(), x, area.bottom());
    p.drawPath(across);
    p.drawPath(down);
  }
}

}  // namespace

QImage ApplicationIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double unit = size / 32.0;
  p.setPen(QPen(QColor(32, 32, 32), std::max(1.0, unit)));
  p.setBrush(QColor(255, 244, 214));
  p.drawRoundedRect(QRectF(1.5 * unit, 1.5 * unit, 29 * unit, 29 * unit), 4 * unit, 4 * unit);
  BentLattice(p, QRectF(4 * unit, 4 * unit, 24 * unit, 24 * unit), 4, 0.16, QPen(QColor(0, 0, 192), 1.3 * unit));
  // The point the drag pulled.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 30, 30));
  p.drawEllipse(QPointF(18.4 * unit, 18.4 * unit), 1.9 * unit, 1.9 * unit);
  p.end();
  return icon;
}

QImage AboutPicture() {
  QImage scene(50, 68, QImage::Format_RGB32);
  {
    QPainter p(&scene);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, 40);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.fillRect(QRect(0, 0, 50, 42), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(37, 12), 6, 6);
    p.setBrush(QColor(70, 140, 60));
    QPainterPath hill;
    hill.moveTo(0, 44);
    hill.quadTo(18, 30, 50, 40);
    hill.lineTo(50, 68);
    hill.lineTo(0, 68);
    hill.closeSubpath();
    p.drawPath(hill);
    BentLattice(p, QRectF(3, 6, 44, 56), 5, 0.12, QPen(QColor(128, 128, 128), 1));
  }
  // The picture keeps the 256-colour table of its kind; the colours are chosen from it.
  QImage picture = scene.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  picture.setColorCount(256);
  return picture;
}

}  // namespace controls
