#include "deform/Passes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "deform/FinalizeFilter.h"
#include "deform/LatticeCells.h"
#include "warp/SmoothKernel.h"

namespace deform {

namespace {

// How far from its rest position a node must be for the finalize to count it as moved.
constexpr double kFinalizeMovedThreshold = 0.02;

bool SameShape(const image::CImageRecord& a, const image::CImageRecord& b) {
  return a.valid && b.valid && a.width == b.width && a.height == b.height && a.colour == b.colour &&
         a.HasAlpha() == b.HasAlpha();
}

}  // namespace

const warp::CKernelBankSpec& FinalizeBank(int finalizeFilter) {
  return finalizeFilter == kSmoothFilter ? warp::kSmoothKernelBank : warp::kEditorKernelBank;
}

warp::Sampling FinalizeSampling(int finalizeFilter, int levels) {
  // A 16-bit picture is stored in its own levels, so that nothing of it falls back to 256.
  if (levels == image::kDeepLevels) {
    return finalizeFilter == kSmoothFilter ? warp::kDeepSmoothFinalizeSampling : warp::kDeepFinalizeSampling;
  }
  return finalizeFilter == kSmoothFilter ? warp::kSmoothFinalizeSampling : warp::kFinalizeSampling;
}

CPassPlan PlanLivePass(CLattice& nodes, CellMode mode, int width, int height) {
  CPassPlan plan;
  plan.cells = CellsToMap(nodes, mode, plan.corners);
  if (!plan.cells.empty()) {
    const image::PixelBox& c = plan.corners;
    plan.box = image::PixelBox{c.left - 1, c.top - 1, c.right + 1, c.bottom + 1}.Clipped(width, height);
  }
  return plan;
}

void RunLivePass(warp::CResampleEngine& engine, const image::CImageRecord& source, image::CImageRecord& preview,
                 CPassPlan plan) {
  // The live pass runs whole: its caller hears nothing before it has ended.
  engine.MapCells(source, preview, std::move(plan.cells), warp::kLiveSampling);
}

CPassPlan PlanFinalize(CLattice& nodes, CellMode mode, int width, int height) {
  nodes.ForEachNode([](int, int, LatticeNode& node) {
    node.moved = std::fabs(node.x - node.restX) > kFinalizeMovedThreshold ||
                 std::fabs(node.y - node.restY) > kFinalizeMovedThreshold;
  });
  return PlanLivePass(nodes, mode, width, height);
}

bool RunFinalize(warp::CResampleEngine& engine, int finalizeFilter, const image::CImageRecord& source,
                 image::CImageRecord& destination, CPassPlan plan,
                 const std::function<bool(double done)>& betweenSlices) {
  if (!SameShape(source, destination)) return false;
  const image::PixelBox box = plan.box;
  const int boxWidth = box.Empty() ? 0 : box.right - box.left + 1;
  const int boxHeight = box.Empty() ? 0 : box.bottom - box.top + 1;
  // The pass writes no pixel outside its cells' corners widened by one: inside that box it maps
  // over the source, and the rest of the picture is the source as it is.
  if (boxWidth > 0 && boxHeight > 0) {
    image::CopyRegion(destination, source, box.left, box.top, box.left, box.top, boxWidth, boxHeight);
  }
  const bool completed =
      engine.MapCells(source, destination, std::move(plan.cells), FinalizeSampling(finalizeFilter, source.levels), betweenSlices);
  if (!completed) return false;
  if (boxWidth > 0 && boxHeight > 0) {
    // The bands above, below, left and right of the box (CopyRegion clips the empty ones away).
    const int width = destination.width, height = destination.height;
    image::CopyRegion(destination, source, 0, 0, 0, 0, width, box.top);
    image::CopyRegion(destination, source, 0, box.bottom + 1, 0, box.bottom + 1, width, height - box.bottom - 1);
    image::CopyRegion(destination, source, 0, box.top, 0, box.top, box.left, boxHeight);
    image::CopyRegion(destination, source, box.right + 1, box.top, box.right + 1, box.top, width - box.right - 1,
                      boxHeight);
  } else {
    image::CopyRecord(destination, source);
  }
  return true;
}

bool Finalize(warp::CResampleEngine& engine, CLattice& nodes, CellMode mode, int finalizeFilter,
              const image::CImageRecord& source, image::CImageRecord& destination,
              const std::function<bool(double done)>& betweenSlices) {
  if (!SameShape(source, destination)) {
    image::CopyRecord(destination, source);
    if (!destination.valid) return false;
  }
  return RunFinalize(engine, finalizeFilter, source, destination,
                     PlanFinalize(nodes, mode, source.width, source.height), betweenSlices);
}

}  // namespace deform
