#include "image/PngWriter.h"

#include <png.h>

#include <bit>
#include <csetjmp>

namespace image {
namespace {

// libpng reports errors by long jump back to the setjmp in Encode; the caller tells the person
// what failed, so neither errors nor warnings (none are expected for a plain 8-bit picture) are
// printed.
[[noreturn]] void JumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Kept apart from WritePng so that no object with a destructor lives between the setjmp and a
// long jump out of libpng.
bool Encode(png_structp png, png_infop info, std::FILE* file, const PngPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  const bool alpha = picture.order == PngPixelOrder::kRgba || picture.order == PngPixelOrder::kBgra;
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.bitDepth,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // zlib's fastest level with the "sub" filter on every row: about seven times less work than
  // zlib's default level with libpng's adaptive choice of filter per row, for files 5 to 10
  // percent larger on photograph-like pictures.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  if (picture.order == PngPixelOrder::kBgr || picture.order == PngPixelOrder::kBgra) png_set_bgr(png);
  if (picture.bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.row(y);
    if (!row) png_error(png, "missing row");
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(std::FILE* file, const PngPicture& picture) {
  if (!file || picture.width < 1 || picture.height < 1 || !picture.row ||
      (picture.bitDepth != 8 && picture.bitDepth != 16)) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  const bool written = info && Encode(png, info, file, picture);
  png_destroy_write_struct(&png, &info);
  return written;
}

}  // namespace image
