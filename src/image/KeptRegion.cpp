#include "image/KeptRegion.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace image {
namespace {

// The record's planes in their order: red, green, blue for colour, grey otherwise, then the
// opacity when the picture has one.
std::vector<const CSamplePlane<float>*> Planes(const CImageRecord& record) {
  std::vector<const CSamplePlane<float>*> planes;
  if (record.colour) {
    planes = {&record.red, &record.green, &record.blue};
  } else {
    planes = {&record.grey};
  }
  if (record.HasAlpha()) planes.push_back(&record.alpha);
  return planes;
}

bool HasPlanes(const CImageRecord& record) {
  for (const CSamplePlane<float>* plane : Planes(record)) {
    if (!plane->HasStorage() || plane->sizeX < record.width || plane->sizeY < record.height) return false;
  }
  return record.width > 0 && record.height > 0;
}

// Negative zero is not one: it would come back as zero.
bool WholeLevel(float value) {
  return !std::signbit(value) && value <= 255.0f && value == std::nearbyint(value);
}

// The 16-bit level whose sample (DeepLevelSample) the value is exactly; -1 when it is none.
int32_t DeepLevel(float value) {
  if (std::signbit(value) || !(value <= 255.0f)) return -1;
  const double level = std::nearbyint(double(value) * 257.0);
  return DeepLevelSample(uint32_t(level)) == value ? int32_t(level) : -1;
}
bool WholeDeepLevel(float value) { return DeepLevel(value) >= 0; }

}  // namespace

