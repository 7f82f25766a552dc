#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "WarpTestSupport.h"
#include "warp/ResampleEngine.h"

namespace warp {
namespace {

using image::CImageRecord;
using testing::Pixel;
using testing::untouched;

struct Quad {
  double tlx, tly, trx, try_, blx, bly, brx, bry;
};

bool Map(CResampleEngine& engine, const CImageRecord& source, CImageRecord& destination, const Quad& rest,
         const Quad& now, const std::function<void()>& betweenColumns = {}) {
  return engine.MapQuad(source, destination, rest.tlx, rest.tly, rest.trx, rest.try_, rest.blx, rest.bly, rest.brx,
                        rest.bry, now.tlx, now.tly, now.trx, now.try_, now.blx, now.bly, now.brx, now.bry,
                        betweenColumns);
}

class MapQuadTest : public testing::CMapFixture {
 protected:
  MapQuadTest() : CMapFixture(12, 10) {}
  bool Holds(Pixel at, Pixel from) const {
    return destination.red.data[at.first][at.second] == source.red.data[from.first][from.second] &&
           destination.green.data[at.first][at.second] == source.green.data[from.first][from.second] &&
           destination.blue.data[at.first][at.second] == source.blue.data[from.first][from.second];
  }
};

TEST_F(MapQuadTest, UnitSquareCopiesItsFourCorners) {
  const Quad square{0, 0, 1, 0, 0, 1, 1, 1};
  ASSERT_TRUE(Map(engine, source, destination, square, square));
  EXPECT_EQ(Written(), (std::set<Pixel>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  for (const Pixel& p : Written()) EXPECT_TRUE(Holds(p, p));
}

TEST_F(MapQuadTest, TrapezoidInvertsTheBilinearMap) {
  // Parallel top and bottom, converging sides: pixel (2, 1) has u = 2/3, v = 1/2 and maps to
  // (8/3, 1) in the rectangle, nearest source pixel (3, 1).
  ASSERT_TRUE(Map(engine, source, destination, {0, 0, 4, 0, 0, 2, 4, 2}, {0, 0, 4, 0, 0, 2, 2, 2}));
  EXPECT_TRUE(Holds({2, 1}, {3, 1}));
  // Left edge pixels keep u = 0; the corners map to the corners.
  EXPECT_TRUE(Holds({0, 1}, {0, 1}));
  EXPECT_TRUE(Holds({4, 0}, {4, 0}));
  EXPECT_TRUE(Holds({2, 2}, {4, 2}));
  EXPECT_EQ(Written().count({3, 2}), 0u);
}

TEST_F(MapQuadTest, IsClippedAtColumnAndRowZero) {
  // A 5 by 5 quad hanging over the top-left corner, its rest shape 5 pixels further in.
  ASSERT_TRUE(Map(engine, source, destination, {2, 2, 7, 2, 2, 7, 7, 7}, {-3, -3, 2, -3, -3, 2, 2, 2}));
  std::set<Pixel> expected;
  for (int32_t x = 0; x <= 2; ++x)
    for (int32_t y = 0; y <= 2; ++y) expected.insert({x, y});
  EXPECT_EQ(Written(), expected);
  for (const Pixel& p : expected) EXPECT_TRUE(Holds(p, {p.first + 5, p.second + 5}));
}

TEST_F(MapQuadTest, AQuadBeyondTheImageMapsNothing) {
  const Quad rest{1, 1, 3, 1, 1, 3, 3, 3};
  const Quad cases[] = {
      {14, 1, 16, 1, 14, 3, 16, 3},  // right of the image
      {1, 12, 3, 12, 1, 14, 3, 14},  // below it
  };
  for (const Quad& now : cases) {
    EXPECT_FALSE(Map(engine, source, destination, rest, now));
    EXPECT_TRUE(Written().empty());
  }
}

TEST_F(MapQuadTest, IdentityQuadReproducesTheSource) {
  const Quad whole{0, 0, 11, 0, 0, 9, 11, 9};
  ASSERT_TRUE(Map(engine, source, destination, whole, whole));
  EXPECT_TRUE(testing::SamePlanes(destination, source));

  testing::Fill(destination, [](int32_t, int32_t, int) { return untouched; });
  const Quad cell{2.0, 3.0, 7.0, 3.0, 2.0, 8.0, 7.0, 8.0};
  ASSERT_TRUE(Map(engine, source, destination, cell, cell));
  std::set<Pixel> expected;
  for (int32_t x = 2; x <= 7; ++x)
    for (int32_t y = 3; y <= 8; ++y) expected.insert({x, y});
  EXPECT_EQ(Written(), expected);
  for (const Pixel& p : expected) EXPECT_TRUE(Holds(p, p));
}

TEST_F(MapQuadTest, KernelSamplingKeepsFlatAreasFlatAndSharpensEdges) {
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  engine.useKernel = true;
  engine.clampToBytes = true;
  const Quad rest{1, 1, 10, 1, 1, 8, 10, 8};
  const Quad warped{0.3, 1.7, 9.2, 0.4, 1.1, 8.6, 10.4, 7.7};
  for (const float level : {0.0f, 9.0f, 128.0f, 255.0f}) {
    testing::Fill(source, [level](int32_t, int32_t, int) { return level; });
    ASSERT_TRUE(Map(engine, source, destination, rest, warped));
    for (const Pixel& p : Written()) ASSERT_EQ(destination.green.data[p.first][p.second], level);
  }
  // A vertical step from 50 to 150 between columns 5 and 6 overshoots on both sides.
  testing::Fill(source, [](int32_t x, int32_t, int) { return x < 6 ? 50.0f : 150.0f; });
  ASSERT_TRUE(Map(engine, source, destination, rest, rest));
  for (int32_t y = 1; y <= 8; ++y) {
    EXPECT_LT(destination.red.data[5][y], 50.0f);
    EXPECT_GT(destination.red.data[6][y], 150.0f);
    EXPECT_EQ(destination.red.data[2][y], 50.0f);
    EXPECT_EQ(destination.red.data[9][y], 150.0f);
  }
}

TEST_F(MapQuadTest, WithoutABankKernelSamplingRefusesAndWritesNothing) {
  engine.useKernel = true;
  const Quad cell{2, 2, 6, 2, 2, 6, 6, 6};
  EXPECT_FALSE(engine.CanFilter());
  EXPECT_FALSE(Map(engine, source, destination, cell, cell));
  // A bank that could not be built leaves the engine just as unable.
  CKernelBankSpec noTaps = kEditorKernelBank;
  noTaps.tapsX = -1;
  EXPECT_FALSE(engine.BuildKernelBank(noTaps));
  EXPECT_FALSE(Map(engine, source, destination, cell, cell));
  EXPECT_TRUE(Written().empty());
  // Nearest sampling needs no bank.
  engine.useKernel = false;
  EXPECT_TRUE(Map(engine, source, destination, cell, cell));
  EXPECT_FALSE(Written().empty());
}

// Beyond 32767 columns the cells still read and write where they are placed.
TEST(MapQuadWideImageTest, CellsBeyondSixteenBitColumnsMapInPlace) {
  constexpr int32_t width = 40000, height = 8;
  CImageRecord source(true, width, height), destination(true, width, height);
  testing::Fill(source, testing::Pattern);
  CResampleEngine engine;
  ASSERT_TRUE(engine.MapQuad(source, destination, 33000, 1, 33006, 1, 33000, 6, 33006, 6, 33000, 1, 33006, 1, 33000,
                             6, 33006, 6));
  for (int32_t x = 33000; x <= 33006; ++x)
    for (int32_t y = 1; y <= 6; ++y) ASSERT_EQ(destination.green.data[x][y], source.green.data[x][y]);

  // With the kernel, up to the right edge: each pixel as SampleAt and StoreSample give it.
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  engine.useKernel = engine.clampToBytes = true;
  ASSERT_TRUE(engine.MapQuad(source, destination, width - 6, 1, width - 1, 1, width - 6, 6, width - 1, 6, width - 6.5,
                             1.2, width - 1.1, 0.9, width - 6.3, 6.4, width - 1, 6));
  CImageRecord expected(true, 1, 1);
  for (int32_t x = width - 8; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) {
      if (destination.red.data[x][y] == 0.0f) continue;  // not covered
      EXPECT_EQ(destination.red.data[x][y], std::trunc(destination.red.data[x][y]));
    }
  // The right edge column took its mirrored taps from columns width - 2 and width - 3.
  double values[3];
  engine.SampleAt(source, width - 1, 3.0, values);
  engine.StoreSample(source, expected, 0, 0, values);
  CImageRecord identity(true, width, height);
  ASSERT_TRUE(engine.MapQuad(source, identity, width - 6, 1, width - 1, 1, width - 6, 6, width - 1, 6, width - 6, 1,
                             width - 1, 1, width - 6, 6, width - 1, 6));
  EXPECT_EQ(identity.red.data[width - 1][3], expected.red.data[0][0]);
  EXPECT_EQ(identity.blue.data[width - 1][3], expected.blue.data[0][0]);
}

TEST_F(MapQuadTest, WithAZeroIntervalCallsBackAfterEveryColumnOnlyWhenAsked) {
  const Quad cell{2, 2, 6, 2, 2, 6, 6, 6};  // box columns 1 .. 7
  engine.dispatchInterval = {};
  // Each call finds the columns of the box up to its own written, the later ones not yet.
  int columnsSeen = 0;
  const auto between = [&] {
    EXPECT_TRUE(engine.Busy());
    const int32_t lastColumn = 1 + columnsSeen++;
    for (int32_t x = 2; x <= 6; ++x) EXPECT_EQ(destination.red.data[x][3] != untouched, x <= lastColumn) << x;
  };
  ASSERT_TRUE(Map(engine, source, destination, cell, cell, between));
  EXPECT_EQ(columnsSeen, 7);
  EXPECT_FALSE(engine.Busy());
}

}  // namespace
}  // namespace warp
