#include "viewer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Services.h"
#include "threads/WorkerPool.h"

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

constexpr int kTileColumns = 16;
constexpr int kTileRows = 256;

std::vector<uint32_t>& WordTable() {
  static std::vector<uint32_t> table;
  return table;
}

// SampleToByte, written so that the compiler can convert many at once.
inline uint32_t ByteOf(float sample) {
  const int32_t whole = static_cast<int32_t>(sample);
  const float fraction = sample - static_cast<float>(whole);
  return uint32_t(whole + int32_t(fraction >= 0.5f) - int32_t(fraction <= -0.5f)) & 0xFF;
}

// One pixel as the bitmap stores it, blue in the lowest byte, with a fourth byte to spare.
inline uint32_t PixelWord(float red, float green, float blue) {
  return ByteOf(blue) | (ByteOf(green) << 8) | (ByteOf(red) << 16);
}

// Writes n successive samples of one column to n successive rows as pixel words (the spare
// byte lands on the next pixel of the row).
#if defined(__SSE2__)
// SampleToByte on four lanes.
inline __m128i Bytes4(const float* at) {
  const __m128 sample = _mm_loadu_ps(at);
  __m128i whole = _mm_cvttps_epi32(sample);
  const __m128 fraction = _mm_sub_ps(sample, _mm_cvtepi32_ps(whole));
  whole = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
  whole = _mm_add_epi32(whole, _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f))));
  return _mm_and_si128(whole, _mm_set1_epi32(0xFF));
}

// The pixel words of four successive rows.
inline __m128i Words4(const float* red, const float* green, const float* blue) {
  const __m128i word = _mm_or_si128(Bytes4(blue), _mm_slli_epi32(Bytes4(green), 8));
  return _mm_or_si128(word, _mm_slli_epi32(Bytes4(red), 16));
}
#endif

// Two neighbouring columns at once: per row their six bytes go out in one 8-byte store, whose
// two spare bytes land on the pixel after them (rewritten when that column follows).
void WritePairRun(const float* const* red, const float* const* green, const float* const* blue, uint8_t* pixel,
                  ptrdiff_t rowStep, int n) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i lowPixel = _mm_set1_epi64x(0xFFFFFF);
  for (; k + 4 <= n; k += 4) {
    const __m128i left = Words4(red[0] + k, green[0] + k, blue[0] + k);
    const __m128i right = Words4(red[1] + k, green[1] + k, blue[1] + k);
    // Rows 0 and 1, then 2 and 3, as (left | right << 32) per 64-bit lane, then packed to
    // left | right << 24.
    for (__m128i pairs : {_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right)}) {
      const __m128i packed =
          _mm_or_si128(_mm_and_si128(pairs, lowPixel), _mm_slli_epi64(_mm_srli_epi64(pairs, 32), 24));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), packed);
      pixel += rowStep;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_unpackhi_epi64(packed, packed));
      pixel += rowStep;
    }
  }
#endif
  for (; k < n; ++k, pixel += rowStep) {
    const uint64_t pair = uint64_t(PixelWord(red[0][k], green[0][k], blue[0][k])) |
                          (uint64_t(PixelWord(red[1][k], green[1][k], blue[1][k])) << 24);
    std::memcpy(pixel, &pair, 8);
  }
}

void WriteRun(const float* red, const float* green, const float* blue, uint8_t* pixel, ptrdiff_t rowStep, int n) {
  int k = 0;
#if defined(__SSE2__)
  // Four rows at a time, then one 4-byte store per row.
  for (; k + 4 <= n; k += 4) {
    __m128i word = Words4(red + k, green + k, blue + k);
    for (int lane = 0; lane < 4; ++lane, pixel += rowStep) {
      const int32_t value = _mm_cvtsi128_si32(word);
      std::memcpy(pixel, &value, 4);
      word = _mm_srli_si128(word, 4);
    }
  }
#endif
  for (; k < n; ++k, pixel += rowStep) {
    const uint32_t word = PixelWord(red[k], green[k], blue[k]);
    std::memcpy(pixel, &word, 4);
  }
}

