/*
 * Draws the toolbar's button pictures and the window icon with QPainter. ButtonPicture paints one
 * transparent 16 by 15 image per command, picking a drawing by command number from the small
 * helpers above it, all in the picture's own pixel coordinates; any command it does not list gets
 * the separator bar. WindowIcon draws a 32 by 32 bent grid the same way.
 */
#include "viewer/ButtonPictures.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "viewer/Resources.h"

namespace viewer {

namespace {

const QColor kBlue(0, 0, 192);
const QColor kDark(32, 32, 32);

void Magnifier(QPainter& p, double radius) {
  const QPointF centre(6.5, 6.5);
  p.setPen(QPen(kDark, 1.2));
  p.setBrush(QColor(200, 225, 255));
  p.drawEllipse(centre, radius, radius);
  p.setPen(QPen(QColor(120, 70, 20), 2.4, Qt::SolidLine, Qt::RoundCap));
  // 0.7071 is the cosine of 45 degrees, so the handle starts on the lens rim at its lower right;
  // radius 5.5 gives reach 3.89 and a start at (10.39, 10.39).
  const double reach = radius * 0.7071;
  p.drawLine(QPointF(centre.x() + reach, centre.y() + reach), QPointF(14.5, 13.5));
}

void Letters(QPainter& p, const QString& text, const QColor& colour, int pixelSize) {
  QFont font = p.font();
  font.setPixelSize(pixelSize);
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  // The box is the whole picture, so the letters are centred in the button.
  p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, text);
}

void Grid(QPainter& p, bool diagonals) {
  p.setPen(QPen(kBlue, 1));
  for (int i = 0; i < 3; ++i) {
    // Three lines each way at 1, 7 and 13 make a two by two block of 6-pixel cells.
    p.drawLine(1 + i * 6, 1, 1 + i * 6, 13);
    p.drawLine(1, 1 + i * 6, 13, 1 + i * 6);
  }
  if (!diagonals) return;
  for (int i = 0; i < 2; ++i) {
    // One diagonal per cell, from its lower left to its upper right: i = 0, j = 0 joins (1, 7) and
    // (7, 1).
    for (int j = 0; j < 2; ++j) p.drawLine(1 + i * 6, 7 + j * 6, 7 + i * 6, 1 + j * 6);
  }
}

// The grid of the mode buttons with its lines bowed, for smooth cells.
void CurvedGrid(QPainter& p) {
  p.setPen(QPen(kBlue, 1));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    QPainterPath down, across;
    // The half-pixel offset centres the antialiased 1-pixel line on a pixel; the middle lines bow
    // 2.5 and the outer ones 1, down lines to the right and across lines upward.
    const double at = 1.5 + i * 6, bow = i == 1 ? 2.5 : 1.0;
    down.moveTo(at, 1);
    down.quadTo(at + bow, 7, at, 13);
    across.moveTo(1, at);
    across.quadTo(7, at - bow, 13, at);
    p.drawPath(down);
    p.drawPath(across);
  }
}

// Four short arrows along the diagonals, pointing at the middle or away from it.
void DiagonalArrows(QPainter& p, bool inward) {
  p.setPen(QPen(kBlue, 1.3));
  p.setBrush(kBlue);
  const QPointF centre(7.5, 7);
  for (const QPointF d : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)}) {
    // Each shaft runs from 2 to 6 units out along d from the centre.
    const QPointF near = centre + d * 2.0, far = centre + d * 6.0;
    p.drawLine(near, far);
    // The head's base is tip + back, widened by side, which is back turned a quarter turn at 0.6
    // of its length; inward with d = (1, 1) gives tip (9.5, 9) and corners (10.38, 12.52) and
    // (13.02, 9.88).
    const QPointF tip = inward ? near : far, back = inward ? d * 2.2 : -d * 2.2;
    const QPointF side(-back.y() * 0.6, back.x() * 0.6);
    p.drawPolygon(QPolygonF({tip, tip + back + side, tip + back - side}));
  }
}

