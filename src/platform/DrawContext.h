#pragma once
// A drawing context: draws into the bitmap selected into it. Memory contexts hold an image's
// raster; a window's client contexts draw into the window's surface bitmap, which the toolkit
// copies to the screen.

#include <cstdint>
#include <memory>
#include <string>

#include "Dib.h"

namespace platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct Point {
  int x = 0, y = 0;
};

// A colour as 0x00BBGGRR.
using ColorRef = uint32_t;
constexpr ColorRef MakeRgb(int r, int g, int b) {
  return ColorRef(uint8_t(r)) | (ColorRef(uint8_t(g)) << 8) | (ColorRef(uint8_t(b)) << 16);
}
constexpr int RedOf(ColorRef c) { return int(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return int((c >> 16) & 0xFF); }

// Text formats.
enum : unsigned { DT_CENTER = 0x0001, DT_CALCRECT = 0x0400 };

// Measures and draws text for the drawing contexts; the toolkit provides it. Text is black on
// an opaque white background in the system font; lines break only at line breaks.
class CTextRenderer {
 public:
  virtual ~CTextRenderer() = default;
  // Width and height of the whole text.
  virtual Point Measure(const std::string& text) = 0;
  // Draws the text into box of the bitmap, each line centred in the box when centre is set,
  // touching no pixel outside clip.
  virtual void Draw(CDib& bitmap, const Rect& clip, const Rect& box, const std::string& text, bool centre) = 0;
};
// The text renderer in use, or nullptr when there is none (text is then not drawn and
// measures as empty). The caller keeps ownership.
void SetTextRenderer(CTextRenderer* renderer);
CTextRenderer* TextRenderer();

struct Pen {
  ColorRef colour = 0;
  int width = 1;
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
  // The smallest rectangle holding every pixel the context's operations have written, or an
  // empty one; a window's context shows only this part once it is released.
  Rect Touched() const { return touched; }

  // Copies a w by h block from source (sx, sy) to (dx, dy), clipped to both bitmaps and to this
  // context's clip rectangle; source and destination may be the same bitmap, overlapping.
  void BitBlt(int dx, int dy, int w, int h, const CDrawContext& source, int sx, int sy);

  // Fills the rectangle (right and bottom excluded) with a solid colour, within the clip.
  void FillSolidRect(const Rect& rect, ColorRef colour);
  // Selects a solid pen and returns the one selected before; a new context has a black pen
  // one pixel wide.
  Pen SelectPen(const Pen& pen);
  Point MoveTo(int x, int y);
  // A line from the current position to (x, y) with the pen, without its end pixel; the end
  // becomes the current position.
  void LineTo(int x, int y);
  // The circle of the radius around (cx, cy), one pixel thick, with the pen's colour.
  void CircleOutline(int cx, int cy, int radius);
  // DT_CALCRECT: sets rect's right and bottom to hold the text and draws nothing. Otherwise
  // draws the text into rect (DT_CENTER: each line centred). Returns the text's height.
  int DrawText(const std::string& text, Rect& rect, unsigned format);

 private:
  CDrawContext();
  void ResetClip();
  void SetPixel(int x, int y, ColorRef colour);
  void Touch(int left, int top, int right, int bottom);
  std::unique_ptr<CDib> stockBitmap;
  CDib* selected = nullptr;
  Rect clip;
  Rect touched;
  Pen pen;
  Point position;
};

}  // namespace platform
