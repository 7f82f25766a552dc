// Smooth cells: the surface through the lattice's nodes, its sub-quads, and what a pass with them
// does to a picture, against the quad cells of the same lattice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SampleDeformations.h"
#include "StraightLines.h"
#include "deform/Deformation.h"
#include "deform/FinalizeFilter.h"
#include "deform/LatticeCells.h"
#include "deform/Passes.h"
#include "deform/SmoothSurface.h"
#include "warp/SmoothKernel.h"

namespace editortest {
namespace {

using deform::CellMode;
using deform::CLattice;
using deform::LatticeNode;
using warp::CellPoint;

// A lattice of pointsX by pointsY nodes spaced `spacing` apart from (offset, offset) at rest,
// each node displaced by a fixed, uneven amount times `pull`.
void MakeLattice(CLattice& nodes, int pointsX, int pointsY, double spacing, double offset, double pull) {
  ASSERT_TRUE(nodes.Allocate(pointsX, pointsY));
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    n.restX = offset + (i - 1) * spacing;
    n.restY = offset + (j - 1) * spacing;
    n.x = n.restX + pull * std::sin(1.7 * i + 0.9 * j);
    n.y = n.restY + pull * std::cos(0.8 * i - 1.3 * j);
    n.moved = true;
  });
}

TEST(SmoothSurface, PassesThroughEveryNodeExactly) {
  CLattice nodes;
  MakeLattice(nodes, 5, 4, 30.0, 7.25, 9.0);
  for (int i = 1; i < 5; ++i) {
    for (int j = 1; j < 4; ++j) {
      const deform::CellNeighbourhood cell = deform::Neighbourhood(nodes, i, j, false);
      const int corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (const auto& c : corners) {
        const CellPoint p = deform::SurfacePoint(cell, c[0], c[1]);
        const LatticeNode& n = nodes.Node(i + c[0], j + c[1]);
        EXPECT_EQ(p.x, n.x) << i << "," << j;
        EXPECT_EQ(p.y, n.y) << i << "," << j;
      }
    }
  }
}

TEST(SmoothSurface, NeighbouringCellsShareTheirBordersToTheBit) {
  CLattice nodes;
  MakeLattice(nodes, 5, 5, 25.0, 3.0, 8.0);
  for (int i = 1; i < 4; ++i) {
    for (int j = 1; j < 4; ++j) {
      const deform::CellNeighbourhood cell = deform::Neighbourhood(nodes, i, j, false);
      const deform::CellNeighbourhood right = deform::Neighbourhood(nodes, i + 1, j, false);
      const deform::CellNeighbourhood below = deform::Neighbourhood(nodes, i, j + 1, false);
      for (double t = 0.0; t <= 1.0; t += 1.0 / 7.0) {
        const CellPoint a = deform::SurfacePoint(cell, 1.0, t), b = deform::SurfacePoint(right, 0.0, t);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        const CellPoint c = deform::SurfacePoint(cell, t, 1.0), d = deform::SurfacePoint(below, t, 0.0);
        EXPECT_EQ(c.x, d.x);
        EXPECT_EQ(c.y, d.y);
      }
    }
  }
}

// The slope across a cell border from either side: equal for the surface (C1), where the
// bilinear quads of the same nodes turn by a clear angle.
TEST(SmoothSurface, SlopeRunsOnAcrossCellBorders) {
  CLattice nodes;
  MakeLattice(nodes, 5, 5, 40.0, 0.0, 10.0);
  const double h = 1e-5;
  for (int j = 1; j < 5; ++j) {
    for (int i = 1; i < 4; ++i) {
      const deform::CellNeighbourhood left = deform::Neighbourhood(nodes, i, j, false);
      const deform::CellNeighbourhood right = deform::Neighbourhood(nodes, i + 1, j, false);
      for (double v : {0.0, 0.3, 0.75}) {
        const CellPoint l0 = deform::SurfacePoint(left, 1.0 - h, v), l1 = deform::SurfacePoint(left, 1.0, v);
        const CellPoint r0 = deform::SurfacePoint(right, 0.0, v), r1 = deform::SurfacePoint(right, h, v);
        EXPECT_NEAR((l1.x - l0.x) / h, (r1.x - r0.x) / h, 1e-3);
        EXPECT_NEAR((l1.y - l0.y) / h, (r1.y - r0.y) / h, 1e-3);
      }
    }
  }
  // The quads' slopes on the same border: the difference of the two cells' edge vectors.
  const LatticeNode &a = nodes.Node(1, 2), &b = nodes.Node(2, 2), &c = nodes.Node(3, 2);
  EXPECT_GT(std::fabs((b.y - a.y) - (c.y - b.y)), 1.0);
}