// A picture with opacity is shown over a light checkerboard of squares of this many image
// pixels, so that the squares move with the picture when it is panned or zoomed.
constexpr int32_t kCheckerSquare = 8;
constexpr uint32_t kCheckerLight = 255;
constexpr uint32_t kCheckerDark = 204;

// A colour byte seen with an opacity byte over a checkerboard byte, rounded to the nearest.
inline uint8_t OverChecker(uint32_t colour, uint32_t alpha, uint32_t checker) {
  return uint8_t((colour * alpha + checker * (255 - alpha) + 127) / 255);
}

// The destination columns of a picture with opacity, pixel by pixel over the checkerboard.
void WriteOverChecker(const image::CImageRecord& record, const std::vector<int32_t>& xs,
                      const std::vector<int32_t>& ys, int columns, int rows, uint8_t* firstPixel,
                      ptrdiff_t rowStep) {
  for (int u = 0; u < columns; ++u) {
    const int32_t column = xs[size_t(u)];
    const float* r = record.red.data[column];
    const float* g = record.green.data[column];
    const float* b = record.blue.data[column];
    const float* a = record.alpha.data[column];
    uint8_t* pixel = firstPixel + ptrdiff_t(u) * 3;
    for (int k = 0; k < rows; ++k, pixel += rowStep) {
      const int32_t y = ys[size_t(k)];
      const uint32_t checker = ((column / kCheckerSquare + y / kCheckerSquare) & 1) ? kCheckerDark : kCheckerLight;
      const uint32_t alpha = ByteOf(a[y]);
      pixel[0] = OverChecker(ByteOf(b[y]), alpha, checker);
      pixel[1] = OverChecker(ByteOf(g[y]), alpha, checker);
      pixel[2] = OverChecker(ByteOf(r[y]), alpha, checker);
    }
  }
}

// Destination columns handed to one runner at a time by the area-average renderer.
constexpr int kAverageBand = 8;

// The sums of one destination column: for every image row of the destination's rows, the
// samples of the column's image columns added up, one plane after another.
struct ColumnSums {
  std::vector<float> red, green, blue;
  void Resize(size_t rows) {
    if (red.size() < rows) {
      red.resize(rows);
      green.resize(rows);
      blue.resize(rows);
    }
  }
};

ColumnSums& RunnerSums() {
  thread_local ColumnSums sums;
  return sums;
}

// Adds n samples of a column to the sums; the first column of a pixel starts them.
inline void AddColumn(float* sums, const float* column, int n, bool first) {
  if (first) {
    std::memcpy(sums, column, sizeof(float) * size_t(n));
    return;
  }
  for (int k = 0; k < n; ++k) sums[k] += column[k];
}

// The runner's sums, row by row, of the columns x0 .. x1 of the rows top .. top + spanRows - 1
// as they are shown: the colours, or with opacity the colours over the checkerboard.
ColumnSums& ShownColumnSums(const image::CImageRecord& record, bool withAlpha, int x0, int x1, int top, int spanRows) {
  ColumnSums& sums = RunnerSums();
  sums.Resize(size_t(spanRows));
  for (int x = x0; x <= x1; ++x) {
    if (withAlpha) {
      const float* a = record.alpha.data[x] + top;
      const float* r = record.red.data[x] + top;
      const float* g = record.green.data[x] + top;
      const float* b = record.blue.data[x] + top;
      for (int k = 0; k < spanRows; ++k) {
        const int y = top + k;
        const uint32_t checker = ((x / kCheckerSquare + y / kCheckerSquare) & 1) ? kCheckerDark : kCheckerLight;
        const uint32_t alpha = ByteOf(a[k]);
        const float shownRed = OverChecker(ByteOf(r[k]), alpha, checker);
        const float shownGreen = OverChecker(ByteOf(g[k]), alpha, checker);
        const float shownBlue = OverChecker(ByteOf(b[k]), alpha, checker);
        sums.red[size_t(k)] = x == x0 ? shownRed : sums.red[size_t(k)] + shownRed;
        sums.green[size_t(k)] = x == x0 ? shownGreen : sums.green[size_t(k)] + shownGreen;
        sums.blue[size_t(k)] = x == x0 ? shownBlue : sums.blue[size_t(k)] + shownBlue;
      }
      continue;
    }
    AddColumn(sums.red.data(), record.red.data[x] + top, spanRows, x == x0);
    AddColumn(sums.green.data(), record.green.data[x] + top, spanRows, x == x0);
    AddColumn(sums.blue.data(), record.blue.data[x] + top, spanRows, x == x0);
  }
  return sums;
}

}  // namespace

