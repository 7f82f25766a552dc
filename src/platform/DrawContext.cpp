/*
 * Draws into whichever CDib is selected. Every operation keeps to the clip rectangle, which each
 * selection resets to the whole bitmap, and widens the touched rectangle over what it writes, so a
 * window shows only that part. Lines and circles go through SetPixel or FillSolidRect and so share
 * that bookkeeping, while text goes through the single renderer set with SetTextRenderer. Pixels
 * are three bytes, blue, green, red, reached through CDib::Row, so y = 0 is the top row whichever
 * way the bitmap is stored.
 */
#include "DrawContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

// If the stock bitmap cannot be created, selected is null and ResetClip leaves an empty clip, so
// every drawing call does nothing.
CDrawContext::CDrawContext() : stockBitmap(CDib::Create(MakeHeader24(1, 1))) {
  selected = stockBitmap.get();
  ResetClip();
}

CDrawContext::CDrawContext(CDib* surface) : selected(surface) { ResetClip(); }

CDrawContext::~CDrawContext() = default;

std::unique_ptr<CDrawContext> CDrawContext::CreateCompatible() const {
  return std::unique_ptr<CDrawContext>(new CDrawContext());
}

CDib* CDrawContext::SelectBitmap(CDib* bitmap) {
  CDib* previous = selected;
  selected = bitmap;
  // Touched describes the bitmap just written to, so it starts over with each selection.
  touched = {};
  ResetClip();
  return previous;
}

void CDrawContext::ResetClip() {
  clip = selected ? Rect{0, 0, selected->Width(), selected->Height()} : Rect{};
}

void CDrawContext::IntersectClipRect(const Rect& rect) {
  clip.left = std::max(clip.left, rect.left);
  clip.top = std::max(clip.top, rect.top);
  clip.right = std::min(clip.right, rect.right);
  clip.bottom = std::min(clip.bottom, rect.bottom);
}

void CDrawContext::Touch(int left, int top, int right, int bottom) {
  // The first write sets the rectangle, and later writes widen it to the union.
  if (touched.IsEmpty()) {
    touched = {left, top, right, bottom};
    return;
  }
  touched = {std::min(touched.left, left), std::min(touched.top, top), std::max(touched.right, right),
             std::max(touched.bottom, bottom)};
}

void CDrawContext::BitBlt(int dx, int dy, int w, int h, const CDrawContext& source, int sx, int sy) {
  const CDib* from = source.selected;
  if (!selected || !from || w <= 0 || h <= 0) return;
  // Clip the destination block to this context's clip rectangle, moving the source with it.
  int left = std::max(dx, clip.left), top = std::max(dy, clip.top);
  int right = std::min(dx + w, clip.right), bottom = std::min(dy + h, clip.bottom);
  sx += left - dx;
  sy += top - dy;
  // Then the source block to its bitmap, moving the destination with it.
  const int shiftX = std::max(0, -sx), shiftY = std::max(0, -sy);
  left += shiftX, sx += shiftX, top += shiftY, sy += shiftY;
  right = std::min(right, left + (from->Width() - sx));
  bottom = std::min(bottom, top + (from->Height() - sy));
  if (right <= left || bottom <= top) return;
  Touch(left, top, right, bottom);
  const size_t bytes = size_t(right - left) * 3;
  // Overlapping rows of one bitmap are copied in the order that never reads a written row.
  const bool upward = from == selected && sy < top;
  for (int i = 0; i < bottom - top; ++i) {
    const int row = upward ? bottom - top - 1 - i : i;
    std::memmove(selected->Row(top + row) + size_t(left) * 3, from->Row(sy + row) + size_t(sx) * 3, bytes);
  }
}

namespace {
// One renderer, not owned here, is shared by every context.
CTextRenderer* textRenderer = nullptr;
}

void SetTextRenderer(CTextRenderer* renderer) { textRenderer = renderer; }
CTextRenderer* TextRenderer() { return textRenderer; }