TEST(SmoothSurface, AFlatLatticeGivesTheFlatMapUpToItsEdges) {
  CLattice nodes;
  MakeLattice(nodes, 4, 3, 17.5, 2.5, 0.0);
  // A shear and a scale: still flat.
  nodes.ForEachNode([](int, int, LatticeNode& n) {
    n.x = 1.5 * n.restX + 0.25 * n.restY + 3.0;
    n.y = 0.9 * n.restY - 0.1 * n.restX;
  });
  for (int i = 1; i < 4; ++i) {
    for (int j = 1; j < 3; ++j) {
      const deform::CellNeighbourhood rest = deform::Neighbourhood(nodes, i, j, true);
      const deform::CellNeighbourhood now = deform::Neighbourhood(nodes, i, j, false);
      for (double u : {0.0, 0.2, 0.5, 0.9}) {
        for (double v : {0.1, 0.6, 1.0}) {
          const CellPoint r = deform::SurfacePoint(rest, u, v), p = deform::SurfacePoint(now, u, v);
          EXPECT_NEAR(r.x, 2.5 + (i - 1 + u) * 17.5, 1e-9);
          EXPECT_NEAR(r.y, 2.5 + (j - 1 + v) * 17.5, 1e-9);
          EXPECT_NEAR(p.x, 1.5 * r.x + 0.25 * r.y + 3.0, 1e-9);
          EXPECT_NEAR(p.y, 0.9 * r.y - 0.1 * r.x, 1e-9);
        }
      }
    }
  }
}

struct SubCellCase {
  double spacing;
  int expected;
};

class SmoothSubCells : public ::testing::TestWithParam<SubCellCase> {};

TEST_P(SmoothSubCells, FollowTheCellSizeUpToTheirMost) {
  CLattice nodes;
  MakeLattice(nodes, 3, 4, GetParam().spacing, 0.0, 5.0);
  const deform::SubCellCounts counts = deform::SmoothSubCellCounts(nodes);
  EXPECT_EQ(counts.across, std::vector<int>(2, GetParam().expected));
  EXPECT_EQ(counts.down, std::vector<int>(3, GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Spacings, SmoothSubCells,
                         ::testing::Values(SubCellCase{0.0, 1}, SubCellCase{3.0, 1}, SubCellCase{8.0, 1},
                                           SubCellCase{8.5, 2}, SubCellCase{40.0, 5},
                                           SubCellCase{64.0, 8}, SubCellCase{129.0, deform::kMostSmoothSubCells},
                                           SubCellCase{500.0, deform::kMostSmoothSubCells}));

TEST(SmoothCells, OnlyCellsWithAMovedNodeNearbyAreMapped) {
  CLattice nodes;
  MakeLattice(nodes, 8, 8, 16.0, 0.0, 0.0);
  nodes.ForEachNode([](int, int, LatticeNode& n) { n.moved = false; });
  image::PixelBox box;
  EXPECT_TRUE(deform::CellsToMap(nodes, CellMode::smooth, box).empty());
  nodes.Node(4, 5).moved = true;
  nodes.Node(4, 5).y += 6.0;
  const std::vector<warp::CCellMapping> cells = deform::CellsToMap(nodes, CellMode::smooth, box);
  // Cells 2 .. 5 across and 3 .. 6 down reach node (4, 5), each cut 2 by 2.
  ASSERT_EQ(cells.size(), 16u * 4u);
  for (const warp::CCellMapping& cell : cells) {
    EXPECT_FALSE(cell.triangle);
    EXPECT_GE(cell.restQuad.tl.x, 16.0 - 1e-9);
    EXPECT_LE(cell.restQuad.br.x, 80.0 + 1e-9);
    EXPECT_GE(cell.restQuad.tl.y, 32.0 - 1e-9);
    EXPECT_LE(cell.restQuad.br.y, 96.0 + 1e-9);
  }
  // The surface bulges past the pulled node: the box holds every sub-quad corner.
  EXPECT_EQ(box.left, 16);
  EXPECT_EQ(box.right, 80);
  EXPECT_GT(box.bottom, 96 - 1);
}

image::CImageRecord* Pattern(int32_t width, int32_t height) {
  auto* picture = new image::CImageRecord(false, width, height);
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t y = 0; y < height; ++y) picture->grey.data[x][y] = float((x * 7 + y * 13) % 251);
  }
  return picture;
}