AreaSpan CoveringPixels(int from, int to, int sourceFirst, int sourceCount, int viewCount) {
  AreaSpan span;
  if (sourceCount < 1 || viewCount < 1) return span;
  from = std::max(from, sourceFirst);
  to = std::min(to, sourceFirst + sourceCount - 1);
  if (to < from) return span;
  // The last bitmap pixel whose area starts at or before image pixel m is
  // floor(((m - sourceFirst + 1) * viewCount - 1) / sourceCount).
  auto lastStartingBy = [&](int m) {
    return int((int64_t(m - sourceFirst + 1) * viewCount - 1) / sourceCount);
  };
  span.first = std::clamp(lastStartingBy(from), 0, viewCount - 1);
  span.last = std::clamp(lastStartingBy(to), 0, viewCount - 1);
  return span;
}

namespace {

// The area averages of RenderAreaAverage, into a bitmap already made, without the warning.
void AverageInto(const image::CImageRecord& record, image::CRasterImage& raster, int sL, int sT, int sR, int sB,
                 int viewWidth, int viewHeight, int dL, int dT, int dR, int dB) {
  const int sourceWidth = sR - sL + 1, sourceHeight = sB - sT + 1;

  const platform::CDib* bitmap = raster.bitmap.get();
  const int uFirst = std::max(dL, 0), uLast = std::min({dR, bitmap->Width() - 1, viewWidth - 1});
  const int vFirst = std::max(dT, 0), vLast = std::min({dB, bitmap->Height() - 1, viewHeight - 1});
  if (uLast < uFirst || vLast < vFirst) return;
  const int maxX = record.red.sizeX - 1, maxY = record.red.sizeY - 1;

  // The image rows under the destination's rows, and where each destination row's rows start
  // among them (one entry more, for the end of the last).
  const int top = std::clamp(AreaStart(vFirst, sT, sourceHeight, viewHeight), 0, maxY);
  const int bottom =
      std::clamp(std::max(AreaStart(vLast + 1, sT, sourceHeight, viewHeight) - 1, AreaStart(vLast, sT, sourceHeight, viewHeight)), 0, maxY);
  const int spanRows = bottom - top + 1;
  std::vector<int32_t>& rowStarts = RowTable();
  if (rowStarts.size() < size_t(vLast - vFirst + 2)) rowStarts.resize(size_t(vLast - vFirst + 2));
  for (int v = vFirst; v <= vLast + 1; ++v) {
    rowStarts[size_t(v - vFirst)] = std::clamp(AreaStart(v, sT, sourceHeight, viewHeight), top, bottom + 1) - top;
  }
  // A row whose area would be empty (a view taller than its image) takes the row it starts at.
  auto rowEnd = [&](int k) { return std::max(rowStarts[size_t(k + 1)], std::min(rowStarts[size_t(k)] + 1, spanRows)); };

  const bool withAlpha =
      record.HasAlpha() && record.alpha.sizeX == record.red.sizeX && record.alpha.sizeY == record.red.sizeY;
  uint8_t* const firstRow = bitmap->Row(vFirst);
  const ptrdiff_t rowStep = vLast > vFirst ? bitmap->Row(vFirst + 1) - firstRow : 0;

  // The image columns x0 .. x1 under destination column u.
  const auto columnSpan = [&](int u) {
    const int x0 = std::clamp(AreaStart(u, sL, sourceWidth, viewWidth), 0, maxX);
    const int x1 = std::clamp(std::max(AreaStart(u + 1, sL, sourceWidth, viewWidth) - 1, x0), x0, maxX);
    return std::pair{x0, x1};
  };
  auto renderColumn = [&](int u) {
    const auto [x0, x1] = columnSpan(u);
    ColumnSums& sums = ShownColumnSums(record, withAlpha, x0, x1, top, spanRows);
    const int columns = x1 - x0 + 1;
    uint8_t* pixel = firstRow + ptrdiff_t(u) * 3;
    for (int k = 0; k <= vLast - vFirst; ++k, pixel += rowStep) {
      const int from = rowStarts[size_t(k)], to = rowEnd(k);
      float red = 0, green = 0, blue = 0;
      for (int i = from; i < to; ++i) {
        red += sums.red[size_t(i)];
        green += sums.green[size_t(i)];
        blue += sums.blue[size_t(i)];
      }
      const float count = float(columns * (to - from));
      pixel[0] = uint8_t(ByteOf(blue / count));
      pixel[1] = uint8_t(ByteOf(green / count));
      pixel[2] = uint8_t(ByteOf(red / count));
    }
  };

  // Where every destination row covers one image row of its own, a destination column over one
  // image column is that column's run of samples, written as the one-sample renderer writes
  // its runs: in pixel words whose spare bytes land on the next column of the band, rewritten
  // when that column follows. The image column of such a destination column, or -1.
  bool rowsOneToOne = !withAlpha && spanRows == vLast - vFirst + 1;
  for (int k = 0; k <= vLast - vFirst && rowsOneToOne; ++k) rowsOneToOne = rowStarts[size_t(k)] == k;
  const auto singleColumn = [&](int u) {
    const auto [x0, x1] = columnSpan(u);
    return x1 == x0 ? x0 : -1;
  };
  const int rows = vLast - vFirst + 1;

  // Every destination column is worked out on its own, and a band's last column is written
  // byte by byte, so the result is the same whichever runner draws which band.
  const int columns = uLast - uFirst + 1;
  const size_t bands = size_t((columns + kAverageBand - 1) / kAverageBand);
  threads::CWorkerPool& pool = threads::CWorkerPool::Shared();
  pool.ForEach(bands, pool.Count() + 1, [&](size_t band, int) {
    const int first = uFirst + int(band) * kAverageBand;
    const int last = std::min(first + kAverageBand - 1, uLast);
    for (int u = first; u <= last;) {
      const int x = rowsOneToOne && u < last ? singleColumn(u) : -1;
      if (x < 0) {
        renderColumn(u++);
        continue;
      }
      uint8_t* pixel = firstRow + ptrdiff_t(u) * 3;
      // A pair's spare bytes land two columns on, which must still be in the band.
      const int next = u + 1 < last ? singleColumn(u + 1) : -1;
      if (next >= 0) {
        const float* r[2] = {record.red.data[x] + top, record.red.data[next] + top};
        const float* g[2] = {record.green.data[x] + top, record.green.data[next] + top};
        const float* b[2] = {record.blue.data[x] + top, record.blue.data[next] + top};
        WritePairRun(r, g, b, pixel, rowStep, rows);
        u += 2;
        continue;
      }
      WriteRun(record.red.data[x] + top, record.green.data[x] + top, record.blue.data[x] + top, pixel, rowStep, rows);
      ++u;
    }
  });
}

}  // namespace

