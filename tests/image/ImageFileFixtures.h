#pragma once
// Small image files built by the tests themselves: by hand where the format is simple enough
// to write byte by byte (BMP, GIF, ICO), through DevIL for the rest.

#include <cstdint>
#include <string>
#include <vector>

#include "image/RasterImage.h"

namespace fixtures {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// An image held top row first, the way a person reads it.
struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Every pixel a different colour, so a flip, mirror or channel swap shows.
TestImage Pattern(int width, int height);
// Gentle gradients in every channel, each along another direction: what JPEG keeps well.
TestImage Smooth(int width, int height);

std::string BmpBytes(const TestImage& image);  // 24-bit, bottom-up
std::string GifBytes(const TestImage& image);  // at most 256 colours
std::string IcoBytes(const TestImage& image);  // one 24-bit icon image

// How DevIL is asked to lay the pixels out before writing them.
enum class DevilLayout { kRgb, kGrey, kAlpha, kRgb16, kPalette, kInterlaced };
// Writes the image with DevIL in the format the extension of path names.
bool SaveWithDevil(const std::string& path, const TestImage& image, DevilLayout layout = DevilLayout::kRgb,
                   int jpegQuality = 99);

// Damaged files that DevIL cannot survive, regenerated from a sound file and a few byte edits.
// A PNG whose image data chunk claims 2 GiB but whose file ends 400 bytes into it: DevIL
// decodes stale buffers for that many bytes, which takes it many seconds.
std::string HangingPng(const std::string& scratchPath);

// A run-length TGA of 64 by 48 pixels whose data ends after four runs of one row each: DevIL
// accepts it and leaves the other rows as the heap had them.
std::string UninitialisedTga();

// Small files that announce huge pictures ("bombs"):
// a JPEG of a few kilobytes (DevIL's 64 by 64 picture) whose frame header claims width by height;
std::string JpegClaiming(const std::string& scratchPath, int width, int height);
// an animated WebP of a few hundred bytes, two 16 by 16 frames on a side by side canvas;
std::string AnimatedWebpCanvas(int side);
// a GIF of 8 by 8 pixels of data whose screen and frame claim width by height.
std::string GifClaiming(int width, int height);

// A 64 by 1 icon whose bitmap header gives a height of 1 where colour and mask rows together
// count 2, with the given bits per pixel (24 or 32): DevIL makes a picture of one row from a
// buffer of none, and its pixels are whatever the heap held beyond it.
std::string IcoWithHalfHeight(int bits);

void WriteFile(const std::string& path, const std::string& bytes);
// True when no child of this process is left, running or unreaped.
bool NoChildrenLeft();
std::string ReadFile(const std::string& path);

// The pixel at (x, y), 0 = top row, read from the raster's bytes by the bitmap format alone.
Rgb RasterPixel(const image::CRasterImage& raster, int x, int y);
// The largest difference in any channel between the raster and the image; 256 for a size
// mismatch.
int LargestDifference(const image::CRasterImage& raster, const TestImage& image);

// A fresh directory under the system's temporary folder, removed with everything in it.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> Names() const;  // entries, sorted
  std::string path;
};

}  // namespace fixtures
