#pragma once
// Large zero-filled buffers straight from the system: the sample planes and the bitmap of a
// photo. A buffer is laid on a huge-page boundary and the system is advised to back it with
// huge pages, so that filling it costs one page fault per 2 MB instead of one per 4 KB, which
// on a photo's buffers is most of the time a load takes.

#include <cstddef>

namespace platform {

// Worth mapping as huge pages from this many bytes on; smaller buffers belong on the heap.
inline constexpr size_t kHugePageBytes = size_t(2) << 20;

// bytes of fresh zero pages, or nullptr when the system refuses. Where the system has no huge
// pages the buffer works with small ones.
void* MapPages(size_t bytes);
// Gives back a buffer of MapPages with the same byte count.
void UnmapPages(void* block, size_t bytes);

// bytes of zero-filled room wherever such a buffer belongs: from the heap below
// kHugePageBytes, from MapPages from there on. nullptr on failure; given back with
// ReleaseBuffer and the same byte count.
void* AllocBuffer(size_t bytes);
void ReleaseBuffer(void* block, size_t bytes);

}  // namespace platform
