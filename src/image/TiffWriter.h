#pragma once
// Writing pictures as TIFF through libtiff: red, green, blue and optionally unassociated alpha,
// in strips compressed with deflate or LZW behind the horizontal predictor, which every TIFF
// reader takes. Rows are handed over one at a time, so only one row is copied (to put blue and
// red in TIFF's order) however large the picture.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace image {

// How the samples of one pixel are ordered in the rows handed to WriteTiff.
enum class TiffPixelOrder {
  kRgb,   // red, green, blue
  kBgr,   // blue, green, red: the order of the window system's bitmaps
  kRgba,  // red, green, blue, alpha (not premultiplied)
  kBgra,  // blue, green, red, alpha (not premultiplied)
};

enum class TiffCompression { kDeflate, kLzw };

// The deflate level: zlib's fastest but one. On BM_SaveFile/tiff (bench/files_bench.cpp, a
// 12-megapixel photograph-like picture) it writes 13.6 MB in 0.6 s of processor time, where
// zlib's default level 6 writes 12.3 MB in 3.4 s: a tenth larger for a sixth of the time.
inline constexpr int kTiffDeflateLevel = 2;

struct TiffPicture {
  int32_t width = 0;
  int32_t height = 0;
  TiffPixelOrder order = TiffPixelOrder::kRgb;
  // The bits of one sample in the rows: 8, or 16 (samples of the machine's byte order).
  int bitsPerSample = 8;
  TiffCompression compression = TiffCompression::kDeflate;
  // The packed samples of row y, 0 = top, in order: width times three or four samples of
  // bitsPerSample bits. Called once per row, top to bottom; the samples must stay valid until
  // the next call. A null pointer ends the encoding as failed.
  std::function<const void*(int32_t y)> row;
};

// Encodes the picture as a single-image TIFF into file, which must be empty and is left open
// for the caller to flush and close. False when the picture is empty or of a sample size other
// than 8 or 16, or libtiff or the file fails (errno then tells a failed write apart from a failed
// encoding, 0), with problem set to libtiff's message when it gave one; the bytes written so
// far are then incomplete.
bool WriteTiff(std::FILE* file, const TiffPicture& picture, std::string* problem = nullptr);

}  // namespace image
