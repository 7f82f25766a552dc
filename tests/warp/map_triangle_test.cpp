/*
 * Checks that MapTriangle writes every destination pixel inside a triangle or on its edges,
 * reading the source where the rest triangle puts that pixel, and returns false only when the
 * triangle's box misses the image. Map unpacks two Triangle structs into MapTriangle's scalar
 * arguments and passes the optional callback through. The fixture's 8 by 6 images, engine and
 * Written() are shared by every test, and each test checks its own set of written pixels.
 */
#include <gtest/gtest.h>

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

struct Triangle {
  double x0, y0, x1, y1, x2, y2;
};

bool Map(CResampleEngine& engine, const CImageRecord& source, CImageRecord& destination, const Triangle& rest,
         const Triangle& now, const std::function<void()>& betweenColumns = {}) {
  return engine.MapTriangle(source, destination, rest.x0, rest.y0, rest.x1, rest.y1, rest.x2, rest.y2, now.x0,
                            now.y0, now.x1, now.y1, now.x2, now.y2, betweenColumns);
}

class MapTriangleTest : public testing::CMapFixture {
 protected:
  MapTriangleTest() : CMapFixture(8, 6) {}
};

// The rest and current triangles are the same here, so each covered pixel must hold its own source
// values.
TEST_F(MapTriangleTest, WritesThePixelsInsideAndOnTheEdges) {
  const Triangle corner{0, 0, 0, 2, 2, 0};  // TL, BL, TR
  ASSERT_TRUE(Map(engine, source, destination, corner, corner));
  const std::set<Pixel> inside{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
  EXPECT_EQ(Written(), inside);
  for (const Pixel& p : inside) {
    EXPECT_EQ(destination.red.data[p.first][p.second], source.red.data[p.first][p.second]);
    EXPECT_EQ(destination.blue.data[p.first][p.second], source.blue.data[p.first][p.second]);
  }
}

// Pixels on the shared diagonal, where x + y == 6, lie in both triangles, so the pass mapped last
// decides their value.
TEST_F(MapTriangleTest, TheSecondTriangleOfACellWinsItsDiagonal) {
  CImageRecord first(true, 8, 6), second(true, 8, 6);
  testing::Fill(first, [](int32_t, int32_t, int) { return 10.0f; });
  testing::Fill(second, [](int32_t, int32_t, int) { return 20.0f; });
  // The cell (1, 1) .. (5, 5) split along its top-right to bottom-left diagonal.
  const Triangle upper{1, 1, 1, 5, 5, 1}, lower{1, 5, 5, 5, 5, 1};
  ASSERT_TRUE(Map(engine, first, destination, upper, upper));
  ASSERT_TRUE(Map(engine, second, destination, lower, lower));
  for (int32_t x = 1; x <= 5; ++x)
    for (int32_t y = 1; y <= 5; ++y) {
      // For example (2, 3) has x + y == 5 and keeps the first pass's 10, while (3, 3) has x + y ==
      // 6 and is overwritten with 20 by the lower triangle.
      const float expected = x + y < 6 ? 10.0f : 20.0f;
      EXPECT_EQ(destination.green.data[x][y], expected) << x << ", " << y;
    }
  EXPECT_EQ(Written().size(), 25u);
}

// A triangle whose box overlaps the image returns true even when it covers no pixel; only a box
// wholly outside gives false.
TEST_F(MapTriangleTest, DegenerateOrFarTrianglesWriteNothing) {
  const Triangle rest{1, 1, 1, 3, 3, 1};
  // Collinear corners: the box is not empty, yet no pixel is inside.
  EXPECT_TRUE(Map(engine, source, destination, rest, {0, 0, 2, 2, 4, 4}));
  // All three corners on one point: still true, with nothing written.
  EXPECT_TRUE(Map(engine, source, destination, rest, {1, 1, 1, 1, 1, 1}));
  // Columns 10 to 12 lie right of the 8-wide image, so this box is empty.
  EXPECT_FALSE(Map(engine, source, destination, rest, {10, 1, 10, 3, 12, 1}));
  // Rows 8 to 10 lie below the 6-high image.
  EXPECT_FALSE(Map(engine, source, destination, rest, {1, 8, 1, 10, 3, 8}));
  EXPECT_TRUE(Written().empty());
}

TEST_F(MapTriangleTest, IsClippedByItsBox) {
  // Hanging over the left edge, its rest shape 3 pixels further right.
  ASSERT_TRUE(Map(engine, source, destination, {2, 1, 2, 5, 6, 1}, {-1, 1, -1, 5, 3, 1}));
  // The current triangle sits 3 columns left of the rest one, so each kept pixel reads the source
  // 3 columns further right.
  for (const Pixel& p : Written()) {
    EXPECT_EQ(destination.red.data[p.first][p.second], source.red.data[p.first + 3][p.second]);
    EXPECT_LE(p.first + 1 + p.second - 1, 4);  // inside: (x + 1) + (y - 1) <= 4
  }
  // Column 0 is the first one kept once the corner at column -1 is clipped; (3, 1) is the right
  // corner itself, on the edge, since 3 + 1 == 4.
  EXPECT_EQ(Written().count({0, 1}), 1u);
  EXPECT_EQ(Written().count({3, 1}), 1u);
}

// Without a bank, kernel sampling makes MapTriangle refuse before writing; once the bank is built,
// the same 6 pixels as with nearest sampling are written.
TEST_F(MapTriangleTest, KernelSamplingNeedsABank) {
  engine.useKernel = true;
  const Triangle corner{0, 0, 0, 2, 2, 0};
  EXPECT_FALSE(Map(engine, source, destination, corner, corner));
  EXPECT_TRUE(Written().empty());
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  engine.clampToBytes = true;
  EXPECT_TRUE(Map(engine, source, destination, corner, corner));
  EXPECT_EQ(Written().size(), 6u);
}

// The box has 4 columns, so the callback runs 4 times, including after column 3, which holds no
// inside pixel; both the nearest and the kernel paths are checked.
TEST_F(MapTriangleTest, WithAZeroIntervalCallsBackAfterEveryColumnOnlyWhenAsked) {
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  const Triangle corner{0, 0, 0, 2, 2, 0};  // box 0 .. 3 by 0 .. 3
  engine.dispatchInterval = {};
  for (const bool finalize : {false, true}) {
    engine.useKernel = engine.clampToBytes = finalize;
    testing::Fill(destination, [](int32_t, int32_t, int) { return untouched; });
    // Each call finds the columns of the box up to its own written, the later ones not yet.
    int columnsSeen = 0;
    const auto between = [&] {
      // Before the increment, columnsSeen is the index of the column just finished, so columns up
      // to it must be written and those after it untouched.
      const int32_t lastColumn = columnsSeen++;
      for (int32_t x = 0; x <= 2; ++x) EXPECT_EQ(destination.red.data[x][0] != untouched, x <= lastColumn) << x;
    };
    ASSERT_TRUE(Map(engine, source, destination, corner, corner, between));
    EXPECT_EQ(columnsSeen, 4);
    EXPECT_EQ(Written().size(), 6u);
  }
}

}  // namespace
}  // namespace warp
