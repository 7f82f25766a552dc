// Drawing planes into the screen bitmap: sampling positions, the byte conversion, the
// destination rectangle and the magnification warnings.

#include <gtest/gtest.h>

#include <cmath>

#include "ViewerTestSupport.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/Renderer.h"

namespace {

using viewertest::PixelOf;
using viewertest::Rgb;

// A colour record whose planes hold a value per pixel that names it: red = 10 x + 1,
// green = 10 y + 2, blue = 100 + x + y.
struct Record {
  // Every sample is worked out from its position, so a rendered pixel shows which source pixel it
  // came from. For the sizes used here, each value stays within 0..255, for example red 10 × 23 +
  // 1 = 231.
  Record(int w, int h) : record(true, w, h) {
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) {
        record.red.data[x][y] = float(10 * x + 1);
        record.green.data[x][y] = float(10 * y + 2);
        record.blue.data[x][y] = float(100 + x + y);
      }
    }
  }
  static Rgb Named(int x, int y) { return {10 * x + 1, 10 * y + 2, 100 + x + y}; }
  image::CImageRecord record;
  platform::CDrawContext screen{nullptr};
};

// Whole views at whole magnifications: each destination pixel shows the source pixel
// (u * step + offset) / div along each axis.
TEST(RenderRegion, WholeMagnificationsSampleTheExpectedPixels) {
  // Traced through the formula: at zoom 1/2, destination column 1 shows source column (1 × 2 + 1)
  // / 1 = 3. At zoom 2, column 5 shows 5 / 2 = 2. At zoom 1/3, column 2 shows 7, the middle of
  // 6..8.
  const struct {
    const char* what;
    int imageW, imageH, destW, destH;
    int step, offset, div;
  } cases[] = {
      {"zoom 2 makes 2 by 2 blocks", 4, 4, 8, 8, 1, 0, 2},
      {"zoom 1/2 takes the odd pixels", 4, 4, 2, 2, 2, 1, 1},
      {"zoom 1/3 takes the middle of each three", 9, 3, 3, 1, 3, 1, 1},
  };
  for (const auto& c : cases) {
    platform::CRecordingServices services;
    Record image(c.imageW, c.imageH);
    // Both rectangles are given as inclusive left, top, right, bottom corners, so imageW - 1 and
    // destW - 1 cover the whole image and the whole destination.
    ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, c.destW, c.destH, 0, 0, c.imageW - 1, c.imageH - 1, 0,
                                     0, c.destW - 1, c.destH - 1))
        << c.what;
    // RenderRegion draws into the record's own raster bitmap, which is read back here.
    const platform::CDib& bitmap = *image.record.raster.bitmap;
    int wrong = 0;
    for (int v = 0; v < c.destH; ++v) {
      for (int u = 0; u < c.destW; ++u) {
        const Rgb expected = Record::Named((u * c.step + c.offset) / c.div, (v * c.step + c.offset) / c.div);
        if (!(PixelOf(bitmap, u, v) == expected)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_TRUE(services.beeps.empty()) << c.what;
  }
}

// Each sample is rounded to the nearest integer with halves away from zero, then only the low 8
// bits are kept. So 127.5 gives 128, -0.5 gives -1, which is 255, and 300.2 gives 300, which is
// 44. The float just below one half must still give 0.
TEST(RenderRegion, SamplesBecomeTheLowByteOfTheirNearestInteger) {
  const struct {
    float sample;
    int byte;
  } cases[] = {
      {127.5f, 128}, {127.4f, 127}, {-0.5f, 255}, {256.0f, 0}, {0.0f, 0},      {255.0f, 255},
      {-1.0f, 255},  {0.5f, 1},     {-0.4f, 0},   {511.6f, 0}, {0.49999997f, 0}, {300.2f, 44},
  };
  platform::CRecordingServices services;
  for (const auto& c : cases) {
    EXPECT_EQ(viewer::SampleToByte(c.sample), c.byte) << c.sample;
    // The same sample also goes through a 1 by 1 render, so all three channels on the drawing path
    // are checked against SampleToByte.
    Record image(1, 1);
    image.record.red.data[0][0] = c.sample;
    image.record.green.data[0][0] = c.sample;
    image.record.blue.data[0][0] = c.sample;
    ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 0, 0), (Rgb{c.byte, c.byte, c.byte})) << c.sample;
  }
}

