#pragma once
// Animations read back by the formats' own readers (libwebp's demuxer, giflib's decoder), for
// the tests of what the program writes.

#include <array>
#include <string>
#include <vector>

#include "image/AnimationWriter.h"

namespace animationtest {

// What a reader finds in an animation.
struct ReadBack {
  bool read = false;
  int width = 0, height = 0;
  bool loopsForEver = false;
  std::vector<int> durations;  // milliseconds for WebP, hundredths for GIF
  std::vector<std::vector<std::array<int, 4>>> pixels;  // per frame, row by row, RGBA
};

ReadBack ReadWebp(const std::string& path);
ReadBack ReadGif(const std::string& path);
ReadBack Read(image::AnimationFormat format, const std::string& path);

}  // namespace animationtest
