#include "viewer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Services.h"

namespace viewer {

namespace {

bool NotWhole(double value) {
  return std::fabs(value - std::floor(value)) >= 1e-10 && std::fabs(value - std::ceil(value)) >= 1e-10;
}

void CheckMagnification(double ratioX, double ratioY) {
  if (ratioX > 0.9999 && ratioY > 0.9999) return;
  if (std::fabs(ratioX - ratioY) > 1e-10) platform::Services().Beep(3333, 166);
  if (NotWhole(1 / ratioX) || NotWhole(1 / ratioY)) platform::Services().Beep(3333, 166);
}

// Index tables reused between calls, so that rendering allocates only when the view grows.
std::vector<int32_t>& ColumnTable() {
  static std::vector<int32_t> table;
  return table;
}
std::vector<int32_t>& RowTable() {
  static std::vector<int32_t> table;
  return table;
}

// Columns are rendered in narrow bands: the planes are read down their columns, the way they
// are stored, while each bitmap row receives a few neighbouring pixels at a time.
constexpr int kBand = 8;

}  // namespace

bool HasColourPlanes(const image::CImageRecord& record) {
  return record.red.data && record.green.data && record.blue.data;
}

bool RenderRegion(image::CImageRecord& record, const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight,
                  int sL, int sT, int sR, int sB, int dL, int dT, int dR, int dB) {
  if (!HasColourPlanes(record)) return false;
  image::CRasterImage& raster = record.raster;
  if (bitmapWidth < 1) bitmapWidth = raster.valid ? raster.width : record.width;
  if (bitmapHeight < 1) bitmapHeight = raster.valid ? raster.height : record.height;
  if (!raster.CreateBitmap(dc, bitmapWidth, bitmapHeight)) return false;

  const double ratioX = double(sR - sL + 1) / double(dR - dL + 1);
  const double ratioY = double(sB - sT + 1) / double(dB - dT + 1);
  CheckMagnification(ratioX, ratioY);
  if (dB < dT) return true;

  const platform::CDib* bitmap = raster.bitmap.get();
  const int bw = bitmap->Width(), bh = bitmap->Height();
  const int uFirst = std::max(dL, 0), uLast = std::min(dR, bw - 1);
  const int vFirst = std::max(dT, 0), vLast = std::min(dB, bh - 1);
  if (uLast < uFirst || vLast < vFirst) return true;
  const int maxX = record.red.sizeX - 1, maxY = record.red.sizeY - 1;

  // The positions accumulate as the renderer steps: along a row from dL, and up the rows
  // from dB; the tables hold them for the part of the destination inside the bitmap.
  std::vector<int32_t>& xs = ColumnTable();
  std::vector<int32_t>& ys = RowTable();
  if (xs.size() < size_t(uLast - uFirst + 1)) xs.resize(size_t(uLast - uFirst + 1));
  if (ys.size() < size_t(vLast - vFirst + 1)) ys.resize(size_t(vLast - vFirst + 1));
  double x = sL + ratioX * 0.5;
  for (int u = dL; u <= uLast; ++u, x += ratioX) {
    if (u >= uFirst) xs[size_t(u - uFirst)] = std::clamp(static_cast<int32_t>(x), 0, maxX);
  }
  double y = sT + ratioY * (dB - dT + 0.5);
  for (int v = dB; v >= vFirst; --v, y -= ratioY) {
    if (v <= vLast) ys[size_t(v - vFirst)] = std::clamp(static_cast<int32_t>(y), 0, maxY);
  }

  float* const* red = record.red.data;
  float* const* green = record.green.data;
  float* const* blue = record.blue.data;
  for (int band = uFirst; band <= uLast; band += kBand) {
    const int bandEnd = std::min(band + kBand - 1, uLast);
    const int count = bandEnd - band + 1;
    const float* r[kBand];
    const float* g[kBand];
    const float* b[kBand];
    for (int k = 0; k < count; ++k) {
      const int32_t column = xs[size_t(band + k - uFirst)];
      r[k] = red[column];
      g[k] = green[column];
      b[k] = blue[column];
    }
    for (int v = vLast; v >= vFirst; --v) {
      const int32_t row = ys[size_t(v - vFirst)];
      uint8_t* pixel = bitmap->Row(v) + size_t(band) * 3;
      for (int k = 0; k < count; ++k, pixel += 3) {
        pixel[0] = SampleToByte(b[k][row]);
        pixel[1] = SampleToByte(g[k][row]);
        pixel[2] = SampleToByte(r[k][row]);
      }
    }
  }
  return true;
}

}  // namespace viewer
