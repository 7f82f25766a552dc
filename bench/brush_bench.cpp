// One pointer move of each brush over the nodes of a lattice: what a drag step costs before the
// live pass, at the largest lattice (1000 by 1000) and a common one (64 by 64). "PullAsBefore"
// is the pull's loop as it was before pins were checked, for the cost of that check side by
// side in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "deform/Lattice.h"
#include "deform/Pull.h"

namespace {

using deform::BrushMode;

// The image size passed to each move, against which nodes are clamped.
constexpr int kWidth = 6000, kHeight = 4000;

void Lay(deform::CLattice& nodes, int points) {
  nodes.Allocate(points, points);
  nodes.ForEachNode([points](int i, int j, deform::LatticeNode& n) {
    // Index 1 lands on 500 and index points on 5500. Current equals rest, so the lattice starts
    // undeformed.
    n.restX = n.x = 500.0 + 5000.0 * (i - 1) / (points - 1);
    n.restY = n.y = 500.0 + 3000.0 * (j - 1) / (points - 1);
  });
}

// The same bounds as the laid grid, used as the clamp when the border is fixed.
constexpr deform::LatticeRect kRect{500, 500, 5500, 3500};

void BM_BrushMove(benchmark::State& state) {
  const int points = int(state.range(0));
  const auto mode = BrushMode(state.range(1));
  const bool mirror = state.range(2) != 0;
  deform::CLattice nodes;
  Lay(nodes, points);
  deform::CPull pull;
  // The mirror axis 3000 is the middle column of the 6000-pixel image.
  const deform::CPullSettings settings{.localness = 1e-6, .speed = 1.0, .mode = mode, .mirror = mirror,
                                       .mirrorAxis = 3000.0};
  pull.Begin(nodes, deform::CellMode::quad, 2000, 2000, settings);
  double travel = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pull.Move(nodes, travel, travel / 2, settings, kWidth, kHeight, kRect));
    // Travel cycles through 1 to 101, so successive moves differ.
    travel = travel > 100 ? 1.0 : travel + 1.0;
  }
  state.SetLabel(std::string(deform::BrushName(mode)) + (mirror ? " mirrored" : ""));
  // One item counts as one node handled in one move.
  state.SetItemsProcessed(state.iterations() * int64_t(points) * points);
}

// The pull's move as it was, for comparison.
void BM_PullAsBefore(benchmark::State& state) {
  const int points = int(state.range(0));
  deform::CLattice nodes;
  Lay(nodes, points);
  deform::CPull pull;
  const deform::CPullSettings settings{.localness = 1e-6, .speed = 1.0};
  pull.Begin(nodes, deform::CellMode::quad, 2000, 2000, settings);
  const deform::LatticeRect r = kRect;
  double travel = 1.0;
  for (auto _ : state) {
    // Each node's new position is its base from Begin plus the drag scaled by its weight and the
    // gain.
    const double dx = travel, dy = travel / 2, gain = settings.speed;
    const double maxX = kWidth - 1, maxY = kHeight - 1;
    image::PixelBox moved;
    nodes.ForEachNode([&](int, int, deform::LatticeNode& n) {
      n.x = dx * gain * n.weight + n.baseX;
      n.y = dy * gain * n.weight + n.baseY;
      // A movable border clamps to the image, and otherwise nodes are held inside kRect.
      if (settings.borderMovable) {
        if (n.x < 0) n.x = 0;
        if (n.y < 0) n.y = 0;
        if (n.x >= kWidth) n.x = maxX;
        if (n.y >= kHeight) n.y = maxY;
      } else {
        if (n.x < r.left) n.x = r.left;
        if (n.x > r.right) n.x = r.right;
        if (n.y < r.top) n.y = r.top;
        if (n.y > r.bottom) n.y = r.bottom;
      }
      n.moved = std::fabs(n.x - n.baseX) > deform::kDragMovedThreshold ||
                std::fabs(n.y - n.baseY) > deform::kDragMovedThreshold;
      // The box grows by the pixel of every node that moved past the threshold.
      if (n.moved) {
        const int x = static_cast<int>(n.x), y = static_cast<int>(n.y);
        moved = moved.Union({x, y, x, y});
      }
    });
    // Keeps the box, and with it the whole loop, from being optimized away.
    benchmark::DoNotOptimize(moved);
    travel = travel > 100 ? 1.0 : travel + 1.0;
  }
  state.SetItemsProcessed(state.iterations() * int64_t(points) * points);
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (const int points : {64, 1000}) {
    // Each lattice size runs every brush unmirrored, plus mirrored pull and twirl.
    for (int mode = 0; mode < deform::kBrushModes; ++mode) b->Args({points, mode, 0});
    b->Args({points, int(BrushMode::pull), 1});
    b->Args({points, int(BrushMode::twirl), 1});
  }
}

}  // namespace

BENCHMARK(BM_PullAsBefore)->Arg(64)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrushMove)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
