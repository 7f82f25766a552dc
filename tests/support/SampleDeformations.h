#pragma once
// Deformations the tests of deformation files and of applying them share.

#include "editor/Deformation.h"

namespace qttest {

// A 3 by 3 lattice over the middle three fifths of the picture whose middle node is pulled
// right and down.
inline editor::CDeformation PulledMiddle() {
  editor::CDeformation d;
  d.pointsX = d.pointsY = 3;
  d.left = d.top = 0.2L;
  d.right = d.bottom = 0.8L;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const editor::Fraction x = 0.2L + 0.3L * i, y = 0.2L + 0.3L * j;
      d.nodes.push_back({x, y, i == 1 && j == 1 ? x + 0.12L : x, i == 1 && j == 1 ? y + 0.08L : y});
    }
  }
  return d;
}

}  // namespace qttest
