// The smooth zoomed-out view: each screen pixel the mean of the image pixels under it, or far
// zoomed out the mean of the reduced level's blocks under it (each block the mean of its image
// pixels), drawn alike whole or in part, never from a picture shown before, switched off and on
// from the View menu and kept between runs.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ViewerTestSupport.h"
#include "image/Allocation.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/Renderer.h"
#include "viewer/Resources.h"

namespace viewertest {
namespace {

// The bytes of a bitmap, row by row, without the padding at the rows' ends.
std::vector<uint8_t> PixelBytes(const platform::CDib& bitmap) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y) bytes.insert(bytes.end(), bitmap.Row(y), bitmap.Row(y) + bitmap.Width() * 3);
  return bytes;
}

// A colour record whose red plane is given per pixel and whose green and blue are fixed.
struct Planes {
  Planes(int w, int h, float (*red)(int, int)) : record(true, w, h) {
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) {
        record.red.data[x][y] = red(x, y);
        record.green.data[x][y] = 10;
        record.blue.data[x][y] = 250;
      }
    }
  }
  image::CImageRecord record;
  platform::CDrawContext screen{nullptr};
};

TEST(AreaAverage, EachPixelIsTheMeanOfTheImagePixelsItCovers) {
  platform::CRecordingServices services;
  const struct {
    const char* what;
    int imageW, imageH, viewW, viewH;
    float (*red)(int, int);
    // The expected red byte of bitmap pixel (u, v).
    int (*expected)(int, int);
  } cases[] = {
      // 2 by 2 blocks of x + 4 y: the mean of (2u, 2v) .. (2u + 1, 2v + 1) is 2u + 8v + 2.5,
      // drawn as its nearest integer with the half away from zero.
      {"halves", 8, 6, 4, 3, [](int x, int y) { return float(x + 4 * y); },
       [](int u, int v) { return 2 * u + 8 * v + 3; }},
      // Ten columns over three pixels: blocks of 3, 3 and 4 columns (0..2, 3..5, 6..9).
      {"uneven blocks", 10, 1, 3, 1, [](int x, int) { return float(10 * x); },
       [](int u, int) { return u == 0 ? 10 : u == 1 ? 40 : 75; }},
      // A single bright column among dark ones is kept as a fifth of its brightness.
      {"a thin line", 10, 10, 2, 2, [](int x, int) { return x == 7 ? 250.0f : 0.0f; },
       [](int u, int) { return u == 1 ? 50 : 0; }},
      // A view of one image pixel per bitmap pixel copies the image.
      {"zoom 1", 5, 4, 5, 4, [](int x, int y) { return float(7 * x + y); }, [](int u, int v) { return 7 * u + v; }},
  };
  for (const auto& c : cases) {
    Planes image(c.imageW, c.imageH, c.red);
    ASSERT_TRUE(viewer::RenderAreaAverage(image.record, image.record.raster, &image.screen, c.viewW, c.viewH, 0, 0,
                                          c.imageW - 1, c.imageH - 1, c.viewW, c.viewH, 0, 0, c.viewW - 1,
                                          c.viewH - 1))
        << c.what;
    for (int v = 0; v < c.viewH; ++v) {
      for (int u = 0; u < c.viewW; ++u) {
        EXPECT_EQ(PixelOf(*image.record.raster.bitmap, u, v), (Rgb{c.expected(u, v), 10, 250}))
            << c.what << " at " << u << "," << v;
      }
    }
    EXPECT_TRUE(services.beeps.empty()) << c.what;
  }
}

TEST(AreaAverage, OpacityIsAveragedAsItIsShownOverTheCheckerboard) {
  platform::CRecordingServices services;
  // Fully transparent: the 16 by 16 picture shows its four checker squares; at 1/16 they mean
  // (2 x 255 + 2 x 204) / 4 = 229.5, drawn as 230.
  Planes image(16, 16, [](int, int) { return 0.0f; });
  ASSERT_TRUE(image.record.AllocateAlpha());
  for (int x = 0; x < 16; ++x) std::fill_n(image.record.alpha.data[x], 16, 0.0f);
  ASSERT_TRUE(viewer::RenderAreaAverage(image.record, image.record.raster, &image.screen, 1, 1, 0, 0, 15, 15, 1, 1, 0,
                                        0, 0, 0));
  EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 0, 0), (Rgb{230, 230, 230}));
}

