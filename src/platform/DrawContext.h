#pragma once
// A drawing context: draws into the bitmap selected into it. Memory contexts hold an image's
// raster; a window's client contexts draw into the window's surface bitmap, which the toolkit
// copies to the screen.

#include <memory>

#include "Dib.h"

namespace platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

class CDrawContext {
 public:
  // A memory context compatible with this one. It starts with a 1 by 1 stock bitmap selected,
  // as the window system's memory contexts do.
  std::unique_ptr<CDrawContext> CreateCompatible() const;
  // A context drawing into a window surface owned by someone else.
  explicit CDrawContext(CDib* surface);
  virtual ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  // Selects a bitmap and returns the one selected before (nullptr when none was).
  CDib* SelectBitmap(CDib* bitmap);
  CDib* Selected() const { return selected; }

  // Narrows the clip rectangle to its intersection with the given one.
  void IntersectClipRect(const Rect& rect);
  Rect ClipRect() const { return clip; }

  // Copies a w by h block from source (sx, sy) to (dx, dy), clipped to both bitmaps and to this
  // context's clip rectangle; source and destination may be the same bitmap, overlapping.
  void BitBlt(int dx, int dy, int w, int h, const CDrawContext& source, int sx, int sy);

 private:
  CDrawContext();
  void ResetClip();
  std::unique_ptr<CDib> stockBitmap;
  CDib* selected = nullptr;
  Rect clip;
};

}  // namespace platform
