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

std::vector<uint16_t> DeepSamples(const CImageRecord& record) {
  if (record.levels != kDeepLevels || record.width < 1 || record.height < 1) return {};
  const CSamplePlane<float>& shape = record.colour ? record.red : record.grey;
  if (record.colour ? !HasColourPlanes(record) : !record.grey.data) return {};
  if (shape.sizeX != record.width || shape.sizeY != record.height) return {};
  // Opacity goes along where ColoursWithOpacity gives it: with the colour planes.
  const bool withAlpha = record.colour && record.HasAlpha() && record.alpha.sizeX == record.width &&
                         record.alpha.sizeY == record.height;
  const size_t width = size_t(record.width), height = size_t(record.height), channels = withAlpha ? 4 : 3;
  std::vector<uint16_t> samples(width * height * channels);
  const float* const* planes[4] = {record.colour ? record.red.data : record.grey.data,
                                   record.colour ? record.green.data : record.grey.data,
                                   record.colour ? record.blue.data : record.grey.data,
                                   withAlpha ? record.alpha.data : nullptr};
  // Column by column, the way the planes are stored.
  for (size_t x = 0; x < width; ++x) {
    for (size_t c = 0; c < channels; ++c) {
      const float* column = planes[c][x];
      uint16_t* out = samples.data() + x * channels + c;
      for (size_t y = 0; y < height; ++y, out += width * channels) *out = SampleToDeep(column[y]);
    }
  }
  return samples;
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
