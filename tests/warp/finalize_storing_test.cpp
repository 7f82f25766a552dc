// How a finalize pass stores its sums: the smooth filter clamps them to 0..255 and rounds them to
// the nearest level, halves away from zero; the sharpening filter clamps and truncates. Both on
// every loop the processor offers (the widest, the AVX2 ones, the portable ones) and on any
// number of threads.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WarpTestSupport.h"
#include "warp/CpuFeatures.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace warp {
namespace {

using image::CImageRecord;

// A sum as the pass finds it, and what each rule stores.
struct StoredCase {
  float sum;
  float rounded;    // kSmoothFinalizeSampling
  float truncated;  // kFinalizeSampling
};

constexpr StoredCase kCases[] = {
    {2.49f, 2.0f, 2.0f},       {2.5f, 3.0f, 2.0f},        {2.51f, 3.0f, 2.0f},       {127.49f, 127.0f, 127.0f},
    {127.5f, 128.0f, 127.0f},  {127.51f, 128.0f, 127.0f}, {254.5f, 255.0f, 254.0f},  {0.49f, 0.0f, 0.0f},
    {0.5f, 1.0f, 0.0f},        {17.0f, 17.0f, 17.0f},     {0.0f, 0.0f, 0.0f},        {-0.49f, 0.0f, 0.0f},
    {-0.5f, 0.0f, 0.0f},       {-0.51f, 0.0f, 0.0f},      {-3.7f, 0.0f, 0.0f},       {255.0f, 255.0f, 255.0f},
    {255.49f, 255.0f, 255.0f}, {255.5f, 255.0f, 255.0f},  {300.2f, 255.0f, 255.0f},  {63.999f, 64.0f, 63.0f},
};
constexpr int kCaseCount = int(std::size(kCases));

// The loops a pass may take.
struct Loops {
  const char* name;
  bool wide, widest;
};
constexpr Loops kAllLoops[] = {
    {"widest loops", true, true}, {"AVX2 loops", true, false}, {"portable loops", false, false}};

void Allow(const Loops& loops) {
  wideLoopsAllowed = loops.wide;
  widestLoopsAllowed = loops.widest;
}

constexpr int32_t width = 48, height = 40;

// The case a source sample holds: neighbours and channels hold different cases.
int CaseAt(int32_t x, int32_t y, int channel) { return int((x + 3 * y + 7 * channel) % kCaseCount); }

class FinalizeStoring : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine.BuildKernelBank(kSmoothKernelBank)); }
  void TearDown() override { Allow(kAllLoops[0]); }

  CResampleEngine engine;
};

// The smooth bank takes a sample at a whole pixel as it is (its centre kernel is 1 at the centre
// and 0 elsewhere), so a cell moved by whole pixels hands the storing rule the source samples
// themselves: each table row's sum arrives exactly and is stored as the rule says. A colour
// picture with opacity takes the column loops; a grey one takes the per-pixel store.
TEST_F(FinalizeStoring, SumsAtTheBoundariesAreRoundedByTheSmoothFilterAndTruncatedByTheSharpeningOne) {
  CImageRecord colour(true, width, height), grey(false, width, height);
  testing::Fill(colour, [](int32_t x, int32_t y, int c) { return kCases[CaseAt(x, y, c)].sum; });
  ASSERT_TRUE(colour.AllocateAlpha());
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) {
      colour.alpha.data[x][y] = kCases[CaseAt(x, y, 3)].sum;
      grey.grey.data[x][y] = kCases[CaseAt(x, y, 1)].sum;
    }
  const CQuad rest{{4, 4}, {40, 4}, {4, 34}, {40, 34}};
  const CQuad now{{6, 5}, {42, 5}, {6, 35}, {42, 35}};  // moved by (2, 1)
  for (const bool smooth : {true, false}) {
    for (const Loops& loops : kAllLoops) {
      Allow(loops);
      for (const int threads : {1, 3}) {
        engine.SetThreadCount(threads);
        for (const CImageRecord* source : {&colour, &grey}) {
          CImageRecord result(source->colour, width, height);
          if (source->colour) {
            ASSERT_TRUE(result.AllocateAlpha());
          }
          ASSERT_TRUE(engine.MapCells(*source, result, {{.restQuad = rest, .currentQuad = now}},
                                      smooth ? kSmoothFinalizeSampling : kFinalizeSampling));
          const std::string way = std::string(smooth ? "smooth, " : "sharpening rule, ") + loops.name + ", " +
                                  std::to_string(threads) + " threads, " + (source->colour ? "colour" : "grey");
          int compared = 0;
          for (int32_t x = 7; x <= 41; ++x)
            for (int32_t y = 6; y <= 34; ++y) {
              const auto expected = [&](int channel) {
                const StoredCase& c = kCases[CaseAt(x - 2, y - 1, channel)];
                return smooth ? c.rounded : c.truncated;
              };
              const auto where = [&](int channel) {
                return way + " at (" + std::to_string(x) + ", " + std::to_string(y) + "), sum " +
                       std::to_string(kCases[CaseAt(x - 2, y - 1, channel)].sum);
              };
              if (source->colour) {
                ASSERT_EQ(result.red.data[x][y], expected(0)) << where(0);
                ASSERT_EQ(result.green.data[x][y], expected(1)) << where(1);
                ASSERT_EQ(result.blue.data[x][y], expected(2)) << where(2);
                ASSERT_EQ(result.alpha.data[x][y], expected(3)) << where(3);
              } else {
                ASSERT_EQ(result.grey.data[x][y], expected(1)) << where(1);
              }
              ++compared;
            }
          EXPECT_EQ(compared, 35 * 29) << way;
        }
      }
    }
  }
}

