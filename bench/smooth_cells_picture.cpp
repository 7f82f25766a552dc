// Draws the user guide's picture of the cell modes: a grid of straight lines under a 4 by 4
// lattice whose two middle nodes are pulled apart, finalized in Quad mode, where every line
// turns at each cell border, and in Smooth mode, where the lines bend as curves; beside the
// original.
//
// Usage: meshmorph_smooth_cells_picture OUTPUT.png

#include <IL/il.h>

#include <cstdio>
#include <vector>

#include "editor/Deformation.h"
#include "editor/LatticeCells.h"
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

editor::CDeformation PulledApart() {
  editor::CDeformation d;
  d.pointsX = d.pointsY = 4;
  d.right = d.bottom = 1.0L;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const editor::Fraction x = i / 3.0L, y = j / 3.0L;
      const editor::Fraction pull = (i == 1 && j == 1) ? -0.09L : (i == 2 && j == 2) ? 0.09L : 0.0L;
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
  CImageRecord panels[3];
  image::CopyRecord(panels[0], original);
  warp::CResampleEngine engine;
  engine.BuildKernelBank(warp::kSmoothKernelBank);
  const editor::CellMode modes[2] = {editor::CellMode::quad, editor::CellMode::smooth};
  for (int p = 0; p < 2; ++p) {
    editor::CLattice nodes;
    editor::LatticeRect rect;
    if (!editor::LayDeformation(PulledApart(), size, size, 1.0, nodes, rect) ||
        !editor::FinalizeRecord(engine, nodes, modes[p], original, panels[p + 1])) {
      std::fputs("The deformation could not be laid out\n", stderr);
      return 1;
    }
  }

  const int32_t outWidth = 3 * size + 2 * gap, outHeight = size;
  std::vector<uint8_t> rgb(size_t(outWidth) * size_t(outHeight) * 3, 255);
  for (int p = 0; p < 3; ++p) {
    const image::CSamplePlane<float>* from[3] = {&panels[p].red, &panels[p].green, &panels[p].blue};
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(size_t(y) * size_t(outWidth) + size_t(p * (size + gap) + x)) * 3 + size_t(c)] =
              uint8_t(from[c]->data[x][y]);
  }

  ilInit();
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  ilEnable(IL_ORIGIN_SET);
  ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
  ilEnable(IL_FILE_OVERWRITE);
  const bool saved = ilTexImage(ILuint(outWidth), ILuint(outHeight), 1, 3, IL_RGB, IL_UNSIGNED_BYTE, rgb.data()) &&
                     ilSaveImage(argv[1]);
  ilDeleteImages(1, &name);
  if (!saved) {
    std::fprintf(stderr, "Could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
