#include "image/KeptRegion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "threads/WorkerPool.h"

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

// Fewer samples than this are kept on the calling thread: handing them out would cost more.
constexpr size_t kSamplesOnOneThread = size_t(1) << 16;

bool HasPlanes(const CImageRecord& record) {
  for (const CSamplePlane<float>* plane : Planes(record)) {
    if (!plane->HasStorage() || plane->sizeX < record.width || plane->sizeY < record.height) return false;
  }
  return record.width > 0 && record.height > 0;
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
  // Under keeps exactly the box: its samples are the ones wanted, and they are shared.
  if (!box.Empty() && box.left == under.box.left && box.top == under.box.top && box.right == under.box.right &&
      box.bottom == under.box.bottom) {
    *this = under;
    return true;
  }
  return Gather(record, box, &under, betweenColumns);
}

bool CKeptRegion::Covers(const CKeptRegion* inner, int32_t x) {
  return inner && inner->kept && !inner->box.Empty() && x >= inner->box.left && x <= inner->box.right;
}

void CKeptRegion::Samples::Unpack(size_t k, size_t n, float* out) const {
  if (levels) {
    std::transform(levels.get() + k, levels.get() + k + n, out, [](uint8_t v) { return float(v); });
  } else if (deepLevels) {
    std::transform(deepLevels.get() + k, deepLevels.get() + k + n, out, [](uint16_t v) { return DeepLevelSample(v); });
  } else {
    std::copy(floats.get() + k, floats.get() + k + n, out);
  }
}

void CKeptRegion::Column(const float* column, size_t plane, int32_t x, const PixelBox& from, const CKeptRegion* inner,
                         float* out) {
  const size_t h = size_t(from.bottom - from.top + 1);
  std::copy(column + from.top, column + from.top + h, out);
  if (!Covers(inner, x)) return;
  const PixelBox& in = inner->box;
  const size_t innerH = size_t(in.bottom - in.top + 1), innerW = size_t(in.right - in.left + 1);
  // The rows both boxes hold.
  const int32_t first = std::max(in.top, from.top), last = std::min(in.bottom, from.bottom);
  if (last < first) return;
  const size_t k = (plane * innerW + size_t(x - in.left)) * innerH + size_t(first - in.top);
  inner->kept->Unpack(k, size_t(last - first + 1), out + (first - from.top));
}

size_t CKeptRegion::Bytes() const {
  if (!kept) return 0;
  const size_t size = kept->levels ? 1 : kept->deepLevels ? sizeof(uint16_t) : sizeof(float);
  return kept->count * size;
}