TEST(RenderRegion, ChannelsGoToTheirOwnBytes) {
  platform::CRecordingServices services;
  Record image(1, 1);
  image.record.red.data[0][0] = 200;
  image.record.green.data[0][0] = 100;
  image.record.blue.data[0][0] = 50;
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
  // A row holds blue, green, red for each pixel, in that order.
  const uint8_t* bytes = image.record.raster.bitmap->Row(0);
  EXPECT_EQ(bytes[0], 50);  // blue first
  EXPECT_EQ(bytes[1], 100);
  EXPECT_EQ(bytes[2], 200);
}

TEST(RenderRegion, TouchesOnlyTheDestinationOfAKeptBitmap) {
  platform::CRecordingServices services;
  Record image(8, 6);
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 8, 6, 0, 0, 7, 5, 0, 0, 7, 5));
  // The first render sizes the bitmap at 8 by 6. Its pixel address is saved to show that the
  // second render of the same size reuses it.
  const uint8_t* before = image.record.raster.Pixels();
  // Paint the whole bitmap white, then render a 2 by 3 part at zoom 1 into (3, 2).
  for (int y = 0; y < 6; ++y) std::fill_n(image.record.raster.bitmap->Row(y), 8 * 3, uint8_t(255));
  // Source columns 5..6 and rows 1..3 go to destination 3..4 and 2..4 at zoom 1. Destination (x,
  // y) then shows source (x + 2, y - 1), so (3, 2) shows (5, 1).
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 8, 6, 5, 1, 6, 3, 3, 2, 4, 4));
  EXPECT_EQ(image.record.raster.Pixels(), before) << "a bitmap of the same size stays";
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 3 && x <= 4 && y >= 2 && y <= 4;
      const Rgb expected = inside ? Record::Named(x + 2, y - 1) : Rgb{255, 255, 255};
      EXPECT_EQ(PixelOf(*image.record.raster.bitmap, x, y), expected) << x << "," << y;
    }
  }
}

TEST(RenderRegion, ZoomOneCopiesEveryWidthExactly) {
  // Every destination width from 1 to 19 columns, written into the middle of a white bitmap:
  // the pixels are the image's and the columns on both sides stay white.
  platform::CRecordingServices services;
  Record image(24, 9);
  for (int width = 1; width <= 19; ++width) {
    // The full render makes sure a 24 by 9 bitmap exists before it is whitened.
    ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 24, 9, 0, 0, 23, 8, 0, 0, 23, 8));
    for (int y = 0; y < 9; ++y) std::fill_n(image.record.raster.bitmap->Row(y), 24 * 3, uint8_t(255));
    const int left = 2, right = left + width - 1;
    // `width` columns from source column 3 are written at destination column 2. Destination column
    // x therefore shows source column x - 2 + 3.
    ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 24, 9, 3, 1, 3 + width - 1, 7, left, 1, right, 7));
    int wrong = 0;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Checking the white columns on both sides catches an edge column written one too many or
        // one too few, at every width.
        const bool inside = x >= left && x <= right && y >= 1 && y <= 7;
        const Rgb expected = inside ? Record::Named(x - left + 3, y) : Rgb{255, 255, 255};
        if (!(PixelOf(*image.record.raster.bitmap, x, y) == expected)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "width " << width;
  }
}

