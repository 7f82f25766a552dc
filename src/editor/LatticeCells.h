#pragma once
// The lattice's cells as the warp pass maps them, shared by the editor's passes and by the
// finalize that runs without a window, so that both map the same cells in the same order.

#include <vector>

#include "editor/CellMode.h"
#include "editor/Lattice.h"
#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"

namespace editor {

// The dirty box starts inverted, beyond any image on both sides, so that the first point
// extended by sets all four sides.
inline constexpr int kEmptyBoxSentinel = 99999;

// The whole-pixel box of the corners of the cells a pass maps.
struct DirtyBox {
  int minX = kEmptyBoxSentinel, minY = kEmptyBoxSentinel, maxX = -kEmptyBoxSentinel, maxY = -kEmptyBoxSentinel;
  void Extend(double x, double y);
};

// The cells of the pass in its order (i outer, j inner): each cell with a moved corner as a
// quad, or as its two triangles split along the TR-BL diagonal, each with a moved corner (the
// later one wins on the diagonal); in smooth mode each cell with a moved node in its
// neighbourhood as its sub-quads on the surface (SmoothSurface.h), across outer and down inner.
// The dirty box is extended by the corners of every one.
std::vector<warp::CCellMapping> CellsToMap(CLattice& nodes, CellMode mode, DirtyBox& box);

// Marks for the finalize pass the nodes further than its threshold from their rest positions,
// so that a drag that came back to where it started leaves those cells as the source has them.
void MarkFinalizeMoved(CLattice& nodes);

// The kernel bank of a finalize filter (kSharpeningFilter or kSmoothFilter).
const warp::CKernelBankSpec& FinalizeBank(int finalizeFilter);

// How a finalize filter samples and stores: through its bank either way, the sharpening filter's
// sums truncated to bytes, the smooth filter's rounded to the nearest level.
warp::Sampling FinalizeSampling(int finalizeFilter);

// The finalize pass without a window: destination becomes the source with every displaced cell
// mapped through the engine's kernel bank (built from FinalizeBank(finalizeFilter)) and stored
// as the filter stores, exactly the picture the editor's Finalize makes of the same lattice.
// False when the destination cannot be allocated.
bool FinalizeRecord(warp::CResampleEngine& engine, CLattice& nodes, CellMode mode, int finalizeFilter,
                    const image::CImageRecord& source, image::CImageRecord& destination);

}  // namespace editor
