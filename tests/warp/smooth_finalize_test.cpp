// The finalize filters on whole lattices, each with its storing rule (the smooth bank's sums
// rounded to the nearest level, the sharpening bank's truncated): the smooth bank leaves unmoved
// picture exactly as it was and moves it without a seam; the sharpening bank does not, which is
// why both exist.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "WarpTestSupport.h"
#include "warp/ResampleEngine.h"
#include "warp/SmoothKernel.h"

namespace warp {
namespace {

using image::CImageRecord;

constexpr int32_t width = 72, height = 56;

// Soft shading, two textures of a few pixels' period and a blurred edge, in whole levels:
// gradients of at most about 40 levels a pixel, as in a photograph at 1:1.
float PhotoLike(int32_t x, int32_t y, int channel) {
  const double c = channel * 0.9;
  const double v = 120.0 + 50.0 * std::sin(0.21 * x + 0.5 * std::sin(0.13 * y) + c) * std::cos(0.17 * y) +
                   30.0 * std::sin(0.45 * x - 0.37 * y + c) + 25.0 * std::tanh((x - 0.6 * y - 20.0 + 4 * c) / 2.5);
  return float(std::floor(v));
}

// A lattice of nodesX by nodesY points, 16 pixels apart from (4, 4): rest and current positions.
struct Lattice {
  static constexpr int nodesX = 5, nodesY = 4;
  struct Node {
    double restX, restY, x, y;
  };
  Lattice() {
    for (int i = 0; i < nodesX; ++i)
      for (int j = 0; j < nodesY; ++j) {
        const double x = 4.0 + 16.0 * i, y = 4.0 + 16.0 * j;
        At(i, j) = {x, y, x, y};
      }
  }
  Node& At(int i, int j) { return nodes[size_t(i * nodesY + j)]; }
  const Node& At(int i, int j) const { return nodes[size_t(i * nodesY + j)]; }
  // The same lattice mapped back: rest and current corners swapped, node by node.
  Lattice Inverse() const {
    Lattice inverse = *this;
    for (Node& n : inverse.nodes) n = {n.x, n.y, n.restX, n.restY};
    return inverse;
  }
  std::vector<Node> nodes = std::vector<Node>(size_t(nodesX * nodesY));
};

// The cells with a moved corner, as the finalize pass maps them (all cells when `all`).
std::vector<CCellMapping> CellsOf(const Lattice& lattice, bool all) {
  std::vector<CCellMapping> cells;
  for (int i = 0; i + 1 < Lattice::nodesX; ++i)
    for (int j = 0; j + 1 < Lattice::nodesY; ++j) {
      const auto &tl = lattice.At(i, j), &tr = lattice.At(i + 1, j), &bl = lattice.At(i, j + 1),
                 &br = lattice.At(i + 1, j + 1);
      bool moved = all;
      for (const auto* n : {&tl, &tr, &bl, &br}) moved = moved || n->x != n->restX || n->y != n->restY;
      if (!moved) continue;
      const CQuad rest{{tl.restX, tl.restY}, {tr.restX, tr.restY}, {bl.restX, bl.restY}, {br.restX, br.restY}};
      cells.push_back({.restQuad = rest, .currentQuad = {{tl.x, tl.y}, {tr.x, tr.y}, {bl.x, bl.y}, {br.x, br.y}}});
    }
  return cells;
}

enum class Filter { sharpening, smooth };

class FinalizeFilter : public ::testing::Test {
 protected:
  FinalizeFilter() : source(true, width, height), destination(true, width, height) {
    testing::Fill(source, PhotoLike);
    image::CopyRecord(destination, source);
  }
  void Use(Filter filter) {
    ASSERT_TRUE(filter == Filter::smooth ? engine.BuildKernelBank(kSmoothKernelBank) : testing::BuildEditorBank(engine));
    sampling = filter == Filter::smooth ? kSmoothFinalizeSampling : kFinalizeSampling;
  }
  // Maps the lattice's cells as the finalize pass of the filter in use does.
  void MapCells(const CImageRecord& from, CImageRecord& to, const Lattice& lattice, bool all = false) {
    ASSERT_TRUE(engine.MapCells(from, to, CellsOf(lattice, all), sampling));
  }
  // The largest difference from the source over all planes, and how many samples differ by
  // more than `beyond`.
  std::pair<float, int> Changes(const CImageRecord& result, float beyond) const {
    float largest = 0.0f;
    int many = 0;
    for (const auto& planes : {std::pair{&source.red, &result.red}, std::pair{&source.green, &result.green},
                               std::pair{&source.blue, &result.blue}})
      for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
          const float change = std::fabs(planes.first->data[x][y] - planes.second->data[x][y]);
          largest = std::max(largest, change);
          if (change > beyond) ++many;
        }
    return {largest, many};
  }