void CDrawContext::FillSolidRect(const Rect& rect, ColorRef colour) {
  if (!selected) return;
  const int left = std::max(rect.left, clip.left), right = std::min(rect.right, clip.right);
  const int top = std::max(rect.top, clip.top), bottom = std::min(rect.bottom, clip.bottom);
  if (right <= left || bottom <= top) return;
  Touch(left, top, right, bottom);
  const uint8_t b = uint8_t(BlueOf(colour)), g = uint8_t(GreenOf(colour)), r = uint8_t(RedOf(colour));
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = selected->Row(y) + size_t(left) * 3;
    for (int x = left; x < right; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

Pen CDrawContext::SelectPen(const Pen& newPen) {
  const Pen previous = pen;
  pen = newPen;
  return previous;
}

Point CDrawContext::MoveTo(int x, int y) {
  const Point previous = position;
  position = {x, y};
  return previous;
}

void CDrawContext::SetPixel(int x, int y, ColorRef colour) {
  // The clip starts as the bitmap's bounds and IntersectClipRect only narrows it, so this test
  // keeps the write inside the bitmap. A null selection leaves an empty clip, so nothing is
  // written.
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  Touch(x, y, x + 1, y + 1);
  uint8_t* p = selected->Row(y) + size_t(x) * 3;
  p[0] = uint8_t(BlueOf(colour));
  p[1] = uint8_t(GreenOf(colour));
  p[2] = uint8_t(RedOf(colour));
}

void CDrawContext::CircleOutline(int cx, int cy, int radius) {
  if (!selected || radius < 0) return;
  // The midpoint walk over one eighth of the circle; each step gives the eight mirror pixels.
  int x = radius, y = 0, error = 1 - radius;
  while (x >= y) {
    const int offsets[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (const auto& o : offsets) SetPixel(cx + o[0], cy + o[1], pen.colour);
    ++y;
    if (error < 0) {
      error += 2 * y + 1;
    } else {
      --x;
      error += 2 * (y - x) + 1;
    }
  }
}

void CDrawContext::LineTo(int x, int y) {
  const Point from = position;
  position = {x, y};
  if (!selected) return;
  // Bresenham's walk from the start up to, but not including, the end pixel.
  int px = from.x, py = from.y;
  const int dx = std::abs(x - px), dy = -std::abs(y - py);
  const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
  int error = dx + dy;
  // A wider pen stamps a square of pen.width pixels around each point. Width 3 gives half = 1,
  // covering px - 1 up to px + 2, excluded.
  const int half = (std::max(pen.width, 1) - 1) / 2;
  // The loop stops on reaching the end, so the end pixel is never drawn, and a line to the current
  // position draws nothing.
  while (px != x || py != y) {
    if (pen.width <= 1) {
      SetPixel(px, py, pen.colour);
    } else {
      FillSolidRect({px - half, py - half, px - half + pen.width, py - half + pen.width}, pen.colour);
    }
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += sx;
    }
    if (twice <= dx) {
      error += dx;
      py += sy;
    }
  }
}

int CDrawContext::DrawText(const std::string& text, Rect& rect, unsigned format) {
  if (!textRenderer) return 0;
  const Point size = textRenderer->Measure(text);
  // Only measures the text. The renderer is never asked to draw.
  if (format & DT_CALCRECT) {
    rect.right = rect.left + size.x;
    rect.bottom = rect.top + size.y;
    return size.y;
  }
  if (!selected) return size.y;
  textRenderer->Draw(*selected, clip, rect, text, (format & DT_CENTER) != 0);
  // The renderer keeps to the box, the clip and the bitmap.
  const int left = std::max({rect.left, clip.left, 0}), top = std::max({rect.top, clip.top, 0});
  const int right = std::min({rect.right, clip.right, selected->Width()});
  const int bottom = std::min({rect.bottom, clip.bottom, selected->Height()});
  if (right > left && bottom > top) Touch(left, top, right, bottom);
  return size.y;
}

}  // namespace platform