TEST(RenderRegion, UpsideDownDestinationDrawsNothingAndSucceeds) {
  platform::CRecordingServices services;
  Record image(4, 4);
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 4, 4, 0, 0, 3, 3, 0, 0, 3, 3));
  for (int y = 0; y < 4; ++y) std::fill_n(image.record.raster.bitmap->Row(y), 12, uint8_t(7));
  // The destination's bottom row 1 lies above its top row 3. The call still returns true, and the
  // bytes of 7 must stay untouched.
  EXPECT_TRUE(viewer::RenderRegion(image.record, &image.screen, 4, 4, 0, 0, 3, 3, 0, 3, 3, 1));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(*image.record.raster.bitmap, x, y), (Rgb{7, 7, 7}));
  }
}

TEST(RenderRegion, DestinationBeyondTheBitmapIsClipped) {
  platform::CRecordingServices services;
  Record image(4, 4);
  // The destination asks for 8 by 8 pixels of a 4 by 4 bitmap.
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 4, 4, 0, 0, 3, 3, -2, -2, 5, 5));
  // Positions still step from the asked-for edge: bitmap column 0 is destination column 2.
  EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 0, 0), Record::Named(1, 1));
  EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 3, 3), Record::Named(2, 2));
}

// Opacity 0 in columns 0..7, 255 in 8..15 and 128 in 16..23.
float OpacityOfColumn(int x) { return x < 8 ? 0.0f : x < 16 ? 255.0f : 128.0f; }

// The checker square depends on image coordinates: 255 when (x / 8 + y / 8) is even, otherwise
// 204. The blend is rounded by adding 127 before dividing by 255. For example, at (16, 0) with
// opacity 128 over 255, red 161 gives (20608 + 32385 + 127) / 255 = 208.
Rgb OverChecker(const Rgb& colour, int alpha, int x, int y) {
  const int checker = ((x / 8 + y / 8) & 1) ? 204 : 255;
  auto mix = [&](int c) { return (c * alpha + checker * (255 - alpha) + 127) / 255; };
  return {mix(colour.r), mix(colour.g), mix(colour.b)};
}

// A picture with opacity shows over a light checkerboard of 8-pixel squares of the picture, so
// that a part drawn alone (as after a pan or a drag) meets the rest without a seam.
TEST(RenderRegion, OpacityIsShownOverALightCheckerboardOfThePicturesSquares) {
  platform::CRecordingServices services;
  Record image(24, 20);
  ASSERT_TRUE(image.record.AllocateAlpha());
  for (int x = 0; x < 24; ++x) std::fill_n(image.record.alpha.data[x], 20, OpacityOfColumn(x));
  const auto expected = [](int x, int y) { return OverChecker(Record::Named(x, y), int(OpacityOfColumn(x)), x, y); };
  // At zoom 2, each screen pixel shows image pixel (u / 2, v / 2), and the checker squares follow
  // the image, so each square is 16 screen pixels wide.
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 48, 40, 0, 0, 23, 19, 0, 0, 47, 39));
  int wrong = 0;
  for (int v = 0; v < 40; ++v)
    for (int u = 0; u < 48; ++u) wrong += !(PixelOf(*image.record.raster.bitmap, u, v) == expected(u / 2, v / 2));
  EXPECT_EQ(wrong, 0) << "zoom 2";
  // Screen (0, 0) is image (0, 0), which is fully transparent over a 255 square. Screen (0, 16) is
  // image (0, 8), which is over a 204 square. Screen (20, 4) is image (10, 2), which is opaque and
  // shows its own colour.
  EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 0, 16), (Rgb{204, 204, 204}));
  EXPECT_EQ(PixelOf(*image.record.raster.bitmap, 20, 4), Record::Named(10, 2));

  for (int y = 0; y < 40; ++y) std::fill_n(image.record.raster.bitmap->Row(y), 48 * 3, uint8_t(1));
  // Source 5..20 by 3..17 goes to destination 1..16 by 2..16 at zoom 1, so (u, v) shows image (u +
  // 4, v + 1). Because the checker is placed by image pixel, this part must match the whole.
  ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 48, 40, 5, 3, 20, 17, 1, 2, 16, 16));
  wrong = 0;
  for (int v = 2; v <= 16; ++v)
    for (int u = 1; u <= 16; ++u) wrong += !(PixelOf(*image.record.raster.bitmap, u, v) == expected(u + 4, v + 1));
  EXPECT_EQ(wrong, 0) << "a part at zoom 1";
}

