// A yardstick for the finalize pass: OpenCV's bicubic remap on one thread, over the same
// 4000 by 3000 three-channel float image and the same displaced lattice rectangle.

#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchLattice.h"

namespace {

constexpr int width = 4000, height = 3000;

void RunRemap(benchmark::State& state, int interpolation) {
  cv::setNumThreads(1);
  cv::Mat source(height, width, CV_32FC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      source.at<cv::Vec3f>(y, x) = cv::Vec3f(float((x * 7 + y * 3) % 256), float((x ^ y) & 255), 20.0f);
  // The lattice rectangle, each destination pixel displaced by the same bump as the lattice.
  const bench::CBenchLattice lattice(width, height);
  const auto& first = lattice.At(0, 0);
  const auto& last = lattice.At(lattice.nodesX - 1, lattice.nodesY - 1);
  const int left = int(first.restX), top = int(first.restY);
  const int columns = int(last.restX - first.restX), rows = int(last.restY - first.restY);
  cv::Mat mapX(rows, columns, CV_32FC1), mapY(rows, columns, CV_32FC1);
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
    cv::remap(source, destination, mapX, mapY, interpolation, cv::BORDER_REFLECT_101);
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(double(rows) * columns * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCvRemapCubic(benchmark::State& state) { RunRemap(state, cv::INTER_CUBIC); }
void BM_OpenCvRemapLinear(benchmark::State& state) { RunRemap(state, cv::INTER_LINEAR); }

BENCHMARK(BM_OpenCvRemapCubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvRemapLinear)->Unit(benchmark::kMillisecond);

}  // namespace
