#pragma once
// Writing a deformation's source map as an OpenEXR image in the convention compositors take
// for an "STMap": each pixel's red channel holds the horizontal source coordinate s and its
// green channel the vertical one t, both as fractions of the picture (0 to 1), s running right
// and t running up, each measured to the sampled pixel's centre, so that the identity map of a
// W by H picture holds ((x + 0.5) / W, 1 - (y + 0.5) / H) at pixel (x, y).

#include <cstdint>
#include <cstdio>
#include <string>

namespace image {

struct StMapPicture {
  int32_t width = 0;
  int32_t height = 0;
  // The source point of pixel (x, y), in pixels of the same width by height picture (centres
  // on whole numbers, y down), at [y * width + x].
  const float* sourceX = nullptr;
  const float* sourceY = nullptr;
};

// The s and t of a source point (sx, sy) in a width by height picture.
inline float StMapS(double sx, int32_t width) { return float((sx + 0.5) / width); }
inline float StMapT(double sy, int32_t height) { return float(1.0 - (sy + 0.5) / height); }

// Encodes the map into file as a single-part scanline OpenEXR image with two 32-bit float
// channels, R (s) and G (t), ZIP-compressed, top row first. The file is left open for the
// caller to flush and close. False, with problem set to OpenEXR's message, when the picture is
// empty or the encoding or the file fails (errno then tells a failed write apart).
bool WriteStMap(std::FILE* file, const StMapPicture& picture, std::string& problem);

}  // namespace image
