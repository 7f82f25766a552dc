// How much of a photograph survives a deformation and its exact inverse, each finalized: the
// lattice dragged by up to 25 pixels as a whole, finalized, then every cell mapped back from its
// current to its rest shape and finalized again. PSNR over the lattice rectangle against the
// original, for the sharpening filter, the smooth one, and the smooth bank with the sharpening
// filter's truncation (how the smooth filter stored before it rounded); meshmorph_bench_opencv
// measures OpenCV's remap on the same maps.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "BenchLattice.h"
#include "NaturalPicture.h"
#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace {

using bench::CBenchLattice;
using image::CImageRecord;

constexpr int32_t width = 4000, height = 3000;

struct CRoundTrip {
  CRoundTrip() : source(true, width, height), there(true, width, height), back(true, width, height), lattice(width, height, 32, 32, 25.0) {
    const std::vector<float> picture = bench::NaturalPicture(width, height);
    image::CSamplePlane<float>* planes[3] = {&source.red, &source.green, &source.blue};
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) planes[c]->data[x][y] = picture[(size_t(y) * width + size_t(x)) * 3 + size_t(c)];
  }
  CImageRecord source, there, back;
  CBenchLattice lattice;
};

CRoundTrip& Scene() {
  static CRoundTrip scene;
  return scene;
}

void MapCells(warp::CResampleEngine& engine, const CImageRecord& from, CImageRecord& to, const CBenchLattice& lattice,
              bool inverse, warp::Sampling sampling) {
  std::vector<warp::CCellMapping> cells;
  for (int i = 0; i + 1 < lattice.nodesX; ++i)
    for (int j = 0; j + 1 < lattice.nodesY; ++j) {
      warp::CQuad rest, now;
      const auto corner = [&](int a, int b, warp::CellPoint& r, warp::CellPoint& n) {
        const auto& node = lattice.At(a, b);
        r = {node.restX, node.restY};
        n = {node.x, node.y};
        if (inverse) std::swap(r, n);
      };
      corner(i, j, rest.tl, now.tl);
      corner(i + 1, j, rest.tr, now.tr);
      corner(i, j + 1, rest.bl, now.bl);
      corner(i + 1, j + 1, rest.br, now.br);
      cells.push_back({.restQuad = rest, .currentQuad = now});
    }
  engine.MapCells(from, to, std::move(cells), sampling);
}

// range(0): 0 the sharpening filter, 1 the smooth filter (rounding), 2 the smooth bank truncated.
void BM_RoundTripPSNR(benchmark::State& state) {
  CRoundTrip& scene = Scene();
  const bool smooth = state.range(0) != 0;
  const warp::Sampling sampling = state.range(0) == 1 ? warp::kSmoothFinalizeSampling : warp::kFinalizeSampling;
  warp::CResampleEngine engine;
  engine.BuildKernelBank(smooth ? warp::kSmoothKernelBank : warp::kEditorKernelBank);
  for (auto _ : state) {
    image::CopyRecord(scene.there, scene.source);
    MapCells(engine, scene.source, scene.there, scene.lattice, false, sampling);
    image::CopyRecord(scene.back, scene.there);
    MapCells(engine, scene.there, scene.back, scene.lattice, true, sampling);
    benchmark::ClobberMemory();
  }
  const CBenchLattice::Rectangle r = scene.lattice.RestRectangle();
  double squaredErrors = 0.0, samples = 0.0;
  for (const auto& [a, b] : {std::pair{&scene.source.red, &scene.back.red}, std::pair{&scene.source.green, &scene.back.green},
                             std::pair{&scene.source.blue, &scene.back.blue}})
    for (int32_t x = r.left; x <= r.right; ++x)
      for (int32_t y = r.top; y <= r.bottom; ++y) {
        const double d = double(a->data[x][y]) - b->data[x][y];
        squaredErrors += d * d;
        samples += 1.0;
      }
  static const char* const labels[] = {"classic", "smooth", "smooth_truncated"};
  state.SetLabel(labels[state.range(0)]);
  state.counters["psnr_db"] = bench::PeakSignalToNoise(squaredErrors, samples);
}

BENCHMARK(BM_RoundTripPSNR)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
