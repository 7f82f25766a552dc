// Draws the user guide's pictures of the Lattice menu's tools: a grid of straight lines under a
// 13 by 13 lattice, finalized before and after one stroke of each brush (with the window's
// default Localness and Speed, pressed in the middle), a pull beside a pinned node, a mirrored
// pull, and a rotated selection. Each picture is two panels side by side, before and after,
// written as OUTPUT_DIR/tool-NAME.png.
//
// Usage: meshmorph_brush_pictures OUTPUT_DIR

#include <cstdio>
#include <functional>
#include <string>

#include "GuidePicture.h"
#include "deform/Brush.h"
#include "deform/FinalizeFilter.h"
#include "deform/Marks.h"
#include "deform/Passes.h"
#include "deform/Pull.h"
#include "image/ImageRecord.h"
#include "warp/SmoothKernel.h"

namespace {

using image::CImageRecord;

constexpr int32_t size = 130, gap = 8, spacing = 10, points = 13;
const deform::LatticeRect rect{0, 0, size - 1, size - 1};

void DrawGrid(CImageRecord& picture) {
  for (int32_t x = 0; x < size; ++x)
    for (int32_t y = 0; y < size; ++y) {
      const bool line = (x + 5) % spacing < 2 || (y + 5) % spacing < 2;
      picture.red.data[x][y] = line ? 40.0f : 250.0f;
      picture.green.data[x][y] = line ? 60.0f : 248.0f;
      picture.blue.data[x][y] = line ? 110.0f : 240.0f;
    }
}

bool Lay(deform::CLattice& nodes) {
  if (!nodes.Allocate(points, points)) return false;
  const double step = double(size - 1) / (points - 1);
  nodes.ForEachNode([step](int i, int j, deform::LatticeNode& n) {
    n.x = n.baseX = n.restX = (i - 1) * step;
    n.y = n.baseY = n.restY = (j - 1) * step;
  });
  return true;
}

// The editor's defaults: Localness 0.0004, Localness2 1, Speed 2, the border fixed.
deform::CPullSettings Settings(deform::BrushMode mode, bool mirror = false, double axis = 0.0) {
  return {.localness = 0.0004, .localness2 = 1.0, .speed = 2.0, .mode = mode, .mirror = mirror, .mirrorAxis = axis};
}

// One stroke pressed at (x, y) and dragged by (dx, dy), all in image pixels.
void Stroke(deform::CLattice& nodes, const deform::CPullSettings& settings, int x, int y, double dx, double dy) {
  deform::CPull pull;
  pull.Begin(nodes, deform::CellMode::smooth, x, y, settings, {}, deform::ImagePoint{double(x), double(y)});
  pull.Move(nodes, dx, dy, settings, size, size, rect);
  nodes.ForEachNode([](int, int, deform::LatticeNode& n) {
    n.baseX = n.x;
    n.baseY = n.y;
  });
}

struct Picture {
  const char* name;
  // Shapes the lattice before the stroke (nothing for most), then makes the stroke.
  std::function<void(deform::CLattice&)> before, stroke;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: meshmorph_brush_pictures OUTPUT_DIR\n", stderr);
    return 2;
  }
  CImageRecord original(true, size, size);
  DrawGrid(original);
  warp::CResampleEngine engine;
  engine.BuildKernelBank(warp::kSmoothKernelBank);
  const int c = size / 2;
  auto nothing = [](deform::CLattice&) {};
  // A wrinkle for Relax and Restore to smooth away.
  auto wrinkle = [c](deform::CLattice& nodes) {
    Stroke(nodes, Settings(deform::BrushMode::pull), c - 12, c - 8, 14, 10);
    Stroke(nodes, Settings(deform::BrushMode::pull), c + 10, c + 12, -12, -14);
  };
  const Picture pictures[] = {
      {"pull", nothing, [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::pull), c, c, 18, 0); }},
      {"twirl", nothing, [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::twirl), c, c, 60, 0); }},
      {"pinch", nothing, [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::pinch), c, c, 60, 0); }},
      {"bloat", nothing, [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::bloat), c, c, 60, 0); }},
      {"relax", wrinkle, [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::relax), c, c, 60, 0); }},
      {"restore", wrinkle, [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::restore), c, c, 40, 0); }},
      // The node two to the right of the press is pinned: the picture there stays, the rest is pulled.
      {"pin", nothing,
       [c](deform::CLattice& n) {
         deform::TogglePin(n, 9, 7);
         Stroke(n, Settings(deform::BrushMode::pull), c, c, 14, 0);
       }},
      // A pull on the left, mirrored about the middle column onto the right.
      {"mirror", nothing,
       [c](deform::CLattice& n) { Stroke(n, Settings(deform::BrushMode::pull, true, c), c - 30, c, -14, 6); }},
      // The middle five by five nodes selected and turned about a sixteenth of a turn about their
      // centre.
      {"selection", nothing,
       [c](deform::CLattice& n) {
         deform::SelectInside(n, {c - 25, c - 25, c + 25, c + 25}, false);
         deform::CSelectionDrag drag;
         drag.Begin(n, c + 30, c);
         drag.Move(n, deform::SelectionDragKind::rotate, -2, 12, false, size, size, rect);
       }},
  };
  for (const Picture& p : pictures) {
    deform::CLattice nodes;
    CImageRecord before, after;
    if (!Lay(nodes)) return 1;
    p.before(nodes);
    if (!deform::Finalize(engine, nodes, deform::CellMode::smooth, deform::kSmoothFilter, original, before)) return 1;
    p.stroke(nodes);
    if (!deform::Finalize(engine, nodes, deform::CellMode::smooth, deform::kSmoothFilter, original, after)) return 1;
    const std::string path = std::string(argv[1]) + "/tool-" + p.name + ".png";
    if (!bench::WritePanels(path.c_str(), {&before, &after}, 0, 0, size, 1, gap)) {
      std::fprintf(stderr, "Could not write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
