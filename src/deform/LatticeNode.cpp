/*
 * Builds and frees the column table: a zeroed array of column pointers, each pointing to a
 * value-initialised block of points. A failed column frees the columns made so far and the table,
 * leaving nodes as it was.
 */
#include "deform/LatticeNode.h"

#include <new>

#include "image/Allocation.h"

namespace deform {

bool AllocNodeGrid(LatticeNode**& nodes, int columns, int rows) {
  // A table already in use is refused, so it is never overwritten.
  if (nodes || columns < 1 || rows < 1) return false;
  auto** table = static_cast<LatticeNode**>(image::AllocZeroed(size_t(columns), sizeof(LatticeNode*)));
  if (!table) return false;
  for (int i = 0; i < columns; ++i) {
    table[i] = new (std::nothrow) LatticeNode[size_t(rows)]();
    if (!table[i]) {
      for (int k = 0; k < i; ++k) delete[] table[k];
      image::Release(table);
      return false;
    }
  }
  nodes = table;
  return true;
}

void FreeNodeGrid(LatticeNode**& nodes, int columns) {
  if (!nodes) return;
  for (int i = 0; i < columns; ++i) delete[] nodes[i];
  image::Release(nodes);
  nodes = nullptr;
}

}  // namespace deform
