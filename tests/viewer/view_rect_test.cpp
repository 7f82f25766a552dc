// The view rectangles: the placing rule, clamped moves, resizing about a point, and the
// mapping between client and image pixels.

#include <gtest/gtest.h>

#include "viewer/ViewRect.h"

namespace {

using viewer::CViewRect;
using viewer::kCentreIfMisfit;
using viewer::kCover;
using viewer::kInside;
using viewer::kTakeSize;

// Builds a rectangle from inclusive edges, then refreshes the derived centre and size so they
// agree with those edges; the tests below rely on 0..99 spanning 100 pixels.
CViewRect Bounds(int left, int top, int right, int bottom) {
  CViewRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  r.UpdateCentre();
  r.UpdateSize();
  return r;
}

// One PlaceAxis case: the centre and size it is given, and the low and high edges expected back.
struct PlaceCase {
  double centre, size;
  int low, high;
};

TEST(PlaceAxis, SnapsLowBoundsNearZeroToZero) {
  // In every row high is low + size − 1. For example, centre 50 and size 7 give 46.5, which
  // truncates to 46, and 46 + 6 = 52.
  const PlaceCase cases[] = {
      {10, 5, 7, 11},   // 10 - 2.5 truncates to 7
      {1, 3, 0, 2},     // -0.5 truncates to 0
      {2.5, 6, 0, 5},   // -0.5 → 0
      {3.4, 6, 0, 5},   // 0.4 lies within (-2, 2): 0
      {0, 5, -2, 2},    // -2 is not strictly inside (-2, 2)
      {-3, 2, -4, -3},
      {50, 7.0, 46, 52},
  };
  for (const PlaceCase& c : cases) {
    // Both outputs start at 99, so an edge the function leaves unwritten fails the check.
    int low = 99, high = 99;
    viewer::PlaceAxis(c.centre, c.size, low, high);
    EXPECT_EQ(low, c.low) << "centre " << c.centre << " size " << c.size;
    EXPECT_EQ(high, c.high) << "centre " << c.centre << " size " << c.size;
  }
}

// One move: the start rectangle, the offset, the rule bits, the expected edges, and whether
// MoveClamped reports the move as needing no correction.
struct ClampCase {
  const char* what;
  CViewRect start;
  int dx, dy;
  unsigned rule;
  int left, top, right, bottom;
  bool untouched;
};

TEST(CViewRect, MoveClampedPullsBackAndCentresMisfits) {
  const CViewRect bounds = Bounds(0, 0, 99, 49);
  // All cases clamp against 0..99 × 0..49. Past the bottom right, 80..89 moved by 20 becomes
  // 100..109 and is pulled back to 90..99. For the narrow cover case, the centre is 49.5 and half
  // of 20 is 10, so 39.5 truncates to 39.
  const ClampCase cases[] = {
      {"inside, no correction", Bounds(10, 10, 19, 19), 5, 5, kInside, 15, 15, 24, 24, true},
      {"inside, past the left", Bounds(5, 10, 14, 19), -8, 0, kInside, 0, 10, 9, 19, false},
      {"inside, past the bottom right", Bounds(80, 40, 89, 45), 20, 10, kInside, 90, 44, 99, 49, false},
      {"inside, too wide: centred at the bounds' size", Bounds(0, 0, 199, 9), 0, 0, kInside | kCentreIfMisfit | kTakeSize, 0, 0, 99, 9, false},
      {"cover, a gap on the left closes", Bounds(0, 0, 199, 99), 30, 0, kCover, 0, 0, 199, 99, false},
      {"cover, a gap on the right closes", Bounds(-150, -10, 149, 89), -60, 0, kCover, -200, -10, 99, 89, false},
      {"cover, narrower than the bounds: centred", Bounds(0, 0, 19, 99), 7, 0, kCover | kCentreIfMisfit, 39, 0, 58, 99, false},
  };
  for (const ClampCase& c : cases) {
    CViewRect r = c.start;
    // Only the first case returns true; each case also checks that cx still follows the edges.
    const bool untouched = r.MoveClamped(c.dx, c.dy, &bounds, c.rule);
    EXPECT_EQ(untouched, c.untouched) << c.what;
    EXPECT_EQ(r.left, c.left) << c.what;
    EXPECT_EQ(r.top, c.top) << c.what;
    EXPECT_EQ(r.right, c.right) << c.what;
    EXPECT_EQ(r.bottom, c.bottom) << c.what;
    EXPECT_DOUBLE_EQ(r.cx, (r.left + r.right) * 0.5) << c.what;
  }
}

TEST(CViewRect, MoveClampedWithoutBoundsOnlyMoves) {
  CViewRect r = Bounds(0, 0, 9, 9);
  // With no bounds the rule bits have no effect: 0..9 moved by (−100, 7) ends at left −100 and
  // bottom 16.
  EXPECT_TRUE(r.MoveClamped(-100, 7, nullptr, kInside | kCentreIfMisfit | kTakeSize));
  EXPECT_EQ(r.left, -100);
  EXPECT_EQ(r.bottom, 16);
}

TEST(CViewRect, ResizeAboutKeepsTheFixedPoint) {
  CViewRect r = Bounds(0, 0, 99, 59);
  r.ResizeAbout(200, 120, 50, 30, nullptr, kCover);
  EXPECT_EQ(r.left, -50);  // nearest(2 × (0 − 50)) + 50
  EXPECT_EQ(r.right, 149);
  EXPECT_EQ(r.top, -30);
  EXPECT_EQ(r.bottom, 89);
  EXPECT_DOUBLE_EQ(r.width, 200);

  // A size that is not positive leaves that axis alone.
  CViewRect same = Bounds(10, 20, 29, 39);
  // Width 0 leaves x alone. Height 20 → 40 about y = 30 doubles the distance from 30, so top 20
  // becomes 10 and bottom is 10 + 39.
  same.ResizeAbout(0, 40, 0, 30, nullptr, kCover);
  EXPECT_EQ(same.left, 10);
  EXPECT_EQ(same.right, 29);
  EXPECT_EQ(same.top, 10);
  EXPECT_EQ(same.bottom, 49);
}

TEST(CViewRect, ResizeAboutCentresWhatCannotCoverTheBounds) {
  const CViewRect view = Bounds(0, 30, 399, 269);
  CViewRect r = Bounds(100, 100, 139, 129);
  // An 80-pixel width cannot cover the 400-wide view, so the call returns false and centres
  // instead. Centre 149.5 minus 30 is 119.5, which truncates to a top of 119.
  EXPECT_FALSE(r.ResizeAbout(80, 60, view.cx, view.cy, &view, kCover | kCentreIfMisfit));
  EXPECT_EQ(r.left, 159);  // centred on 199.5 at its own new size
  EXPECT_EQ(r.right, 238);
  EXPECT_EQ(r.top, 119);
  EXPECT_EQ(r.bottom, 178);
  EXPECT_DOUBLE_EQ(r.width, 80);
  EXPECT_DOUBLE_EQ(r.height, 60);
}

struct Zoom {
  const char* name;
  CViewRect src, screen;
};

TEST(ScreenImageMapping, RoundTripsAtSeveralZooms) {
  // The zooms are 1, 2 (50 → 100), 3 (20 → 60) and 4 (20 → 80); each image column of the top row
  // must map to the screen and back to itself.
  const Zoom magnified[] = {
      {"1", Bounds(0, 0, 99, 79), Bounds(150, 40, 249, 119)},
      {"2", Bounds(10, 5, 59, 44), Bounds(-3, 30, 96, 109)},
      {"3", Bounds(7, 2, 26, 21), Bounds(-1, 31, 58, 90)},
      {"4", Bounds(10, 20, 29, 39), Bounds(100, 50, 179, 129)},
  };
  for (const Zoom& z : magnified) {
    for (int ix = z.src.left; ix <= z.src.right; ++ix) {
      int x = 0, y = 0, backX = 0, backY = 0;
      viewer::MapImageToScreen(z.src, z.screen, ix, z.src.top, x, y);
      viewer::MapScreenToImage(z.src, z.screen, x, y, backX, backY);
      EXPECT_EQ(backX, ix) << "zoom " << z.name;
      EXPECT_EQ(backY, z.src.top) << "zoom " << z.name;
    }
  }
  // Reduced, several image pixels share a client pixel: client → image → client is exact.
  const Zoom reduced[] = {
      {"1/2", Bounds(0, 0, 99, 59), Bounds(20, 40, 69, 69)},
      {"1/3", Bounds(0, 0, 89, 59), Bounds(5, 35, 34, 54)},
  };
  for (const Zoom& z : reduced) {
    for (int x = z.screen.left; x <= z.screen.right; ++x) {
      int ix = 0, iy = 0, backX = 0, backY = 0;
      viewer::MapScreenToImage(z.src, z.screen, x, z.screen.bottom, ix, iy);
      viewer::MapImageToScreen(z.src, z.screen, ix, iy, backX, backY);
      EXPECT_EQ(backX, x) << "zoom " << z.name;
      EXPECT_EQ(backY, z.screen.bottom) << "zoom " << z.name;
    }
  }
}

TEST(ScreenImageMapping, MagnifiedPixelsCoverBlocks) {
  // At zoom 4 the client pixels 100..103 all show image pixel 10.
  const CViewRect src = Bounds(10, 0, 29, 19), screen = Bounds(100, 0, 179, 79);
  for (int x = 100; x < 104; ++x) {
    int ix = 0, iy = 0;
    viewer::MapScreenToImage(src, screen, x, 0, ix, iy);
    EXPECT_EQ(ix, 10) << x;
  }
  int ix = 0, iy = 0;
  viewer::MapScreenToImage(src, screen, 104, 0, ix, iy);
  EXPECT_EQ(ix, 11);
}

}  // namespace
