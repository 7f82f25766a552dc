/*
 * Checks the engine's per-position sampling and storing: how SampleAt picks the nearest pixel and
 * the kernel phase, how taps are mirrored at the image edges on images wide, narrow and tiny, and
 * how StoreSample clamps and converts between colour and grey. SetUp builds the editor bank before
 * each test, and MarkKernels then overwrites it with single-tap kernels, so that a sample of a
 * known image shows which pixel or phase was used.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WarpTestSupport.h"
#include "warp/ResampleEngine.h"

namespace warp {
namespace {

using image::CImageRecord;

// A bank of 49 by 49 kernels, each a single tap of weight 1 at (tapX, tapY) offsets from the
// nearest pixel, scaled by 1 + p * 100 + q so that a sample of ones tells the phase.
void MarkKernels(CResampleEngine& engine, int tapX, int tapY, bool tellPhase) {
  for (int p = 0; p < 49; ++p)
    for (int q = 0; q < 49; ++q) {
      // Each kernel holds 5 by 5 taps indexed from -2, so tapX and tapY must stay within -2 .. 2.
      for (int m = 0; m < 5; ++m)
        for (int n = 0; n < 5; ++n) engine.bank[p][q].data[m][n] = 0.0;
      // With tellPhase, a sample of an all-ones image returns p * 100 + q, for example 2424 at the
      // centre phase (24, 24).
      engine.bank[p][q].data[tapX + 2][tapY + 2] = tellPhase ? p * 100 + q : 1.0;
    }
}

class SamplingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::BuildEditorBank(engine)); }
  CResampleEngine engine;
};

TEST_F(SamplingTest, NearestRoundsHalvesAwayFromZero) {
  CImageRecord source(true, 8, 8);
  testing::Fill(source, [](int32_t x, int32_t y, int c) { return float(x * 10 + y + c * 1000); });
  struct Case {
    double sx, sy;
    int x, y;
  };
  // Red is x * 10 + y, so (2.5, 3.5) reading 34 shows both halves rounded up, and (-0.4, 6.6)
  // reads pixel (0, 7).
  const Case cases[] = {{2.5, 3.5, 3, 4}, {2.4999, 3.49, 2, 3}, {0.0, 0.0, 0, 0}, {-0.4, 6.6, 0, 7},
                        {6.5, 0.5, 7, 1},  {4.0, 4.0, 4, 4}};
  for (const Case& c : cases) {
    double values[3];
    // SampleAt returns the source's channel count: 3 for this colour image and 1 for the grey one
    // below.
    ASSERT_EQ(engine.SampleAt(source, c.sx, c.sy, values), 3);
    EXPECT_EQ(values[0], c.x * 10 + c.y) << c.sx << ", " << c.sy;
    EXPECT_EQ(values[2], c.x * 10 + c.y + 2000);
  }
}

TEST_F(SamplingTest, PhaseFollowsTheOffsetFromTheNearestPixel) {
  engine.useKernel = true;
  MarkKernels(engine, 0, 0, true);
  CImageRecord source(false, 12, 12);
  for (int32_t x = 0; x < 12; ++x)
    for (int32_t y = 0; y < 12; ++y) source.grey.data[x][y] = 1.0f;
  struct Case {
    double offset;  // position minus a whole pixel
    int phase;
  };
  // These cases fit phase = 24 - 49 * offset, rounded and kept within 0 .. 48: 0.25 gives 11.75,
  // read as 12, and 0.49 gives -0.01, read as 0; at 0.5 the position rounds to the next pixel, so
  // the offset becomes -0.5.
  const Case cases[] = {{0.0, 24}, {0.5, 48}, {0.49, 0}, {-0.5, 48}, {-0.49, 48}, {0.25, 12}, {-0.25, 36}};
  for (const Case& c : cases) {
    double values[3];
    ASSERT_EQ(engine.SampleAt(source, 5 + c.offset, 6.0, values), 1);
    // The y position 6.0 is whole, so the y phase is the centre 24.
    EXPECT_EQ(values[0], c.phase * 100 + 24) << "x offset " << c.offset;
    engine.SampleAt(source, 6.0, 5 + c.offset, values);
    EXPECT_EQ(values[0], 24 * 100 + c.phase) << "y offset " << c.offset;
  }
  // On every pixel of the image, the centre phase.
  for (int32_t x = 0; x < 12; ++x) {
    double values[3];
    engine.SampleAt(source, x, 11 - x, values);
    EXPECT_EQ(values[0], 24 * 100 + 24);
  }
}

TEST_F(SamplingTest, TapsAreMirroredOnceAtTheImageEdges) {
  engine.useKernel = true;
  constexpr int32_t width = 9, height = 7;
  CImageRecord source(true, width, height);
  // Red tells the column, green the row.
  testing::Fill(source, [](int32_t x, int32_t y, int c) { return float(c == 0 ? x : c == 1 ? y : 0); });
  struct Case {
    double position;
    int tap;
    int reads;
  };
  // A tap below column 0 reads its mirror: from 1.0 a tap of -2 lands on -1 and reads column 1.
  // From -0.4 the nearest pixel is 0, and a tap of 2 reads column 2 unmirrored.
  const Case cases[] = {
      {0.0, -2, 2}, {0.0, -1, 1}, {0.0, 0, 0}, {1.0, -2, 1}, {1.0, -1, 0},
      {-0.4, 2, 2}, {4.0, 2, 6},
  };
  for (const Case& c : cases) {
    double values[3];
    MarkKernels(engine, c.tap, 0, false);
    engine.SampleAt(source, c.position, 3.0, values);
    EXPECT_EQ(values[0], c.reads) << "column tap " << c.tap << " from " << c.position;
    MarkKernels(engine, 0, c.tap, false);
    engine.SampleAt(source, 3.0, c.position, values);
    EXPECT_EQ(values[1], c.reads) << "row tap " << c.tap << " from " << c.position;
  }
  // At the far edges a tap at the size reads size - 2, one beyond it size - 3.
  for (int tap = 1; tap <= 2; ++tap) {
    double values[3];
    MarkKernels(engine, tap, 0, false);
    engine.SampleAt(source, width - 1, 3.0, values);
    // For example, from column 8 of this 9-wide image a tap of 1 lands on 9 and reads 7.
    EXPECT_EQ(values[0], width - 1 - tap);
    MarkKernels(engine, 0, tap, false);
    engine.SampleAt(source, 3.0, height - 1, values);
    EXPECT_EQ(values[1], height - 1 - tap);
  }
}

// Indices and sizes are wide: an image wider than 32767 pixels is sampled where it is asked.
TEST_F(SamplingTest, ImagesWiderThanSixteenBitsAreSampledInPlace) {
  constexpr int32_t width = 40000, height = 5;
  CImageRecord source(true, width, height);
  testing::Fill(source, [](int32_t x, int32_t y, int c) { return float(c == 0 ? x : c == 1 ? y : 7); });
  double values[3];
  // 35000.2 rounds to 35000; a narrower index type could not hold it.
  engine.SampleAt(source, 35000.2, 2.0, values);
  EXPECT_EQ(values[0], 35000);

  engine.useKernel = true;
  MarkKernels(engine, 1, 0, false);
  engine.SampleAt(source, 33000.0, 2.0, values);
  EXPECT_EQ(values[0], 33001);
  engine.SampleAt(source, width - 1, 2.0, values);
  // From the last column, a tap of 1 mirrors back to width - 2.
  EXPECT_EQ(values[0], width - 2);
  MarkKernels(engine, -2, 0, false);
  engine.SampleAt(source, 0.0, 2.0, values);
  EXPECT_EQ(values[0], 2);
}

// One mirroring cannot bring a tap back into an image under 3 pixels; it stays on the image.
TEST_F(SamplingTest, TapsStayInsideImagesUnderThreePixels) {
  engine.useKernel = true;
  engine.clampToBytes = true;
  CImageRecord source(true, 2, 2), destination(true, 2, 2);
  testing::Fill(source, [](int32_t, int32_t, int) { return 80.0f; });
  for (const double position : {0.0, 0.3, 1.0}) {
    double values[3];
    ASSERT_EQ(engine.SampleAt(source, position, 1.0 - position, values), 3);
    // The image is flat, so whichever pixel each tap reads, the sum is 80 up to the rounding of
    // the kernel weights.
    EXPECT_DOUBLE_EQ(values[0], 80.0);
  }
  ASSERT_TRUE(engine.MapQuad(source, destination, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1));
  EXPECT_EQ(destination.red.data[1][0], 80.0f);
  EXPECT_EQ(destination.blue.data[0][1], 80.0f);
}

TEST_F(SamplingTest, ClampingStoresWholeBytes) {
  struct Case {
    double value;
    float clamped;
  };
  // Values are truncated and kept within 0 .. 255, but a value a tiny margin below a whole number
  // counts as that number: 9.0 - 1e-12 stores 9, while 8.999 stores 8, 1.0 - 1e-6 stores 0 and
  // -1e-13 stores 0.
  const Case cases[] = {
      {260.7, 255.0f}, {-3.2, 0.0f},   {127.9, 127.0f},         {255.0, 255.0f},         {0.0, 0.0f},
      {8.999, 8.0f},   {9.0, 9.0f},    {9.0 - 1e-12, 9.0f},     {255.0 - 1e-11, 255.0f}, {0.5, 0.0f},
      {-1e-13, 0.0f},  {42.2, 42.0f},  {254.9999, 254.0f},      {1.0 - 1e-6, 0.0f},
  };
  CImageRecord source(true, 1, 1), destination(true, 1, 1);
  for (const Case& c : cases) {
    const double values[3] = {c.value, c.value, c.value};
    engine.clampToBytes = true;
    engine.StoreSample(source, destination, 0, 0, values);
    EXPECT_EQ(destination.red.data[0][0], c.clamped) << c.value;
    EXPECT_EQ(destination.blue.data[0][0], c.clamped) << c.value;
    engine.clampToBytes = false;
    engine.StoreSample(source, destination, 0, 0, values);
    // Without clamping, the value is stored as its float, fraction and all.
    EXPECT_EQ(destination.green.data[0][0], float(c.value)) << c.value;
  }
}

TEST_F(SamplingTest, StoringFollowsTheLayoutsOfBothRecords) {
  const double colour[3] = {30.0, 20.0, 10.0};
  // Only the first value of a grey sample is stored; the -1.0 entries never appear.
  const double grey[3] = {77.5, -1.0, -1.0};
  struct Case {
    bool sourceColour, destinationColour;
    const double* values;
    float red, green, blue, grey;
  };
  // Colour into grey stores the weighted sum 0.299 red + 0.587 green + 0.114 blue.
  const float mixed = float(30.0 * 0.299 + 20.0 * 0.587 + 10.0 * 0.114);
  const Case cases[] = {
      {true, true, colour, 30.0f, 20.0f, 10.0f, 0.0f},
      {true, false, colour, 0.0f, 0.0f, 0.0f, mixed},
      {false, true, grey, 77.5f, 77.5f, 77.5f, 0.0f},
      {false, false, grey, 0.0f, 0.0f, 0.0f, 77.5f},
  };
  for (const Case& c : cases) {
    CImageRecord source(c.sourceColour, 2, 2), destination(c.destinationColour, 2, 2);
    engine.StoreSample(source, destination, 1, 0, c.values);
    if (c.destinationColour) {
      EXPECT_EQ(destination.red.data[1][0], c.red);
      EXPECT_EQ(destination.green.data[1][0], c.green);
      EXPECT_EQ(destination.blue.data[1][0], c.blue);
      // The neighbouring pixel stays 0, so only (1, 0) was written.
      EXPECT_EQ(destination.red.data[0][0], 0.0f);
    } else {
      EXPECT_EQ(destination.grey.data[1][0], c.grey);
      EXPECT_EQ(destination.grey.data[1][1], 0.0f);
    }
  }
}

// Kernels add up to 1 only within rounding; a flat area must still come back exactly flat.
TEST_F(SamplingTest, FlatAreasStayFlatAtEveryPhaseAndLevel) {
  engine.useKernel = true;
  engine.clampToBytes = true;
  CImageRecord source(true, 7, 7), destination(true, 1, 1);
  int shortSums = 0;
  for (int level = 0; level <= 255; ++level) {
    testing::Fill(source, [level](int32_t, int32_t, int) { return float(level); });
    for (int p = 0; p < 49; ++p) {
      for (int q = 0; q < 49; ++q) {
        // A position whose phase is (p, q) around pixel (3, 3).
        const double sx = 3.5 - (p + 0.5) / 49, sy = 3.5 - (q + 0.5) / 49;
        double values[3];
        engine.SampleAt(source, sx, sy, values);
        // Counts kernel sums that fall below the level; clamped storing must still return the
        // level exactly, as the asserts after it require.
        if (values[0] < level) ++shortSums;
        engine.StoreSample(source, destination, 0, 0, values);
        ASSERT_EQ(destination.red.data[0][0], float(level)) << "phase " << p << ", " << q;
        ASSERT_EQ(destination.blue.data[0][0], float(level)) << "phase " << p << ", " << q;
      }
    }
  }
  // The sums do fall short, so the test exercises what it claims to.
  EXPECT_GT(shortSums, 0);
}

}  // namespace
}  // namespace warp