TEST(AreaAverage, CoveringPixelsFindsEveryPixelWhoseAreaTouchesTheImagePixels) {
  const struct {
    int from, to, sourceFirst, sourceCount, viewCount;
    int first, last;
  } cases[] = {
      {0, 0, 0, 10, 3, 0, 0},     // areas 0..2, 3..5, 6..9
      {2, 3, 0, 10, 3, 0, 1},     // across the first border
      {6, 9, 0, 10, 3, 2, 2},     // the last, widest area
      {5, 6, 0, 10, 3, 1, 2},
      {-4, 40, 0, 10, 3, 0, 2},   // clipped to the view
      {12, 20, 10, 100, 10, 0, 1},  // a view that starts at image column 10
      {30, 40, 0, 20, 4, 0, -1},  // beyond the image: none
  };
  for (const auto& c : cases) {
    const viewer::AreaSpan span = viewer::CoveringPixels(c.from, c.to, c.sourceFirst, c.sourceCount, c.viewCount);
    EXPECT_EQ(span.first, c.first) << c.from << ".." << c.to;
    EXPECT_EQ(span.last, c.last) << c.from << ".." << c.to;
    // Each found pixel's area meets [from..to]; the ones beside them do not.
    for (int u = span.first; u <= span.last; ++u) {
      EXPECT_LE(viewer::AreaStart(u, c.sourceFirst, c.sourceCount, c.viewCount), c.to);
      EXPECT_GE(viewer::AreaStart(u + 1, c.sourceFirst, c.sourceCount, c.viewCount) - 1, c.from);
    }
  }
}