bool RenderAreaAverage(const image::CImageRecord& record, image::CRasterImage& raster,
                       const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT, int sR,
                       int sB, int viewWidth, int viewHeight, int dL, int dT, int dR, int dB) {
  if (!HasColourPlanes(record)) return false;
  if (bitmapWidth < 1) bitmapWidth = raster.valid ? raster.width : record.width;
  if (bitmapHeight < 1) bitmapHeight = raster.valid ? raster.height : record.height;
  if (!raster.CreateBitmap(dc, bitmapWidth, bitmapHeight)) return false;
  const int sourceWidth = sR - sL + 1, sourceHeight = sB - sT + 1;
  if (viewWidth < 1 || viewHeight < 1 || sourceWidth < 1 || sourceHeight < 1) return true;
  CheckMagnification(double(sourceWidth) / viewWidth, double(sourceHeight) / viewHeight);
  AverageInto(record, raster, sL, sT, sR, sB, viewWidth, viewHeight, dL, dT, dR, dB);
  return true;
}

// ---- reduced levels

struct CReducedLevels::Entry {
  int block = 0;
  image::CImageRecord level;
};

namespace {

// Works out the level pixels [i0..i1] x [j0..j1] of blocks of block from picture.
void FillLevel(const image::CImageRecord& picture, image::CImageRecord& level, int block, int i0, int j0, int i1,
               int j1) {
  const int maxX = picture.red.sizeX - 1, maxY = picture.red.sizeY - 1;
  i0 = std::max(i0, 0);
  j0 = std::max(j0, 0);
  i1 = std::min(i1, level.red.sizeX - 1);
  j1 = std::min(j1, level.red.sizeY - 1);
  if (i1 < i0 || j1 < j0) return;
  const int top = j0 * block, bottom = std::min((j1 + 1) * block - 1, maxY);
  const int spanRows = bottom - top + 1;
  const bool withAlpha =
      picture.HasAlpha() && picture.alpha.sizeX == picture.red.sizeX && picture.alpha.sizeY == picture.red.sizeY;

  auto fillColumn = [&](int i) {
    const int x0 = i * block, x1 = std::min(x0 + block - 1, maxX);
    ColumnSums& sums = ShownColumnSums(picture, withAlpha, x0, x1, top, spanRows);
    const int columns = x1 - x0 + 1;
    float* red = level.red.data[i];
    float* green = level.green.data[i];
    float* blue = level.blue.data[i];
    for (int j = j0; j <= j1; ++j) {
      const int from = j * block - top, to = std::min((j + 1) * block - 1, maxY) - top + 1;
      float sumRed = 0, sumGreen = 0, sumBlue = 0;
      for (int k = from; k < to; ++k) {
        sumRed += sums.red[size_t(k)];
        sumGreen += sums.green[size_t(k)];
        sumBlue += sums.blue[size_t(k)];
      }
      const float count = float(columns * (to - from));
      red[j] = sumRed / count;
      green[j] = sumGreen / count;
      blue[j] = sumBlue / count;
    }
  };

  const int columns = i1 - i0 + 1;
  const size_t bands = size_t((columns + kAverageBand - 1) / kAverageBand);
  threads::CWorkerPool& pool = threads::CWorkerPool::Shared();
  pool.ForEach(bands, pool.Count() + 1, [&](size_t band, int) {
    const int first = i0 + int(band) * kAverageBand;
    const int last = std::min(first + kAverageBand - 1, i1);
    for (int i = first; i <= last; ++i) fillColumn(i);
  });
}

}  // namespace

