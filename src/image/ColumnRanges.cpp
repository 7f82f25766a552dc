/*
 * Splits the columns [0, count) into consecutive ranges, one per processor up to four, and runs
 * them through the shared worker pool; work under kSplitBytes stays a single range.
 */
#include "image/ColumnRanges.h"

#include <algorithm>
#include <thread>

#include "threads/WorkerPool.h"

namespace image {

void ForColumnRanges(int32_t count, size_t bytes, const std::function<void(int32_t first, int32_t end)>& part) {
  if (count < 1) return;
  // hardware_concurrency gives 0 when it cannot tell, which the clamp turns into 1.
  const int32_t processors = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  const int32_t parts = bytes < kSplitBytes ? 1 : std::min(processors, count);
  const auto first = [&](size_t k) { return int32_t(threads::RangeStart(count, parts, int64_t(k))); };
  threads::CWorkerPool::Shared().ForEach(size_t(parts), parts,
                                         [&](size_t k, int) { part(first(k), first(k + 1)); });
}

}  // namespace image
