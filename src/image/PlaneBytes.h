#pragma once
// A picture's float planes as the bytes a bitmap or a file holds: each sample to its nearest
// integer, stored as its low 8 bits.

#include <cstdint>
#include <memory>
#include <vector>

#include "image/ImageRecord.h"
#include "platform/Dib.h"

namespace image {

// The byte a sample is drawn as: the nearest integer, halves away from zero, low 8 bits; no
// clamping, so 256 is drawn as 0 and -1 as 255.
// Worked out in single precision without rounding: the truncated value and the exact fraction
// left over decide the step away from zero.
inline uint8_t SampleToByte(float sample) {
  const int32_t whole = static_cast<int32_t>(sample);
  const float fraction = sample - static_cast<float>(whole);
  return static_cast<uint8_t>(whole + int32_t(fraction >= 0.5f) - int32_t(fraction <= -0.5f));
}

bool HasColourPlanes(const CImageRecord& record);

// The record has colour planes and an opacity plane of their size.
bool HasMatchingOpacity(const CImageRecord& record);

// Rows top to top + rows - 1 of a record with colour planes (and, withOpacity, a matching
// opacity plane) into out, each sample by SampleToByte, a row after the other without padding:
// red, green, blue and opacity bytes withOpacity, else blue, green, red as a bitmap's row.
void ColourRows(const CImageRecord& record, int32_t top, int32_t rows, bool withOpacity, uint8_t* out);

// The record's own pixels for a file: red, green, blue and opacity bytes, each sample by
// SampleToByte, width by height pixels, the top row first. Empty for a record without
// opacity or without colour planes.
std::vector<uint8_t> ColoursWithOpacity(const CImageRecord& record);

// The record's colours as a bitmap of its size, each sample by SampleToByte: the bitmap the
// viewer draws of an opaque record at zoom 1. Null without colour planes or memory.
std::unique_ptr<platform::CDib> ColoursAsBitmap(const CImageRecord& record);

// The 16-bit level a sample on the byte scale stands for: sample x 257 to the nearest integer,
// halves away from zero, clamped to 0..65535.
inline uint16_t SampleToDeep(float sample) {
  const double level = double(sample) * 257.0;
  if (!(level > 0.0)) return 0;
  if (level >= 65535.0) return 65535;
  return uint16_t(level + 0.5);
}

// For a record of kDeepLevels, its samples for a 16-bit file: red, green, blue and, with
// opacity in the colour layout (as ColoursWithOpacity), opacity, each by SampleToDeep, width by height pixels, the top row first (grey is
// given as three equal colours). Empty for a record of kByteLevels or without planes.
std::vector<uint16_t> DeepSamples(const CImageRecord& record);

}  // namespace image
