#pragma once
// Deformations the tests of deformation files and of applying them share.

#include "deform/Deformation.h"

namespace qttest {

// A 3 by 3 lattice over the middle three fifths of the picture whose middle node is pulled
// right and down.
inline deform::CDeformation PulledMiddle() {
  deform::CDeformation d;
  d.pointsX = d.pointsY = 3;
  d.left = d.top = 0.2L;
  d.right = d.bottom = 0.8L;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const deform::Fraction x = 0.2L + 0.3L * i, y = 0.2L + 0.3L * j;
      d.nodes.push_back({x, y, i == 1 && j == 1 ? x + 0.12L : x, i == 1 && j == 1 ? y + 0.08L : y});
    }
  }
  return d;
}

// A 5 by 5 lattice over the whole picture whose middle row of nodes is pulled up, the middle
// node furthest: the figure a straight line's kinks are measured on.
inline deform::CDeformation PulledMiddleRow() {
  deform::CDeformation d;
  d.pointsX = d.pointsY = 5;
  d.right = d.bottom = 1.0L;
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      const deform::Fraction x = i / 4.0L, y = j / 4.0L;
      const bool middle = j == 2 && i >= 1 && i <= 3;
      d.nodes.push_back({x, y, x, middle ? y - (i == 2 ? 0.09L : 0.05L) : y});
    }
  }
  return d;
}

}  // namespace qttest
