// The cell operations walk columns, copy the source into tiles and sum channels side by side;
// these tests hold them to a plain pixel-by-pixel rendition of the same arithmetic, sample for
// sample, on a warped lattice that reaches every edge of the image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WarpTestSupport.h"
#include "warp/CpuFeatures.h"
#include "warp/ResampleEngine.h"

namespace warp {
namespace {

using image::CImageRecord;

struct Node {
  double x, y, restX, restY;
};

void ReferenceQuad(const CResampleEngine& engine, const CImageRecord& source, CImageRecord& destination,
                   const Node& tl, const Node& tr, const Node& bl, const Node& br) {
  const double e1x = tr.x - tl.x, e1y = tr.y - tl.y, e2x = br.x - bl.x, e2y = br.y - bl.y;
  const double f1x = bl.x - tl.x, f1y = bl.y - tl.y, f2x = br.x - tr.x, f2y = br.y - tr.y;
  const double k1 = 2 * (e2x * e1y - e2y * e1x);
  const double k2 = 2 * (f2y * f1x - f2x * f1y);
  const int minX = std::max(int(std::trunc(std::min({tl.x, tr.x, bl.x, br.x}))) - 1, 0);
  const int minY = std::max(int(std::trunc(std::min({tl.y, tr.y, bl.y, br.y}))) - 1, 0);
  const int maxX = std::min(int(std::trunc(std::max({tl.x, tr.x, bl.x, br.x}))) + 1, destination.width - 1);
  const int maxY = std::min(int(std::trunc(std::max({tl.y, tr.y, bl.y, br.y}))) + 1, destination.height - 1);
  for (int X = minX; X <= maxX; ++X) {
    for (int Y = minY; Y <= maxY; ++Y) {
      const double b = ((bl.x - X) * e1y - (bl.y - Y) * e1x) - ((tl.x - X) * e2y - (tl.y - Y) * e2x);
      const double c = (bl.x - X) * (tl.y - Y) - (bl.y - Y) * (tl.x - X);
      const double u = std::fabs(k1) < 0.0001 ? -c / b : (-b - std::sqrt(b * b - 2 * c * k1)) / k1;
      const double bv = ((tl.x - X) * f2y - (tl.y - Y) * f2x) - ((tr.x - X) * f1y - (tr.y - Y) * f1x);
      const double cv = (tl.x - X) * (tr.y - Y) - (tl.y - Y) * (tr.x - X);
      const double v = std::fabs(k2) < 0.0001 ? -cv / bv : (-bv - std::sqrt(bv * bv - 2 * cv * k2)) / k2;
      if (!(v >= 0 && v <= 1) || !(u >= 0 && u <= 1)) continue;
      const double sx = tl.restX + u * (tr.restX - tl.restX) + v * (bl.restX - tl.restX) +
                        u * v * ((br.restX - bl.restX) - (tr.restX - tl.restX));
      const double sy = tl.restY + u * (tr.restY - tl.restY) + v * (bl.restY - tl.restY) +
                        u * v * ((br.restY - bl.restY) - (tr.restY - tl.restY));
      double values[3];
      engine.SampleAt(source, sx, sy, values);
      engine.StoreSample(source, destination, X, Y, values);
    }
  }
}

void ReferenceTriangle(const CResampleEngine& engine, const CImageRecord& source, CImageRecord& destination,
                       const Node& p0, const Node& p1, const Node& p2) {
  const double d1x = p1.x - p0.x, d1y = p1.y - p0.y, d2x = p2.x - p0.x, d2y = p2.y - p0.y;
  const double det = d2y * d1x - d2x * d1y;
  const int minX = std::max(int(std::trunc(std::min({p0.x, p1.x, p2.x}))) - 1, 0);
  const int minY = std::max(int(std::trunc(std::min({p0.y, p1.y, p2.y}))) - 1, 0);
  const int maxX = std::min(int(std::trunc(std::max({p0.x, p1.x, p2.x}))) + 1, destination.width - 1);
  const int maxY = std::min(int(std::trunc(std::max({p0.y, p1.y, p2.y}))) + 1, destination.height - 1);
  for (int X = minX; X <= maxX; ++X) {
    for (int Y = minY; Y <= maxY; ++Y) {
      const double a = ((X - p0.x) * d2y - (Y - p0.y) * d2x) / det;
      const double b = ((Y - p0.y) * d1x - (X - p0.x) * d1y) / det;
      if (!(a >= 0 && b >= 0 && a + b >= 0 && a + b <= 1)) continue;
      const double sx = p0.restX + a * (p1.restX - p0.restX) + b * (p2.restX - p0.restX);
      const double sy = p0.restY + a * (p1.restY - p0.restY) + b * (p2.restY - p0.restY);
      double values[3];
      engine.SampleAt(source, sx, sy, values);
      engine.StoreSample(source, destination, X, Y, values);
    }
  }
}

// How the cells reach the engine: one call of MapQuad or MapTriangle each (0 threads), or
// all of them in one MapCells pass over so many threads.
struct Way {
  bool triangles;
  int threads;
};

// The loops a run may take: the widest the processor has, the AVX2 ones, the portable ones.
struct Loops {
  const char* name;
  bool wide, widest;
};
constexpr Loops allLoops[] = {{"widest loops", true, true}, {"AVX2 loops", true, false}, {"portable loops", false, false}};

void Allow(const Loops& loops) {
  wideLoopsAllowed = loops.wide;
  widestLoopsAllowed = loops.widest;
}

void PrintTo(const Way& way, std::ostream* out) {
  *out << (way.triangles ? "triangles" : "quads") << ", " << way.threads << " threads";
}

// A lattice of 8 by 6 nodes over the whole image, its inner nodes pushed around by a smooth
// swirl of a few pixels; edge nodes slide along their edge or beyond it.
class ReferenceTest : public ::testing::TestWithParam<Way> {
 protected:
  void TearDown() override { Allow(allLoops[0]); }