// Any part of the view drawn alone gives the pixels the whole render gives there, and leaves
// the rest of the bitmap alone.
TEST(AreaAverage, APartGivesWhatTheWholeGivesThere) {
  platform::CRecordingServices services;
  Planes image(97, 61, [](int x, int y) { return float((x * 37 + y * 11) % 256) + 0.25f; });
  const int viewW = 14, viewH = 9;  // about 1/7, with uneven blocks
  ASSERT_TRUE(viewer::RenderAreaAverage(image.record, image.record.raster, &image.screen, viewW, viewH, 0, 0, 96, 60,
                                        viewW, viewH, 0, 0, viewW - 1, viewH - 1));
  const std::vector<uint8_t> whole = PixelBytes(*image.record.raster.bitmap);
  const struct {
    int dL, dT, dR, dB;
  } parts[] = {{0, 0, 0, 0}, {3, 2, 7, 5}, {13, 8, 13, 8}, {0, 4, 13, 4}, {5, 0, 5, 8}, {-3, -3, 30, 30}};
  for (const auto& p : parts) {
    for (int y = 0; y < viewH; ++y) std::fill_n(image.record.raster.bitmap->Row(y), viewW * 3, uint8_t(1));
    ASSERT_TRUE(viewer::RenderAreaAverage(image.record, image.record.raster, &image.screen, viewW, viewH, 0, 0, 96, 60,
                                          viewW, viewH, p.dL, p.dT, p.dR, p.dB));
    const std::vector<uint8_t> drawn = PixelBytes(*image.record.raster.bitmap);
    int wrong = 0;
    for (int v = 0; v < viewH; ++v) {
      for (int u = 0; u < viewW; ++u) {
        const bool inside = u >= p.dL && u <= p.dR && v >= p.dT && v <= p.dB;
        for (int c = 0; c < 3; ++c) {
          const size_t at = size_t((v * viewW + u) * 3 + c);
          wrong += int(drawn[at] != (inside ? whole[at] : uint8_t(1)));
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "part " << p.dL << "," << p.dT << " .. " << p.dR << "," << p.dB;
  }
}

// ---- reduced levels: far zoomed-out views are drawn from block means of the picture

// The mean of the picture's red samples in [x0..x1] x [y0..y1], worked out in double.
double RedMean(const image::CImageRecord& record, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) sum += record.red.data[x][y];
  }
  return sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Every red sample of level against the block means of picture.
int WrongLevelPixels(const image::CImageRecord& picture, const image::CImageRecord& level, int block) {
  int wrong = 0;
  for (int i = 0; i < level.red.sizeX; ++i) {
    for (int j = 0; j < level.red.sizeY; ++j) {
      const double expected = RedMean(picture, i * block, j * block, std::min(i * block + block, picture.width) - 1,
                                      std::min(j * block + block, picture.height) - 1);
      wrong += int(std::abs(level.red.data[i][j] - expected) > 1e-3);
    }
  }
  return wrong;
}

TEST(ReducedLevels, EachLevelPixelIsTheMeanOfThePicturesPixelsInItsBlock) {
  const struct {
    const char* what;
    int w, h, block, levelW, levelH;
  } cases[] = {
      {"whole blocks", 16, 12, 4, 4, 3},
      // The blocks at the right and bottom edges hold what is left of the picture.
      {"clipped edge blocks", 10, 7, 4, 3, 2},
      {"a block that is no power of two", 23, 11, 6, 4, 2},
      {"one block for a small picture", 3, 2, 5, 1, 1},
  };
  for (const auto& c : cases) {
    Planes image(c.w, c.h, [](int x, int y) { return float((x * 37 + y * 11) % 256) + 0.25f; });
    viewer::CReducedLevels levels;
    const image::CImageRecord* level = levels.Level(image.record, c.block);
    ASSERT_NE(level, nullptr) << c.what;
    ASSERT_EQ(level->red.sizeX, c.levelW) << c.what;
    ASSERT_EQ(level->red.sizeY, c.levelH) << c.what;
    EXPECT_EQ(WrongLevelPixels(image.record, *level, c.block), 0) << c.what;
    EXPECT_FLOAT_EQ(level->green.data[0][0], 10) << c.what;
    EXPECT_FLOAT_EQ(level->blue.data[c.levelW - 1][c.levelH - 1], 250) << c.what;
  }
}

TEST(ReducedLevels, OpacityIsReducedAsItIsShownOverTheCheckerboard) {
  // Fully transparent: blocks of 8 are the checker squares themselves, white and light grey in
  // turn; blocks of 16 hold two of each.
  Planes image(32, 16, [](int, int) { return 0.0f; });
  ASSERT_TRUE(image.record.AllocateAlpha());
  for (int x = 0; x < 32; ++x) std::fill_n(image.record.alpha.data[x], 16, 0.0f);
  viewer::CReducedLevels levels;
  const image::CImageRecord* eighths = levels.Level(image.record, 8);
  ASSERT_NE(eighths, nullptr);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 2; ++j) EXPECT_FLOAT_EQ(eighths->red.data[i][j], (i + j) % 2 ? 204.0f : 255.0f) << i << "," << j;
  }
  const image::CImageRecord* sixteenths = levels.Level(image.record, 16);
  ASSERT_NE(sixteenths, nullptr);
  EXPECT_FLOAT_EQ(sixteenths->blue.data[1][0], 229.5f);
}

