#include "Allocation.h"

#include <cstdlib>
#include <malloc.h>

namespace image {
namespace {
int allocationsUntilFailure = 0;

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

bool ObjectAllocationRefused() { return InjectedFailure(); }

size_t BlockSize(const void* block) { return block ? malloc_usable_size(const_cast<void*>(block)) : 0; }

void FailAllocationAfter(int n) { allocationsUntilFailure = n; }

}  // namespace image