  static constexpr int32_t width = 97, height = 71, nodesX = 8, nodesY = 6;

  ReferenceTest() {
    for (int i = 0; i < nodesX; ++i)
      for (int j = 0; j < nodesY; ++j) {
        const double restX = (width - 1) * double(i) / (nodesX - 1), restY = (height - 1) * double(j) / (nodesY - 1);
        const double dx = 4.3 * std::sin(0.11 * restY + 0.3) + (i == 0 ? -1.7 : 0.0);
        const double dy = 3.1 * std::cos(0.07 * restX + 0.5) + (j == nodesY - 1 ? 1.3 : 0.0);
        nodes.push_back({restX + dx, restY + dy, restX, restY});
      }
  }
  const Node& At(int i, int j) const { return nodes[size_t(i * nodesY + j)]; }

  // Cells folded over, crossed into bow ties, concave, squashed flat, with coinciding corners
  // and reaching out of the image.
  void Distort() {
    uint32_t state = 2024;
    auto jitter = [&state](double amount) {
      state = state * 1664525u + 1013904223u;
      return amount * (double(state >> 8) / double(1u << 24) * 2.0 - 1.0);
    };
    for (Node& n : nodes) {
      n.x += jitter(19.0);
      n.y += jitter(15.0);
    }
    // A cell squashed onto a line, one with two corners on one point, one with parallel sides
    // and one exactly at rest.
    nodes[size_t(1 * nodesY + 1)].x = nodes[size_t(2 * nodesY + 1)].x = nodes[size_t(1 * nodesY + 2)].x =
        nodes[size_t(2 * nodesY + 2)].x = 20.25;
    nodes[size_t(4 * nodesY + 3)].x = nodes[size_t(5 * nodesY + 3)].x;
    nodes[size_t(4 * nodesY + 3)].y = nodes[size_t(5 * nodesY + 3)].y;
    for (const int i : {5, 6})
      for (const int j : {0, 1})
        nodes[size_t(i * nodesY + j)] = {48.0 + 10 * i, 5.5 + 9 * j, 40.0 + 9 * i, 3.0 + 8 * j};
  }

