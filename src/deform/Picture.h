#pragma once
// What a picture must be for a deformation, and what deforming it costs.

#include <cstdint>

#include "image/ImageRecord.h"

namespace deform {

// The smallest width and height of a picture a lattice is laid on.
inline constexpr int kSmallestImageSide = 40;

// Besides the loaded record's share, the starting picture and the finalize's side picture hold
// three float colour planes each, and the undo picture keeps as many samples of up to the whole
// picture; with opacity, a float opacity plane each.
inline constexpr uint64_t kEditorBytesPerPixel = image::kRecordBytesPerPixel + 3 * 3 * sizeof(float);
inline constexpr uint64_t kEditorOpacityBytesPerPixel = image::kRecordOpacityBytesPerPixel + 3 * sizeof(float);

}  // namespace deform
