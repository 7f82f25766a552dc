#pragma once
// Two-dimensional numeric data: an array of column pointers indexed by x, each column a
// zero-filled run of samples indexed by y. Image channels, filter kernels and scratch grids
// share it.

#include <cstdint>
#include <new>

#include "image/Allocation.h"

namespace image {

// Builds sizeX zero-filled columns of sizeY elements into an empty grid: the array of column
// pointers, and one block of samples (AllocSamples) holding the columns one after another.
// Refuses a grid that is not empty. A failure leaves the grid empty with nothing allocated.
template <typename T>
bool AllocGrid(T**& grid, int32_t sizeX, int32_t sizeY) {
  if (grid || sizeX < 1 || sizeY < 1) return false;
  T** columns = static_cast<T**>(AllocZeroed(size_t(sizeX), sizeof(T*)));
  if (!columns) return false;
  T* samples = static_cast<T*>(AllocSamples(size_t(sizeX) * size_t(sizeY), sizeof(T)));
  if (!samples) {
    Release(columns);
    return false;
  }
  for (int32_t x = 0; x < sizeX; ++x) columns[x] = samples + size_t(x) * size_t(sizeY);
  grid = columns;
  return true;
}

// Frees a grid that AllocGrid built with the same extents; the grid becomes empty. An empty
// grid is not touched.
template <typename T>
bool FreeGrid(T**& grid, int32_t sizeX, int32_t sizeY) {
  if (!grid) return true;
  ReleaseSamples(grid[0], size_t(sizeX) * size_t(sizeY), sizeof(T));
  Release(grid);
  grid = nullptr;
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
    FreeGrid(data, sizeX, sizeY);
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
