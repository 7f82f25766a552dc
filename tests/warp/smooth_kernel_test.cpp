#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "WarpTestSupport.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace warp {
namespace {

constexpr double pi = std::numbers::pi;

using SmoothBankTest = testing::CBankSuite<kSmoothKernelBank>;

TEST_F(SmoothBankTest, HasTheEditorBanksFortyNinePhasesOfFiveByFiveTaps) {
  ASSERT_TRUE(built);
  EXPECT_TRUE(engine->CanFilter());
  EXPECT_EQ(engine->phaseCountX, 49);
  EXPECT_EQ(engine->phaseCountY, 49);
  EXPECT_EQ(engine->tapsX, 2);
  EXPECT_EQ(engine->tapsY, 2);
}

TEST_F(SmoothBankTest, ZeroPhaseIsExactlyTheIdentity) {
  ASSERT_TRUE(built);
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy) EXPECT_EQ(Tap(24, 24, dx, dy), dx == 0 && dy == 0 ? 1.0 : 0.0) << dx << dy;
  // A whole-pixel offset along one axis keeps the other axis exact too.
  for (int q : {0, 10, 48}) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (dx == 0) continue;
      for (int dy = -2; dy <= 2; ++dy) EXPECT_EQ(Tap(24, q, dx, dy), 0.0) << q << dx << dy;
    }
  }
}

TEST_F(SmoothBankTest, EveryKernelSumsToOneAndIsMirroredByTheOppositePhase) {
  ASSERT_TRUE(built);
  for (int p = 0; p < 49; ++p)
    for (int q = 0; q < 49; ++q) {
      double sum = 0.0;
      for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
          sum += Tap(p, q, dx, dy);
          ASSERT_NEAR(Tap(p, q, dx, dy), Tap(48 - p, q, -dx, dy), 1e-12) << p << ", " << q;
          ASSERT_NEAR(Tap(p, q, dx, dy), Tap(q, p, dy, dx), 1e-12) << p << ", " << q;
        }
      ASSERT_NEAR(sum, 1.0, 1e-12) << "kernel " << p << ", " << q;
    }
}

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x); }

// The taps of phase p along one axis of a Lanczos window of width a cut to the same 5 taps and
// scaled to sum to 1: the windowed sincs the smooth bank is meant to beat.
std::array<double, 5> LanczosTaps(double a, int p) {
  std::array<double, 5> taps{};
  double sum = 0.0;
  for (int tap = -2; tap <= 2; ++tap) {
    const double d = tap + (p - 24) / 49.0;
    taps[size_t(tap + 2)] = std::fabs(d) < a ? Sinc(d) * Sinc(d / a) : 0.0;
    sum += taps[size_t(tap + 2)];
  }
  for (double& t : taps) t /= sum;
  return taps;
}

// Mean square error of interpolating exp(i w x) over all phases of one axis, for frequencies
// up to the grid's limit weighted as a photograph's 1D spectrum (power ~ 1/w). The taps of phase
// p weigh the pixels around the nearest one, which lies (p - 24) / 49 of a pixel from the source
// position.
template <class Taps>
double AxisError(Taps taps) {
  double error = 0.0, total = 0.0;
  for (int k = 1; k <= 200; ++k) {
    const double w = pi * k / 200, power = 1.0 / w;
    for (int p = 0; p < 49; ++p) {
      const std::array<double, 5> t = taps(p);
      std::complex<double> sum = 0.0;
      for (int tap = -2; tap <= 2; ++tap)
        sum += t[size_t(tap + 2)] * std::exp(std::complex<double>(0.0, w * (tap + (p - 24) / 49.0)));
      error += power * std::norm(sum - 1.0);
      total += power;
    }
  }
  return error / total;
}

TEST_F(SmoothBankTest, InterpolatesBetterThanTheWindowedSincsOfTheSameFiveTaps) {
  ASSERT_TRUE(built);
  const auto smoothTaps = [](int p) {
    std::array<double, 5> t{};
    for (int tap = -2; tap <= 2; ++tap) t[size_t(tap + 2)] = Tap(p, 24, tap, 0);
    return t;
  };
  const double smooth = AxisError(smoothTaps);
  const double lanczos25 = AxisError([](int p) { return LanczosTaps(2.5, p); });
  const double lanczos3 = AxisError([](int p) { return LanczosTaps(3.0, p); });
  // About 1.4 dB and 0.7 dB better.
  EXPECT_GT(10 * std::log10(lanczos25 / smooth), 1.2);
  EXPECT_GT(10 * std::log10(lanczos3 / smooth), 0.5);
}

TEST(SmoothKernelTest, IsTheProductOfTheAxisWeightsAndZeroBeyondTwoAndAHalfPixels) {
  const KernelParams params;
  EXPECT_EQ(SmoothKernel(0.0, 0.0, params), 1.0);
  EXPECT_EQ(SmoothKernel(1.0, 0.0, params), 0.0);
  EXPECT_EQ(SmoothKernel(-2.0, 0.3, params), 0.0);
  EXPECT_EQ(SmoothKernel(2.6, 0.0, params), 0.0);
  EXPECT_NEAR(SmoothKernel(0.3, -1.2, params), SmoothKernel(0.3, 0.0, params) * SmoothKernel(-1.2, 0.0, params),
              1e-15);
  // Halfway between two pixels both get the same weight, most of it.
  EXPECT_NEAR(SmoothKernel(0.4999999, 0.0, params), SmoothKernel(-0.4999999, 0.0, params), 1e-6);
  EXPECT_GT(SmoothKernel(0.4999999, 0.0, params), 0.55);
}

}  // namespace
}  // namespace warp