TEST(RenderRegion, ColoursWithOpacityAreTheSamplesAsBytesTopRowFirst) {
  Record image(3, 2);
  // Without an alpha plane, no bytes are returned.
  EXPECT_TRUE(viewer::ColoursWithOpacity(image.record).empty()) << "an opaque picture";
  ASSERT_TRUE(image.record.AllocateAlpha());
  image.record.alpha.data[2][1] = 127.5f;
  image.record.alpha.data[0][1] = 3.0f;
  const std::vector<uint8_t> pixels = viewer::ColoursWithOpacity(image.record);
  // Four bytes per pixel, red, green, blue and opacity, for 3 by 2 pixels: 24 bytes.
  ASSERT_EQ(pixels.size(), 3u * 2u * 4u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Rows follow each other from the top, so pixel (2, 1) starts at byte (1 × 3 + 2) × 4 = 20.
      const uint8_t* p = &pixels[size_t(y * 3 + x) * 4];
      const Rgb named = Record::Named(x, y);
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), named) << x << "," << y;
      // Opacity goes through the same rounding, so 127.5 gives 128. The other samples are expected
      // to read 255, which means a newly allocated alpha plane starts fully opaque.
      EXPECT_EQ(p[3], x == 2 && y == 1 ? 128 : x == 0 && y == 1 ? 3 : 255) << x << "," << y;
    }
}

TEST(RenderRegion, WithoutColourPlanesFails) {
  platform::CRecordingServices services;
  // A record made with false has no colour planes. The render must fail and leave the raster
  // marked not valid.
  image::CImageRecord grey(false, 4, 4);
  platform::CDrawContext screen(nullptr);
  EXPECT_FALSE(viewer::RenderRegion(grey, &screen, 4, 4, 0, 0, 3, 3, 0, 0, 3, 3));
  EXPECT_FALSE(grey.raster.valid);
}

// sR, sB, dR and dB are the source and destination right and bottom edges, all starting from 0.
// For example, a source of 2 by 2 into a destination of 4 by 6 magnifies by 2 and 3, which is one
// warning. A source of 2 by 2 into 3 by 2 magnifies by 1.5 and 1, which is uneven and not whole,
// so it warns twice.
TEST(RenderRegion, WarnsOfUnevenOrFractionalMagnification) {
  const struct {
    const char* what;
    int sR, sB, dR, dB;
    size_t beeps;
  } cases[] = {
      {"zoom 2 both ways", 3, 3, 7, 7, 0},
      {"zoom 1/2 both ways", 7, 7, 3, 3, 0},
      {"2 and 3: uneven", 1, 1, 3, 5, 1},
      {"1.5 both ways: not whole", 1, 1, 2, 2, 1},
      {"2 and 1.5: uneven and not whole", 1, 1, 3, 2, 2},
  };
  for (const auto& c : cases) {
    platform::CRecordingServices services;
    Record image(8, 8);
    ASSERT_TRUE(viewer::RenderRegion(image.record, &image.screen, 8, 8, 0, 0, c.sR, c.sB, 0, 0, c.dR, c.dB));
    EXPECT_EQ(services.beeps.size(), c.beeps) << c.what;
    // Every warning is the same beep, 3333 Hz for 166 ms.
    for (const auto& beep : services.beeps) {
      EXPECT_EQ(beep.frequencyHz, 3333) << c.what;
      EXPECT_EQ(beep.durationMs, 166) << c.what;
    }
  }
}

}  // namespace
