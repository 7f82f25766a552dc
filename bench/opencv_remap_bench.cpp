// A yardstick for the finalize pass: OpenCV's bicubic remap on one thread, over the same
// 4000 by 3000 three-channel float image and the same displaced lattice rectangle; and OpenCV's
// remap through the round trip of quality_bench.cpp, on the same picture and cell maps.

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchLattice.h"
#include "NaturalPicture.h"

namespace {

constexpr int width = 4000, height = 3000;

// Each run sets OpenCV's thread count from range(0), fills a float source, builds maps covering
// only the rectangle between the first and last lattice nodes' rest positions, and times one remap
// into a rows by columns destination.
void RunRemap(benchmark::State& state, int interpolation) {
  cv::setNumThreads(int(state.range(0)));
  cv::Mat source(height, width, CV_32FC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      source.at<cv::Vec3f>(y, x) = cv::Vec3f(float((x * 7 + y * 3) % 256), float((x ^ y) & 255), 20.0f);
  // The lattice rectangle, each destination pixel displaced by the same bump as the lattice.
  const bench::CBenchLattice lattice(width, height);
  const auto& first = lattice.At(0, 0);
  const auto& last = lattice.At(lattice.nodesX - 1, lattice.nodesY - 1);
  // Rest positions are truncated to whole pixels; the maps cover columns left to left + columns -
  // 1, so the last node's own column and row are not included.
  const int left = int(first.restX), top = int(first.restY);
  const int columns = int(last.restX - first.restX), rows = int(last.restY - first.restY);
  cv::Mat mapX(rows, columns, CV_32FC1), mapY(rows, columns, CV_32FC1);
  // With width 4000, sigma is 1000: at the image centre the shift is 40, so the sample comes from
  // 32 pixels left and 24 up; 1000 pixels away it falls to about 24.3.
  const double sigma = width / 4.0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const double px = left + x, py = top + y, dx = px - width / 2.0, dy = py - height / 2.0;
      const double shift = 40.0 * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
      mapX.at<float>(y, x) = float(px - 0.8 * shift);
      mapY.at<float>(y, x) = float(py - 0.6 * shift);
    }
  cv::Mat destination;
  for (auto _ : state) {
    // Reflecting the border means samples the bump pushes past an edge read mirrored pixels
    // instead of a constant colour.
    cv::remap(source, destination, mapX, mapY, interpolation, cv::BORDER_REFLECT_101);
    benchmark::ClobberMemory();
  }
  // Mpx/s is derived from the destination pixels remapped in all iterations, divided by the
  // measured time.
  state.counters["Mpx/s"] =
      benchmark::Counter(double(rows) * columns * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCvRemapCubic(benchmark::State& state) { RunRemap(state, cv::INTER_CUBIC); }
void BM_OpenCvRemapLinear(benchmark::State& state) { RunRemap(state, cv::INTER_LINEAR); }

// The lattice dragged by up to 25 pixels, every cell mapped there and back in 8-bit samples, as
// a saved picture would be; range(0): INTER_LINEAR, INTER_CUBIC, INTER_LANCZOS4.
void BM_RoundTripPSNR(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  static const int interpolations[] = {cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_LANCZOS4};
  static const char* const labels[] = {"opencv_linear", "opencv_cubic", "opencv_lanczos4"};
  // range(0) indexes both interpolations and labels, so it must stay between 0 and 2.
  const int interpolation = interpolations[state.range(0)];
  const std::vector<float> picture = bench::NaturalPicture(width, height);
  cv::Mat source(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) source.at<cv::Vec3b>(y, x)[c] = uchar(picture[(size_t(y) * width + size_t(x)) * 3 + size_t(c)]);
  const bench::CBenchLattice lattice(width, height, 32, 32, 25.0);
  std::vector<float> forwardX, forwardY, inverseX, inverseY;
  // The first call, with false, fills the forward maps; the second, with true, fills the maps for
  // the way back.
  lattice.CellMaps(width, height, false, forwardX, forwardY);
  lattice.CellMaps(width, height, true, inverseX, inverseY);
  // These Mats wrap the vectors' storage without copying, so the vectors must not be resized while
  // the maps are in use.
  const cv::Mat mapX(height, width, CV_32FC1, forwardX.data()), mapY(height, width, CV_32FC1, forwardY.data());
  const cv::Mat backX(height, width, CV_32FC1, inverseX.data()), backY(height, width, CV_32FC1, inverseY.data());
  cv::Mat there, back;
  for (auto _ : state) {
    cv::remap(source, there, mapX, mapY, interpolation, cv::BORDER_REFLECT_101);
    cv::remap(there, back, backX, backY, interpolation, cv::BORDER_REFLECT_101);
    benchmark::ClobberMemory();
  }
  // Only pixels inside the lattice's rest rectangle count, with inclusive bounds. The error
  // compares the source with the last iteration's round trip.
  const bench::CBenchLattice::Rectangle r = lattice.RestRectangle();
  double squaredErrors = 0.0, samples = 0.0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double(source.at<cv::Vec3b>(y, x)[c]) - back.at<cv::Vec3b>(y, x)[c];
        squaredErrors += d * d;
        samples += 1.0;
      }
  state.SetLabel(labels[state.range(0)]);
  state.counters["psnr_db"] = bench::PeakSignalToNoise(squaredErrors, samples);
}

// One thread always runs; the hardware thread count is added only when the machine has more than
// one.
void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1);
  if (std::thread::hardware_concurrency() > 1) benchmark->Arg(int(std::thread::hardware_concurrency()));
}

BENCHMARK(BM_OpenCvRemapCubic)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvRemapLinear)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTripPSNR)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
