#pragma once
// The two passes of a lattice over a picture, which walk the same cells: the live pass during a
// drag (the moved cells, nearest pixel, over what the earlier steps left) and the finalize (the
// displaced cells at full quality through the kernel bank of the chosen filter, over the
// starting picture). The window's Finalize and the command line's --apply both run the one
// finalize, so that the two give the same bytes.

#include <functional>
#include <vector>

#include "deform/CellMode.h"
#include "deform/Lattice.h"
#include "deform/LatticeCells.h"
#include "image/ImageRecord.h"
#include "image/KeptRegion.h"
#include "warp/ResampleEngine.h"

namespace deform {

// The kernel bank of a finalize filter (kSharpeningFilter or kSmoothFilter).
const warp::CKernelBankSpec& FinalizeBank(int finalizeFilter);

// How a finalize filter samples and stores a picture of the levels (image::kByteLevels or
// kDeepLevels): through its bank either way, the sharpening filter's sums truncated to whole
// levels, the smooth filter's rounded to the nearest level, in the picture's own levels.
warp::Sampling FinalizeSampling(int finalizeFilter, int levels = image::kByteLevels);

// What a pass maps: the cells with a moved node (LatticeCells.h), the whole-pixel box of their
// corners, and the rectangle the pass writes, those corners widened by one and clipped to the
// picture (empty without cells).
struct CPassPlan {
  std::vector<warp::CCellMapping> cells;
  image::PixelBox corners;
  image::PixelBox box;
};

// The live pass's cells: those with a node the drag moved.
CPassPlan PlanLivePass(CLattice& nodes, CellMode mode, int width, int height);

// Maps the plan's cells from source into preview by the nearest pixel, each over what is there.
void RunLivePass(warp::CResampleEngine& engine, const image::CImageRecord& source, image::CImageRecord& preview,
                 CPassPlan plan);

// Marks every node further than the threshold from its rest position as moved, so that a drag
// that came back to where it started leaves those cells as the source has them, and lists the
// cells for a width by height picture.
CPassPlan PlanFinalize(CLattice& nodes, CellMode mode, int width, int height);

// Makes destination, a record of the source's size and layout, the finalized picture: inside
// the plan's box the source with the cells mapped through the engine's kernel bank (built from
// FinalizeBank(finalizeFilter)) and stored as the filter stores; outside it the source. betweenSlices is MapCells' (a window shows progress and
// lets its messages through there); when it answers false the pass stops: false, the box
// partly written and the rest of destination untouched. False too for a destination of another
// shape.
bool RunFinalize(warp::CResampleEngine& engine, int finalizeFilter, const image::CImageRecord& source,
                 image::CImageRecord& destination, CPassPlan plan,
                 const std::function<bool(double done)>& betweenSlices = {});

// The whole finalize without a window: plans it and runs it, destination first made a record
// of the source's shape when it is not one. False when it cannot be allocated, or when
// betweenSlices (as RunFinalize's) stopped it.
bool Finalize(warp::CResampleEngine& engine, CLattice& nodes, CellMode mode, int finalizeFilter,
              const image::CImageRecord& source, image::CImageRecord& destination,
              const std::function<bool(double done)>& betweenSlices = {});

}  // namespace deform
