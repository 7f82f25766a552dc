#pragma once
// Checks of the headers of the files DevIL reads, before it reads them. DevIL trusts the sizes
// a header states: a BMP that claims 60000 rows top-down makes it allocate and write far past
// what the file holds, and a JPEG of 4 KB that claims 65500 by 65500 pixels makes it allocate
// gigabytes. Here the stated size must be within the program's limits, and an uncompressed
// file must be long enough for the rows it claims.

#include <cstdint>
#include <cstdio>

#include "protocol/DecodeStream.h"

namespace decoder {

// kDamaged: the file is shorter than its header promises; kInconsistent: its header contradicts
// itself in a way the reader does not survive.
enum class HeaderVerdict { kPlausible, kTooLarge, kDamaged, kInconsistent };

// What a header announces, where the format's header tells it.
struct AnnouncedSize {
  int64_t width = 0, height = 0;  // 0 when the header was not read
  uint64_t frames = 1;            // of an animation, each held whole by DevIL
  bool alpha = false;             // the file may carry opacity
  bool deep = false;              // its samples have more than 8 bits
};

// The verdict on the header of file (read from its start, left at its start) for the format
// the helper will ask DevIL to read, with the size it announces in announced when given.
// Formats without such a check are always plausible and announce nothing.
HeaderVerdict CheckHeader(std::FILE* file, uint64_t fileSize, unsigned devilType, const SizeLimits& limits,
                          AnnouncedSize* announced = nullptr);

}  // namespace decoder
