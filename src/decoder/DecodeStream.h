#pragma once
// What the decode helper writes to its standard output, read by the image model: this header,
// then height x RowLength rows of blue-green-red bytes, the bottom image row first, each row
// padded with zero bytes to a multiple of 4 (the raster's own layout). Both ends run on the
// same machine, so the numbers are in its native byte order.

#include <cstdint>

namespace decoder {

inline constexpr char kMagic[8] = {'M', 'M', 'D', 'E', 'C', 'O', 'D', '1'};

struct StreamHeader {
  char magic[8];
  uint32_t width;
  uint32_t height;
};
static_assert(sizeof(StreamHeader) == 16);

// Exit codes of the helper; anything but kDecoded means no image.
enum ExitCode : int {
  kDecoded = 0,
  kBadArguments = 2,
  kUnreadable = 3,
  kConversionFailed = 4,
  kWriteFailed = 5,
};

}  // namespace decoder