PixelBox PixelBox::Union(const PixelBox& other) const {
  if (Empty()) return other;
  if (other.Empty()) return *this;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

PixelBox PixelBox::Clipped(int32_t width, int32_t height) const {
  return {std::max(left, 0), std::max(top, 0), std::min(right, width - 1), std::min(bottom, height - 1)};
}

bool CKeptRegion::Fits(const CImageRecord& record) const {
  return HasPlanes(record) && record.colour == colour && record.HasAlpha() == alpha && box.right < record.width && box.bottom < record.height;
}

bool CKeptRegion::Keep(const CImageRecord& record, PixelBox wanted) {
  Release();
  if (!HasPlanes(record)) return false;
  return Gather(record, wanted.Clipped(record.width, record.height), nullptr);
}

bool CKeptRegion::KeepBeneath(const CImageRecord& record, PixelBox wanted, const CKeptRegion& under,
                              const std::function<void()>& betweenColumns) {
  Release();
  if (!HasPlanes(record) || (!under.box.Empty() && !under.Fits(record))) return false;
  const PixelBox box = wanted.Clipped(record.width, record.height);
  // Under keeps exactly the box: its samples are the ones wanted, copied as they are kept.
  if (!box.Empty() && box.left == under.box.left && box.top == under.box.top && box.right == under.box.right &&
      box.bottom == under.box.bottom) {
    try {
      *this = under;
    } catch (const std::bad_alloc&) {
      Release();
      return false;
    }
    return true;
  }
  return Gather(record, box, &under, betweenColumns);
}

void CKeptRegion::Column(const CImageRecord& record, size_t plane, int32_t x, const PixelBox& from,
                         const CKeptRegion* inner, float* out) {
  const size_t h = size_t(from.bottom - from.top + 1);
  const float* column = Planes(record)[plane]->data[x] + from.top;
  std::copy(column, column + h, out);
  if (!inner || inner->box.Empty() || x < inner->box.left || x > inner->box.right) return;
  const PixelBox& in = inner->box;
  const size_t innerH = size_t(in.bottom - in.top + 1), innerW = size_t(in.right - in.left + 1);
  // The rows both boxes hold.
  const int32_t first = std::max(in.top, from.top), last = std::min(in.bottom, from.bottom);
  if (last < first) return;
  const size_t k = (plane * innerW + size_t(x - in.left)) * innerH + size_t(first - in.top);
  const size_t rows = size_t(last - first + 1);
  float* at = out + (first - from.top);
  if (!inner->levels.empty()) {
    std::transform(inner->levels.begin() + ptrdiff_t(k), inner->levels.begin() + ptrdiff_t(k + rows), at,
                   [](uint8_t v) { return float(v); });
  } else if (!inner->deepLevels.empty()) {
    std::transform(inner->deepLevels.begin() + ptrdiff_t(k), inner->deepLevels.begin() + ptrdiff_t(k + rows), at,
                   [](uint16_t v) { return DeepLevelSample(v); });
  } else {
    std::copy(inner->samples.begin() + ptrdiff_t(k), inner->samples.begin() + ptrdiff_t(k + rows), at);
  }
}

bool CKeptRegion::Gather(const CImageRecord& record, const PixelBox& kept, const CKeptRegion* inner,
                         const std::function<void()>& betweenColumns) {
  auto last = std::chrono::steady_clock::now();
  size_t sinceClock = 0;
  const auto tick = [&](size_t samples) {
    if (!betweenColumns || (sinceClock += samples) < 65536) return;
    sinceClock = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kColumnsInterval) return;
    betweenColumns();
    last = std::chrono::steady_clock::now();
  };
  CKeptRegion gathered;
  gathered.box = kept;
  gathered.colour = record.colour;
  gathered.alpha = record.HasAlpha();
  if (!kept.Empty()) {
    const size_t planes = Planes(record).size();
    const size_t w = size_t(kept.right - kept.left + 1), h = size_t(kept.bottom - kept.top + 1);
    std::vector<float> column(h);
    bool whole = true;
    for (size_t p = 0; p < planes && whole; ++p) {
      for (size_t x = 0; x < w && whole; ++x) {
        Column(record, p, kept.left + int32_t(x), kept, inner, column.data());
        whole = std::all_of(column.begin(), column.end(), WholeLevel);
        tick(h);
      }
    }
    // Only a picture of 16 bits is looked at for its levels: one of 8 bits whose samples are
    // not whole bytes is kept as floats, as it always was.
    bool deep = !whole && record.levels == kDeepLevels;
    for (size_t p = 0; p < planes && deep; ++p) {
      for (size_t x = 0; x < w && deep; ++x) {
        Column(record, p, kept.left + int32_t(x), kept, inner, column.data());
        deep = std::all_of(column.begin(), column.end(), WholeDeepLevel);
      }
    }
    try {
      if (whole) {
        gathered.levels.resize(planes * w * h);
      } else if (deep) {
        gathered.deepLevels.resize(planes * w * h);
      } else {
        gathered.samples.resize(planes * w * h);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_t k = 0;
    for (size_t p = 0; p < planes; ++p) {
      for (size_t x = 0; x < w; ++x, k += h) {
        if (whole) {
          Column(record, p, kept.left + int32_t(x), kept, inner, column.data());
          std::transform(column.begin(), column.end(), gathered.levels.begin() + ptrdiff_t(k),
                         [](float v) { return uint8_t(v); });
        } else if (deep) {
          Column(record, p, kept.left + int32_t(x), kept, inner, column.data());
          std::transform(column.begin(), column.end(), gathered.deepLevels.begin() + ptrdiff_t(k),
                         [](float v) { return uint16_t(DeepLevel(v)); });
        } else {
          Column(record, p, kept.left + int32_t(x), kept, inner, gathered.samples.data() + k);
        }
        tick(h);
      }
    }
  }
  std::swap(*this, gathered);
  return true;
}

bool CKeptRegion::Put(CImageRecord& record) const {
  if (!Fits(record)) return false;
  if (box.Empty()) return true;
  const size_t w = size_t(box.right - box.left + 1), h = size_t(box.bottom - box.top + 1);
  size_t k = 0;
  for (const CSamplePlane<float>* plane : Planes(record)) {
    for (size_t x = 0; x < w; ++x, k += h) {
      float* column = plane->data[size_t(box.left) + x] + box.top;
      if (!levels.empty()) {
        std::transform(levels.begin() + ptrdiff_t(k), levels.begin() + ptrdiff_t(k + h), column,
                       [](uint8_t v) { return float(v); });
      } else if (!deepLevels.empty()) {
        std::transform(deepLevels.begin() + ptrdiff_t(k), deepLevels.begin() + ptrdiff_t(k + h), column,
                       [](uint16_t v) { return DeepLevelSample(v); });
      } else {
        std::copy(samples.begin() + ptrdiff_t(k), samples.begin() + ptrdiff_t(k + h), column);
      }
    }
  }
  return true;
}

bool CKeptRegion::Exchange(CImageRecord& record) {
  if (!Fits(record)) return false;
  CKeptRegion shown;
  if (!shown.Gather(record, box, nullptr)) return false;
  Put(record);
  std::swap(*this, shown);
  return true;
}

bool CKeptRegion::Widen(const CImageRecord& record, PixelBox wanted, const std::function<void()>& betweenColumns) {
  if (!Fits(record)) return false;
  const PixelBox widened = box.Union(wanted.Clipped(record.width, record.height));
  if (box.Contains(widened)) return true;
  CKeptRegion own = std::move(*this);
  if (Gather(record, widened, &own, betweenColumns)) return true;
  *this = std::move(own);
  return false;
}

void CKeptRegion::Release() {
  box = {};
  std::vector<uint8_t>().swap(levels);
  std::vector<uint16_t>().swap(deepLevels);
  std::vector<float>().swap(samples);
}

}  // namespace image