TEST(ReducedLevels, TheBlockIsTheLargestNoBiggerThanAScreenPixel) {
  const struct {
    int sourceW, sourceH, viewW, viewH, block;
  } cases[] = {
      {8000, 6000, 1333, 1000, 6},  // a 48 MP photo at Fit
      {400, 300, 40, 30, 10},
      {400, 300, 40, 50, 6},        // the narrower axis decides
      {4000, 3000, 1333, 1000, 3},  // a 12 MP photo at Fit
      {300, 200, 100, 100, 2},
      {300, 200, 200, 150, 1},      // closer than the smallest block: the picture itself
      {40, 40, 10, 10, 4},
      {40, 40, 0, 10, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(viewer::CReducedLevels::BlockFor(c.sourceW, c.sourceH, c.viewW, c.viewH), c.block)
        << c.sourceW << "x" << c.sourceH << " over " << c.viewW << "x" << c.viewH;
  }
}

TEST(ReducedLevels, RefreshBringsTheKeptLevelsUpToDateAndOnlyAFewAreKept) {
  Planes image(61, 47, [](int x, int y) { return float((x * 13 + y * 7) % 256); });
  viewer::CReducedLevels levels;
  ASSERT_NE(levels.Level(image.record, 5), nullptr);
  ASSERT_NE(levels.Level(image.record, 4), nullptr);
  EXPECT_EQ(levels.KeptBlocks(), (std::vector<int>{4, 5}));
  // Asking again for a kept level finds it.
  const image::CImageRecord* fives = levels.Level(image.record, 5);
  EXPECT_EQ(levels.KeptBlocks(), (std::vector<int>{5, 4}));

  // A change across block borders, brought in by Refresh.
  for (int x = 17; x <= 33; ++x) {
    for (int y = 9; y <= 12; ++y) image.record.red.data[x][y] = 255;
  }
  EXPECT_GT(WrongLevelPixels(image.record, *fives, 5), 0) << "the level was made before the change";
  levels.Refresh(image.record, 17, 9, 33, 12);
  EXPECT_EQ(WrongLevelPixels(image.record, *levels.Level(image.record, 5), 5), 0);
  EXPECT_EQ(WrongLevelPixels(image.record, *levels.Level(image.record, 4), 4), 0);

  // A third block size pushes out the one asked for longest ago.
  ASSERT_NE(levels.Level(image.record, 7), nullptr);
  EXPECT_EQ(levels.KeptBlocks(), (std::vector<int>{7, 4}));

  // Another picture, even of the same size, gets levels of its own.
  Planes other(61, 47, [](int x, int) { return float(x); });
  const image::CImageRecord* otherLevel = levels.Level(other.record, 4);
  ASSERT_NE(otherLevel, nullptr);
  EXPECT_EQ(WrongLevelPixels(other.record, *otherLevel, 4), 0);
  EXPECT_EQ(levels.KeptBlocks(), (std::vector<int>{4}));
  levels.Clear();
  EXPECT_TRUE(levels.KeptBlocks().empty());
}

// A 1/n view of a picture of n times the view's size shows each screen pixel as the mean of
// its n by n image pixels, whether drawn from the level or from the picture. The widths leave
// bands of columns of every length, in pairs and alone.
TEST(ReducedLevels, AWholeViewOfWholeBlocksShowsThePicturesMeans) {
  platform::CRecordingServices services;
  const struct {
    int imageW, imageH, block;
  } cases[] = {{120, 90, 6}, {126, 90, 2}, {126, 90, 3}, {126, 96, 6}, {14, 6, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    Planes image(c.imageW, c.imageH, [](int x, int y) { return float((x * 7 + y * 3) % 256); });
    for (int x = 0; x < c.imageW; ++x) {
      for (int y = 0; y < c.imageH; ++y) {
        image.record.green.data[x][y] = float((x * 5 + y * 11) % 256) + 0.5f;
        image.record.blue.data[x][y] = float((x * 3 + y * 13) % 256);
      }
    }
    const int viewW = c.imageW / c.block, viewH = c.imageH / c.block;
    viewer::CReducedLevels levels;
    image::CRasterImage direct;
    ASSERT_TRUE(viewer::RenderAreaAverage(image.record, direct, &image.screen, viewW, viewH, 0, 0, c.imageW - 1,
                                          c.imageH - 1, viewW, viewH, 0, 0, viewW - 1, viewH - 1));
    ASSERT_TRUE(viewer::RenderReducedAverage(image.record, levels, image.record.raster, &image.screen, viewW, viewH, 0,
                                             0, c.imageW - 1, c.imageH - 1, viewW, viewH, 0, 0, viewW - 1, viewH - 1));
    EXPECT_EQ(levels.KeptBlocks(), (std::vector<int>{c.block}));
    EXPECT_EQ(PixelBytes(*image.record.raster.bitmap), PixelBytes(*direct.bitmap));
  }
  EXPECT_TRUE(services.beeps.empty());
}

// Without memory for a level the view is drawn all the same, from the picture's own pixels.
TEST(ReducedLevels, WithoutMemoryForALevelThePictureItselfIsAveraged) {
  platform::CRecordingServices services;
  Planes image(120, 90, [](int x, int y) { return float((x * 7 + y * 3) % 256); });
  image::CRasterImage direct;
  ASSERT_TRUE(viewer::RenderAreaAverage(image.record, direct, &image.screen, 20, 15, 0, 0, 119, 89, 20, 15, 0, 0, 19,
                                        14));
  // Whichever of the level's allocations fails.
  int withoutLevel = 0;
  for (int n = 1; n <= 12; ++n) {
    image::CRasterImage raster;
    ASSERT_TRUE(raster.CreateBitmap(&image.screen, 20, 15));
    viewer::CReducedLevels levels;
    image::FailAllocationAfter(n);
    const bool drawn = viewer::RenderReducedAverage(image.record, levels, raster, &image.screen, 20, 15, 0, 0, 119,
                                                    89, 20, 15, 0, 0, 19, 14);
    image::FailAllocationAfter(0);
    ASSERT_TRUE(drawn) << n;
    withoutLevel += int(levels.KeptBlocks().empty());
    EXPECT_EQ(PixelBytes(*raster.bitmap), PixelBytes(*direct.bitmap)) << n;
  }
  EXPECT_GT(withoutLevel, 0);
}

// After a change and its Refresh, drawing only the screen pixels the change reaches gives what
// a whole render from fresh levels gives, and leaves the rest of the bitmap alone.
TEST(ReducedLevels, ADirtyUpdateGivesWhatAWholeRenderGives) {
  platform::CRecordingServices services;
  const struct {
    int imageW, imageH, viewW, viewH, block;
    int left, top, right, bottom;
  } cases[] = {
      // Blocks of 7 over uneven areas.
      {211, 149, 30, 21, 7, 0, 0, 0, 0},
      {211, 149, 30, 21, 7, 50, 30, 80, 44},
      {211, 149, 30, 21, 7, 205, 140, 210, 148},
      {211, 149, 30, 21, 7, 69, 0, 70, 148},
      {211, 149, 30, 21, 7, -5, 60, 300, 61},
      // Blocks of 8, thirteen of them over twelve screen pixels: image pixel 89 lies in block
      // 11, under screen pixel 11, though the image's own areas would put it under pixel 10.
      {100, 100, 12, 12, 8, 89, 89, 89, 89},
      {100, 100, 12, 12, 8, 40, 0, 47, 99},
  };
  for (const auto& c : cases) {
    Planes image(c.imageW, c.imageH, [](int x, int y) { return float((x * 37 + y * 11) % 256) + 0.25f; });
    viewer::CReducedLevels levels;
    ASSERT_TRUE(viewer::RenderReducedAverage(image.record, levels, image.record.raster, &image.screen, c.viewW,
                                             c.viewH, 0, 0, c.imageW - 1, c.imageH - 1, c.viewW, c.viewH, 0, 0,
                                             c.viewW - 1, c.viewH - 1));
    ASSERT_EQ(levels.KeptBlocks(), (std::vector<int>{c.block}));
    for (int x = std::max(c.left, 0); x <= std::min(c.right, c.imageW - 1); ++x) {
      for (int y = std::max(c.top, 0); y <= std::min(c.bottom, c.imageH - 1); ++y) image.record.red.data[x][y] = 255;
    }
    levels.Refresh(image.record, c.left, c.top, c.right, c.bottom);
    const viewer::AreaSpan columns = viewer::ReducedCoveringPixels(c.left, c.right, 0, c.imageW, c.viewW, c.block);
    const viewer::AreaSpan rows = viewer::ReducedCoveringPixels(c.top, c.bottom, 0, c.imageH, c.viewH, c.block);
    ASSERT_TRUE(viewer::RenderReducedAverage(image.record, levels, image.record.raster, &image.screen, c.viewW,
                                             c.viewH, 0, 0, c.imageW - 1, c.imageH - 1, c.viewW, c.viewH,
                                             columns.first, rows.first, columns.last, rows.last));
    viewer::CReducedLevels fresh;
    image::CRasterImage whole;
    ASSERT_TRUE(viewer::RenderReducedAverage(image.record, fresh, whole, &image.screen, c.viewW, c.viewH, 0, 0,
                                             c.imageW - 1, c.imageH - 1, c.viewW, c.viewH, 0, 0, c.viewW - 1,
                                             c.viewH - 1));
    EXPECT_EQ(PixelBytes(*image.record.raster.bitmap), PixelBytes(*whole.bitmap))
        << c.imageW << "x" << c.imageH << ", change " << c.left << "," << c.top << " .. " << c.right << ","
        << c.bottom;
  }
}

class SmoothView : public ViewerTest {
 protected:
  // Loads a black picture of 400 by 300 with white where bright says, and zooms out to 1/10,
  // where each screen pixel covers exactly 10 by 10 image pixels and the one pixel per screen
  // pixel of the sampling without averages is the image pixel (10 u + 5, 10 v + 5).
  void LoadAtATenth(bool (*bright)(int, int)) {
    OpenWindow(600, 500);
    lastPath = scratch / "marks.bmp";
    WriteBmp(lastPath, 400, 300, [bright](int x, int y) { return bright(x, y) ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
    LoadFile(lastPath);
    ASSERT_TRUE(window->ImageShown());
    for (int i = 0; i < 12 && Pane(kZoomPane) != "zm:1/10"; ++i) Command(viewer::ID_ZOOM_OUT);
    ASSERT_EQ(Pane(kZoomPane), "zm:1/10");
    ASSERT_EQ(window->screenRect.width, 40);
    ASSERT_EQ(window->screenRect.height, 30);
  }
  // The brightest red on the screen over the image, the sum of red over it and the number of
  // pixels that are not black.
  struct Brightness {
    int brightest = 0, sum = 0, lit = 0;
    bool operator==(const Brightness&) const = default;
  };
  Brightness ScreenBrightness() const {
    Brightness b;
    for (int y = window->screenRect.top; y <= window->screenRect.bottom; ++y) {
      for (int x = window->screenRect.left; x <= window->screenRect.right; ++x) {
        const int red = Screen(x, y).r;
        b.brightest = std::max(b.brightest, red);
        b.sum += red;
        b.lit += int(red > 0);
      }
    }
    return b;
  }
  // The View menu's entry of the setting.
  QAction* SmoothViewEntry() const {
    for (QAction* menu : window->Frame()->menuBar()->actions()) {
      if (!menu->menu() || menu->text() != "&View") continue;
      for (QAction* entry : menu->menu()->actions()) {
        if (entry->text() == "Smooth Zoomed-Out View") return entry;
      }
    }
    return nullptr;
  }
};

// Marks that fall between the pixels the sampling without averages takes: an 8 by 8 square
// (columns and rows 6 .. 13) and a line one pixel wide (column 23).
TEST_F(SmoothView, ThinMarksStayVisibleAtATenthWithTheirBrightnessKept) {
  const struct {
    const char* what;
    bool (*bright)(int, int);
    int whitePixels;
  } cases[] = {
      {"an 8 by 8 square", [](int x, int y) { return x >= 6 && x <= 13 && y >= 6 && y <= 13; }, 64},
      {"a line one pixel wide", [](int x, int) { return x == 23; }, 300},
  };
  for (const auto& c : cases) {
    LoadAtATenth(c.bright);
    ASSERT_TRUE(window->smoothView) << "on by default";
    const Brightness smooth = ScreenBrightness();
    EXPECT_GT(smooth.brightest, 20) << c.what << " is seen";
    // Each screen pixel is the mean of its 100 image pixels, so the screen's brightness is the
    // image's, give or take half a step for each pixel that is not black.
    EXPECT_LE(std::abs(smooth.sum * 100 - c.whitePixels * 255), smooth.lit * 50) << c.what;

    Command(viewer::ID_SMOOTH_VIEW);
    ASSERT_FALSE(window->smoothView);
    EXPECT_EQ(ScreenBrightness().brightest, 0) << c.what << " falls between the sampled pixels";
    Command(viewer::ID_SMOOTH_VIEW);
    EXPECT_TRUE(ScreenBrightness() == smooth) << c.what << " back on";
  }
}

// A picture loaded in place of another of the same size is drawn from its own pixels, never
// from what was reduced from the one before: a white photo, then a black one, each opened at
// Fit, far zoomed out.
TEST_F(SmoothView, ANewPictureIsNeverShownThroughTheLevelsOfTheOldOne) {
  OpenWindow(600, 500);
  for (const bool white : {true, false}) {
    const std::string path = scratch / (white ? "white.bmp" : "black.bmp");
    const uint8_t level = white ? 255 : 0;
    WriteBmp(path, 2400, 1800, [level](int, int) { return Rgb{level, level, level}; });
    LoadFile(path);
    ASSERT_TRUE(window->ImageShown());
    ASSERT_TRUE(window->SmoothlyZoomedOut());
    ASSERT_GE(window->zoomLevel, 4) << "far enough out to be drawn from a level";
    const Brightness b = ScreenBrightness();
    EXPECT_EQ(b.brightest, level);
    EXPECT_EQ(b.lit, white ? (window->screenRect.right - window->screenRect.left + 1) *
                                 (window->screenRect.bottom - window->screenRect.top + 1)
                           : 0);
  }
}

// The live pass redraws the image pixels it changed; the zoomed-out view then shows what a
// whole render of the changed picture shows, and so does the view after zooming in and out.
TEST_F(SmoothView, AChangedAreaRedrawnGivesWhatAWholeRenderGives) {
  LoadAtATenth([](int x, int y) { return x >= 6 && x <= 13 && y >= 6 && y <= 13; });
  image::CImageRecord& picture = window->displayImage;
  for (int x = 203; x <= 229; ++x) {
    for (int y = 101; y <= 104; ++y) picture.red.data[x][y] = 255;
  }
  {
    const auto dc = window->GetDC();
    ASSERT_TRUE(window->RenderRegion(dc.get(), 40, 30, 203, 101, 229, 104, 0, 0, 39, 29));
  }
  const std::vector<uint8_t> redrawn = PixelBytes(*window->displayImage.raster.bitmap);
  EXPECT_NE(Bitmap(22, 10).r, 0) << "the change is seen";

  Command(viewer::ID_ZOOM_IN);
  Command(viewer::ID_ZOOM_OUT);
  ASSERT_EQ(Pane(kZoomPane), "zm:1/10");
  EXPECT_EQ(PixelBytes(*window->displayImage.raster.bitmap), redrawn) << "after zooming in and out";

  ASSERT_TRUE(window->RenderView(nullptr));
  EXPECT_EQ(PixelBytes(*window->displayImage.raster.bitmap), redrawn) << "a whole render";
}

// The read-out shows the picture itself, not the averages the screen shows.
TEST_F(SmoothView, TheReadOutReadsThePictureItself) {
  LoadAtATenth([](int x, int y) { return x >= 6 && x <= 13 && y >= 6 && y <= 13; });
  // Screen pixel (1, 1) of the view covers image pixels 10 .. 19, of which 10 .. 13 are white.
  const QPoint over(window->screenRect.left + 1, window->screenRect.top + 1);
  ASSERT_LT(Screen(over.x(), over.y()).r, 255);
  ASSERT_GT(Screen(over.x(), over.y()).r, 0);
  // Without averages the pixel shows image pixel (15, 15), which is black.
  MouseMove(over);
  int ix = 0, iy = 0;
  ASSERT_TRUE(window->ScreenToImage(window->sourceRect, window->screenRect, over.x(), over.y(), ix, iy));
  EXPECT_EQ(Pane(kPixelXPane), std::to_string(ix));
  EXPECT_EQ(Pane(kPixelYPane), std::to_string(iy));
  const bool white = ix >= 6 && ix <= 13 && iy >= 6 && iy <= 13;
  EXPECT_EQ(Pane(kColourPane), white ? "255,255,255" : "0,0,0");
}

// The setting is the View menu's check mark and is kept for the next run.
TEST_F(SmoothView, TheSettingIsCheckedInTheMenuAndRemembered) {
  QAction* entry = SmoothViewEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isCheckable());
  EXPECT_TRUE(entry->isChecked()) << "on by default";
  EXPECT_TRUE(window->MenuItemChecked(viewer::ID_SMOOTH_VIEW));

  // Chosen from the menu as the user would.
  entry->trigger();
  Settle();
  EXPECT_FALSE(window->smoothView);
  EXPECT_FALSE(entry->isChecked());
  EXPECT_EQ(services.ReadSetting(viewer::kSmoothViewSetting, ""), "0");

  // The next run starts with it off.
  OpenWindow(400, 300);
  EXPECT_FALSE(window->smoothView);
  ASSERT_NE(SmoothViewEntry(), nullptr);
  EXPECT_FALSE(SmoothViewEntry()->isChecked());

  Command(viewer::ID_SMOOTH_VIEW);
  EXPECT_TRUE(window->smoothView);
  EXPECT_TRUE(SmoothViewEntry()->isChecked());
  EXPECT_EQ(services.ReadSetting(viewer::kSmoothViewSetting, ""), "1");
  OpenWindow(400, 300);
  EXPECT_TRUE(window->smoothView);
}

}  // namespace
}  // namespace viewertest