CReducedLevels::CReducedLevels() = default;
CReducedLevels::~CReducedLevels() = default;

int CReducedLevels::BlockFor(int sourceWidth, int sourceHeight, int viewWidth, int viewHeight) {
  if (viewWidth < 1 || viewHeight < 1) return 1;
  const int block = std::min(sourceWidth / viewWidth, sourceHeight / viewHeight);
  return block >= kSmallestBlock ? block : 1;
}

void CReducedLevels::Clear() {
  entries_.clear();
  picture_ = nullptr;
  width_ = height_ = 0;
  withAlpha_ = false;
  columns_ = nullptr;
}

bool CReducedLevels::Describes(const image::CImageRecord& picture) const {
  return picture_ == &picture && width_ == picture.red.sizeX && height_ == picture.red.sizeY &&
         withAlpha_ == picture.HasAlpha() && columns_ == static_cast<const void*>(picture.red.data);
}

const image::CImageRecord* CReducedLevels::Find(const image::CImageRecord& picture, int block,
                                                const std::function<void(image::CImageRecord& level)>& fill) {
  if (block < 1 || !HasColourPlanes(picture)) return nullptr;
  if (!Describes(picture)) {
    Clear();
    picture_ = &picture;
    width_ = picture.red.sizeX;
    height_ = picture.red.sizeY;
    withAlpha_ = picture.HasAlpha();
    columns_ = picture.red.data;
  }
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k]->block != block) continue;
    std::rotate(entries_.begin(), entries_.begin() + ptrdiff_t(k), entries_.begin() + ptrdiff_t(k) + 1);
    return &entries_.front()->level;
  }
  const int levelWidth = (width_ + block - 1) / block, levelHeight = (height_ + block - 1) / block;
  // The oldest level goes before the new one is made, so that no more than the kept number
  // are held even for a moment.
  if (entries_.size() >= kKeptLevels) entries_.pop_back();
  auto entry = std::make_unique<Entry>();
  entry->block = block;
  if (!entry->level.AllocatePlanes(levelWidth, levelHeight, 1, true)) return nullptr;
  fill(entry->level);
  entries_.insert(entries_.begin(), std::move(entry));
  return &entries_.front()->level;
}