  void Run(CResampleEngine& engine, const CImageRecord& source, CImageRecord& fast, CImageRecord& reference) {
    const Way way = GetParam();
    std::vector<CCellMapping> cells;
    auto rest = [](const Node& n) { return CellPoint{n.restX, n.restY}; };
    auto now = [](const Node& n) { return CellPoint{n.x, n.y}; };
    for (int i = 0; i + 1 < nodesX; ++i)
      for (int j = 0; j + 1 < nodesY; ++j) {
        const Node &tl = At(i, j), &tr = At(i + 1, j), &bl = At(i, j + 1), &br = At(i + 1, j + 1);
        if (way.triangles) {
          cells.push_back({.triangle = true, .restTriangle = {rest(tl), rest(bl), rest(tr)},
                           .currentTriangle = {now(tl), now(bl), now(tr)}});
          cells.push_back({.triangle = true, .restTriangle = {rest(bl), rest(br), rest(tr)},
                           .currentTriangle = {now(bl), now(br), now(tr)}});
          ReferenceTriangle(engine, source, reference, tl, bl, tr);
          ReferenceTriangle(engine, source, reference, bl, br, tr);
        } else {
          cells.push_back({.restQuad = {rest(tl), rest(tr), rest(bl), rest(br)},
                           .currentQuad = {now(tl), now(tr), now(bl), now(br)}});
          ReferenceQuad(engine, source, reference, tl, tr, bl, br);
        }
      }
    if (way.threads > 0) {
      engine.SetThreadCount(way.threads);
      ASSERT_EQ(engine.ThreadCount(), way.threads);
      engine.MapCells(source, fast, cells, testing::SwitchSampling(engine),
                      betweenCalls ? [this](double) { return betweenCalls(), true; } : std::function<bool(double)>());
      return;
    }
    for (const CCellMapping& cell : cells) {
      if (cell.triangle)
        engine.MapTriangle(source, fast, cell.restTriangle, cell.currentTriangle, betweenCalls);
      else
        engine.MapQuad(source, fast, cell.restQuad, cell.currentQuad, betweenCalls);
    }
  }
  // Handed to the passes of Run as the callback between columns or slices, when set (as a
  // window's message pump would be).
  std::function<void()> betweenCalls;

  void OpacityLikeAColourPlane(CResampleEngine& engine, const std::string& bank);

