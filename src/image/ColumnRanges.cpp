#include "image/ColumnRanges.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace image {

void ForColumnRanges(int32_t count, size_t bytes, const std::function<void(int32_t first, int32_t end)>& part) {
  if (count < 1) return;
  const int32_t processors = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  const int32_t parts = bytes < kSplitBytes ? 1 : std::min(processors, count);
  const auto first = [&](int32_t k) { return int32_t(int64_t(count) * k / parts); };
  std::vector<std::thread> helpers;
  // Range 0 is the calling thread's; a range no thread could be started for is done here too.
  int32_t started = 1;
  try {
    helpers.reserve(size_t(parts - 1));
    for (; started < parts; ++started) helpers.emplace_back(part, first(started), first(started + 1));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  part(0, first(1));
  for (int32_t k = started; k < parts; ++k) part(first(k), first(k + 1));
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace image
