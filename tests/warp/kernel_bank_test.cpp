/*
 * Tests how CResampleEngine builds and holds its kernel bank: a fresh engine with no bank, the
 * editor bank's shape and tap values, RadialKernel values, single-kernel sampling through
 * BuildKernel, and whole-bank builds through BuildKernelBank. The fixtures supply an engine; the
 * CBankSuite one also gives `built` and `Tap` for the editor bank. Several tests depend on the
 * count rule the bank uses, where n phases or taps per side become 2n+1. The allocation-failure
 * test switches a global failure counter and must set it back to 0 before checking anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "WarpTestSupport.h"
#include "image/Allocation.h"
#include "warp/ResampleEngine.h"

namespace warp {
namespace {

using image::CImageRecord;
using image::CSamplePlane;

using EditorBankTest = testing::CBankSuite<kEditorKernelBank>;

class FreshEngineTest : public testing::CMapFixture {
 protected:
  // The nearest map below covers x 0..5 and y 0..4, so a full write is 6 × 5 = 30 samples.
  FreshEngineTest() : CMapFixture(6, 5) {}
};

// A new engine has no kernel bank: kernel sampling refuses and writes nothing, while nearest
// sampling works without one.
TEST_F(FreshEngineTest, HasNoBankSoKernelMapsRefuse) {
  EXPECT_FALSE(engine.CanFilter());
  const CQuad square{{0, 0}, {5, 0}, {0, 4}, {5, 4}};
  const CTriangle corner{{0, 0}, {5, 0}, {0, 4}};
  // With useKernel set and no bank, both maps must fail before writing anything. Written() staying
  // empty checks that no partial output was left.
  engine.useKernel = true;
  EXPECT_FALSE(engine.MapQuad(source, destination, square, square));
  EXPECT_FALSE(engine.MapTriangle(source, destination, corner, corner));
  EXPECT_TRUE(Written().empty());
  double values[3] = {};
  EXPECT_EQ(engine.SampleAt(source, 2, 2, values), 0);
  // Nearest sampling does not read the bank, so the same quad now succeeds.
  engine.useKernel = false;
  EXPECT_TRUE(engine.MapQuad(source, destination, square, square));
  EXPECT_EQ(Written().size(), 30u);
}

// The editor bank has 24 phases per side, and 2·24+1 = 49. The step is compared exactly, so it
// must be computed as 1.0 divided by the count.
TEST_F(EditorBankTest, HasFortyNinePhasesOfFiveByFiveTaps) {
  ASSERT_TRUE(built);
  EXPECT_TRUE(engine->CanFilter());
  EXPECT_EQ(engine->phaseCountX, 49);
  EXPECT_EQ(engine->phaseCountY, 49);
  EXPECT_EQ(engine->phaseStepX, 1.0 / 49);
  for (int p = 0; p < 49; ++p)
    for (int q = 0; q < 49; ++q) {
      ASSERT_EQ(engine->bank[p][q].sizeX, 5);
      ASSERT_EQ(engine->bank[p][q].sizeY, 5);
    }
}

// Phase 24 is the middle of 0..48, which is the zero-offset kernel. Tap offsets run -2..2 from the
// kernel's centre.
TEST_F(EditorBankTest, CentreKernelIsASymmetricSharpener) {
  ASSERT_TRUE(built);
  const double centre = Tap(24, 24, 0, 0);
  EXPECT_LT(centre, 1.55);
  EXPECT_GT(centre, 1.5);
  // The taps summing to 1 keep flat areas at their level. The three NEAR checks ask for mirror
  // symmetry in x, in y and across the diagonal.
  double sum = 0.0;
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy) {
      sum += Tap(24, 24, dx, dy);
      if (dx || dy) {
        EXPECT_LT(Tap(24, 24, dx, dy), centre);
      }
      EXPECT_NEAR(Tap(24, 24, dx, dy), Tap(24, 24, -dx, dy), 1e-15);
      EXPECT_NEAR(Tap(24, 24, dx, dy), Tap(24, 24, dx, -dy), 1e-15);
      EXPECT_NEAR(Tap(24, 24, dx, dy), Tap(24, 24, dy, dx), 1e-15);
    }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // The zero crossing lies at one pixel: the axis neighbours are tiny and positive.
  EXPECT_GT(Tap(24, 24, 1, 0), 0.0);
  EXPECT_LT(Tap(24, 24, 1, 0), 1e-4);
  // Every other tap is negative, strongest two pixels out along an axis, weakest in the corners.
  const double axis2 = Tap(24, 24, 2, 0), diagonal = Tap(24, 24, 1, 1), knight = Tap(24, 24, 1, 2),
               corner = Tap(24, 24, 2, 2);
  // Expected order of the negative taps: axis2 < diagonal < knight < corner < 0.
  EXPECT_LT(axis2, diagonal);
  EXPECT_LT(diagonal, knight);
  EXPECT_LT(knight, corner);
  EXPECT_LT(corner, 0.0);
}

// 1.55 − 0.55 = 1, the whole-kernel sum checked above. These are the positive and negative targets
// passed to the positional build below.
TEST_F(EditorBankTest, EveryKernelSplitsIntoPlusOnePointFiveFiveAndMinusPointFiveFive) {
  ASSERT_TRUE(built);
  for (int p = 0; p < 49; ++p)
    for (int q = 0; q < 49; ++q) {
      double positive = 0.0, negative = 0.0;
      for (int m = 0; m < 5; ++m)
        for (int n = 0; n < 5; ++n) {
          const double tap = engine->bank[p][q].data[m][n];
          (tap > 0 ? positive : negative) += tap;
        }
      ASSERT_NEAR(positive, 1.55, 1e-12) << "kernel " << p << ", " << q;
      ASSERT_NEAR(negative, -0.55, 1e-12) << "kernel " << p << ", " << q;
    }
}

// Largest taps first, as (X offset, Y offset).
std::vector<std::pair<int, int>> RankedTaps(const CSamplePlane<double>& kernel) {
  // Offsets are m−2 and n−2. std::sort is not stable, so equal taps come out in no fixed order,
  // which is why the corner check compares a set.
  std::vector<std::pair<int, int>> taps;
  for (int m = 0; m < 5; ++m)
    for (int n = 0; n < 5; ++n) taps.emplace_back(m - 2, n - 2);
  std::sort(taps.begin(), taps.end(), [&](auto a, auto b) {
    return kernel.data[a.first + 2][a.second + 2] > kernel.data[b.first + 2][b.second + 2];
  });
  return taps;
}

TEST_F(EditorBankTest, HalfPixelPhasesSpreadOverThePixelAndItsNeighbourOnThePositionsSide) {
  ASSERT_TRUE(built);
  // bank[0][24] is an extreme X phase with a centred Y phase. Its two largest taps, about 0.79 and
  // 0.76, are the pixel and its +1 X neighbour.
  const auto left = RankedTaps(engine->bank[0][24]);
  EXPECT_EQ(left[0], std::make_pair(0, 0));
  EXPECT_EQ(left[1], std::make_pair(1, 0));
  EXPECT_NEAR(Tap(0, 24, 0, 0), 0.79, 0.01);
  EXPECT_NEAR(Tap(0, 24, 1, 0), 0.76, 0.01);

  // At phase 48 on both axes, the four largest taps are the 2×2 block toward the negative offsets.
  const auto corner = RankedTaps(engine->bank[48][48]);
  std::set<std::pair<int, int>> topFour(corner.begin(), corner.begin() + 4);
  EXPECT_EQ(topFour, (std::set<std::pair<int, int>>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
}

TEST(RadialKernelTest, IsTheNegativeSecondDerivativeOfTheGaussian) {
  KernelParams params;
  params.k = 2.0;
  struct Case {
    double x, y, expected, tolerance;
  };
  // With k = 2 the expected values are 4 at the origin, −4/e ≈ −1.47 where r² = 0.5, and −12/e² ≈
  // −1.62 at r = 1. The coarse checks below repeat these to two places.
  const Case cases[] = {
      {0.0, 0.0, 4.0, 1e-4},
      {std::sqrt(0.5), 0.0, -4.0 / std::exp(1.0), 1e-4},
      {0.5, 0.5, -4.0 / std::exp(1.0), 1e-4},
      {1.0, 0.0, -12.0 / std::exp(2.0), 1e-4},
      {0.0, -1.0, -12.0 / std::exp(2.0), 1e-4},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RadialKernel(c.x, c.y, params), c.expected, c.tolerance) << c.x << ", " << c.y;
  // The zero crossing at 0.5 is only approached: the differences leave a small positive value.
  const double nearZero = RadialKernel(0.5, 0.0, params);
  EXPECT_GT(nearZero, 5e-6);
  EXPECT_LT(nearZero, 8e-6);
  EXPECT_NEAR(RadialKernel(0.0, 0.0, params), 4.0, 0.01);
  EXPECT_NEAR(RadialKernel(std::sqrt(0.5), 0.0, params), -1.47, 0.005);
  EXPECT_NEAR(RadialKernel(1.0, 0.0, params), -1.62, 0.005);
}

// Test kernels that ignore params. Cubic is x²y, so each derivative the engine samples has a
// closed form.
double Linear(double x, double, const KernelParams&) { return x; }
double ShiftedLinear(double x, double, const KernelParams&) { return x + 0.5; }
double Cubic(double x, double y, const KernelParams&) { return x * x * y; }
double Positive(double, double, const KernelParams&) { return 2.0; }

TEST(BuildKernelTest, SamplesTheRequestedDerivativeOverTheWindow) {
  CResampleEngine engine;
  struct Case {
    int derivX, derivY;
    double (*expected)(double x, double y);
  };
  const Case cases[] = {
      {0, 0, [](double x, double y) { return x * x * y; }},
      {1, 0, [](double x, double y) { return 2 * x * y; }},
      {2, 0, [](double, double y) { return 2 * y; }},
      {0, 1, [](double x, double) { return x * x; }},
      {1, 1, [](double x, double) { return 2 * x; }},
      {-1, 0, [](double, double) { return 0.0; }},
      {0, -2, [](double, double) { return 0.0; }},
  };
  // The window runs -1..1 in X over 3 taps and -2..2 in Y over 5, so tap (m, n) samples (−1+m,
  // −2+n). For example, tap (2, 4) is (1, 2), where order (1, 0) gives 2·1·2 = 4. Negative orders
  // give all-zero taps.
  for (const Case& c : cases) {
    CSamplePlane<double> entry;
    ASSERT_TRUE(engine.BuildKernel(entry, Cubic, engine.kernelParams, c.derivX, c.derivY, 0.25, -1.0, -2.0, 1.0,
                                   2.0, 0.0, 0.0, 0.0, 1.0, 3, 5, 0.0, 0.0, 0.0, false));
    for (int m = 0; m < 3; ++m)
      for (int n = 0; n < 5; ++n)
        EXPECT_NEAR(entry.data[m][n], c.expected(-1.0 + m, -2.0 + n), 1e-9)
            << "order " << c.derivX << ", " << c.derivY << " tap " << m << ", " << n;
  }
}

TEST(BuildKernelTest, RotatesAboutTheCentreUnlessTheAngleIsWholeTurns) {
  CResampleEngine engine;
  CSamplePlane<double> entry;
  // A quarter turn about (0, 0) samples the kernel x at y.
  ASSERT_TRUE(engine.BuildKernel(entry, Linear, engine.kernelParams, 0, 0, 0.0, -1.0, -1.0, 1.0, 1.0,
                                 std::numbers::pi / 2, 0.0, 0.0, 1.0, 3, 3, 0.0, 0.0, 0.0, false));
  for (int m = 0; m < 3; ++m)
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(entry.data[m][n], -1.0 + n, 1e-12);
  // A whole turn leaves the samples exactly where they are.
  ASSERT_TRUE(engine.BuildKernel(entry, Linear, engine.kernelParams, 0, 0, 0.0, -1.0, -1.0, 1.0, 1.0,
                                 2 * std::numbers::pi, 0.0, 0.0, 1.0, 3, 3, 0.0, 0.0, 0.0, false));
  // EXPECT_EQ is exact here. The sine and cosine of a rounded 2π are not exactly 0 and 1, so the
  // engine must skip rotating at whole turns.
  for (int m = 0; m < 3; ++m)
    for (int n = 0; n < 3; ++n) EXPECT_EQ(entry.data[m][n], -1.0 + m);
}

TEST(BuildKernelTest, EllipticMaskZeroesTheCornersOnly) {
  CResampleEngine engine;
  CSamplePlane<double> entry;
  // A constant kernel over a 5×5 window: the mask zeroes only the four corner taps.
  ASSERT_TRUE(engine.BuildKernel(entry, Positive, engine.kernelParams, 0, 0, 0.0, -1.0, -1.0, 1.0, 1.0, 0.0, 0.0,
                                 0.0, 1.0, 5, 5, 0.0, 0.0, 0.0, true));
  for (int m = 0; m < 5; ++m)
    for (int n = 0; n < 5; ++n) {
      const bool corner = (m == 0 || m == 4) && (n == 0 || n == 4);
      EXPECT_EQ(entry.data[m][n], corner ? 0.0 : 2.0) << m << ", " << n;
    }
  // Under three taps along an axis there is no mask.
  ASSERT_TRUE(engine.BuildKernel(entry, Positive, engine.kernelParams, 0, 0, 0.0, -1.0, -1.0, 1.0, 1.0, 0.0, 0.0,
                                 0.0, 1.0, 2, 5, 0.0, 0.0, 0.0, true));
  for (int m = 0; m < 2; ++m)
    for (int n = 0; n < 5; ++n) EXPECT_EQ(entry.data[m][n], 2.0);
}

TEST(BuildKernelTest, NormalisesAllThenPositiveThenNegative) {
  struct Case {
    KernelFunction kernel;
    double scale, sumAll, sumPos, sumNeg;
    double expected[3];
  };
  // ShiftedLinear samples -0.5, 0.5, 1.5; Linear -1, 0, 1.
  const Case cases[] = {
      {ShiftedLinear, 1.0, 3.0, 1.0, -2.0, {-2.0, 0.25, 0.75}},
      {ShiftedLinear, 1.0, 0.0, 0.0, 0.0, {-0.5, 0.5, 1.5}},
      {ShiftedLinear, 2.0, 0.0, 0.0, 0.0, {-1.0, 1.0, 3.0}},
      {Linear, 1.0, 0.0, 2.0, -4.0, {-4.0, 0.0, 2.0}},
      {Positive, 1.0, 0.0, 1.55, -0.55, {1.55 / 3, 1.55 / 3, 1.55 / 3}},
  };
  CResampleEngine engine;
  for (const Case& c : cases) {
    CSamplePlane<double> entry;
    ASSERT_TRUE(engine.BuildKernel(entry, c.kernel, engine.kernelParams, 0, 0, 0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0,
                                   0.0, c.scale, 3, 1, c.sumAll, c.sumPos, c.sumNeg, false));
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(entry.data[m][0], c.expected[m], 1e-12) << "tap " << m;
  }
}

// A null kernel, a zero X size and a negative Y size are each refused. The entry gets no storage.
TEST(BuildKernelTest, RefusesAMissingKernelOrAnEmptySize) {
  CResampleEngine engine;
  CSamplePlane<double> entry;
  EXPECT_FALSE(engine.BuildKernel(entry, nullptr, engine.kernelParams, 0, 0, 0.0, -1, -1, 1, 1, 0, 0, 0, 1, 3, 3,
                                  0, 0, 0, false));
  EXPECT_FALSE(engine.BuildKernel(entry, Linear, engine.kernelParams, 0, 0, 0.0, -1, -1, 1, 1, 0, 0, 0, 1, 0, 3,
                                  0, 0, 0, false));
  EXPECT_FALSE(engine.BuildKernel(entry, Linear, engine.kernelParams, 0, 0, 0.0, -1, -1, 1, 1, 0, 0, 0, 1, 3, -1,
                                  0, 0, 0, false));
  EXPECT_FALSE(entry.HasStorage());
}

// Phase counts 1 and 2 give a 3 × 5 phase grid, tapsX 2 gives 5 X taps, and tapsY 1 gives 3 Y
// taps. The engine reports Busy only while the build runs.
TEST(BuildKernelBankTest, CallsBackAfterEachFirstIndexValue) {
  CResampleEngine engine;
  CKernelBankSpec spec = kEditorKernelBank;
  spec.phasesX = 1, spec.phasesY = 2, spec.tapsX = 2, spec.tapsY = 1;
  int calls = 0;
  ASSERT_TRUE(engine.BuildKernelBank(spec, [&] {
    ++calls;
    EXPECT_TRUE(engine.Busy());
  }));
  // 3 by 5 kernels, each calling back once per value of its 5 X taps.
  EXPECT_EQ(calls, 3 * 5 * 5);
  EXPECT_FALSE(engine.Busy());
}

// From inside the callback of a pass or of a build the bank is in use: rebuilding it there is
// refused and leaves it as it was, and the running build or pass ends with the bank it had.
TEST(BuildKernelBankTest, ABuildFromInsideACallbackIsRefused) {
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  // Reads every tap of the current bank, 2n+1 per count, so the bank can be compared as a whole
  // before and after.
  const auto samples = [&engine] {
    std::vector<double> all;
    for (int p = 0; p <= 2 * engine.phasesX; ++p)
      for (int q = 0; q <= 2 * engine.phasesY; ++q)
        for (int m = 0; m <= 2 * engine.tapsX; ++m)
          for (int n = 0; n <= 2 * engine.tapsY; ++n) all.push_back(engine.bank[p][q].data[m][n]);
    return all;
  };
  const std::vector<double> packed = samples();
  CKernelBankSpec other = kEditorKernelBank;
  other.phasesX = other.phasesY = 3;
  int refused = 0;
  // Counts the BuildKernelBank calls that fail. Inside a callback, every call must fail.
  const auto rebuild = [&] { refused += engine.BuildKernelBank(other) ? 0 : 1; };
  ASSERT_TRUE(engine.BuildKernelBank(kEditorKernelBank, rebuild));
  EXPECT_GT(refused, 0);
  EXPECT_EQ(engine.phasesX, kEditorKernelBank.phasesX);
  // The refused rebuilds must not have touched the taps of the running build.
  EXPECT_EQ(samples(), packed);

  CImageRecord source(true, 40, 30), destination(true, 40, 30);
  testing::Fill(source, testing::Pattern);
  engine.useKernel = engine.clampToBytes = true;
  engine.dispatchInterval = {};
  refused = 0;
  const CQuad rest{{5, 5}, {30, 5}, {5, 25}, {30, 25}}, now{{7, 4}, {29, 6}, {4, 24}, {31, 26}};
  // A rebuild tried from a pass's callback must also be refused. Together with MapQuad below, more
  // than one refusal is expected.
  ASSERT_TRUE(engine.MapCells(source, destination, {{.restQuad = rest, .currentQuad = now}}, kFinalizeSampling,
                              [&](double) {
                                rebuild();
                                return true;
                              }));
  ASSERT_TRUE(engine.MapQuad(source, destination, rest, now, rebuild));
  EXPECT_GT(refused, 1);
  EXPECT_EQ(samples(), packed);
  // Outside any callback the bank is built as asked.
  EXPECT_TRUE(engine.BuildKernelBank(other));
  EXPECT_EQ(engine.phasesX, 3);
}

// The named editor bank is the argument row the editor was first written with, kernel for kernel.
TEST(BuildKernelBankTest, TheEditorBankIsTheArgumentRowByName) {
  CResampleEngine named, positional;
  ASSERT_TRUE(named.BuildKernelBank(kEditorKernelBank));
  // The positional form of the editor bank: 24 phases and 2 taps per side, storage mode −1 to keep
  // the current one, and sums 0, 1.55, −0.55. Its storage mode must still match the named build.
  ASSERT_TRUE(positional.BuildKernelBank(RadialKernel, positional.kernelParams, 0, 0, 0.0, -1.0, -1.0, 1.0, 1.0, 0.0,
                                         0.0, 0.0, 1.0, 24, 24, 2, 2, -1, 0.0, 1.55, -0.55, false));
  ASSERT_EQ(named.phaseCountX, positional.phaseCountX);
  ASSERT_EQ(named.phaseCountY, positional.phaseCountY);
  ASSERT_EQ(named.tapsX, positional.tapsX);
  ASSERT_EQ(named.tapsY, positional.tapsY);
  EXPECT_EQ(named.entryStorage, positional.entryStorage);
  for (int p = 0; p < named.phaseCountX; ++p)
    for (int q = 0; q < named.phaseCountY; ++q)
      for (int m = 0; m < 5; ++m)
        for (int n = 0; n < 5; ++n)
          ASSERT_EQ(named.bank[p][q].data[m][n], positional.bank[p][q].data[m][n]) << p << ", " << q;
}

// Rebuilding with equal counts keeps the same grid and column pointers. The 99 poked into a tap is
// overwritten with its original value, so the buffers are refilled and not just kept.
TEST(BuildKernelBankTest, RebuildWithTheSameCountsKeepsAndRefillsTheBuffers) {
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  CSamplePlane<double>** grid = engine.bank;
  double* column = engine.bank[7][30].data[3];
  const double original = column[1];
  column[1] = 99.0;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  EXPECT_EQ(engine.bank, grid);
  EXPECT_EQ(engine.bank[7][30].data[3], column);
  EXPECT_EQ(column[1], original);

  // Other counts give a new bank of the new shape.
  CKernelBankSpec other = kEditorKernelBank;
  // Counts 3 and 4 give 7 and 9 phases, and taps 1 and 2 give 3 and 5, so the step is 1/9.
  other.phasesX = 3, other.phasesY = 4, other.tapsX = 1, other.tapsY = 2;
  ASSERT_TRUE(engine.BuildKernelBank(other));
  EXPECT_EQ(engine.phaseCountX, 7);
  EXPECT_EQ(engine.phaseCountY, 9);
  EXPECT_EQ(engine.bank[6][8].sizeX, 3);
  EXPECT_EQ(engine.bank[6][8].sizeY, 5);
  EXPECT_EQ(engine.phaseStepY, 1.0 / 9);
}

TEST(BuildKernelBankTest, StorageModesBuildEqualBanksAndSwitchCleanly) {
  CResampleEngine blocks, objects;
  // Two phases per side give 5 × 5 kernels. Storage 0 gives block storage (entryStorage false) and
  // 1 gives object storage.
  auto small = [](int storage) {
    CKernelBankSpec spec = kEditorKernelBank;
    spec.phasesX = spec.phasesY = 2;
    spec.storage = storage;
    return spec;
  };
  ASSERT_TRUE(blocks.BuildKernelBank(small(0)));
  EXPECT_FALSE(blocks.entryStorage);
  ASSERT_TRUE(objects.BuildKernelBank(small(1)));
  EXPECT_TRUE(objects.entryStorage);
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < 5; ++q)
      for (int m = 0; m < 5; ++m)
        for (int n = 0; n < 5; ++n) EXPECT_EQ(blocks.bank[p][q].data[m][n], objects.bank[p][q].data[m][n]);
  // Switching the mode rebuilds; the old bank is released the way it was allocated.
  ASSERT_TRUE(blocks.BuildKernelBank(small(1)));
  EXPECT_TRUE(blocks.entryStorage);
  // A negative mode keeps the current one.
  ASSERT_TRUE(blocks.BuildKernelBank(small(-1)));
  EXPECT_TRUE(blocks.entryStorage);
  // Releasing clears the bank pointer, and filtering is refused afterwards.
  blocks.ReleaseBank();
  EXPECT_EQ(blocks.bank, nullptr);
  EXPECT_FALSE(blocks.CanFilter());
}

TEST(BuildKernelBankTest, ImpossibleCountsLeaveNoBank) {
  struct Case {
    int phasesX, phasesY, tapsX, tapsY;
  };
  // Each case has one negative count. The engine first holds a valid bank, and the failed build
  // must leave no bank at all, not the old one.
  const Case cases[] = {{24, 24, -1, 2}, {24, 24, 2, -1}, {-1, 24, 2, 2}, {2, -3, 2, 2}};
  for (const Case& c : cases) {
    CResampleEngine engine;
    ASSERT_TRUE(testing::BuildEditorBank(engine));
    CKernelBankSpec spec = kEditorKernelBank;
    spec.phasesX = c.phasesX, spec.phasesY = c.phasesY, spec.tapsX = c.tapsX, spec.tapsY = c.tapsY;
    EXPECT_FALSE(engine.BuildKernelBank(spec));
    EXPECT_EQ(engine.bank, nullptr);
    EXPECT_FALSE(engine.CanFilter());
  }
}

TEST(BuildKernelBankTest, AFailedAllocationLeavesNoBankBehind) {
  for (const int storage : {0, 1}) {
    for (int failAt = 1; failAt <= 12; ++failAt) {
      CResampleEngine engine;
      // Makes one of the first twelve allocations fail for a small all-ones spec, in both storage
      // modes. The counter is set back to 0 before the checks so they allocate normally. Whatever
      // fails, a bank exists only if the build reported success.
      image::FailAllocationAfter(failAt);
      CKernelBankSpec spec = kEditorKernelBank;
      spec.phasesX = spec.phasesY = spec.tapsX = spec.tapsY = 1;
      spec.storage = storage;
      const bool built = engine.BuildKernelBank(spec);
      image::FailAllocationAfter(0);
      EXPECT_EQ(built, engine.bank != nullptr) << "failure at allocation " << failAt;
      EXPECT_EQ(built, engine.CanFilter());
    }
  }
}

}  // namespace
}  // namespace warp
