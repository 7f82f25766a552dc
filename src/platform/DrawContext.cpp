#include "DrawContext.h"

#include <algorithm>
#include <cstring>

namespace platform {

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
  const size_t bytes = size_t(right - left) * 3;
  // Overlapping rows of one bitmap are copied in the order that never reads a written row.
  const bool upward = from == selected && sy < top;
  for (int i = 0; i < bottom - top; ++i) {
    const int row = upward ? bottom - top - 1 - i : i;
    std::memmove(selected->Row(top + row) + size_t(left) * 3, from->Row(sy + row) + size_t(sx) * 3, bytes);
  }
}

}  // namespace platform