// A bent line and, for Restore, the straight line it goes back to.
void Wave(QPainter& p, double y, const QColor& colour, double bow) {
  QPainterPath wave;
  wave.moveTo(1, y);
  // The control points lie above and then below the baseline, giving an S from x = 1 to 15.
  wave.cubicTo(5, y - bow, 10, y + bow, 15, y);
  p.setPen(QPen(colour, 1.3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
}

}  // namespace

QIcon ButtonPicture(unsigned command) {
  QImage picture(16, 15, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (command) {
    case ID_ZOOM_IN: Magnifier(p, 5.5); break;
    case ID_ZOOM_1X: Magnifier(p, 4.2); break;
    case ID_ZOOM_OUT: Magnifier(p, 2.8); break;
    case ID_UNDO: {
      QPainterPath arc;
      arc.moveTo(3, 7);
      // The arc starts left of centre, sweeps over the top and down the right to the bottom; the
      // triangle drawn next caps its start as an arrowhead pointing down.
      arc.cubicTo(4, 1, 13, 1, 13, 8);
      arc.cubicTo(13, 12, 9, 13, 7, 13);
      p.setPen(QPen(kBlue, 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawPath(arc);
      p.setBrush(kBlue);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(0.5, 5), QPointF(6, 5), QPointF(3, 10)}));
      break;
    }
    case ID_SHOW_HIDE_LATTICE: Letters(p, "SL", kBlue, 10); break;
    // The straight grids draw without antialiasing, so their 1-pixel lines on whole coordinates
    // stay one pixel wide and sharp.
    case ID_QUAD_MODE: p.setRenderHint(QPainter::Antialiasing, false); Grid(p, false); break;
    case ID_TRIANGLE_MODE: p.setRenderHint(QPainter::Antialiasing, false); Grid(p, true); break;
    case ID_SMOOTH_MODE: CurvedGrid(p); break;
    case ID_RESET_IMAGE: Letters(p, "R", kDark, 12); break;
    case ID_FINALIZE: Letters(p, "F", kDark, 12); break;
    case ID_BORDER_TOGGLE:
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(kBlue, 1));
      p.setBrush(QColor(160, 180, 255));
      p.drawRect(1, 1, 9, 7);
      // The second frame is partly transparent, so the first shows through where they overlap.
      p.setBrush(QColor(90, 120, 240, 200));
      p.drawRect(5, 5, 9, 7);
      break;
    case ID_CONFIGURATION: Letters(p, "cnf", kDark, 9); break;
    case ID_FOLLOW_POINTER: {
      // An arrow pointer holding a dot of the picture at its tip.
      p.setPen(QPen(kDark, 1));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(4, 14), QPointF(7, 11), QPointF(9, 15), QPointF(11, 14),
                               QPointF(9, 10), QPointF(13, 10)}));
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(QPointF(4, 3), 2.5, 2.5);
      break;
    }
    case ID_BRUSH_PULL:
      // A dot of the picture dragged along by an arrow.
      p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3, 11), QPointF(12, 4));
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawPolygon(QPolygonF({QPointF(14.5, 2), QPointF(9, 3.5), QPointF(12.5, 7.5)}));
      p.setBrush(kDark);
      p.drawEllipse(QPointF(3, 11), 2.2, 2.2);
      break;
    case ID_BRUSH_TWIRL: {
      QPainterPath spiral;
      spiral.moveTo(7.5, 7);
      for (int k = 1; k <= 40; ++k) {
        // Forty steps of 0.3 radians and 0.16 pixels wind about 1.9 turns out to a radius of 6.4.
        const double turn = k * 0.3, radius = k * 0.16;
        spiral.lineTo(7.5 + radius * std::cos(turn), 7 + radius * std::sin(turn));
      }
      p.setPen(QPen(kBlue, 1.3));
      p.setBrush(Qt::NoBrush);
      p.drawPath(spiral);
      break;
    }
    case ID_BRUSH_PINCH: DiagonalArrows(p, true); break;
    case ID_BRUSH_BLOAT: DiagonalArrows(p, false); break;
    case ID_BRUSH_RELAX:
      Wave(p, 4, kBlue, 6);
      Wave(p, 10, kBlue, 2);
      break;
    case ID_BRUSH_RESTORE:
      Wave(p, 7, QColor(150, 150, 200), 7);
      p.setPen(QPen(kDark, 1.3));
      p.drawLine(QPointF(1, 7), QPointF(15, 7));
      break;
    case ID_MIRROR_DRAGS:
      // Two arrows pulling apart from a dashed axis.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(kDark, 1, Qt::DashLine));
      p.drawLine(7, 0, 7, 14);
      // The axis is drawn dashed on whole pixels; antialiasing comes back on for the arrows.
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(kBlue, 1.4));
      p.setBrush(kBlue);
      p.drawLine(QPointF(5, 7), QPointF(1.5, 7));
      p.drawLine(QPointF(9, 7), QPointF(12.5, 7));
      p.drawPolygon(QPolygonF({QPointF(0, 7), QPointF(3, 4.5), QPointF(3, 9.5)}));
      p.drawPolygon(QPolygonF({QPointF(15, 7), QPointF(12, 4.5), QPointF(12, 9.5)}));
      break;
    default:  // the separator places carry a vertical bar
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QColor(128, 128, 128));
      p.drawLine(7, 1, 7, 13);
      p.setPen(Qt::white);
      p.drawLine(8, 1, 8, 13);
      break;
  }
  p.end();
  return QIcon(QPixmap::fromImage(picture));
}

QIcon WindowIcon() {
  QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(QColor(255, 244, 214));
  p.setPen(QPen(kDark, 1));
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 4, 4);
  p.setPen(QPen(kBlue, 1.3));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 4; ++i) {
    // Four lines each way at 6, 12.7, 19.4 and 26.1; the inner two bow by 5 and the outer two by
    // 2.
    const double at = 6 + i * 6.7;
    QPainterPath across, down;
    across.moveTo(4, at);
    across.quadTo(16, at + (i == 1 || i == 2 ? 5 : 2), 28, at);
    down.moveTo(at, 4);
    down.quadTo(at + (i == 1 || i == 2 ? 5 : 2), 16, at, 28);
    p.drawPath(across);
    p.drawPath(down);
  }
  p.end();
  return QIcon(QPixmap::fromImage(picture));
}

}  // namespace viewer