  std::vector<Node> nodes;
};

// Whole numbers and fractions, negative values and values above 255, so that clamping and
// unclamped sums are both exercised.
float Busy(int32_t x, int32_t y, int c) {
  return float(std::fmod(x * 13.37 + y * y * 0.71 + c * 91.3, 300.0) - 20.0);
}

TEST_P(ReferenceTest, LiveAndFinalizeMatchThePlainArithmeticExactly) {
  CImageRecord source(true, width, height);
  testing::Fill(source, Busy);
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  // The wide loops where the processor has them, and the portable ones.
  for (const Loops& loops : allLoops) {
    Allow(loops);
    for (const bool finalize : {false, true}) {
      engine.useKernel = engine.clampToBytes = finalize;
      CImageRecord fast(true, width, height), reference(true, width, height);
      testing::Fill(fast, [](int32_t, int32_t, int) { return -7.0f; });
      testing::Fill(reference, [](int32_t, int32_t, int) { return -7.0f; });
      Run(engine, source, fast, reference);
      EXPECT_TRUE(testing::SamePlanes(fast, reference)) << (finalize ? "finalize, " : "live, ") << loops.name;
    }
  }
  // Kernel sums without clamping, and a message pump between pixels, change nothing either.
  engine.useKernel = true;
  engine.clampToBytes = false;
  betweenCalls = [] {};
  CImageRecord fast(true, width, height), reference(true, width, height);
  Run(engine, source, fast, reference);
  EXPECT_TRUE(testing::SamePlanes(fast, reference)) << "unclamped";
}

// Cells folded over, crossed into bow ties, concave, squashed flat, with coinciding corners
// and reaching out of the image: whatever the shape, the cell operations keep exactly to the
// plain arithmetic, pixels they skip included.
TEST_P(ReferenceTest, ExtremeShapesMatchThePlainArithmeticExactly) {
  Distort();
  CImageRecord source(true, width, height);
  testing::Fill(source, Busy);
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  for (const Loops& loops : allLoops) {
    Allow(loops);
    for (const bool finalize : {false, true}) {
      engine.useKernel = engine.clampToBytes = finalize;
      CImageRecord fast(true, width, height), reference(true, width, height);
      testing::Fill(fast, [](int32_t, int32_t, int) { return -7.0f; });
      testing::Fill(reference, [](int32_t, int32_t, int) { return -7.0f; });
      Run(engine, source, fast, reference);
      EXPECT_TRUE(testing::SamePlanes(fast, reference)) << (finalize ? "finalize, " : "live, ") << loops.name;
    }
  }
}

// Cells whose rest corners lie beyond the image edges by more than the taps reach: the source
// tiles stop one pixel past the edges, so the pixels mapped from near or beyond an edge take the
// per-position rules while their neighbours take the tiles, and both match the plain arithmetic.
TEST_P(ReferenceTest, RestCornersBeyondTheEdgesMatchThePlainArithmeticExactly) {
  for (Node& n : nodes) {
    if (n.restX == 0.0) n.restX = -7.5;
    if (n.restX == width - 1) n.restX = width + 6.5;
    if (n.restY == 0.0) n.restY = -8.5;
    if (n.restY == height - 1) n.restY = height + 5.5;
  }
  CImageRecord source(true, width, height);
  testing::Fill(source, Busy);
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  engine.useKernel = engine.clampToBytes = true;
  for (const Loops& loops : allLoops) {
    Allow(loops);
    CImageRecord fast(true, width, height), reference(true, width, height);
    testing::Fill(fast, [](int32_t, int32_t, int) { return -7.0f; });
    testing::Fill(reference, [](int32_t, int32_t, int) { return -7.0f; });
    Run(engine, source, fast, reference);
    EXPECT_TRUE(testing::SamePlanes(fast, reference)) << loops.name;
  }
}

// A bank of 3 by 3 taps, which the tiled paths do not take: every filtered sample goes
// through the per-position rules.
constexpr CKernelBankSpec kThreeTapBank{
    .kernel = RadialKernel, .params = {.k = 2.0}, .phasesX = 3, .phasesY = 3, .tapsX = 1, .tapsY = 1, .sumAll = 1.0};

// Opacity takes every path of the cell operations exactly as a colour does: the mapped opacity
// is bit for bit the red of the same pass over a source whose red holds the opacity's values,
// and the colours are those of the pass without opacity. Both lattices; a colour and a grey
// source; the editor's bank and one that only the per-position rules can use.
TEST_P(ReferenceTest, OpacityMapsExactlyLikeAColourPlane) {
  for (const bool editorBank : {true, false}) {
    CResampleEngine engine;
    ASSERT_TRUE(editorBank ? testing::BuildEditorBank(engine) : engine.BuildKernelBank(kThreeTapBank));
    OpacityLikeAColourPlane(engine, editorBank ? "editor bank" : "three taps");
  }
}

void ReferenceTest::OpacityLikeAColourPlane(CResampleEngine& engine, const std::string& bank) {
  const std::vector<Node> swirl = nodes;
  const auto opacity = [](int32_t x, int32_t y, int) { return Busy(y, x, 2); };
  CImageRecord opacityAsRed(true, width, height);
  testing::Fill(opacityAsRed, opacity);
  for (const bool distorted : {false, true}) {
    nodes = swirl;
    if (distorted) Distort();
    for (const bool greySource : {false, true}) {
      CImageRecord plain(!greySource, width, height), withAlpha(!greySource, width, height);
      for (CImageRecord* source : {&plain, &withAlpha}) {
        if (greySource) {
          for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y) source->grey.data[x][y] = Busy(x, y, 1);
        } else {
          testing::Fill(*source, Busy);
        }
      }
      ASSERT_TRUE(withAlpha.AllocateAlpha());
      for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) withAlpha.alpha.data[x][y] = opacity(x, y, 0);
      for (const Loops& loops : allLoops) {
        Allow(loops);
        for (const bool finalize : {false, true}) {
          engine.useKernel = engine.clampToBytes = finalize;
          CImageRecord colours(true, width, height), mapped(true, width, height), red(true, width, height);
          CImageRecord unused(true, width, height);
          ASSERT_TRUE(mapped.AllocateAlpha());
          for (CImageRecord* record : {&colours, &mapped, &red})
            testing::Fill(*record, [](int32_t, int32_t, int) { return -7.0f; });
          for (int32_t x = 0; x < width; ++x) std::fill_n(mapped.alpha.data[x], height, -7.0f);
          Run(engine, plain, colours, unused);
          Run(engine, withAlpha, mapped, unused);
          Run(engine, opacityAsRed, red, unused);
          const std::string way = bank + (finalize ? ", finalize, " : ", live, ") + loops.name +
                                  (distorted ? ", distorted" : ", swirl") + (greySource ? ", grey" : ", colour");
          EXPECT_TRUE(testing::SamePlane(mapped.alpha, red.red)) << way;
          mapped.alpha.Release();
          EXPECT_TRUE(testing::SamePlanes(mapped, colours)) << way;
        }
      }
    }
  }
}

