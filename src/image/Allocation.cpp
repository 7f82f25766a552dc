/*
 * Sends the image model's allocations to the C heap or to platform page buffers, all sharing one
 * countdown that makes a chosen request fail.
 */
#include "Allocation.h"

#include <cstdlib>
#include <malloc.h>

#include "platform/PageMemory.h"

namespace image {
namespace {
int allocationsUntilFailure = 0;

// After FailAllocationAfter(2), the first call drops the count to 1 and passes, and the second
// reaches 0 and fails. Later calls pass, since 0 means off.
bool InjectedFailure() {
  if (allocationsUntilFailure <= 0) return false;
  return --allocationsUntilFailure == 0;
}

}  // namespace

void* AllocZeroed(size_t count, size_t size) {
  if (InjectedFailure()) return nullptr;
  return std::calloc(count, size);
}

void* Reallocate(void* block, size_t size) {
  if (InjectedFailure()) return nullptr;
  return std::realloc(block, size);
}

void Release(void* block) { std::free(block); }

size_t BlockSize(const void* block) { return block ? malloc_usable_size(const_cast<void*>(block)) : 0; }

void* AllocSamples(size_t count, size_t size) {
  size_t bytes;
  // Overflow is tested first, so an overflowing request returns null without using up the
  // countdown.
  if (__builtin_mul_overflow(count, size, &bytes) || InjectedFailure()) return nullptr;
  return platform::AllocBuffer(bytes);
}

void ReleaseSamples(void* block, size_t count, size_t size) { platform::ReleaseBuffer(block, count * size); }

bool ObjectAllocationRefused() { return InjectedFailure(); }

void FailAllocationAfter(int n) { allocationsUntilFailure = n; }

}  // namespace image
