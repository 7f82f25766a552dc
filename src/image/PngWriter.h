#pragma once
// Writing pictures of 8 or 16 bits a sample as PNG through libpng, row by row, with a zlib level and row filter
// chosen for speed: a 12-megapixel photograph is written in a fraction of a second and the file
// stays within a few percent of what the slowest settings give.

#include <cstdint>
#include <cstdio>
#include <functional>

namespace image {

// How the bytes of one pixel are ordered in the rows handed to WritePng.
enum class PngPixelOrder {
  kRgb,   // red, green, blue
  kBgr,   // blue, green, red: the order of the window system's bitmaps
  kRgba,  // red, green, blue, alpha (not premultiplied)
  kBgra,  // blue, green, red, alpha (not premultiplied)
};

struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  PngPixelOrder order = PngPixelOrder::kRgb;
  // 8, or 16: the rows then hold samples of two bytes in the machine's byte order, which the
  // file gets most significant byte first.
  int bitDepth = 8;
  // The packed pixels of row y, 0 = top, in order: width times three or four samples. Called once
  // per row, top to bottom; the bytes must stay valid until the next call. A null pointer ends
  // the encoding as failed.
  std::function<const uint8_t*(int32_t y)> row;
};

// Encodes the picture as PNG into file, which is left open for the caller to flush and close.
// False when the picture is empty or libpng or the file fails (errno then tells a failed write
// apart from a failed encoding, 0); the bytes written so far are then incomplete.
bool WritePng(std::FILE* file, const PngPicture& picture);

}  // namespace image
