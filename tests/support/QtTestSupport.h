#pragma once
// What every test of a window shares: a headless Qt started once per process with the text
// renderer and the message queue in place, small 24-bit BMP files, and pixel readers.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Dib.h"

namespace qttest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& c, std::ostream* os);

// Starts the QApplication once per process on the offscreen platform (unless another one is
// asked for), with high-DPI scaling off so that one client pixel is one device pixel.
void EnsureQt(const char* programName);

// Writes a 24-bit BMP whose pixel (x, y), 0 = top row, is colour(x, y); the colours are asked
// for row by row from the top, left to right.
void WriteBmp(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& colour);
// A colour unique to each pixel of a small image, so that any misplacement shows.
Rgb PatternColour(int x, int y);

Rgb PixelOf(const platform::CDib& bitmap, int x, int y);

}  // namespace qttest
