#pragma once
// Two-dimensional numeric data: an array of column pointers indexed by x, each column its own
// zero-filled buffer indexed by y. Image channels, filter kernels and scratch grids share it.

#include <cstdint>
#include <new>

#include "image/Allocation.h"

namespace image {

// Frees every non-empty slot the pointer array provides (which may be more than were asked
// for), then the array; the grid becomes empty. An empty grid is not touched.
template <typename T>
bool FreeGrid(T**& grid) {
  if (!grid) return true;
  const size_t slots = BlockSize(grid) / sizeof(T*);
  for (size_t x = 0; x < slots; ++x) {
    if (grid[x]) Release(grid[x]);
    grid[x] = nullptr;
  }
  Release(grid);
  grid = nullptr;
  return true;
}

// Builds sizeX zero-filled columns of sizeY elements into an empty grid; refuses a grid that
// is not empty. A failure leaves the grid empty with nothing allocated.
template <typename T>
bool AllocGrid(T**& grid, int32_t sizeX, int32_t sizeY) {
  if (grid || sizeX < 1 || sizeY < 1) return false;
  T** columns = static_cast<T**>(AllocZeroed(size_t(sizeX), sizeof(T*)));
  if (!columns) return false;
  for (int32_t x = 0; x < sizeX; ++x) {
    columns[x] = static_cast<T*>(AllocZeroed(size_t(sizeY), sizeof(T)));
    if (!columns[x]) {
      for (int32_t k = 0; k < x; ++k) Release(columns[k]);
      Release(columns);
      return false;
    }
  }
  const size_t slots = BlockSize(columns) / sizeof(T*);
  for (size_t x = size_t(sizeX); x < slots; ++x) columns[x] = nullptr;
  grid = columns;
  return true;
}

template <typename T>
class CSamplePlane {
 public:
  CSamplePlane() = default;
  CSamplePlane(const CSamplePlane&) = delete;
  CSamplePlane& operator=(const CSamplePlane&) = delete;
  ~CSamplePlane() { Release(); }

  // Storage of the requested extents; the same extents keep the storage and the samples, new
  // ones give all-zero samples. An extent below 1, or a failed allocation, returns false; the
  // former leaves the plane as it was, the latter leaves it without storage.
  bool Resize(int32_t newSizeX, int32_t newSizeY) {
    if (newSizeX < 1 || newSizeY < 1) return false;
    if (data && sizeX == newSizeX && sizeY == newSizeY) return true;
    Release();
    if (!AllocGrid(data, newSizeX, newSizeY)) return false;
    sizeX = newSizeX;
    sizeY = newSizeY;
    return true;
  }

  void Release() {
    FreeGrid(data);
    sizeX = sizeY = 0;
  }

  bool HasStorage() const { return data != nullptr; }

  int32_t sizeX = 0;
  int32_t sizeY = 0;
  T** data = nullptr;
};

// A grid of kernels. With construct, each column is an array of constructed empty planes made
// with the array form of new; without, a zero-filled block whose planes are made empty in
// place. On a failed column the columns built so far are destroyed and freed, then the array.
bool AllocPlaneGrid(CSamplePlane<double>**& grid, int32_t sizeX, int32_t sizeY, bool construct);
// Releases every plane (constructed mode) and frees every column, then the array; always true.
bool FreePlaneGrid(CSamplePlane<double>**& grid, bool constructed);

}  // namespace image
