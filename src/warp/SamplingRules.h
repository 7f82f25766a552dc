#pragma once
// The conversions shared by every sampling path, so that the per-position rules and the
// column paths of the cell operations cannot drift apart.

#include <cmath>
#include <cstdint>

#include "warp/ResampleEngine.h"

namespace warp {

// Nearest integer, halves away from zero. Indices are 64-bit so that positions in images of
// any size convert without wrapping; absurd positions saturate instead of overflowing.
inline int64_t RoundHalfAway(double value) {
  constexpr double limit = 4.0e18;
  if (!(value < limit)) return value != value ? 0 : int64_t(limit);
  if (!(value > -limit)) return -int64_t(limit);
  if (value > 0.0) return int64_t(value + 0.5);
  if (value < 0.0) return int64_t(value - 0.5);
  return 0;
}

// The kernel phase of a position whose nearest pixel is n: 0 .. count - 1, truncating
// (n - s + 0.49999999) * count.
inline int KernelPhase(int64_t nearest, double position, int count) {
  if (count == 1) return 0;
  const double scaled = (double(nearest) - position + 0.49999999) * count;
  // Truncation toward zero takes (-1, 0) to 0 as well; the upper bound only guards positions
  // whose nearest pixel saturated.
  if (!(scaled >= 0.0)) return 0;
  if (scaled >= count) return count - 1;
  return int(scaled);
}

// A tap coordinate mirrored once at the edges of 0 .. size - 1 (-1 reads 1, size reads
// size - 2). Images under 3 pixels cannot hold the mirrored tap; it is kept inside them.
inline int64_t MirrorOnce(int64_t c, int64_t size) {
  const int64_t last = size - 1;
  if (c < 0) c = -c;
  else if (c > last) c = 2 * last - c;
  return c < 0 ? 0 : c > last ? last : c;
}

// How far below a whole number a clamped sum may fall and still count as that number: far
// above the rounding of a 25-tap sum of bytes (about 1e-13), far below a thousandth of a level.
inline constexpr double wholeNumberSlack = 1e-9;

// The finalize pass stores bytes: clamp to 0..255, then truncate. A flat area sums its taps to
// its own value only within rounding (the taps of a kernel add up to 1 give or take a few
// units in the last place), so a sum a hair below a whole number counts as that number.
inline double ClampToByte(double value) {
  if (value > 255.0) value = 255.0;
  if (value < 0.0) value = 0.0;
  const double whole = std::trunc(value);
  return value - whole >= 1.0 - wholeNumberSlack ? whole + 1.0 : whole;
}

// The smooth finalize stores bytes too, but rounded: clamp to 0..255, then round to the nearest
// whole number, halves away from zero (upward, the value being 0 or more). The fraction is taken
// apart from the whole part, exactly, so that no addition rounds first (0.49999999999999994
// + 0.5 would give 1). A flat area's sum, a few units in the last place off its level, rounds to
// that level without any slack.
inline double RoundToByte(double value) {
  if (value > 255.0) value = 255.0;
  if (value < 0.0) value = 0.0;
  const double whole = std::trunc(value);
  return value - whole >= 0.5 ? whole + 1.0 : whole;
}

// The 16-bit levels of a picture of 16 bits a channel are held on the byte scale, level k as
// the float nearest k / 257, which lies up to about 0.004 of a level from it; a flat area's
// sum is off by as much, so a sum this close below a whole level counts as that level.
inline constexpr double deepLevelSlack = 0.01;
inline constexpr double deepLevelsPerByte = 257.0;

// ClampToByte in the levels of 16 bits: the value times 257 clamped to 0..65535, truncated,
// and back on the byte scale.
inline double ClampToDeepLevel(double value) {
  double level = value * deepLevelsPerByte;
  if (level > 65535.0) level = 65535.0;
  if (level < 0.0) level = 0.0;
  const double whole = std::trunc(level);
  return (level - whole >= 1.0 - deepLevelSlack ? whole + 1.0 : whole) / deepLevelsPerByte;
}

// RoundToByte in the levels of 16 bits.
inline double RoundToDeepLevel(double value) {
  double level = value * deepLevelsPerByte;
  if (level > 65535.0) level = 65535.0;
  if (level < 0.0) level = 0.0;
  const double whole = std::trunc(level);
  return (level - whole >= 0.5 ? whole + 1.0 : whole) / deepLevelsPerByte;
}

// A value as the storing rule keeps it.
inline double StoredValue(double value, Storing store) {
  switch (store) {
    case Storing::truncateToBytes:
      return ClampToByte(value);
    case Storing::roundToBytes:
      return RoundToByte(value);
    case Storing::truncateToDeepLevels:
      return ClampToDeepLevel(value);
    case Storing::roundToDeepLevels:
      return RoundToDeepLevel(value);
    case Storing::asIs:
      break;
  }
  return value;
}

}  // namespace warp
