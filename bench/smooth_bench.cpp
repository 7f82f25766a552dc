// Smooth cells against quad cells on the benchmarks' 4000 by 3000 picture and 32 by 32 lattice:
// the cell list of a pass, the live pass and the finalize pass, each in one thread and in all;
// and the kink figure: how sharply a straight line turns where it crosses a cell border.

#include <benchmark/benchmark.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "BenchLattice.h"
#include "SampleDeformations.h"
#include "StraightLines.h"
#include "deform/Deformation.h"
#include "deform/FinalizeFilter.h"
#include "deform/LatticeCells.h"
#include "deform/Passes.h"
#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace {

using deform::CellMode;

constexpr int32_t width = 4000, height = 3000;

struct CSmoothScene {
  CSmoothScene() : source(true, width, height), destination(true, width, height) {
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) {
        source.red.data[x][y] = float((x * 7 + y * 3) % 256);
        source.green.data[x][y] = float((x ^ y) & 255);
        source.blue.data[x][y] = float((x / 16 + y / 16) % 2 * 200 + 20);
      }
    const bench::CBenchLattice bump(width, height);
    lattice.Allocate(bump.nodesX, bump.nodesY);
    lattice.ForEachNode([&](int i, int j, deform::LatticeNode& n) {
      const bench::CBenchLattice::Node& from = bump.At(i - 1, j - 1);
      n = {.x = from.x, .y = from.y, .restX = from.restX, .restY = from.restY, .moved = true};
    });
    pixels = bump.RectanglePixels();
    engine.BuildKernelBank(warp::kEditorKernelBank);
  }
  image::CImageRecord source, destination;
  deform::CLattice lattice;
  warp::CResampleEngine engine;
  double pixels = 0.0;
};

CSmoothScene& Scene() {
  static CSmoothScene scene;
  return scene;
}

// The list of cells a pass maps, made from the lattice as every pass makes it.
void CellList(benchmark::State& state, CellMode mode) {
  CSmoothScene& scene = Scene();
  size_t count = 0;
  for (auto _ : state) {
    image::PixelBox box;
    count = deform::CellsToMap(scene.lattice, mode, box).size();
    benchmark::DoNotOptimize(count);
  }
  state.counters["cells"] = double(count);
}

void Pass(benchmark::State& state, CellMode mode, bool finalize) {
  CSmoothScene& scene = Scene();
  // A finalize runs in slices, as the window runs it, with nothing to do between them.
  const std::function<bool(double)> betweenSlices = [](double) { return true; };
  scene.engine.SetThreadCount(int(state.range(0)));
  image::PixelBox box;
  const std::vector<warp::CCellMapping> cells = deform::CellsToMap(scene.lattice, mode, box);
  for (auto _ : state) {
    // The pass takes its list; the copy of a long list of sub-quads is not the pass's time.
    state.PauseTiming();
    std::vector<warp::CCellMapping> own = cells;
    state.ResumeTiming();
    scene.engine.MapCells(scene.source, scene.destination, std::move(own),
                          finalize ? warp::kFinalizeSampling : warp::kLiveSampling, finalize ? betweenSlices : nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = scene.engine.ThreadCount();
  state.counters["Mpx/s"] =
      benchmark::Counter(scene.pixels * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1);
  if (std::thread::hardware_concurrency() > 1) benchmark->Arg(int(std::thread::hardware_concurrency()));
}

BENCHMARK_CAPTURE(CellList, quad, CellMode::quad)->Name("BM_CellList/quad")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CellList, smooth, CellMode::smooth)->Name("BM_CellList/smooth")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pass, live_quad, CellMode::quad, false)
    ->Name("BM_LiveQuadCells")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, live_smooth, CellMode::smooth, false)
    ->Name("BM_LiveSmoothCells")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, finalize_quad, CellMode::quad, true)
    ->Name("BM_FinalizeQuadCells")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, finalize_smooth, CellMode::smooth, true)
    ->Name("BM_FinalizeSmoothCells")->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 5 by 5 lattice over a 600 by 600 picture of straight lines 20 pixels apart, its middle row
// of nodes pulled up (the middle one furthest), finalized with the smooth filter in each mode;
// each line is traced and cut into 12-pixel chords. turn_deg: the largest turn between two
// consecutive chords; bend_px: the largest distance of a line from its row.
void BM_KinkFigure(benchmark::State& state) {
  constexpr int32_t size = 600;
  constexpr int spacing = 20;
  image::CImageRecord source(false, size, size);
  qttest::DrawStraightLines(source, spacing, 1.5);
  const deform::CDeformation pulled = qttest::PulledMiddleRow();
  warp::CResampleEngine engine;
  engine.BuildKernelBank(warp::kSmoothKernelBank);
  qttest::LineShape shapes[2];
  for (auto _ : state) {
    const CellMode modes[2] = {CellMode::quad, CellMode::smooth};
    for (int k = 0; k < 2; ++k) {
      deform::CLattice nodes;
      deform::LatticeRect rect;
      image::CImageRecord result;
      deform::LayDeformation(pulled, size, size, 1.0, nodes, rect);
      deform::Finalize(engine, nodes, modes[k], deform::kSmoothFilter, source, result);
      shapes[k] = qttest::TraceLines(result, spacing, 4, size - 5, 12);
    }
  }
  state.counters["quad_turn_deg"] = shapes[0].largestTurn;
  state.counters["smooth_turn_deg"] = shapes[1].largestTurn;
  state.counters["turn_ratio"] = shapes[1].largestTurn / shapes[0].largestTurn;
  state.counters["quad_bend_px"] = shapes[0].largestBend;
  state.counters["smooth_bend_px"] = shapes[1].largestBend;
}
BENCHMARK(BM_KinkFigure)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