const image::CImageRecord* CReducedLevels::Level(const image::CImageRecord& picture, int block) {
  return Find(picture, block, [&](image::CImageRecord& level) {
    FillLevel(picture, level, block, 0, 0, level.red.sizeX - 1, level.red.sizeY - 1);
  });
}

const image::CImageRecord* CReducedLevels::LevelCopiedFrom(const image::CImageRecord& picture, int block,
                                                           const image::CImageRecord& twin) {
  return Find(picture, block, [&](image::CImageRecord& level) {
    if (!HasColourPlanes(twin) || twin.red.sizeX != level.red.sizeX || twin.red.sizeY != level.red.sizeY) {
      FillLevel(picture, level, block, 0, 0, level.red.sizeX - 1, level.red.sizeY - 1);
      return;
    }
    // A level holds the colours as shown, without opacity.
    const std::pair<const image::CSamplePlane<float>*, image::CSamplePlane<float>*> planes[] = {
        {&twin.red, &level.red}, {&twin.green, &level.green}, {&twin.blue, &level.blue}};
    for (const auto& [from, to] : planes) {
      for (int i = 0; i < to->sizeX; ++i) std::copy(from->data[i], from->data[i] + to->sizeY, to->data[i]);
    }
  });
}

void CReducedLevels::Refresh(const image::CImageRecord& picture, int left, int top, int right, int bottom) {
  if (entries_.empty()) return;
  if (!Describes(picture) || !HasColourPlanes(picture)) {
    Clear();
    return;
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_ - 1);
  bottom = std::min(bottom, height_ - 1);
  if (right < left || bottom < top) return;
  for (const auto& entry : entries_) {
    const int b = entry->block;
    FillLevel(picture, entry->level, b, left / b, top / b, right / b, bottom / b);
  }
}

std::vector<int> CReducedLevels::KeptBlocks() const {
  std::vector<int> blocks;
  for (const auto& entry : entries_) blocks.push_back(entry->block);
  return blocks;
}

AreaSpan ReducedCoveringPixels(int from, int to, int sourceFirst, int sourceCount, int viewCount, int block) {
  if (block <= 1 || sourceCount < 1) return CoveringPixels(from, to, sourceFirst, sourceCount, viewCount);
  const int first = sourceFirst / block, last = (sourceFirst + sourceCount - 1) / block;
  return CoveringPixels(from / block, to / block, first, last - first + 1, viewCount);
}

bool RenderReducedAverage(const image::CImageRecord& record, CReducedLevels& levels, image::CRasterImage& raster,
                          const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT, int sR,
                          int sB, int viewWidth, int viewHeight, int dL, int dT, int dR, int dB) {
  const int block = CReducedLevels::BlockFor(sR - sL + 1, sB - sT + 1, viewWidth, viewHeight);
  if (block <= 1) {
    return RenderAreaAverage(record, raster, dc, bitmapWidth, bitmapHeight, sL, sT, sR, sB, viewWidth, viewHeight, dL,
                             dT, dR, dB);
  }
  if (!HasColourPlanes(record)) return false;
  if (bitmapWidth < 1) bitmapWidth = raster.valid ? raster.width : record.width;
  if (bitmapHeight < 1) bitmapHeight = raster.valid ? raster.height : record.height;
  if (!raster.CreateBitmap(dc, bitmapWidth, bitmapHeight)) return false;
  const int sourceWidth = sR - sL + 1, sourceHeight = sB - sT + 1;
  CheckMagnification(double(sourceWidth) / viewWidth, double(sourceHeight) / viewHeight);
  const image::CImageRecord* level = levels.Level(record, block);
  if (!level) {
    // Without memory for the level the view is still drawn, from the picture's own pixels.
    AverageInto(record, raster, sL, sT, sR, sB, viewWidth, viewHeight, dL, dT, dR, dB);
    return true;
  }
  AverageInto(*level, raster, sL / block, sT / block, sR / block, sB / block, viewWidth, viewHeight, dL, dT, dR, dB);
  return true;
}

