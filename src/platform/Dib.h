#pragma once
// A device-independent bitmap: 24 bits per pixel, one plane, no compression, bottom-up rows
// padded to 4 bytes, each pixel blue, green, red. The pixel memory belongs to the bitmap.

#include <cstdint>
#include <memory>

namespace platform {

struct BitmapInfoHeader {
  int32_t size = 0;  // 40
  int32_t width = 0;
  int32_t height = 0;  // positive: bottom-up
  int16_t planes = 0;
  int16_t bitCount = 0;
  uint32_t compression = 0;  // 0: none
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

// What the platform reports about a bitmap; all zero when there is none.
struct BitmapDescription {
  int32_t width = 0;
  int32_t height = 0;
  int32_t widthBytes = 0;  // row length
  int16_t planes = 0;
  int16_t bitsPixel = 0;
  BitmapInfoHeader header;
  uint8_t* bits = nullptr;
};

// Bytes in one stored row of a 24-bit bitmap of this width.
constexpr int64_t RowLength24(int64_t width) { return ((24 * width + 31) / 32) * 4; }

// A 40-byte header for a 24-bit bottom-up bitmap of the given size.
BitmapInfoHeader MakeHeader24(int32_t width, int32_t height);

class CDib {
 public:
  // A zero-filled bitmap from the header, or nullptr when the header asks for anything but an
  // uncompressed 24-bit single-plane bitmap of positive width and non-zero height, or when the
  // memory cannot be had.
  static std::unique_ptr<CDib> Create(const BitmapInfoHeader& header);

  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;
  ~CDib();

  void Describe(BitmapDescription& description) const;
  int32_t Width() const { return header.width; }
  int32_t Height() const { return header.height < 0 ? -header.height : header.height; }
  int64_t RowLength() const { return RowLength24(header.width); }
  uint8_t* Bits() const { return bits; }
  // First byte of image row y, 0 = top.
  uint8_t* Row(int32_t y) const {
    return header.height > 0 ? bits + (int64_t(Height()) - 1 - y) * RowLength() : bits + int64_t(y) * RowLength();
  }

 private:
  CDib(const BitmapInfoHeader& header, uint8_t* bits) : header(header), bits(bits) {}
  BitmapInfoHeader header;
  uint8_t* bits;
};

}  // namespace platform
