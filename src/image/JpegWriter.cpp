#include "image/JpegWriter.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>

#ifndef JCS_EXTENSIONS
#error "JPEG saves take blue-green-red rows as they are, which needs libjpeg-turbo's colour spaces"
#endif

namespace image {
namespace {

static_assert(kLargestJpegSide == JPEG_MAX_DIMENSION);

// Rows handed to libjpeg per call: one iMCU row of a picture with halved chroma, so that its
// colour conversion and down-sampling run over whole groups.
constexpr int kRowsPerCall = 16;

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// setjmp in Encode. The caller tells the person what failed, so nothing is printed.
[[noreturn]] void JumpBack(j_common_ptr codec) { std::longjmp(reinterpret_cast<ErrorJump*>(codec->err)->back, 1); }
void IgnoreMessage(j_common_ptr) {}

// Kept apart from WriteJpeg so that no object with a destructor lives between the setjmp and a
// long jump out of libjpeg; picture and its row function are only read.
bool Encode(jpeg_compress_struct& codec, ErrorJump& errors, std::FILE* file, const JpegPicture& picture,
            int quality) {
  if (setjmp(errors.back)) return false;
  jpeg_create_compress(&codec);
  jpeg_stdio_dest(&codec, file);
  codec.image_width = JDIMENSION(picture.width);
  codec.image_height = JDIMENSION(picture.height);
  codec.input_components = 3;
  codec.in_color_space = picture.order == JpegPixelOrder::kBgr ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, std::clamp(quality, 0, 100), TRUE);
  jpeg_start_compress(&codec, TRUE);
  JSAMPROW rows[kRowsPerCall];
  while (codec.next_scanline < codec.image_height) {
    const int32_t first = int32_t(codec.next_scanline);
    const int count = int(std::min<int32_t>(kRowsPerCall, picture.height - first));
    for (int k = 0; k < count; ++k) {
      const uint8_t* row = picture.row(first + k);
      if (!row) ERREXIT(&codec, JERR_BAD_STATE);
      rows[k] = const_cast<JSAMPROW>(row);
    }
    jpeg_write_scanlines(&codec, rows, JDIMENSION(count));
  }
  jpeg_finish_compress(&codec);
  return true;
}

}  // namespace

bool WriteJpeg(std::FILE* file, const JpegPicture& picture, int quality) {
  if (!file || picture.width < 1 || picture.height < 1 || !picture.row) return false;
  if (picture.width > kLargestJpegSide || picture.height > kLargestJpegSide) return false;
  jpeg_compress_struct codec{};
  ErrorJump errors{};
  codec.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.output_message = IgnoreMessage;
  const bool written = Encode(codec, errors, file, picture, quality);
  jpeg_destroy_compress(&codec);
  return written;
}

}  // namespace image
