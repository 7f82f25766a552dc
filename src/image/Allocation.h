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

// Zero-filled room for count samples of size bytes, as the samples of a plane, through
// platform::AllocBuffer (huge pages for a photo's planes). Null on overflow or failure; given
// back with ReleaseSamples and the same count and size.
void* AllocSamples(size_t count, size_t size);
void ReleaseSamples(void* block, size_t count, size_t size);

// Objects made with new ask here first, so that the test hook below reaches them as well.
bool ObjectAllocationRefused();

// Test hook: the n-th allocation from now fails (1 = the next one); 0 turns failures off.
void FailAllocationAfter(int n);

}  // namespace image