// Sub-quads at rest, every one mapped onto a blank picture: each pixel of the lattice gets its
// own source pixel, so no pixel falls between two sub-quads.
TEST(SmoothCells, AtRestTheSubQuadsCoverTheLatticeWithoutGapsAndCopyTheSource) {
  const std::unique_ptr<image::CImageRecord> source(Pattern(203, 151));
  image::CImageRecord destination(false, 203, 151);
  deform::CDeformation flat;
  flat.pointsX = 7;
  flat.pointsY = 5;
  flat.left = flat.top = 0.1L;
  flat.right = flat.bottom = 0.9L;
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 7; ++i) {
      const deform::Fraction x = 0.1L + 0.8L * i / 6, y = 0.1L + 0.8L * j / 4;
      flat.nodes.push_back({x, y, x, y});
    }
  }
  CLattice nodes;
  deform::LatticeRect rect;
  ASSERT_TRUE(deform::LayDeformation(flat, 203, 151, 1.0, nodes, rect));
  nodes.ForEachNode([](int, int, LatticeNode& n) { n.moved = true; });
  image::PixelBox box;
  const std::vector<warp::CCellMapping> cells = deform::CellsToMap(nodes, CellMode::smooth, box);
  warp::CResampleEngine engine;
  engine.MapCells(*source, destination, cells, warp::kLiveSampling);
  const LatticeNode &first = nodes.Node(1, 1), &last = nodes.Node(7, 5);
  int differing = 0;
  for (int32_t x = int32_t(std::ceil(first.x)); x <= int32_t(std::floor(last.x)); ++x) {
    for (int32_t y = int32_t(std::ceil(first.y)); y <= int32_t(std::floor(last.y)); ++y) {
      if (destination.grey.data[x][y] != source->grey.data[x][y]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

// A 5 by 5 lattice over a picture of straight lines with its middle row of nodes pulled up:
// through quads each line turns at every cell border; through the smooth surface it bends as a
// curve, by as much overall.
TEST(SmoothCells, APulledStraightLineBendsWithoutCorners) {
  constexpr int32_t size = 320;
  constexpr int spacing = 16;
  image::CImageRecord source(false, size, size);
  qttest::DrawStraightLines(source, spacing, 1.5);
  const deform::CDeformation pulled = qttest::PulledMiddleRow();
  warp::CResampleEngine engine;
  ASSERT_TRUE(engine.BuildKernelBank(warp::kSmoothKernelBank));
  qttest::LineShape shapes[2];
  image::CImageRecord results[2];
  const CellMode modes[2] = {CellMode::quad, CellMode::smooth};
  for (int k = 0; k < 2; ++k) {
    CLattice nodes;
    deform::LatticeRect rect;
    ASSERT_TRUE(deform::LayDeformation(pulled, size, size, 1.0, nodes, rect));
    ASSERT_TRUE(deform::Finalize(engine, nodes, modes[k], deform::kSmoothFilter, source, results[k]));
    shapes[k] = qttest::TraceLines(results[k], spacing, 4, size - 5, 12);
  }
  EXPECT_GT(shapes[0].largestTurn, 5.0);
  EXPECT_LT(shapes[1].largestTurn, 5.0);
  EXPECT_LT(shapes[1].largestTurn, 0.3 * shapes[0].largestTurn);
  EXPECT_NEAR(shapes[1].largestBend, shapes[0].largestBend, 0.15 * shapes[0].largestBend);

  // The same picture on any number of threads.
  for (int threads : {1, 3}) {
    engine.SetThreadCount(threads);
    CLattice nodes;
    deform::LatticeRect rect;
    image::CImageRecord again;
    ASSERT_TRUE(deform::LayDeformation(pulled, size, size, 1.0, nodes, rect));
    ASSERT_TRUE(deform::Finalize(engine, nodes, CellMode::smooth, deform::kSmoothFilter, source, again));
    for (int32_t x = 0; x < size; ++x) {
      ASSERT_EQ(0, std::memcmp(again.grey.data[x], results[1].grey.data[x], sizeof(float) * size)) << threads;
    }
  }
}

// A drag may pull a node across its neighbours and turn cells inside out. Such cells are mapped
// as they are: every pixel whose cell parameters the cell operations find inside the cell is
// written, in the cells' order, so the picture is the same on any number of threads and nothing
// outside the cells' box changes.
class FoldedCells : public ::testing::TestWithParam<CellMode> {};

TEST_P(FoldedCells, AreMappedTheSameOnAnyThreadsAndOnlyInsideTheirBox) {
  const std::unique_ptr<image::CImageRecord> source(Pattern(120, 90));
  deform::CDeformation folded;
  folded.pointsX = folded.pointsY = 4;
  folded.left = folded.top = 0.25L;
  folded.right = folded.bottom = 0.75L;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const deform::Fraction x = 0.25L + i / 6.0L, y = 0.25L + j / 6.0L;
      // Node (2, 2) crosses its right and lower neighbours.
      const bool crossing = i == 1 && j == 1;
      folded.nodes.push_back({x, y, crossing ? x + 0.3L : x, crossing ? y + 0.25L : y});
    }
  }
  warp::CResampleEngine engine;
  ASSERT_TRUE(engine.BuildKernelBank(warp::kSmoothKernelBank));
  image::CImageRecord results[2];
  image::PixelBox box;
  for (int k = 0; k < 2; ++k) {
    engine.SetThreadCount(k == 0 ? 1 : 3);
    CLattice nodes;
    deform::LatticeRect rect;
    ASSERT_TRUE(deform::LayDeformation(folded, 120, 90, 1.0, nodes, rect));
    ASSERT_TRUE(deform::Finalize(engine, nodes, GetParam(), deform::kSmoothFilter, *source, results[k]));
    if (k == 0) deform::CellsToMap(nodes, GetParam(), box);
  }
  int changed = 0;
  for (int32_t x = 0; x < 120; ++x) {
    ASSERT_EQ(0, std::memcmp(results[0].grey.data[x], results[1].grey.data[x], sizeof(float) * 90)) << x;
    for (int32_t y = 0; y < 90; ++y) {
      const bool inBox = x >= box.left - 1 && x <= box.right + 1 && y >= box.top - 1 && y <= box.bottom + 1;
      if (results[0].grey.data[x][y] == source->grey.data[x][y]) continue;
      EXPECT_TRUE(inBox) << x << "," << y;
      ++changed;
    }
  }
  EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FoldedCells, ::testing::Values(CellMode::quad, CellMode::triangle, CellMode::smooth),
                         [](const auto& info) { return std::string(deform::CellModeName(info.param)); });

}  // namespace
}  // namespace editortest
