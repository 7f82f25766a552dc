/*
 * Moves a decoded picture into a record's float sample planes, and copies planes between records.
 * RasterToRecord sizes the planes through AllocatePlanes, then fills them either from the raster's
 * 16-bit samples (DeepToPlanes) or from its 24-bit bitmap (RasterToPlanes), and moves any opacity
 * into the alpha plane with OpacityToPlane. CopyRecord sizes the target like the source and hands
 * the whole area to CopyRegion. The block operations first clip each axis with ClipAxis, then give
 * column ranges and a byte count to ForColumnRanges. Planes are indexed data[x][y], each column
 * contiguous in y, while bitmaps and decoded buffers run row by row.
 */
#include "image/ImageRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/ColumnRanges.h"

namespace image {

CImageRecord::CImageRecord(bool colour, int32_t width, int32_t height) : colour(colour) {
  // The bool maps onto AllocatePlanes' layout code, 1 for colour and 0 for grey.
  if (width > 0 && height > 0) AllocatePlanes(width, height, colour ? 1 : 0, true);
}

CImageRecord::~CImageRecord() {
  raster.ReleaseBitmap();
  grey.Release();
  red.Release();
  green.Release();
  blue.Release();
  alpha.Release();
  width = height = 0;
  valid = false;
}

bool CImageRecord::AllocatePlanes(int32_t newWidth, int32_t newHeight, int layout, bool releaseOther) {
  if (newWidth < 1 || newHeight < 1) return false;
  // A negative layout keeps the current one: layout -1 on a grey record gives grey planes.
  const bool newColour = layout < 0 ? colour : layout > 0;
  // Cleared before any resize, so a failure part way never leaves the record marked valid.
  valid = false;
  bool allocated;
  if (newColour) {
    // The && stops at the first failed Resize; ReleasePlanes below then frees whatever was already
    // resized.
    allocated = red.Resize(newWidth, newHeight) && green.Resize(newWidth, newHeight) &&
                blue.Resize(newWidth, newHeight);
    // With releaseOther false the grey plane stays beside the colour planes, so both layouts can
    // hold storage at once.
    if (releaseOther) grey.Release();
  } else {
    allocated = grey.Resize(newWidth, newHeight);
    if (releaseOther) {
      red.Release();
      green.Release();
      blue.Release();
    }
  }
  if (!allocated) {
    ReleasePlanes();
    return false;
  }
  // An opacity plane of other extents describes no pixel of the new planes.
  if (alpha.sizeX != newWidth || alpha.sizeY != newHeight) alpha.Release();
  width = newWidth;
  height = newHeight;
  colour = newColour;
  valid = true;
  return true;
}

void CImageRecord::ReleasePlanes() {
  grey.Release();
  red.Release();
  green.Release();
  blue.Release();
  alpha.Release();
  width = height = 0;
  valid = false;
}

bool CImageRecord::AllocateAlpha() {
  if (width < 1 || height < 1) {
    alpha.Release();
    return false;
  }
  // An existing plane of the right extents keeps its samples and is not refilled with 255.
  if (alpha.data && alpha.sizeX == width && alpha.sizeY == height) return true;
  if (!alpha.Resize(width, height)) return false;
  // Each column x holds height samples, so one fill_n sets a whole column.
  for (int32_t x = 0; x < width; ++x) std::fill_n(alpha.data[x], height, 255.0f);
  return true;
}

namespace {

// Clips one axis of a block read from [readStart, readStart + n) inside [readLow, readHigh]
// and written from writeStart inside [writeLow, writeHigh]; false when nothing is left.
bool ClipAxis(int32_t& readStart, int32_t& writeStart, int32_t& n, int32_t readLow, int32_t readHigh,
              int32_t writeLow, int32_t writeHigh) {
  // shift moves the start far enough to satisfy both lower bounds. Example: readStart -3,
  // writeStart 5, n 10, read bounds 0..99, write bounds 0..8 give shift 3, start 0, to 8, end
  // min(6, 99, 0) = 0, so n becomes 1. The 64-bit arithmetic keeps extreme values from
  // overflowing.
  const int64_t shift = std::max<int64_t>({0, int64_t(readLow) - readStart, int64_t(writeLow) - writeStart});
  int64_t start = readStart + shift, to = writeStart + shift;
  // The third term turns the write side's upper bound into read coordinates.
  const int64_t end = std::min<int64_t>({int64_t(readStart) + n - 1, readHigh, start + (int64_t(writeHigh) - to)});
  if (end < start) return false;
  readStart = int32_t(start);
  writeStart = int32_t(to);
  n = int32_t(end - start + 1);
  return true;
}

}  // namespace

bool RasterToPlanes(const platform::CDib* bitmap, bool colour, float** grey, float** red, float** green,
                    float** blue, double weightR, double weightG, double weightB, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, int32_t bx, int32_t by, int32_t px, int32_t py, int32_t nx,
                    int32_t ny) {
  if (!bitmap) return false;
  // The colour layout needs all three colour planes; the grey layout needs only grey.
  if (colour ? !(red && green && blue) : !grey) return false;
  platform::BitmapDescription description;
  bitmap->Describe(description);
  if (!description.bits) return false;
  // Clip in bitmap coordinates: to the bitmap, and to the plane bounds shifted into it.
  if (!ClipAxis(bx, px, nx, 0, description.width - 1, x0, x1)) return false;
  if (!ClipAxis(by, py, ny, 0, description.height - 1, y0, y1)) return false;
  // The planes are stored by column and the bitmap by row, so the block is read in strips of a
  // few columns: every row of a strip then writes into the same few cache lines and pages,
  // where a whole row at a time would touch a new page for every pixel.
  constexpr int32_t kStrip = 64;
  // Takes a half-open range [first, end) of columns within the clipped block.
  const auto convertColumns = [&](int32_t first, int32_t end) {
    for (int32_t a0 = first; a0 < end; a0 += kStrip) {
      const int32_t n = std::min(kStrip, end - a0);
      const int32_t u0 = px + a0;
      // Each row writes different samples, so visiting them from the last row up does not change
      // the result.
      for (int32_t b = ny - 1; b >= 0; --b) {
        // Three bytes a pixel, stored blue, green, red, so column bx + a0 starts 3 * (bx + a0)
        // bytes into the row.
        const uint8_t* pixel = bitmap->Row(by + b) + int64_t(bx + a0) * 3;
        const int32_t v = py + b;
        if (colour) {
          for (int32_t a = 0; a < n; ++a, pixel += 3) {
            red[u0 + a][v] = pixel[2];
            green[u0 + a][v] = pixel[1];
            blue[u0 + a][v] = pixel[0];
          }
        } else {
          for (int32_t a = 0; a < n; ++a, pixel += 3) {
            // A pure red pixel (0, 0, 255) gives 0.299 * 255 = 76.245.
            grey[u0 + a][v] = float(weightB * pixel[0] + weightG * pixel[1] + weightR * pixel[2]);
          }
        }
      }
    }
  };
  // The byte count covers every plane written: a 100 by 50 colour block is 100 * 50 * 4 * 3 =
  // 60000 bytes.
  ForColumnRanges(nx, size_t(nx) * size_t(ny) * sizeof(float) * (colour ? 3 : 1), convertColumns);
  return true;
}

bool OpacityToPlane(const uint8_t* bytes, int32_t width, int32_t height, CImageRecord& record) {
  // Every failure path ends with no opacity plane, so no stale opacity from an earlier picture
  // survives.
  if (!bytes || width != record.width || height != record.height || !record.AllocateAlpha()) {
    record.alpha.Release();
    return false;
  }
  for (int32_t x = 0; x < width; ++x) {
    float* column = record.alpha.data[x];
    // The bytes run row by row: pixel (x, y) is at y * width + x, so a column starts at x and
    // steps by width.
    const uint8_t* from = bytes + x;
    for (int32_t y = 0; y < height; ++y, from += width) column[y] = *from;
  }
  return true;
}

namespace {

// The 16-bit samples (red, green, blue and, with opacity, opacity a pixel, the top row first)
// into the record's planes, each v as v / 257; grey takes the weighted sum of the colours so
// scaled, in double precision.
bool DeepToPlanes(const std::vector<uint16_t>& deep, bool withAlpha, CImageRecord& record) {
  const size_t channels = withAlpha ? 4 : 3;
  const size_t width = size_t(record.width), height = size_t(record.height);
  // A mismatch returns before any plane is written: a 10 by 2 picture with opacity needs 80
  // samples.
  if (deep.size() != width * height * channels) return false;
  // The new plane starts at 255, but the loop below overwrites every sample.
  if (withAlpha && !record.AllocateAlpha()) return false;
  const auto convertColumns = [&](int32_t first, int32_t end) {
    for (int32_t x = first; x < end; ++x) {
      // Pixel (x, y) starts at (y * width + x) * channels, so the walk starts at x * channels and
      // steps a whole row.
      const uint16_t* pixel = deep.data() + size_t(x) * channels;
      const size_t step = width * channels;
      for (size_t y = 0; y < height; ++y, pixel += step) {
        if (record.colour) {
          record.red.data[x][y] = DeepLevelSample(pixel[0]);
          record.green.data[x][y] = DeepLevelSample(pixel[1]);
          record.blue.data[x][y] = DeepLevelSample(pixel[2]);
        } else {
          // 65535 / 257 is exactly 255, so the deepest level reaches the top of the byte scale.
          const double r = pixel[0] / 257.0, g = pixel[1] / 257.0, b = pixel[2] / 257.0;
          record.grey.data[x][y] = float(record.weightB * b + record.weightG * g + record.weightR * r);
        }
        if (withAlpha) record.alpha.data[x][y] = DeepLevelSample(pixel[3]);
      }
    }
  };
  ForColumnRanges(int32_t(width), width * height * sizeof(float) * channels, convertColumns);
  return true;
}

}  // namespace

RasterToRecordResult RasterToRecord(CImageRecord& record, bool colour) {
  CRasterImage& raster = record.raster;
  // On failure nothing is converted, and the raster keeps its samples and opacity.
  if (!record.AllocatePlanes(raster.width, raster.height, colour ? 1 : 0, true)) {
    return RasterToRecordResult::kNoPlaneMemory;
  }
  record.levels = kByteLevels;
  if (!raster.deep.empty()) {
    // Dropped first, so a deep picture without opacity leaves the record with none.
    record.alpha.Release();
    const bool withAlpha = !raster.alpha.empty();
    if (!DeepToPlanes(raster.deep, withAlpha, record)) {
      record.alpha.Release();
      return withAlpha && !record.HasAlpha() ? RasterToRecordResult::kNoOpacityMemory
                                             : RasterToRecordResult::kNotConverted;
    }
    record.levels = kDeepLevels;
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<uint16_t>().swap(raster.deep);
    std::vector<uint8_t>().swap(raster.alpha);
    return RasterToRecordResult::kFilled;
  }
  // The whole bitmap goes to the planes' origin; the plane bounds equal the raster's extents, so
  // nothing is clipped.
  if (!RasterToPlanes(raster.bitmap.get(), record.colour, record.grey.data, record.red.data, record.green.data,
                      record.blue.data, record.weightR, record.weightG, record.weightB, 0, 0, raster.width - 1,
                      raster.height - 1, 0, 0, 0, 0, raster.width, raster.height)) {
    return RasterToRecordResult::kNotConverted;
  }
  // Planes of the same size keep their opacity plane, which belongs to the picture before.
  record.alpha.Release();
  // On failure the colour planes are already filled; only the opacity is missing, and the raster
  // keeps its opacity bytes.
  if (!raster.alpha.empty() && !OpacityToPlane(raster.alpha.data(), raster.width, raster.height, record)) {
    return RasterToRecordResult::kNoOpacityMemory;
  }
  std::vector<uint8_t>().swap(raster.alpha);
  return RasterToRecordResult::kFilled;
}

bool CopyRegion(CImageRecord& target, const CImageRecord& source, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                int32_t w, int32_t h) {
  // Each record is checked against its own layout, since the two may differ.
  const bool sourceReady = source.colour
                               ? source.red.HasStorage() && source.green.HasStorage() && source.blue.HasStorage()
                               : source.grey.HasStorage();
  const bool targetReady = target.colour
                               ? target.red.HasStorage() && target.green.HasStorage() && target.blue.HasStorage()
                               : target.grey.HasStorage();
  if (!sourceReady || !targetReady) return false;
  const CSamplePlane<float>& sourceShape = source.colour ? source.red : source.grey;
  const CSamplePlane<float>& targetShape = target.colour ? target.red : target.grey;
  // Clipping uses the plane's storage extents, not the record's width and height fields.
  if (!ClipAxis(sx, dx, w, 0, sourceShape.sizeX - 1, 0, targetShape.sizeX - 1)) return false;
  if (!ClipAxis(sy, dy, h, 0, sourceShape.sizeY - 1, 0, targetShape.sizeY - 1)) return false;

  // An opacity plane whose extents differ from the colour planes counts as absent.
  const auto hasAlpha = [](const CImageRecord& record, const CSamplePlane<float>& shape) {
    return record.alpha.HasStorage() && record.alpha.sizeX == shape.sizeX && record.alpha.sizeY == shape.sizeY;
  };
  const bool alphaTarget = hasAlpha(target, targetShape), alphaSource = hasAlpha(source, sourceShape);

  // Columns are contiguous in y, so the copies walk column by column.
  const size_t columnBytes = size_t(h) * sizeof(float);
  const auto copyColumns = [&](int32_t first, int32_t end) {
    auto copyPlane = [&](CSamplePlane<float>& to, const CSamplePlane<float>& from) {
      // Each column is one contiguous run of h floats, so one memcpy copies it.
      for (int32_t a = first; a < end; ++a) std::memcpy(to.data[dx + a] + dy, from.data[sx + a] + sy, columnBytes);
    };
    if (target.colour && source.colour) {
      copyPlane(target.red, source.red);
      copyPlane(target.green, source.green);
      copyPlane(target.blue, source.blue);
    } else if (target.colour) {
      copyPlane(target.red, source.grey);
      copyPlane(target.green, source.grey);
      copyPlane(target.blue, source.grey);
    } else if (source.colour) {
      // Colour into grey mixes the float samples with the source's weights.
      for (int32_t a = first; a < end; ++a) {
        const float* r = source.red.data[sx + a] + sy;
        const float* g = source.green.data[sx + a] + sy;
        const float* b = source.blue.data[sx + a] + sy;
        float* out = target.grey.data[dx + a] + dy;
        for (int32_t k = 0; k < h; ++k) {
          out[k] = float(r[k] * source.weightR + g[k] * source.weightG + b[k] * source.weightB);
        }
      }
    } else {
      copyPlane(target.grey, source.grey);
    }
    if (alphaTarget) {
      if (alphaSource) {
        copyPlane(target.alpha, source.alpha);
      } else {
        // A target with opacity gets 255, fully opaque, where the source has none.
        for (int32_t a = first; a < end; ++a) std::fill_n(target.alpha.data[dx + a] + dy, h, 255.0f);
      }
    }
  };
  // Used only for the byte count: a colour target with opacity and w 10, h 20 gives 10 * 80 * 4 =
  // 3200 bytes.
  const int planes = (target.colour ? 3 : 1) + (alphaTarget ? 1 : 0);
  ForColumnRanges(w, size_t(w) * columnBytes * size_t(planes), copyColumns);
  return true;
}

void CopyRecord(CImageRecord& target, const CImageRecord& source) {
  // Returns before anything changes, the valid flag included.
  if (source.width < 1 || source.height < 1) return;
  target.valid = false;
  bool allocated;
  if (source.colour) {
    allocated = target.red.Resize(source.width, source.height) &&
                target.green.Resize(source.width, source.height) &&
                target.blue.Resize(source.width, source.height);
    // The other layout is always released here, unlike AllocatePlanes with releaseOther false.
    target.grey.Release();
  } else {
    allocated = target.grey.Resize(source.width, source.height);
    target.red.Release();
    target.green.Release();
    target.blue.Release();
  }
  if (source.alpha.HasStorage()) {
    // Skipped when the colour planes already failed, and then everything is released below.
    allocated = allocated && target.alpha.Resize(source.width, source.height);
  } else {
    target.alpha.Release();
  }
  if (!allocated) {
    target.ReleasePlanes();
    return;
  }
  target.colour = source.colour;
  target.levels = source.levels;
  target.width = source.width;
  target.height = source.height;
  target.valid = true;
  // Both records now have planes of the same size, so clipping keeps the whole picture.
  CopyRegion(target, source, 0, 0, 0, 0, source.width, source.height);
}

}  // namespace image
