// Throughput of the cell operations over a 4000 by 3000 colour image warped by the default
// 32 by 32 lattice: live quality (nearest) and finalize quality (kernel bank and clamping), with
// the sharpening and the smooth bank.

#include <benchmark/benchmark.h>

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

void MapLattice(CScene& scene, bool triangles) {
  const CBenchLattice& lattice = scene.lattice;
  for (int i = 0; i + 1 < lattice.nodesX; ++i)
    for (int j = 0; j + 1 < lattice.nodesY; ++j) {
      const auto &tl = lattice.At(i, j), &tr = lattice.At(i + 1, j), &bl = lattice.At(i, j + 1),
                 &br = lattice.At(i + 1, j + 1);
      if (triangles) {
        scene.engine.MapTriangle(scene.source, scene.destination, tl.restX, tl.restY, bl.restX, bl.restY, tr.restX,
                                 tr.restY, tl.x, tl.y, bl.x, bl.y, tr.x, tr.y);
        scene.engine.MapTriangle(scene.source, scene.destination, bl.restX, bl.restY, br.restX, br.restY, tr.restX,
                                 tr.restY, bl.x, bl.y, br.x, br.y, tr.x, tr.y);
      } else {
        scene.engine.MapQuad(scene.source, scene.destination, tl.restX, tl.restY, tr.restX, tr.restY, bl.restX,
                             bl.restY, br.restX, br.restY, tl.x, tl.y, tr.x, tr.y, bl.x, bl.y, br.x, br.y);
      }
    }
}

// Live passes dispatch nothing; the finalize pass dispatches through the default services,
// which have no messages, as a finalize without user input does.
void RunPass(benchmark::State& state, bool finalize, bool triangles,
             const warp::CKernelBankSpec& bank = warp::kEditorKernelBank) {
  CScene& scene = Scene();
  scene.engine.BuildKernelBank(bank);
  scene.engine.useKernel = scene.engine.clampToBytes = scene.engine.pumpMessages = finalize;
  for (auto _ : state) {
    MapLattice(scene, triangles);
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(scene.lattice.RectanglePixels() * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_LiveQuad(benchmark::State& state) { RunPass(state, false, false); }
void BM_LiveTriangle(benchmark::State& state) { RunPass(state, false, true); }
void BM_FinalizeQuad(benchmark::State& state) { RunPass(state, true, false); }
void BM_FinalizeTriangle(benchmark::State& state) { RunPass(state, true, true); }
void BM_FinalizeQuadSmooth(benchmark::State& state) { RunPass(state, true, false, warp::kSmoothKernelBank); }
void BM_FinalizeTriangleSmooth(benchmark::State& state) { RunPass(state, true, true, warp::kSmoothKernelBank); }

void BuildBank(benchmark::State& state, const warp::CKernelBankSpec& bank) {
  for (auto _ : state) {
    CResampleEngine engine;
    benchmark::DoNotOptimize(engine.BuildKernelBank(bank));
  }
}
void BM_BuildKernelBank(benchmark::State& state) { BuildBank(state, warp::kEditorKernelBank); }
void BM_BuildSmoothKernelBank(benchmark::State& state) { BuildBank(state, warp::kSmoothKernelBank); }

BENCHMARK(BM_LiveQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalizeQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalizeTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalizeQuadSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalizeTriangleSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildKernelBank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSmoothKernelBank)->Unit(benchmark::kMillisecond);

}  // namespace