bool CKeptRegion::Gather(const CImageRecord& record, const PixelBox& wanted, const CKeptRegion* inner,
                         const std::function<void()>& betweenColumns) {
  auto last = std::chrono::steady_clock::now();
  const auto tick = [&] {
    if (!betweenColumns) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kColumnsInterval) return;
    betweenColumns();
    last = std::chrono::steady_clock::now();
  };
  CKeptRegion gathered;
  gathered.box = wanted;
  gathered.colour = record.colour;
  gathered.alpha = record.HasAlpha();
  if (wanted.Empty()) {
    std::swap(*this, gathered);
    return true;
  }
  const std::vector<const CSamplePlane<float>*> planes = Planes(record);
  const size_t w = size_t(wanted.right - wanted.left + 1), h = size_t(wanted.bottom - wanted.top + 1);
  const size_t columns = planes.size() * w;
  // Column c of the kept samples: plane c / w's column x.
  const auto source = [&](size_t c) { return planes[c / w]->data[wanted.left + int32_t(c % w)]; };
  // Every column is gathered and packed in bytes, in slices of columns shared out on the pool
  // (a small box on the calling thread alone); a sample that is no whole byte level stops the
  // pass, and the packing is chosen below.
  threads::CWorkerPool& pool = threads::CWorkerPool::Shared();
  const int runners = columns * h >= kSamplesOnOneThread ? pool.Count() + 1 : 1;
  std::shared_ptr<Samples> samples;
  std::vector<std::vector<float>> scratch;
  try {
    samples = std::make_shared<Samples>();
    samples->count = columns * h;
    // The memory is not cleared first: its pages are touched as the slices fill them.
    samples->levels = std::make_unique_for_overwrite<uint8_t[]>(samples->count);
    scratch.assign(size_t(runners), std::vector<float>(h));
  } catch (const std::bad_alloc&) {
    return false;
  }
  constexpr size_t kColumnsPerItem = 8;
  constexpr size_t kSamplesPerSlice = size_t(1) << 20;
  const size_t sliceColumns = std::max<size_t>(kColumnsPerItem, kSamplesPerSlice / h);
  std::atomic<bool> whole = true;
  for (size_t first = 0; first < columns && whole; first += sliceColumns) {
    const size_t end = std::min(first + sliceColumns, columns);
    pool.ForEach((end - first + kColumnsPerItem - 1) / kColumnsPerItem, runners, [&](size_t item, int runner) {
      float* const own = scratch[size_t(runner)].data();
      const size_t from = first + item * kColumnsPerItem, to = std::min(from + kColumnsPerItem, end);
      for (size_t c = from; c < to && whole.load(std::memory_order_relaxed); ++c) {
        const int32_t x = wanted.left + int32_t(c % w);
        // A column the inner region leaves alone is read where it lies.
        const float* column = source(c) + wanted.top;
        if (Covers(inner, x)) {
          Column(source(c), c / w, x, wanted, inner, own);
          column = own;
        }
        uint8_t* out = samples->levels.get() + c * h;
        bool levels = true;
        for (size_t k = 0; k < h; ++k) {
          // Negative zero is not a level: it would come back as zero.
          const float v = column[k];
          const bool inRange = v >= 0.0f && v <= 255.0f && !std::signbit(v);
          const uint8_t level = uint8_t(int32_t(inRange ? v : 0.0f));
          levels &= inRange && float(level) == v;
          out[k] = level;
        }
        if (!levels) whole = false;
      }
    });
    tick();
  }

  if (!whole) {
    samples->levels.reset();
    std::vector<float>& column = scratch.front();
    // Only a picture of 16 bits is looked at for its levels: one of 8 bits whose samples are
    // not whole bytes is kept as floats, as it always was.
    bool deep = record.levels == kDeepLevels;
    for (size_t c = 0; c < columns && deep; ++c) {
      Column(source(c), c / w, wanted.left + int32_t(c % w), wanted, inner, column.data());
      deep = std::all_of(column.begin(), column.end(), WholeDeepLevel);
      tick();
    }
    try {
      if (deep) {
        samples->deepLevels = std::make_unique_for_overwrite<uint16_t[]>(samples->count);
      } else {
        samples->floats = std::make_unique_for_overwrite<float[]>(samples->count);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (size_t c = 0; c < columns; ++c) {
      const int32_t x = wanted.left + int32_t(c % w);
      if (deep) {
        Column(source(c), c / w, x, wanted, inner, column.data());
        std::transform(column.begin(), column.end(), samples->deepLevels.get() + c * h,
                       [](float v) { return uint16_t(DeepLevel(v)); });
      } else {
        Column(source(c), c / w, x, wanted, inner, samples->floats.get() + c * h);
      }
      tick();
    }
  }
  gathered.kept = std::move(samples);
  std::swap(*this, gathered);
  return true;
}

bool CKeptRegion::Put(CImageRecord& record) const {
  if (!Fits(record)) return false;
  if (box.Empty() || !kept) return true;
  const size_t w = size_t(box.right - box.left + 1), h = size_t(box.bottom - box.top + 1);
  const std::vector<const CSamplePlane<float>*> planes = Planes(record);
  const Samples& samples = *kept;
  const size_t columns = planes.size() * w;
  constexpr size_t kColumnsPerItem = 8;
  threads::CWorkerPool& pool = threads::CWorkerPool::Shared();
  const int runners = samples.count >= kSamplesOnOneThread ? pool.Count() + 1 : 1;
  pool.ForEach((columns + kColumnsPerItem - 1) / kColumnsPerItem, runners, [&](size_t item, int) {
    const size_t from = item * kColumnsPerItem, to = std::min(from + kColumnsPerItem, columns);
    for (size_t c = from; c < to; ++c) {
      samples.Unpack(c * h, h, planes[c / w]->data[size_t(box.left) + c % w] + box.top);
    }
  });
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
  kept.reset();
}

}  // namespace image
