#pragma once
// The user guide's pictures: panels of pictures side by side, written as one PNG by DevIL.

#include <cstdint>
#include <vector>

#include "image/ImageRecord.h"

namespace bench {

// Writes the colour panels left to right, gap white columns apart, each magnified zoom times
// from its pixel (left, top) on, side by side pixels of each shown; false when the file cannot
// be written.
bool WritePanels(const char* path, const std::vector<const image::CImageRecord*>& panels, int32_t left, int32_t top,
                 int32_t side, int32_t zoom, int32_t gap);

}  // namespace bench
