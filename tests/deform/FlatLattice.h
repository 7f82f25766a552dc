#pragma once
// The lattice the node tests start from: 5 by 5 nodes at rest over the rectangle (100, 100) ..
// (300, 300), 50 pixels apart, each at its rest position and with it as its base.

#include <gtest/gtest.h>

#include "deform/Lattice.h"
#include "deform/LatticeNode.h"

namespace deformtest {

inline constexpr deform::LatticeRect kFlatRect{100, 100, 300, 300};

inline void LayFlat(deform::CLattice& nodes) {
  ASSERT_TRUE(nodes.Allocate(5, 5));
  nodes.ForEachNode([](int i, int j, deform::LatticeNode& n) {
    n.restX = n.x = n.baseX = kFlatRect.left + 50.0 * (i - 1);
    n.restY = n.y = n.baseY = kFlatRect.top + 50.0 * (j - 1);
  });
}

}  // namespace deformtest
