#pragma once
// A decoded picture held whole in the helper: what the readers other than DevIL produce, and
// what a picture that must be turned upright is gathered into first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgr;    // width x height x 3 bytes, blue-green-red, the top row first
  std::vector<uint8_t> alpha;  // width x height bytes, the top row first; empty without alpha
  // For a file of more than 8 bits a channel: its samples scaled to 16 bits, width x height
  // pixels of red, green, blue and (with alpha) opacity, the top row first; bgr and alpha hold
  // them rounded to 8 bits. Empty for a picture of 8 bits.
  std::vector<uint16_t> deep;
  int sourceBitsPerChannel = 8;
  bool firstFrameOnly = false;  // the file is an animation of several frames; this is its first

  // Makes room for the size; false when the memory is not there.
  bool Allocate(uint32_t newWidth, uint32_t newHeight, bool withAlpha);
  // Makes room for the 16-bit samples of the allocated size and marks the picture as of 16 bits.
  bool AllocateDeep();
  size_t DeepChannels() const { return alpha.empty() ? 3 : 4; }
};

// A sample of maxValue levels (1023 for 10 bits, 65535 for 16) scaled to 16 bits.
inline uint16_t ScaleTo16(uint32_t value, uint32_t maxValue) {
  return uint16_t((uint64_t(value) * 65535 + maxValue / 2) / maxValue);
}

// A sample of a deeper channel (maximum value maxValue: 65535 for 16 bits, 1023 for 10) as the
// nearest 8-bit value on the same scale: 0x00FF becomes 1 (cutting to the high byte gives 0) and
// 0x7F80 becomes 127 (rounding the high byte gives 128).
inline uint8_t RoundTo8(uint32_t value, uint32_t maxValue) {
  return uint8_t((uint64_t(value) * 255 + maxValue / 2) / maxValue);
}

// The picture as EXIF orientation (1 to 8) says it is meant to be seen; orientation 1 and
// values outside 1 to 8 leave it as it is. Turned pictures swap width and height.
bool Orient(Picture& picture, int orientation);

}  // namespace decoder
