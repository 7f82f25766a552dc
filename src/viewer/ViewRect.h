#pragma once
// A rectangle of the zoomed view held as its centre, its inclusive integer bounds and its size,
// with the moves, clamps, centring and resizing the view is built from; and the mapping between
// client pixels and image pixels through a pair of such rectangles.

namespace viewer {

// Toward zero.
inline int Truncate(double x) { return static_cast<int>(x); }
// To the nearest integer, halves away from zero.
inline int Nearest(double x) { return x > 0 ? static_cast<int>(x + 0.5) : x < 0 ? static_cast<int>(x - 0.5) : 0; }

// How MoveClamped and ResizeAbout hold a rectangle to its bounds: kCover leaves no gap in them,
// kInside keeps it within them; with kCentreIfMisfit an axis that cannot do so is centred on
// the bounds, with kTakeSize also given the bounds' size.
enum ClampRule : unsigned { kCover = 0, kInside = 1u << 0, kCentreIfMisfit = 1u << 1, kTakeSize = 1u << 2 };

class CViewRect {
 public:
  void UpdateCentre();
  void UpdateSize();
  bool CopyBounds(const CViewRect& other);
  // The rectangle from (0, 0) of the given size, its centre in the middle.
  void SetAtOrigin(int newWidth, int newHeight);
  bool Move(int dx, int dy);
  // Places the chosen axes around the anchor's centre with the current size.
  void CentreOn(const CViewRect& anchor, bool doX, bool doY);
  // Moves, then pulls the rectangle back to its bounds by the ClampRule flags in rule. True when
  // no correction was needed.
  bool MoveClamped(int dx, int dy, const CViewRect* bounds, unsigned rule);
  // Scales about the fixed point (ax, ay) to the new size (an axis whose new size is not
  // positive keeps its own), then clamps as MoveClamped does.
  bool ResizeAbout(double newWidth, double newHeight, double ax, double ay, const CViewRect* bounds, unsigned rule);

  double cx = 0, cy = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  double width = 1.0, height = 1.0;

 private:
  bool Clamp(const CViewRect& bounds, unsigned rule);
};

// The placing rule: the low bound of an axis of size s around centre c, and its high bound.
void PlaceAxis(double centre, double size, int& low, int& high);

// Client point to image pixel through the rendered source part and its screen rectangle.
void MapScreenToImage(const CViewRect& src, const CViewRect& screen, int x, int y, int& ix, int& iy);
// Image point to client pixel, the inverse mapping.
void MapImageToScreen(const CViewRect& src, const CViewRect& screen, int ix, int iy, int& x, int& y);

}  // namespace viewer
