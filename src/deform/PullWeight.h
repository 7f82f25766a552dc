#pragma once
// How much of a drag reaches the picture at a point. Each node moves by the drag times its
// weight; a point of the picture moves by those moves interpolated as its cell mode maps it
// (bilinearly in a quad, by barycentric coordinates in a triangle, by the smooth surface in a
// smooth cell), so the point moves by the drag times the weights interpolated the same way.
// Dividing the drag by that share keeps the point under the pointer.

#include "deform/CellMode.h"
#include "deform/Lattice.h"
#include "warp/ResampleEngine.h"

namespace deform {

// The parameters (u, v) at which the bilinear map of the quad reaches (x, y), found by Newton's
// method; false when the point lies outside the quad or the quad folds over it.
bool QuadParameters(const warp::CQuad& quad, double x, double y, double& u, double& v);

// The nodes' weights interpolated at the picture point (x, y) of the current lattice; 0 where
// no cell covers the point.
double WeightAt(const CLattice& nodes, CellMode mode, double x, double y);

}  // namespace deform