bool RenderRegion(const image::CImageRecord& record, image::CRasterImage& raster, const platform::CDrawContext* dc,
                  int bitmapWidth, int bitmapHeight, int sL, int sT, int sR, int sB, int dL, int dT, int dR, int dB) {
  if (!HasColourPlanes(record)) return false;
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

  const int rows = vLast - vFirst + 1;
  uint8_t* const firstRow = bitmap->Row(vFirst);
  const ptrdiff_t rowStep = rows > 1 ? bitmap->Row(vFirst + 1) - firstRow : 0;
  if (record.HasAlpha() && record.alpha.sizeX == record.red.sizeX && record.alpha.sizeY == record.red.sizeY) {
    WriteOverChecker(record, xs, ys, uLast - uFirst + 1, rows, firstRow + ptrdiff_t(uFirst) * 3, rowStep);
    return true;
  }

  // The planes are walked down their columns, the way they are stored: each destination
  // column is converted in runs into pixel words, which then go to their rows. A word carries
  // a spare byte that lands on the next pixel of the row, rewritten when that column follows;
  // the last column is written byte by byte so that nothing beyond it is touched.
  std::vector<uint32_t>& words = WordTable();
  if (words.size() < size_t(kTileRows)) words.resize(size_t(kTileRows));
  bool contiguous = true;
  for (int k = 1; k < rows && contiguous; ++k) contiguous = ys[size_t(k)] == ys[0] + k;
  // Tiles of a few columns by a few hundred rows keep the rows being written in the cache
  // while the columns are read.
  for (int band = uFirst; band <= uLast; band += kTileColumns) {
    const int bandLast = std::min(band + kTileColumns - 1, uLast);
    for (int k0 = 0; k0 < rows; k0 += kTileRows) {
      const int n = std::min(kTileRows, rows - k0);
      int u = band;
      // Pairs of columns whose spare bytes still fall inside the destination.
      for (; contiguous && u + 2 <= bandLast + 1 && u + 2 <= uLast; u += 2) {
        const int32_t y0 = ys[0] + k0;
        const float* r[2];
        const float* g[2];
        const float* b[2];
        for (int i = 0; i < 2; ++i) {
          const int32_t column = xs[size_t(u + i - uFirst)];
          r[i] = record.red.data[column] + y0;
          g[i] = record.green.data[column] + y0;
          b[i] = record.blue.data[column] + y0;
        }
        WritePairRun(r, g, b, firstRow + ptrdiff_t(k0) * rowStep + ptrdiff_t(u) * 3, rowStep, n);
      }
      for (; u <= bandLast; ++u) {
        const int32_t column = xs[size_t(u - uFirst)];
        const float* r = record.red.data[column];
        const float* g = record.green.data[column];
        const float* b = record.blue.data[column];
        uint8_t* pixel = firstRow + ptrdiff_t(k0) * rowStep + ptrdiff_t(u) * 3;
        if (contiguous && u < uLast) {
          const int32_t y0 = ys[0] + k0;
          WriteRun(r + y0, g + y0, b + y0, pixel, rowStep, n);
          continue;
        }
        for (int k = 0; k < n; ++k) {
          const int32_t y = ys[size_t(k0 + k)];
          words[size_t(k)] = PixelWord(r[y], g[y], b[y]);
        }
        if (u < uLast) {
          for (int k = 0; k < n; ++k, pixel += rowStep) std::memcpy(pixel, &words[size_t(k)], 4);
        } else {
          for (int k = 0; k < n; ++k, pixel += rowStep) {
            const uint32_t word = words[size_t(k)];
            pixel[0] = uint8_t(word);
            pixel[1] = uint8_t(word >> 8);
            pixel[2] = uint8_t(word >> 16);
          }
        }
      }
    }
  }
  return true;
}

}  // namespace viewer
