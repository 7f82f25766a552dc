// A whole pass of cells spread over the engine's count of threads. The destination is cut into stripes
// of whole columns; each stripe is mapped by one thread at a time, cell after cell in the
// pass's order, so every pixel is written in the same order as by one thread and the last
// cell to cover it wins as before. Stripes are handed out as threads come free, widest first
// and ever narrower, so that the threads finish together however the work falls.

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "threads/WorkerPool.h"
#include "warp/CellBox.h"
#include "warp/CellSampler.h"
#include "warp/ResampleEngine.h"

namespace warp {
namespace {

// Stripes per thread: enough that the narrow last ones even out the threads, few enough that
// the cells cut by a stripe's edge copy their source tile only a few times over (each cut costs
// a whole tile; four stripes per thread cost a finalize pass 3 to 4 % more work than two).
constexpr int stripesPerThread = 2;
// Narrower stripes would copy a cell's tile once per few columns.
constexpr int64_t narrowestStripe = 16;

CellBox BoxOf(const CCellMapping& cell, const image::CImageRecord& destination) {
  if (cell.triangle) {
    const CTriangle& t = cell.currentTriangle;
    return MakeCellBox({t.p0.x, t.p1.x, t.p2.x}, {t.p0.y, t.p1.y, t.p2.y}, destination.width, destination.height);
  }
  const CQuad& q = cell.currentQuad;
  return MakeCellBox({q.tl.x, q.tr.x, q.bl.x, q.br.x}, {q.tl.y, q.tr.y, q.bl.y, q.br.y}, destination.width,
                     destination.height);
}

struct Stripe {
  int32_t fromX, toX;
  size_t nextCell = 0;
};

// The stripes of columns minX .. minX + columns - 1 for so many threads: count stripes whose
// widths fall as count, count - 1, .. 1, so that the last to be handed out are the narrowest;
// as many as keep the narrowest at narrowestStripe columns or more.
std::vector<Stripe> CutStripes(int32_t minX, int64_t columns, int threads) {
  int64_t count = threads == 1 ? 1 : int64_t(threads) * stripesPerThread;
  while (count > 1 && columns * 2 < narrowestStripe * count * (count + 1)) --count;
  const int64_t total = count * (count + 1) / 2;
  std::vector<Stripe> stripes;
  int64_t before = 0;  // the widths of the stripes so far, in units of the narrowest
  for (int64_t k = 0; k < count; ++k) {
    const int64_t after = before + (count - k);
    stripes.push_back({int32_t(minX + columns * before / total), int32_t(minX + columns * after / total - 1)});
    before = after;
  }
  return stripes;
}

}  // namespace

void CResampleEngine::SetThreadCount(int count) {
  if (count < 1) count = int(std::max(1u, std::thread::hardware_concurrency()));
  if (count == threadCount) return;
  threadCount = count;
}

std::chrono::steady_clock::time_point CResampleEngine::ReadClock() {
  std::lock_guard<std::mutex> lock(clockMutex);
  return dispatchClock();
}

bool CResampleEngine::MapCells(const image::CImageRecord& source, image::CImageRecord& destination,
                               std::vector<CCellMapping> cells, Sampling sampling,
                               const std::function<bool(double)>& betweenSlices) {
  return MapCellsWithin(source, destination, std::move(cells), sampling, 0, 0, INT32_MAX, INT32_MAX, betweenSlices);
}

bool CResampleEngine::MapCellsWithin(const image::CImageRecord& source, image::CImageRecord& destination,
                                     std::vector<CCellMapping> cells, Sampling sampling, int32_t left, int32_t top,
                                     int32_t right, int32_t bottom, const std::function<bool(double)>& betweenSlices) {
  // Everything the workers read (cells, boxes, stripes) belongs to this call; the caller's
  // callback runs only between slices, with every worker at rest.
  const CBusyScope busy(*this, bool(betweenSlices));
  std::vector<CellBox> boxes;
  boxes.reserve(cells.size());
  int32_t minX = INT32_MAX, maxX = -1;
  for (const CCellMapping& cell : cells) {
    boxes.push_back(BoxOf(cell, destination));
    CellBox& box = boxes.back();
    box.minX = std::max(box.minX, left);
    box.maxX = std::min(box.maxX, right);
    box.minY = std::max(box.minY, top);
    box.maxY = std::min(box.maxY, bottom);
    if (box.Empty()) continue;
    minX = std::min(minX, box.minX);
    maxX = std::max(maxX, box.maxX);
  }
  if (maxX < minX) return true;

  const int64_t columns = int64_t(maxX) - minX + 1;
  std::vector<Stripe> stripes = CutStripes(minX, columns, threadCount);

  const bool sliced = bool(betweenSlices);
  std::vector<Stripe*> open;
  for (;;) {
    open.clear();
    for (Stripe& stripe : stripes) {
      if (stripe.nextCell < cells.size()) open.push_back(&stripe);
    }
    if (open.empty()) return true;
    // Sized here, since a message handler between two slices may have changed the count.
    const int runners = threadCount;
    if (workerScratch.size() != size_t(runners)) workerScratch.resize(size_t(runners));
    std::atomic<bool> sliceOver{false};
    const auto sliceEnd = sliced ? ReadClock() + dispatchInterval : std::chrono::steady_clock::time_point::max();
    threads::CWorkerPool::Shared().ForEach(open.size(), runners, [&](size_t k, int runner) {
      if (sliceOver) return;
      CScratch& own = workerScratch[size_t(runner)];
      Stripe& stripe = *open[k];
      while (stripe.nextCell < cells.size()) {
        const size_t index = stripe.nextCell++;
        // A cell whose box misses the stripe maps nothing there.
        const CellBox& box = boxes[index];
        if (box.Empty() || box.maxX < stripe.fromX || box.minX > stripe.toX) continue;
        const CCellMapping& cell = cells[index];
        const bool mapped =
            cell.triangle
                ? MapTrianglePart(source, destination, cell.restTriangle, cell.currentTriangle, sampling, own,
                                  stripe.fromX, stripe.toX, box.minY, box.maxY, nullptr)
                : MapQuadPart(source, destination, cell.restQuad, cell.currentQuad, sampling, own, stripe.fromX,
                              stripe.toX, box.minY, box.maxY, nullptr);
        if (sliced && mapped && (sliceOver || ReadClock() >= sliceEnd)) {
          sliceOver = true;
          return;
        }
      }
    });
    if (!sliced) continue;
    // Each stripe's share of the work counted by its columns.
    double done = 0.0;
    for (const Stripe& stripe : stripes) done += double(stripe.nextCell) * double(stripe.toX - stripe.fromX + 1);
    if (!betweenSlices(done / (double(cells.size()) * double(columns)))) return false;
  }
}

}  // namespace warp
