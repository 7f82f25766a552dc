#pragma once
// Checks of the headers of uncompressed formats before DevIL reads them. DevIL trusts the sizes
// such a header states: a BMP that claims 60000 rows top-down makes it allocate and write far
// past what the file holds. Here the stated size must be within the program's limits, and the
// file must be long enough for the rows it claims.

#include <cstdint>
#include <cstdio>

#include "protocol/DecodeStream.h"

namespace decoder {

enum class HeaderVerdict { kPlausible, kTooLarge, kDamaged };

// The verdict on the header of file (read from its start, left at its start) for the format
// the helper will ask DevIL to read. Formats without such a check are always plausible.
HeaderVerdict CheckHeader(std::FILE* file, uint64_t fileSize, unsigned devilType, const SizeLimits& limits);

}  // namespace decoder
