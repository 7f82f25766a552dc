// Applying a deformation to a folder of 16 photos of 12 MP, as meshmorph --apply does: one
// worker (its warp pass on every processor) beside one picture per processor, in one run, so
// that the speed-up is measured on the same machine at the same moment.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NaturalPicture.h"
#include "deform/ApplyBatch.h"
#include "deform/Deformation.h"
#include "image/RasterImage.h"
#include "platform/DrawContext.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000, kHeight = 3000, kPhotos = 16;

// One photo-like JPEG written through the program's own save, copied under 16 names: each
// copy is read, deformed and written in full, and the folder holds about 40 MB.
struct CPhotoFolder {
  CPhotoFolder() {
    char pattern[] = "/tmp/meshmorph-apply-bench-XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "";
    if (folder.empty()) return;
    const std::vector<float> samples = bench::NaturalPicture(kWidth, kHeight);
    image::CRasterImage raster;
    auto surface = platform::CDib::Create(platform::MakeHeader24(1, 1));
    platform::CDrawContext window{surface.get()};
    if (!raster.CreateBitmap(&window, kWidth, kHeight)) return;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = raster.bitmap->Row(kHeight - 1 - y);
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) row[x * 3 + 2 - c] = uint8_t(samples[(size_t(y) * kWidth + x) * 3 + size_t(c)]);
      }
    }
    const std::string first = folder + "/photo01.jpg";
    if (!raster.SaveFile(first.c_str(), 90)) return;
    photos.push_back(first);
    for (int k = 2; k <= kPhotos; ++k) {
      const std::string copy = folder + "/photo" + (k < 10 ? "0" : "") + std::to_string(k) + ".jpg";
      std::error_code failed;
      fs::copy_file(first, copy, failed);
      if (!failed) photos.push_back(copy);
    }
  }
  ~CPhotoFolder() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  std::string folder;
  std::vector<std::string> photos;
};

// A 32 by 32 lattice over the middle three fifths with its centre pushed up and to the right,
// as a drag of a face's nose would.
deform::CDeformation Nose() {
  deform::CDeformation d;
  d.pointsX = d.pointsY = 32;
  d.left = d.top = 0.2L;
  d.right = d.bottom = 0.8L;
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 32; ++i) {
      const deform::Fraction x = 0.2L + 0.6L * i / 31, y = 0.2L + 0.6L * j / 31;
      const double pull = (i == 0 || j == 0 || i == 31 || j == 31)
                              ? 0.0
                              : std::exp(-(double((x - 0.5L) * (x - 0.5L) + (y - 0.5L) * (y - 0.5L))) / 0.02);
      d.nodes.push_back({x, y, x + 0.04L * pull, y - 0.03L * pull});
    }
  }
  return d;
}

double oneWorkerRate = 0.0;

void BM_ApplyBatch(benchmark::State& state) {
  static CPhotoFolder photos;
  if (int(photos.photos.size()) != kPhotos) {
    state.SkipWithError("the photos could not be written");
    return;
  }
  const deform::CDeformation deformation = Nose();
  deform::CApplyOptions options;
  options.outputDirectory = photos.folder + "/out";
  options.format = "png";
  options.overwrite = true;
  options.workers = int(state.range(0));
  size_t written = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    fs::create_directories(options.outputDirectory);
    const auto start = std::chrono::steady_clock::now();
    for (const deform::CApplyResult& result : deform::ApplyDeformationToFiles(deformation, photos.photos, options, {})) {
      if (!result.succeeded) state.SkipWithError(result.problem.c_str());
      written += result.succeeded ? 1 : 0;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(options.outputDirectory, ignored);
    state.ResumeTiming();
  }
  const double rate = double(written) / std::max(seconds, 1e-9);
  state.counters["images/s"] = rate;
  state.counters["workers"] = deform::ChooseWorkers(kPhotos, options.workers);
  if (options.workers == 1) oneWorkerRate = rate;
  if (oneWorkerRate > 0.0) state.counters["speed-up"] = rate / oneWorkerRate;
}

}  // namespace

BENCHMARK(BM_ApplyBatch)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
