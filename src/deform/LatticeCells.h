#pragma once
// The lattice's cells as a pass maps them, shared by the live pass and the finalize, so that both
// map the same cells in the same order.

#include <vector>

#include "deform/CellMode.h"
#include "deform/Lattice.h"
#include "image/KeptRegion.h"
#include "warp/ResampleEngine.h"

namespace deform {

// The cells of the pass in its order (i outer, j inner): each cell with a moved corner as a
// quad, or as its two triangles split along the TR-BL diagonal, each with a moved corner (the
// later one wins on the diagonal); in smooth mode each cell with a moved node in its
// neighbourhood as its sub-quads on the surface (SmoothSurface.h), across outer and down inner.
// corners is widened to hold the whole pixel (truncated toward zero) of every one's corners.
std::vector<warp::CCellMapping> CellsToMap(CLattice& nodes, CellMode mode, image::PixelBox& corners);

}  // namespace deform
