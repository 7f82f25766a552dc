// Draws the user guide's picture of the cell modes: a grid of straight lines under a 4 by 4
// lattice whose two middle nodes are pulled apart, finalized in Quad mode, where every line
// turns at each cell border, and in Smooth mode, where the lines bend as curves; beside the
// original.
//
// Usage: meshmorph_smooth_cells_picture OUTPUT.png

#include <cstdio>

#include "GuidePicture.h"
#include "deform/Deformation.h"
#include "deform/FinalizeFilter.h"
#include "deform/LatticeCells.h"
#include "deform/Passes.h"
#include "image/ImageRecord.h"
#include "warp/SmoothKernel.h"

namespace {

using image::CImageRecord;

constexpr int32_t size = 180, gap = 8, spacing = 12;

// Dark lines two pixels wide every `spacing` pixels both ways, on white.
void DrawGrid(CImageRecord& picture) {
  for (int32_t x = 0; x < size; ++x)
    for (int32_t y = 0; y < size; ++y) {
      const bool line = (x + 5) % spacing < 2 || (y + 5) % spacing < 2;
      picture.red.data[x][y] = line ? 40.0f : 250.0f;
      picture.green.data[x][y] = line ? 60.0f : 248.0f;
      picture.blue.data[x][y] = line ? 110.0f : 240.0f;
    }
}

deform::CDeformation PulledApart() {
  deform::CDeformation d;
  d.pointsX = d.pointsY = 4;
  d.right = d.bottom = 1.0L;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const deform::Fraction x = i / 3.0L, y = j / 3.0L;
      const deform::Fraction pull = (i == 1 && j == 1) ? -0.09L : (i == 2 && j == 2) ? 0.09L : 0.0L;
      d.nodes.push_back({x, y, x + pull, y - pull});
    }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: meshmorph_smooth_cells_picture OUTPUT.png\n", stderr);
    return 2;
  }
  CImageRecord original(true, size, size);
  DrawGrid(original);
  CImageRecord finalized[2];
  warp::CResampleEngine engine;
  engine.BuildKernelBank(warp::kSmoothKernelBank);
  const deform::CellMode modes[2] = {deform::CellMode::quad, deform::CellMode::smooth};
  for (int p = 0; p < 2; ++p) {
    deform::CLattice nodes;
    deform::LatticeRect rect;
    if (!deform::LayDeformation(PulledApart(), size, size, 1.0, nodes, rect) ||
        !deform::Finalize(engine, nodes, modes[p], deform::kSmoothFilter, original, finalized[p])) {
      std::fputs("The deformation could not be laid out\n", stderr);
      return 1;
    }
  }

  const bool saved = bench::WritePanels(argv[1], {&original, &finalized[0], &finalized[1]}, 0, 0, size, 1, gap);
  if (!saved) {
    std::fprintf(stderr, "Could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
