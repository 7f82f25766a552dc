// The source map of a pass: every pixel a cell covers holds the point the cell operations sample
// for it, every other pixel its own position, and a later cell wins where cells overlap.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "WarpTestSupport.h"
#include "warp/SourceMap.h"

namespace warp {
namespace {

using testing::untouched;

// A lattice of cellsX by cellsY cells of `step` pixels from (origin, origin), each inner node
// moved by up to `shake` pixels either way, as the pass's quads or, cut along the TR-BL
// diagonal, triangles.
std::vector<CCellMapping> ShakenLattice(int cellsX, int cellsY, double origin, double step, double shake,
                                        bool triangles, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> offset(-shake, shake);
  std::vector<std::vector<CellPoint>> rest(size_t(cellsX + 1), std::vector<CellPoint>(size_t(cellsY + 1)));
  auto current = rest;
  for (int i = 0; i <= cellsX; ++i) {
    for (int j = 0; j <= cellsY; ++j) {
      rest[size_t(i)][size_t(j)] = {origin + i * step, origin + j * step};
      const bool inner = i > 0 && j > 0 && i < cellsX && j < cellsY;
      current[size_t(i)][size_t(j)] = {rest[size_t(i)][size_t(j)].x + (inner ? offset(random) : 0.0),
                                       rest[size_t(i)][size_t(j)].y + (inner ? offset(random) : 0.0)};
    }
  }
  std::vector<CCellMapping> cells;
  for (int i = 0; i < cellsX; ++i) {
    for (int j = 0; j < cellsY; ++j) {
      const auto at = [&](const auto& nodes, int di, int dj) { return nodes[size_t(i + di)][size_t(j + dj)]; };
      if (!triangles) {
        CCellMapping& cell = cells.emplace_back();
        cell.restQuad = {at(rest, 0, 0), at(rest, 1, 0), at(rest, 0, 1), at(rest, 1, 1)};
        cell.currentQuad = {at(current, 0, 0), at(current, 1, 0), at(current, 0, 1), at(current, 1, 1)};
        continue;
      }
      CCellMapping& first = cells.emplace_back();
      first.triangle = true;
      first.restTriangle = {at(rest, 0, 0), at(rest, 0, 1), at(rest, 1, 0)};
      first.currentTriangle = {at(current, 0, 0), at(current, 0, 1), at(current, 1, 0)};
      CCellMapping& second = cells.emplace_back();
      second.triangle = true;
      second.restTriangle = {at(rest, 0, 1), at(rest, 1, 1), at(rest, 1, 0)};
      second.currentTriangle = {at(current, 0, 1), at(current, 1, 1), at(current, 1, 0)};
    }
  }
  return cells;
}

// The nearest pass samples the pixel whose centre is nearest, halves away from zero.
double Nearest(double position) { return std::round(position); }

// Whether a position stored in single precision may round to another pixel than the pass's.
bool NearHalf(float position) { return std::fabs(position - std::floor(position) - 0.5f) < 1e-3f; }

class SourceMapTest : public testing::CMapFixture {
 protected:
  SourceMapTest() : CMapFixture(96, 72) {
    // Each source pixel holds its own coordinates, so the pass writes where it sampled.
    testing::Fill(source, [](int32_t x, int32_t y, int channel) { return channel == 0 ? float(x) : channel == 1 ? float(y) : 0.0f; });
  }
};

// At every pixel the map agrees with the nearest pass of the same cells: a covered pixel holds
// the point whose nearest pixel the pass copied, any other its own position.
TEST_F(SourceMapTest, EveryPixelHoldsThePointThePassSamples) {
  for (const bool triangles : {false, true}) {
    SCOPED_TRACE(triangles ? "triangles" : "quads");
    testing::Fill(destination, [](int32_t, int32_t, int) { return untouched; });
    const std::vector<CCellMapping> cells = ShakenLattice(4, 3, 6.5, 20.0, 6.0, triangles, 11);
    CSourceMap map;
    ASSERT_TRUE(BuildSourceMap(cells, destination.width, destination.height, map));
    ASSERT_EQ(map.width, 96);
    ASSERT_EQ(map.height, 72);
    ASSERT_TRUE(engine.MapCells(source, destination, cells, kLiveSampling));
    int covered = 0, moved = 0;
    for (int32_t y = 0; y < 72; ++y) {
      for (int32_t x = 0; x < 96; ++x) {
        const float sx = map.x[size_t(y) * 96 + size_t(x)], sy = map.y[size_t(y) * 96 + size_t(x)];
        const float red = destination.red.data[x][y], green = destination.green.data[x][y];
        if (red == untouched) {
          ASSERT_EQ(sx, float(x)) << x << "," << y << " is covered by no cell";
          ASSERT_EQ(sy, float(y)) << x << "," << y;
          continue;
        }
        ++covered;
        moved += sx != float(x) || sy != float(y);
        if (!NearHalf(sx)) {
          ASSERT_EQ(red, Nearest(sx)) << x << "," << y;
        }
        if (!NearHalf(sy)) {
          ASSERT_EQ(green, Nearest(sy)) << x << "," << y;
        }
      }
    }
    EXPECT_GT(covered, 80 * 60 / 2) << "the lattice covers most of the picture";
    EXPECT_GT(moved, covered / 2) << "and moves most of what it covers";
  }
}

// Cells whose maps are known by hand: a quad moved as a whole samples where it was, a triangle
// stretched to twice its width samples at half the distance, and where two cells overlap the
// later one's point is kept.
TEST_F(SourceMapTest, KnownCellsGiveTheirPointsAndTheLaterCellWins) {
  CCellMapping moved;
  moved.restQuad = {{10, 10}, {30, 10}, {10, 30}, {30, 30}};
  moved.currentQuad = {{13, 12}, {33, 12}, {13, 32}, {33, 32}};
  CCellMapping stretched;
  stretched.triangle = true;
  stretched.restTriangle = {{50, 10}, {50, 40}, {60, 10}};
  stretched.currentTriangle = {{50, 10}, {50, 40}, {70, 10}};
  CCellMapping later;
  later.restQuad = {{20, 20}, {40, 20}, {20, 40}, {40, 40}};
  later.currentQuad = {{25, 25}, {45, 25}, {25, 45}, {45, 45}};
  CSourceMap map;
  ASSERT_TRUE(BuildSourceMap({moved, stretched, later}, 96, 72, map));
  const auto at = [&map](int32_t x, int32_t y) {
    return std::pair{double(map.x[size_t(y) * 96 + size_t(x)]), double(map.y[size_t(y) * 96 + size_t(x)])};
  };
  const struct {
    int32_t x, y;
    double sx, sy;
  } cases[] = {{13, 12, 10, 10}, {20, 20, 17, 18}, {14, 31, 11, 29},   // the moved quad, its corner too
               {50, 10, 50, 10}, {60, 20, 55, 20}, {56, 30, 53, 30},   // the stretched triangle
               {30, 30, 25, 25}, {45, 45, 40, 40}, {26, 26, 21, 21},   // the later quad over the first
               {5, 5, 5, 5},     {90, 70, 90, 70}, {71, 10, 71, 10}};  // no cell: the pixel itself
  for (const auto& c : cases) {
    const auto [sx, sy] = at(c.x, c.y);
    EXPECT_NEAR(sx, c.sx, 1e-4) << c.x << "," << c.y;
    EXPECT_NEAR(sy, c.sy, 1e-4) << c.x << "," << c.y;
  }
}

TEST_F(SourceMapTest, AnEmptySizeGivesNoMap) {
  CSourceMap map;
  EXPECT_FALSE(BuildSourceMap({}, 0, 10, map));
  EXPECT_FALSE(BuildSourceMap({}, 10, 0, map));
  EXPECT_TRUE(map.x.empty());
  ASSERT_TRUE(BuildSourceMap({}, 3, 2, map));
  EXPECT_EQ(map.x, (std::vector<float>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(map.y, (std::vector<float>{0, 0, 0, 1, 1, 1}));
}

}  // namespace
}  // namespace warp