// A cell moved by fractions of a pixel: every loop and thread count gives the same bytes, and
// each is the pass's unclamped sum clamped and rounded (truncated by the sharpening rule), to
// within the float the unclamped pass stores its sum in.
TEST_F(FinalizeStoring, FractionalPositionsRoundTheSumsOnEveryLoopAndThreadCount) {
  CImageRecord source(true, width, height);
  testing::Fill(source, [](int32_t x, int32_t y, int c) {
    return float(std::fmod(x * 13.37 + y * y * 0.71 + c * 91.3, 300.0) - 20.0);
  });
  const std::vector<CCellMapping> cells = {
      {.restQuad = {{3, 3}, {24, 3}, {3, 36}, {24, 36}},
       .currentQuad = {{3.3, 2.6}, {24.4, 3.9}, {2.8, 36.2}, {25.1, 35.3}}},
      {.triangle = true,
       .restTriangle = {{24, 3}, {24, 36}, {45, 3}},
       .currentTriangle = {{24.4, 3.9}, {25.1, 35.3}, {44.6, 2.7}}}};
  for (const bool smooth : {true, false}) {
    const Sampling sampling = smooth ? kSmoothFinalizeSampling : kFinalizeSampling;
    Allow(kAllLoops[2]);
    engine.SetThreadCount(1);
    CImageRecord sums(true, width, height), first(true, width, height);
    ASSERT_TRUE(engine.MapCells(source, sums, cells, {Filtering::kernel, Storing::asIs}));
    ASSERT_TRUE(engine.MapCells(source, first, cells, sampling));
    int checked = 0, differFromTruncation = 0;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) {
        const double sum = std::fmin(std::fmax(sums.red.data[x][y], 0.0), 255.0);
        const double stored = first.red.data[x][y];
        ASSERT_EQ(stored, std::trunc(stored)) << x << ", " << y;
        // The float of the sum may sit on the other side of a half or a whole number.
        const double fraction = sum - std::floor(sum);
        if (std::fabs(fraction - 0.5) < 1e-3 || fraction < 1e-3 || fraction > 1.0 - 1e-3) continue;
        ASSERT_EQ(stored, smooth ? std::round(sum) : std::trunc(sum)) << x << ", " << y << ": " << sum;
        if (stored != std::trunc(sum)) ++differFromTruncation;
        ++checked;
      }
    EXPECT_GT(checked, 500);
    if (smooth) {
      EXPECT_GT(differFromTruncation, 200);
    } else {
      EXPECT_EQ(differFromTruncation, 0);
    }
    for (const Loops& loops : kAllLoops) {
      Allow(loops);
      for (const int threads : {1, 3}) {
        engine.SetThreadCount(threads);
        CImageRecord again(true, width, height);
        ASSERT_TRUE(engine.MapCells(source, again, cells, sampling));
        EXPECT_TRUE(testing::SamePlanes(again, first)) << loops.name << ", " << threads << " threads";
      }
    }
  }
}

// A picture of 16 bits is stored in its own levels: the sum times 257 clamped to 0..65535 and
// rounded (smooth) or truncated (sharpening) to a whole 16-bit level, back on the byte scale.
// Sums in level units; the source holds each as the float of level / 257.
struct DeepCase {
  double level;
  uint32_t rounded, truncated;
};
constexpr DeepCase kDeepCases[] = {
    {1000.4, 1000, 1000},   {1000.51, 1001, 1000},     {1000.6, 1001, 1000},   {1000.97, 1001, 1000},
    {1000.996, 1001, 1001}, {0.3, 0, 0},              {-3.2, 0, 0},           {65534.6, 65535, 65534},
    {65535.0, 65535, 65535}, {65535.8, 65535, 65535}, {70000.0, 65535, 65535}, {257.0 * 17, 257 * 17, 257 * 17},
    {12345.0, 12345, 12345},
};
constexpr int kDeepCaseCount = int(std::size(kDeepCases));

