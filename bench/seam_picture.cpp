// Draws the user guide's before-and-after picture of the finalize filters: a wood-grain crop
// where a gentle drag's moved cells meet cells that did not move, finalized three times with each
// filter, side by side with the original and magnified three times so that single pixels show.
//
// Usage: meshmorph_seam_picture OUTPUT.png

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "GuidePicture.h"
#include "NaturalPicture.h"
#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace {

using image::CImageRecord;

constexpr int32_t width = 160, height = 120, cell = 10;
constexpr int32_t cropLeft = 24, cropTop = 14, cropSize = 48, zoom = 3, gap = 6;

struct Node {
  double restX, restY, x, y;
};

// A drag at the picture's centre with the editor's Gaussian falloff, about half a pixel there;
// the points whose displacement stays within the finalize threshold count as unmoved.
std::vector<Node> DraggedLattice() {
  std::vector<Node> nodes;
  for (int32_t j = 0; j * cell < height; ++j)
    for (int32_t i = 0; i * cell < width; ++i) {
      const double x = i * cell, y = j * cell, dx = x - 100.0, dy = y - 75.0;
      const double pull = 0.5 * std::exp(-(dx * dx + dy * dy) / (2 * 22.0 * 22.0));
      nodes.push_back({x, y, x + 0.8 * pull, y + 0.6 * pull});
    }
  return nodes;
}

// One finalize: the picture reset to the source and every cell with a moved corner redrawn.
void Finalize(const warp::CKernelBankSpec& bank, CImageRecord& picture) {
  const std::vector<Node> nodes = DraggedLattice();
  const int32_t across = (width + cell - 1) / cell;
  const auto moved = [](const Node& n) { return std::fabs(n.x - n.restX) > 0.02 || std::fabs(n.y - n.restY) > 0.02; };
  warp::CResampleEngine engine;
  engine.BuildKernelBank(bank);
  // Each filter stores as the program's finalize does: the smooth bank's sums rounded, the
  // sharpening bank's truncated.
  const warp::Sampling sampling =
      &bank == &warp::kSmoothKernelBank ? warp::kSmoothFinalizeSampling : warp::kFinalizeSampling;
  std::vector<warp::CCellMapping> cells;
  CImageRecord source(true, width, height);
  image::CopyRecord(source, picture);
  for (size_t k = 0; k + size_t(across) + 1 < nodes.size(); ++k) {
    if (int32_t(k % size_t(across)) == across - 1) continue;
    const Node &tl = nodes[k], &tr = nodes[k + 1], &bl = nodes[k + size_t(across)], &br = nodes[k + size_t(across) + 1];
    if (!(moved(tl) || moved(tr) || moved(bl) || moved(br))) continue;
    cells.push_back({.restQuad = {{tl.restX, tl.restY}, {tr.restX, tr.restY}, {bl.restX, bl.restY}, {br.restX, br.restY}},
                     .currentQuad = {{tl.x, tl.y}, {tr.x, tr.y}, {bl.x, bl.y}, {br.x, br.y}}});
  }
  engine.MapCells(source, picture, std::move(cells), sampling);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: meshmorph_seam_picture OUTPUT.png\n", stderr);
    return 2;
  }
  CImageRecord original(true, width, height);
  const std::vector<float> picture = bench::NaturalPicture(width, height);
  image::CSamplePlane<float>* planes[3] = {&original.red, &original.green, &original.blue};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) planes[c]->data[x][y] = picture[(size_t(y) * width + size_t(x)) * 3 + size_t(c)];

  CImageRecord panels[3] = {CImageRecord(true, width, height), CImageRecord(true, width, height),
                            CImageRecord(true, width, height)};
  const warp::CKernelBankSpec* banks[3] = {nullptr, &warp::kEditorKernelBank, &warp::kSmoothKernelBank};
  for (int p = 0; p < 3; ++p) {
    image::CopyRecord(panels[p], original);
    for (int round = 0; banks[p] && round < 3; ++round) Finalize(*banks[p], panels[p]);
  }

  const bool saved = bench::WritePanels(argv[1], {&panels[0], &panels[1], &panels[2]}, cropLeft, cropTop, cropSize,
                                         zoom, gap);
  if (!saved) {
    std::fprintf(stderr, "Could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
