#include "Allocation.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace image {
namespace {
int allocationsUntilFailure = 0;

bool InjectedFailure() {
  if (allocationsUntilFailure <= 0) return false;
  return --allocationsUntilFailure == 0;
}

// The bytes a block of samples maps: whole small pages.
size_t MappedBytes(size_t bytes) {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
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
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  if (bytes < kHugePageBytes) return AllocZeroed(count, size);
  if (InjectedFailure()) return nullptr;
  // Fresh anonymous pages read as zero, so the block needs no clearing. A huge page is only
  // used for an aligned stretch, so the mapping is made one huge page longer and trimmed to
  // start on a boundary.
  const size_t mapped = MappedBytes(bytes);
  void* whole = ::mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (whole == MAP_FAILED) return nullptr;
  const uintptr_t start = uintptr_t(whole);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
  if (aligned > start) ::munmap(whole, aligned - start);
  const uintptr_t end = start + mapped + kHugePageBytes;
  if (end > aligned + mapped) ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  // Only advice: where the system has no huge pages the block works with small ones.
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void ReleaseSamples(void* block, size_t count, size_t size) {
  if (!block) return;
  const size_t bytes = count * size;
  if (bytes < kHugePageBytes) {
    Release(block);
  } else {
    ::munmap(block, MappedBytes(bytes));
  }
}

bool ObjectAllocationRefused() { return InjectedFailure(); }

void FailAllocationAfter(int n) { allocationsUntilFailure = n; }

}  // namespace image