TEST_F(FinalizeStoring, SixteenBitSumsAreStoredInSixteenBitLevels) {
  CImageRecord colour(true, width, height), grey(false, width, height);
  const auto caseAt = [](int32_t x, int32_t y, int c) { return kDeepCases[(x + 3 * y + 7 * c) % kDeepCaseCount]; };
  testing::Fill(colour, [&](int32_t x, int32_t y, int c) { return float(caseAt(x, y, c).level / 257.0); });
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) grey.grey.data[x][y] = float(caseAt(x, y, 1).level / 257.0);
  const CQuad rest{{4, 4}, {40, 4}, {4, 34}, {40, 34}};
  const CQuad now{{6, 5}, {42, 5}, {6, 35}, {42, 35}};  // moved by (2, 1): the smooth bank passes samples on
  for (const bool smooth : {true, false}) {
    for (const Loops& loops : kAllLoops) {
      Allow(loops);
      for (const CImageRecord* source : {&colour, &grey}) {
        CImageRecord result(source->colour, width, height);
        ASSERT_TRUE(engine.MapCells(*source, result, {{.restQuad = rest, .currentQuad = now}},
                                    smooth ? kDeepSmoothFinalizeSampling : kDeepFinalizeSampling));
        int wrong = 0;
        for (int32_t x = 7; x <= 41; ++x)
          for (int32_t y = 6; y <= 34; ++y)
            for (int c = 0; c < (source->colour ? 3 : 1); ++c) {
              const DeepCase& d = caseAt(x - 2, y - 1, source->colour ? c : 1);
              const float want = image::DeepLevelSample(smooth ? d.rounded : d.truncated);
              const float have = source->colour ? (c == 0 ? result.red : c == 1 ? result.green : result.blue).data[x][y]
                                                : result.grey.data[x][y];
              if (have != want) {
                ADD_FAILURE() << loops.name << (smooth ? ", smooth" : ", sharpening") << " at " << x << "," << y
                              << ": level " << d.level << " stored as " << have * 257.0;
                if (++wrong > 5) return;
              }
            }
      }
    }
  }
}

// A flat area of any 16-bit level stays on that level through the sharpening filter's
// truncation at fractional positions, though its kernels add up to 1 only within rounding and
// the level's float is a little off it; the 8-bit rule would take it to a byte.
TEST_F(FinalizeStoring, FlatSixteenBitAreasKeepTheirLevelThroughTheSharpeningFilter) {
  ASSERT_TRUE(engine.BuildKernelBank(kEditorKernelBank));
  const std::vector<CCellMapping> cells = {{.restQuad = {{3, 3}, {44, 3}, {3, 36}, {44, 36}},
                                            .currentQuad = {{3.3, 2.6}, {44.4, 3.9}, {2.8, 36.2}, {45.1, 35.3}}}};
  for (const uint32_t level : {1u, 256u, 12345u, 30001u, 65279u, 65534u, 65535u}) {
    CImageRecord source(true, width, height), result(true, width, height);
    testing::Fill(source, [&](int32_t, int32_t, int) { return image::DeepLevelSample(level); });
    // What the cells do not cover stays 0, which counts as off the level.
    ASSERT_TRUE(engine.MapCells(source, result, cells, kDeepFinalizeSampling));
    int off = 0;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) off += result.red.data[x][y] != image::DeepLevelSample(level);
    // The cell covers columns 4 to 44 and rows 4 to 35 at least; the rest stays 0.
    int covered = 0;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) covered += result.red.data[x][y] != 0.0f;
    EXPECT_GT(covered, 40 * 31) << "level " << level;
    EXPECT_EQ(off, width * height - covered) << "level " << level;
  }
}

// The single-cell operations store by the switches, as before: clampToBytes truncates.
TEST_F(FinalizeStoring, TheSwitchesOfTheSingleCellOperationsStillTruncate) {
  CImageRecord source(true, width, height), result(true, width, height);
  testing::Fill(source, [](int32_t x, int32_t y, int c) { return kCases[CaseAt(x, y, c)].sum; });
  engine.useKernel = engine.clampToBytes = true;
  ASSERT_TRUE(
      engine.MapQuad(source, result, {{4, 4}, {40, 4}, {4, 34}, {40, 34}}, {{6, 5}, {42, 5}, {6, 35}, {42, 35}}));
  for (int32_t x = 7; x <= 41; ++x) {
    for (int32_t y = 6; y <= 34; ++y) {
      ASSERT_EQ(result.red.data[x][y], kCases[CaseAt(x - 2, y - 1, 0)].truncated) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace warp