TEST_P(ReferenceTest, MixedLayoutsMatchThePlainArithmeticExactly) {
  CImageRecord colour(true, width, height), grey(false, width, height);
  testing::Fill(colour, Busy);
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) grey.grey.data[x][y] = Busy(x, y, 1);
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  for (const bool finalize : {false, true}) {
    engine.useKernel = engine.clampToBytes = finalize;
    CImageRecord fastGrey(false, width, height), referenceGrey(false, width, height);
    Run(engine, colour, fastGrey, referenceGrey);
    EXPECT_TRUE(testing::SamePlanes(fastGrey, referenceGrey)) << "colour into grey";
    CImageRecord fastColour(true, width, height), referenceColour(true, width, height);
    Run(engine, grey, fastColour, referenceColour);
    EXPECT_TRUE(testing::SamePlanes(fastColour, referenceColour)) << "grey into colour";
  }
}

// A message handler that maps a cell with the same engine while a finalize cell is half done
// (as a live drag would) neither disturbs the running cell nor is disturbed by it.
TEST_P(ReferenceTest, CellsMappedFromAMessageHandlerLeaveTheRunningCellIntact) {
  CImageRecord source(true, width, height), other(true, width, height);
  testing::Fill(source, Busy);
  CResampleEngine engine;
  ASSERT_TRUE(testing::BuildEditorBank(engine));
  engine.useKernel = engine.clampToBytes = true;
  CImageRecord expected(true, width, height), unused(true, width, height);
  Run(engine, source, expected, unused);

  // The handler maps one cell alone, or through a whole pass of its own on the same engine's
  // threads, while the outer pass waits between two slices.
  int nested = 0;
  bool inHandler = false;
  betweenCalls = [&] {
    if (inHandler || nested++ % 7) return;
    inHandler = true;
    const Node &a = At(2, 2), &b = At(5, 4);
    const CQuad rest{{a.restX, a.restY}, {b.restX, a.restY}, {a.restX, b.restY}, {b.restX, b.restY}};
    const CQuad now{{a.x, a.y}, {b.x, a.y}, {a.x, b.y}, {b.x, b.y}};
    if (nested % 2) {
      engine.MapQuad(source, other, rest, now);
    } else {
      engine.MapCells(source, other, {{.restQuad = rest, .currentQuad = now}, {.restQuad = now, .currentQuad = rest}},
                      kFinalizeSampling);
    }
    inHandler = false;
  };
  engine.dispatchInterval = {};
  CImageRecord result(true, width, height);
  Run(engine, source, result, unused);
  betweenCalls = nullptr;
  EXPECT_GT(nested, 7);
  EXPECT_TRUE(testing::SamePlanes(result, expected));
}

// One thread, an odd count that cuts the cells at odd places, every hardware thread, and more
// threads than stripes.
std::vector<Way> AllWays() {
  std::vector<Way> ways;
  const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
  for (const bool triangles : {false, true})
    for (const int threads : std::set<int>{0, 1, 3, hardware, 8}) ways.push_back({triangles, threads});
  return ways;
}

INSTANTIATE_TEST_SUITE_P(QuadsAndTriangles, ReferenceTest, ::testing::ValuesIn(AllWays()), [](const auto& info) {
  const Way& way = info.param;
  return std::string(way.triangles ? "Triangles" : "Quads") +
         (way.threads ? "In" + std::to_string(way.threads) + "Threads" : "OneByOne");
});

}  // namespace
}  // namespace warp
