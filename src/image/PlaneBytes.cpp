/*
 * Turns a record's float planes, stored as columns indexed [x][y], into packed buffers with the
 * top row first: 8-bit bytes through SampleToByte, 16-bit samples through SampleToDeep, or a
 * 24-bit bitmap. Each converter first checks that the planes it reads exist and have the expected
 * size. It then walks column by column, writing each sample at x times channels plus c and moving
 * one whole output row per y.
 */
#include "image/PlaneBytes.h"

namespace image {

bool HasColourPlanes(const CImageRecord& record) { return record.red.data && record.green.data && record.blue.data; }

bool HasMatchingOpacity(const CImageRecord& record) {
  return HasColourPlanes(record) && record.HasAlpha() && record.alpha.sizeX == record.red.sizeX &&
         record.alpha.sizeY == record.red.sizeY;
}

void ColourRows(const CImageRecord& record, int32_t top, int32_t rows, bool withOpacity, uint8_t* out) {
  const size_t width = size_t(record.red.sizeX), channels = withOpacity ? 4 : 3;
  // Without opacity the first plane is blue, so out gets the bitmap's blue-green-red order;
  // planes[3] is read only when channels is 4.
  const float* const* planes[4] = {withOpacity ? record.red.data : record.blue.data, record.green.data,
                                   withOpacity ? record.blue.data : record.red.data, record.alpha.data};
  // Column by column, the way the planes are stored.
  for (size_t x = 0; x < width; ++x) {
    for (size_t c = 0; c < channels; ++c) {
      const float* column = planes[c][x] + top;
      uint8_t* sample = out + x * channels + c;
      // Example: width 4 with opacity, x 2, c 1 (green), y 3 lands at 2*4+1+3*16 = 57.
      for (int32_t y = 0; y < rows; ++y, sample += width * channels) *sample = SampleToByte(column[y]);
    }
  }
}

std::vector<uint8_t> ColoursWithOpacity(const CImageRecord& record) {
  if (!HasMatchingOpacity(record)) return {};
  // Sized from red's extents, which ColourRows also takes as the width.
  std::vector<uint8_t> pixels(size_t(record.red.sizeX) * size_t(record.red.sizeY) * 4);
  ColourRows(record, 0, record.red.sizeY, true, pixels.data());
  return pixels;
}

std::vector<uint16_t> DeepSamples(const CImageRecord& record) {
  if (record.levels != kDeepLevels || record.width < 1 || record.height < 1) return {};
  const CSamplePlane<float>& shape = record.colour ? record.red : record.grey;
  if (record.colour ? !HasColourPlanes(record) : !record.grey.data) return {};
  // The planes must match the record's own width and height, because the loops below index by
  // those.
  if (shape.sizeX != record.width || shape.sizeY != record.height) return {};
  // Opacity goes along where ColoursWithOpacity gives it: with the colour planes.
  const bool withAlpha = record.colour && record.HasAlpha() && record.alpha.sizeX == record.width &&
                         record.alpha.sizeY == record.height;
  const size_t width = size_t(record.width), height = size_t(record.height), channels = withAlpha ? 4 : 3;
  std::vector<uint16_t> samples(width * height * channels);
  // Grey records repeat the grey plane in all three channels and never carry opacity.
  const float* const* planes[4] = {record.colour ? record.red.data : record.grey.data,
                                   record.colour ? record.green.data : record.grey.data,
                                   record.colour ? record.blue.data : record.grey.data,
                                   withAlpha ? record.alpha.data : nullptr};
  // Column by column, the way the planes are stored.
  for (size_t x = 0; x < width; ++x) {
    for (size_t c = 0; c < channels; ++c) {
      const float* column = planes[c][x];
      uint16_t* out = samples.data() + x * channels + c;
      // SampleToDeep(128) gives 32896, and SampleToDeep(255) gives 65535, which is the clamp.
      for (size_t y = 0; y < height; ++y, out += width * channels) *out = SampleToDeep(column[y]);
    }
  }
  return samples;
}

std::unique_ptr<platform::CDib> ColoursAsBitmap(const CImageRecord& record) {
  // Sizes come from red alone; green and blue are read at the same indices.
  if (!HasColourPlanes(record) || record.red.sizeX < 1 || record.red.sizeY < 1) return nullptr;
  const int32_t width = record.red.sizeX, height = record.red.sizeY;
  std::unique_ptr<platform::CDib> bitmap = platform::CDib::Create(platform::MakeHeader24(width, height));
  if (!bitmap) return nullptr;
  // Column by column, the way the planes are stored; a pixel is blue, green, red.
  const float* const* planes[3] = {record.blue.data, record.green.data, record.red.data};
  for (int32_t y = 0; y < height; ++y) {
    // Rows are reached through Row(y), and only the first 3*width bytes of each row are written.
    uint8_t* row = bitmap->Row(y);
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) row[3 * x + c] = SampleToByte(planes[c][x][y]);
    }
  }
  return bitmap;
}

}  // namespace image
