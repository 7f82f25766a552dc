#pragma once
// The smooth surface through the lattice's nodes: over each cell a bicubic Catmull-Rom patch
// made from the cell's 4 by 4 neighbourhood of nodes, so that the surface passes through every
// node exactly and its slope runs on without a corner across cell borders (C1). Beyond the
// lattice's first and last column and row the missing nodes continue the last two straight on
// (2 P0 - P1), so that a flat lattice gives a flat surface up to its edges.
//
//   (i-1, j-1)  (i, j-1)  (i+1, j-1)  (i+2, j-1)
//   (i-1, j)    TL ------ TR          (i+2, j)
//               |  cell    |
//   (i-1, j+1)  BL ------ BR          (i+2, j+1)
//   (i-1, j+2)  (i, j+2)  (i+1, j+2)  (i+2, j+2)
//
// The pass maps a smooth cell as a grid of small sub-quads whose corners lie on the surface,
// each through the exact quad code, so that the vector loops and threads of quads serve it too.

#include <vector>

#include "deform/Lattice.h"
#include "warp/ResampleEngine.h"

namespace deform {

// A smooth cell is cut into sub-quads of at most kSmoothSubCellPixels of the cell at rest, and
// into no more than kMostSmoothSubCells along each side, so that a large cell does not become
// thousands of sub-quads. A line crossing a sub-quad border turns by about the sub-quad's share
// of the cell of what it turns by at a quad cell's border: BM_KinkFigure (bench/smooth_bench.cpp,
// 150-pixel cells, 12-pixel chords) measures 11.6 degrees for quads and 4.1 with at most 8
// sub-quads a side, 2.4 (a ratio of 0.21) with 16.
inline constexpr double kSmoothSubCellPixels = 8.0;
inline constexpr int kMostSmoothSubCells = 16;

// The four Catmull-Rom weights of the nodes before, at, after and two after a parameter t in
// [0, 1]; t = 0 and t = 1 give exactly (0, 1, 0, 0) and (0, 0, 1, 0).
void CatmullRomWeights(double t, double weights[4]);

// A cell's 4 by 4 neighbourhood, [a][b] the node (i - 1 + a, j - 1 + b), with the continued
// nodes beyond the lattice; rest positions or current ones.
struct CellNeighbourhood {
  warp::CellPoint at[4][4];
};
CellNeighbourhood Neighbourhood(const CLattice& nodes, int i, int j, bool rest);
// The same for the nodes' drag weights (in x; y is 0), continued as positions are, so that the
// surface of the weights is the share of a drag each point of the cell moves by.
CellNeighbourhood WeightNeighbourhood(const CLattice& nodes, int i, int j);

// The surface's point at (u, v) of the cell whose neighbourhood is given (u across from TL to
// TR, v down from TL to BL). Along a border shared by two cells both give the same bits.
warp::CellPoint SurfacePoint(const CellNeighbourhood& cell, double u, double v);

// The sub-quad corners of a cell cut `across` by `down`: corner (s, t), at SubCornerIndex, is the
// surface's point at (s / across, t / down).
inline size_t SubCornerIndex(int s, int t, int down) { return size_t(s) * size_t(down + 1) + size_t(t); }
void SubCorners(const CellNeighbourhood& cell, int across, int down, std::vector<warp::CellPoint>& corners);

// Whether cell (i, j) of the smooth surface differs from rest: some node of its neighbourhood
// is marked moved.
bool SmoothCellMoved(const CLattice& nodes, int i, int j);

// How many sub-quads a smooth cell has across for each column i (index i - 1) and down for each
// row j (index j - 1): the column's or row's longest edge at rest over kSmoothSubCellPixels,
// rounded up, from 1 to kMostSmoothSubCells. Cells that share a border share its sub-quad
// corners, so no pixel between them is missed.
struct SubCellCounts {
  std::vector<int> across, down;
};
SubCellCounts SmoothSubCellCounts(const CLattice& nodes);

}  // namespace deform
