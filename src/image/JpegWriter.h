#pragma once
// Writing 8-bit pictures as baseline JPEG through libjpeg-turbo, row by row, straight from the
// rows the caller holds: blue-green-red rows go in as they are (libjpeg-turbo converts them to
// YCbCr in its vector code), so a 12-megapixel photograph is encoded without a copy of it.

#include <cstdint>
#include <cstdio>
#include <functional>

namespace image {

// How the bytes of one pixel are ordered in the rows handed to WriteJpeg.
enum class JpegPixelOrder {
  kRgb,  // red, green, blue
  kBgr,  // blue, green, red: the order of the window system's bitmaps
};

struct JpegPicture {
  int32_t width = 0;
  int32_t height = 0;
  JpegPixelOrder order = JpegPixelOrder::kRgb;
  // The packed pixels of row y, 0 = top, in order: width times three bytes. Called once per row,
  // top to bottom; the bytes must stay valid until the next call. A null pointer ends the
  // encoding as failed.
  std::function<const uint8_t*(int32_t y)> row;
};

// The largest width and height a JPEG file holds.
inline constexpr int32_t kLargestJpegSide = 65500;

// Encodes the picture into file as a baseline JPEG with libjpeg's quality scale (0 to 100,
// clamped; its standard tables scaled, chroma halved both ways, the accurate integer DCT) and a
// JFIF header; the file is left open for the caller to flush and close. False when the picture
// is empty or larger than kLargestJpegSide, or libjpeg or the file fails (errno
// then tells a failed write apart from a failed encoding, 0); the bytes written so far are then
// incomplete.
bool WriteJpeg(std::FILE* file, const JpegPicture& picture, int quality);

}  // namespace image
