/*
 * Allocates and frees the lattice's column table, one column and row beyond the point counts, so
 * indices start at 1.
 */
#include "deform/Lattice.h"

namespace deform {

bool CLattice::Allocate(int pointsX, int pointsY) {
  Release();
  ClearMirrorAxis();
  if (pointsX < 0 || pointsY < 0 || !AllocNodeGrid(table, pointsX + 1, pointsY + 1)) return false;
  columns = pointsX + 1;
  rows = pointsY + 1;
  return true;
}

void CLattice::Release() {
  FreeNodeGrid(table, columns);
  columns = rows = 0;
}

}  // namespace deform
