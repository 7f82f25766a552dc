/*
 * Builds and frees grids of CSamplePlane<double> columns in two modes. In one, columns are arrays
 * made with new[] and freed with delete[]; in the other, they are zero-filled blocks with planes
 * placed in them and given back with Release. The caller must pass the same mode to FreePlaneGrid.
 */
#include "image/SamplePlane.h"

namespace image {
namespace {

using Plane = CSamplePlane<double>;

void FreeColumn(Plane* column, bool constructed) {
  if (constructed) {
    delete[] column;  // the array form knows its element count, and each plane releases itself
  } else {
    Release(column);
  }
}

}  // namespace

bool AllocPlaneGrid(Plane**& grid, int32_t sizeX, int32_t sizeY, bool construct) {
  if (grid || sizeX < 1 || sizeY < 1) return false;
  Plane** columns = static_cast<Plane**>(AllocZeroed(size_t(sizeX), sizeof(Plane*)));
  if (!columns) return false;
  for (int32_t x = 0; x < sizeX; ++x) {
    Plane* column = nullptr;
    if (construct) {
      if (!ObjectAllocationRefused()) column = new (std::nothrow) Plane[size_t(sizeY)];
    } else if (void* block = AllocZeroed(size_t(sizeY), sizeof(Plane))) {
      column = static_cast<Plane*>(block);
      for (int32_t y = 0; y < sizeY; ++y) new (&column[y]) Plane();
    }
    if (!column) {
      // Only columns 0 to x-1 exist here; the failed column was never stored.
      for (int32_t k = 0; k < x; ++k) FreeColumn(columns[k], construct);
      Release(columns);
      return false;
    }
    columns[x] = column;
  }
  // The block may hold more slots than sizeX. Nulling them lets FreePlaneGrid, which walks the
  // slots by BlockSize rather than by a count, skip them.
  const size_t slots = BlockSize(columns) / sizeof(Plane*);
  for (size_t x = size_t(sizeX); x < slots; ++x) columns[x] = nullptr;
  grid = columns;
  return true;
}

bool FreePlaneGrid(Plane**& grid, bool constructed) {
  if (!grid) return true;
  const size_t slots = BlockSize(grid) / sizeof(Plane*);
  for (size_t x = 0; x < slots; ++x) {
    if (grid[x]) FreeColumn(grid[x], constructed);
    grid[x] = nullptr;
  }
  Release(grid);
  grid = nullptr;
  return true;
}

}  // namespace image
