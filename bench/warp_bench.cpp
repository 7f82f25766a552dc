// Throughput of the cell operations over a 4000 by 3000 colour image warped by the default
// 32 by 32 lattice: live quality (nearest) and finalize quality (kernel bank and clamping), with
// the sharpening and the smooth bank, and with an opacity plane beside the colours.

#include <benchmark/benchmark.h>

#include <functional>
#include <thread>
#include <vector>

#include "BenchLattice.h"
#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace {

using bench::CBenchLattice;
using image::CImageRecord;
using warp::CResampleEngine;

constexpr int32_t width = 4000, height = 3000;


struct CScene {
  CScene() : source(true, width, height), destination(true, width, height), lattice(width, height) {
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) {
        source.red.data[x][y] = float((x * 7 + y * 3) % 256);
        source.green.data[x][y] = float((x ^ y) & 255);
        source.blue.data[x][y] = float((x / 16 + y / 16) % 2 * 200 + 20);
      }
    engine.BuildKernelBank(warp::kEditorKernelBank);
  }
  CImageRecord source;
  CImageRecord destination;
  CBenchLattice lattice;
  CResampleEngine engine;
};

CScene& Scene() {
  static CScene scene;
  return scene;
}

// The cells of the lattice in the warp pass's order, as quads or as triangle pairs.
std::vector<warp::CCellMapping> LatticeCells(const CBenchLattice& lattice, bool triangles) {
  std::vector<warp::CCellMapping> cells;
  auto rest = [](const CBenchLattice::Node& n) { return warp::CellPoint{n.restX, n.restY}; };
  auto now = [](const CBenchLattice::Node& n) { return warp::CellPoint{n.x, n.y}; };
  for (int i = 0; i + 1 < lattice.nodesX; ++i)
    for (int j = 0; j + 1 < lattice.nodesY; ++j) {
      const auto &tl = lattice.At(i, j), &tr = lattice.At(i + 1, j), &bl = lattice.At(i, j + 1),
                 &br = lattice.At(i + 1, j + 1);
      if (triangles) {
        cells.push_back({.triangle = true, .restQuad = {}, .currentQuad = {},
                         .restTriangle = {rest(tl), rest(bl), rest(tr)}, .currentTriangle = {now(tl), now(bl), now(tr)}});
        cells.push_back({.triangle = true, .restQuad = {}, .currentQuad = {},
                         .restTriangle = {rest(bl), rest(br), rest(tr)}, .currentTriangle = {now(bl), now(br), now(tr)}});
      } else {
        cells.push_back({.restQuad = {rest(tl), rest(tr), rest(bl), rest(br)},
                         .currentQuad = {now(tl), now(tr), now(bl), now(br)}});
      }
    }
  return cells;
}

// Gives both records an opacity plane (a pattern of its own in the source), or takes it away.
void SetOpacity(CScene& scene, bool on) {
  if (!on) {
    scene.source.alpha.Release();
    scene.destination.alpha.Release();
    return;
  }
  if (scene.source.HasAlpha()) return;
  scene.source.AllocateAlpha();
  scene.destination.AllocateAlpha();
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) scene.source.alpha.data[x][y] = float((x + 2 * y) % 256);
}

// One pass over the lattice in state.range(0) threads. Live passes run whole; a finalize pass
// (kernel sampling) runs in slices with a callback between them that has nothing to do, as a
// finalize without user input does.
void RunPass(benchmark::State& state, warp::Sampling sampling, bool triangles,
             const warp::CKernelBankSpec& bank = warp::kEditorKernelBank, bool opacity = false) {
  CScene& scene = Scene();
  SetOpacity(scene, opacity);
  scene.engine.BuildKernelBank(bank);
  const bool finalize = sampling.filter == warp::Filtering::kernel;
  const std::function<bool(double)> betweenSlices = [](double) { return true; };
  scene.engine.SetThreadCount(int(state.range(0)));
  const std::vector<warp::CCellMapping> cells = LatticeCells(scene.lattice, triangles);
  for (auto _ : state) {
    scene.engine.MapCells(scene.source, scene.destination, cells, sampling, finalize ? betweenSlices : nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = scene.engine.ThreadCount();
  state.counters["Mpx/s"] = benchmark::Counter(scene.lattice.RectanglePixels() * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

using warp::kFinalizeSampling;
using warp::kLiveSampling;
using warp::kSmoothFinalizeSampling;

void BM_LiveQuad(benchmark::State& state) { RunPass(state, kLiveSampling, false); }
void BM_LiveTriangle(benchmark::State& state) { RunPass(state, kLiveSampling, true); }
void BM_FinalizeQuad(benchmark::State& state) { RunPass(state, kFinalizeSampling, false); }
void BM_FinalizeTriangle(benchmark::State& state) { RunPass(state, kFinalizeSampling, true); }
// The same pass storing 16-bit levels, as for a picture of 16 bits a channel, beside BM_FinalizeQuad
// and BM_FinalizeQuadSmooth.
void BM_FinalizeQuadDeep(benchmark::State& state) { RunPass(state, warp::kDeepFinalizeSampling, false); }
void BM_FinalizeQuadSmoothDeep(benchmark::State& state) {
  RunPass(state, warp::kDeepSmoothFinalizeSampling, false, warp::kSmoothKernelBank);
}
void BM_FinalizeQuadSmooth(benchmark::State& state) {
  RunPass(state, kSmoothFinalizeSampling, false, warp::kSmoothKernelBank);
}
void BM_FinalizeTriangleSmooth(benchmark::State& state) {
  RunPass(state, kSmoothFinalizeSampling, true, warp::kSmoothKernelBank);
}
// The smooth bank with the sharpening filter's truncation, as the smooth filter stored before it
// rounded: its time beside BM_FinalizeQuadSmooth's.
void BM_FinalizeQuadSmoothTruncating(benchmark::State& state) {
  RunPass(state, kFinalizeSampling, false, warp::kSmoothKernelBank);
}
void BM_LiveQuadWithOpacity(benchmark::State& state) {
  RunPass(state, kLiveSampling, false, warp::kEditorKernelBank, true);
}
void BM_FinalizeQuadWithOpacity(benchmark::State& state) {
  RunPass(state, kFinalizeSampling, false, warp::kEditorKernelBank, true);
}

void BuildBank(benchmark::State& state, const warp::CKernelBankSpec& bank) {
  for (auto _ : state) {
    CResampleEngine engine;
    benchmark::DoNotOptimize(engine.BuildKernelBank(bank));
  }
}

// One thread, and one per hardware thread.
void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1);
  if (std::thread::hardware_concurrency() > 1) benchmark->Arg(int(std::thread::hardware_concurrency()));
}

void BM_BuildKernelBank(benchmark::State& state) { BuildBank(state, warp::kEditorKernelBank); }
void BM_BuildSmoothKernelBank(benchmark::State& state) { BuildBank(state, warp::kSmoothKernelBank); }

BENCHMARK(BM_LiveQuad)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveTriangle)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeQuad)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveQuadWithOpacity)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeQuadWithOpacity)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeTriangle)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeQuadSmooth)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeQuadDeep)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeQuadSmoothDeep)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeQuadSmoothTruncating)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalizeTriangleSmooth)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildKernelBank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSmoothKernelBank)->Unit(benchmark::kMillisecond);

}  // namespace
