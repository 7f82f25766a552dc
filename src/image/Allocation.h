#pragma once
// The heap calls of the image model. Planes, grids and strings are allocated here so that a
// test can make any chosen allocation fail and check that nothing is left half-made.

#include <cstddef>

namespace image {

void* AllocZeroed(size_t count, size_t size);
void* Reallocate(void* block, size_t size);
void Release(void* block);
// Slots a block really provides, which may be more than were asked for.
size_t BlockSize(const void* block);

// Zero-filled room for count samples of size bytes, as the samples of a plane. A block of at
// least kHugePageBytes is mapped from the system on a huge-page boundary and advised to be
// backed by huge pages: a photo's planes are then filled with one page fault per huge page
// instead of one per small page, which is most of the time a load takes. Smaller blocks come
// from the heap. Null on overflow or failure; given back with ReleaseSamples and the same
// count and size.
void* AllocSamples(size_t count, size_t size);
void ReleaseSamples(void* block, size_t count, size_t size);
inline constexpr size_t kHugePageBytes = size_t(2) << 20;

// Objects made with new ask here first, so that the test hook below reaches them as well.
bool ObjectAllocationRefused();

// Test hook: the n-th allocation from now fails (1 = the next one); 0 turns failures off.
void FailAllocationAfter(int n);

}  // namespace image