  CResampleEngine engine;
  Sampling sampling;
  CImageRecord source;
  CImageRecord destination;
};

TEST_F(FinalizeFilter, SmoothReproducesTheSourceThroughALatticeAtRestWhereTheSharpeningFilterDoesNot) {
  Use(Filter::smooth);
  MapCells(source, destination, Lattice(), true);
  EXPECT_TRUE(testing::SamePlanes(destination, source));

  Use(Filter::sharpening);
  MapCells(source, destination, Lattice(), true);
  EXPECT_GT(Changes(destination, 2.0f).second, 1000);
}

TEST_F(FinalizeFilter, SmoothMovesTheSourceByWholePixelsExactly) {
  Use(Filter::smooth);
  Lattice shifted;
  for (auto& n : shifted.nodes) n.x += 3.0, n.y -= 2.0;
  MapCells(source, destination, shifted);
  int compared = 0;
  for (int32_t x = 7; x <= 67; ++x)
    for (int32_t y = 2; y <= 50; ++y) {
      ASSERT_EQ(destination.red.data[x][y], source.red.data[x - 3][y + 2]) << x << ", " << y;
      ASSERT_EQ(destination.green.data[x][y], source.green.data[x - 3][y + 2]) << x << ", " << y;
      ASSERT_EQ(destination.blue.data[x][y], source.blue.data[x - 3][y + 2]) << x << ", " << y;
      ++compared;
    }
  EXPECT_EQ(compared, 61 * 49);
}

// One cell nudged by 0.03 pixel, as a drag's falloff leaves far from the pointer: with the smooth
// filter it stays as it was within 2 levels, so its border shows no seam; the sharpening filter
// changes many samples by far more.
TEST_F(FinalizeFilter, ACellNudgedByThreeHundredthsOfAPixelShowsNoSeamOnlyWithTheSmoothFilter) {
  Lattice nudged;
  for (int i : {1, 2})
    for (int j : {1, 2}) nudged.At(i, j).x += 0.03, nudged.At(i, j).y += 0.03;
  // Only the middle cell moves as a whole; only the cells around it are mapped.
  for (Filter filter : {Filter::smooth, Filter::sharpening}) {
    image::CopyRecord(destination, source);
    Use(filter);
    MapCells(source, destination, nudged);
    const auto [largest, many] = Changes(destination, 6.0f);
    if (filter == Filter::smooth) {
      EXPECT_LE(largest, 2.0f);
    } else {
      EXPECT_GE(largest, 8.0f);
      EXPECT_GT(many, 200);
    }
  }
}

TEST_F(FinalizeFilter, BothFiltersKeepThePixelsOutsideTheMovedCells) {
  Lattice moved;
  moved.At(3, 2).x += 2.6;
  moved.At(3, 2).y -= 1.3;
  // The moved node's four cells span (36, 20) .. (68, 52).
  for (Filter filter : {Filter::smooth, Filter::sharpening}) {
    image::CopyRecord(destination, source);
    Use(filter);
    MapCells(source, destination, moved);
    int changedInside = 0;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) {
        const bool inside = x >= 36 && x <= 68 && y >= 20 && y <= 52;
        if (!inside) {
          ASSERT_EQ(destination.red.data[x][y], source.red.data[x][y]) << x << ", " << y;
          ASSERT_EQ(destination.blue.data[x][y], source.blue.data[x][y]) << x << ", " << y;
        } else if (destination.red.data[x][y] != source.red.data[x][y]) {
          ++changedInside;
        }
      }
    EXPECT_GT(changedInside, 200);
  }
}

double Psnr(const CImageRecord& a, const CImageRecord& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  double sum = 0.0;
  int count = 0;
  for (const auto& planes : {std::pair{&a.red, &b.red}, std::pair{&a.green, &b.green}, std::pair{&a.blue, &b.blue}})
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t y = y0; y <= y1; ++y) {
        const double d = double(planes.first->data[x][y]) - planes.second->data[x][y];
        sum += d * d;
        ++count;
      }
  return 10.0 * std::log10(255.0 * 255.0 / (sum / count));
}

// A deformation and then its exact inverse: the smooth filter comes back close to the source;
// the sharpening one, sharpening twice, much less so.
TEST_F(FinalizeFilter, TheInverseDeformationReturnsCloseToTheSource) {
  Lattice bent;
  for (int i = 1; i + 1 < Lattice::nodesX; ++i)
    for (int j = 1; j + 1 < Lattice::nodesY; ++j) bent.At(i, j).x += 2.3 + 0.4 * i, bent.At(i, j).y -= 1.7 + 0.3 * j;
  double psnr[2] = {0.0, 0.0};
  for (Filter filter : {Filter::smooth, Filter::sharpening}) {
    Use(filter);
    CImageRecord there(true, width, height), back(true, width, height);
    image::CopyRecord(there, source);
    MapCells(source, there, bent);
    image::CopyRecord(back, there);
    MapCells(there, back, bent.Inverse());
    psnr[int(filter)] = Psnr(back, source, 4, 4, 68, 52);
  }
  // About 50 dB and 31 dB; the smooth bank's sums truncated instead of rounded give about 46 dB.
  EXPECT_GT(psnr[int(Filter::smooth)], 48.0);
  EXPECT_GT(psnr[int(Filter::smooth)], psnr[int(Filter::sharpening)] + 10.0);
}

}  // namespace
}  // namespace warp
