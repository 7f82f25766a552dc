#include "image/PlaneBytes.h"

namespace image {

bool HasColourPlanes(const CImageRecord& record) { return record.red.data && record.green.data && record.blue.data; }

std::vector<uint8_t> ColoursWithOpacity(const CImageRecord& record) {
  if (!HasColourPlanes(record) || !record.HasAlpha() || record.alpha.sizeX != record.red.sizeX ||
      record.alpha.sizeY != record.red.sizeY) {
    return {};
  }
  const size_t width = size_t(record.red.sizeX), height = size_t(record.red.sizeY);
  std::vector<uint8_t> pixels(width * height * 4);
  const float* const* planes[4] = {record.red.data, record.green.data, record.blue.data, record.alpha.data};
  // Column by column, the way the planes are stored.
  for (size_t x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) {
      const float* column = planes[c][x];
      uint8_t* out = pixels.data() + x * 4 + size_t(c);
      for (size_t y = 0; y < height; ++y, out += width * 4) *out = SampleToByte(column[y]);
    }
  }
  return pixels;
}

std::unique_ptr<platform::CDib> ColoursAsBitmap(const CImageRecord& record) {
  if (!HasColourPlanes(record) || record.red.sizeX < 1 || record.red.sizeY < 1) return nullptr;
  const int32_t width = record.red.sizeX, height = record.red.sizeY;
  std::unique_ptr<platform::CDib> bitmap = platform::CDib::Create(platform::MakeHeader24(width, height));
  if (!bitmap) return nullptr;
  // Column by column, the way the planes are stored; a pixel is blue, green, red.
  const float* const* planes[3] = {record.blue.data, record.green.data, record.red.data};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap->Row(y);
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) row[3 * x + c] = SampleToByte(planes[c][x][y]);
    }
  }
  return bitmap;
}

}  // namespace image
