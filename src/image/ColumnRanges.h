#pragma once
// Work over the columns of large planes, spread over the processors. Filling fresh planes is
// bound by page faults and memory, which the processors serve side by side.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace image {

// Calls part(first, end) for consecutive ranges of columns that together cover [0, count)
// once: one range per processor (four at most), run side by side on the calling thread and the
// process's worker threads, when the work touches at least kSplitBytes; otherwise one call for
// all columns on the calling thread. Returns when every part has. Each column is left to a
// single part, so a part that writes only its own columns gives the same result however the
// columns are split.
void ForColumnRanges(int32_t count, size_t bytes, const std::function<void(int32_t first, int32_t end)>& part);
inline constexpr size_t kSplitBytes = size_t(8) << 20;

}  // namespace image
