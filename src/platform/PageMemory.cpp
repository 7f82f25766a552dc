#include "platform/PageMemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

// The bytes a buffer maps: whole small pages.
size_t MappedBytes(size_t bytes) {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* MapPages(size_t bytes) {
  const size_t mapped = MappedBytes(bytes);
  if (mapped < bytes || mapped + kHugePageBytes < mapped) return nullptr;
  // Huge pages only cover aligned stretches, so the mapping is made one huge page longer and
  // trimmed to start on a boundary.
  void* whole = ::mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (whole == MAP_FAILED) return nullptr;
  const uintptr_t start = uintptr_t(whole), end = start + mapped + kHugePageBytes;
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
  if (aligned > start) ::munmap(whole, aligned - start);
  if (end > aligned + mapped) ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapPages(void* block, size_t bytes) {
  if (block) ::munmap(block, MappedBytes(bytes));
}

void* AllocBuffer(size_t bytes) { return bytes < kHugePageBytes ? std::calloc(bytes, 1) : MapPages(bytes); }

void ReleaseBuffer(void* block, size_t bytes) {
  if (bytes < kHugePageBytes) {
    std::free(block);
  } else {
    UnmapPages(block, bytes);
  }
}

}  // namespace platform
