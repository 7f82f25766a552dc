/*
 * Tests a record of float sample planes, indexed data[x][y] and held either as one grey plane or
 * as red, green and blue planes, with an optional opacity plane. They also test the free functions
 * that fill and copy those planes. AllocatePlanes and ReleasePlanes set the layout and extents.
 * RasterToPlanes reads a clipped block of a bottom-up 24-bit bitmap into planes, and
 * RasterToRecord moves a decoded raster (8-bit pixels, 16-bit samples, opacity) into the record.
 * CopyRegion and CopyRecord move samples between records and turn colour into grey with the
 * source's weights. FailAllocationAfter is shared state that makes a later allocation fail, so
 * each test that sets it must clear it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/ColumnRanges.h"
#include "image/ImageRecord.h"
#include "platform/DrawContext.h"

namespace image {
namespace {

using Plane = CSamplePlane<float>;

class ImageRecordTest : public ::testing::Test {
 protected:
  // Clears any allocation failure still armed when an ASSERT leaves a test early, so the next test
  // allocates normally.
  void TearDown() override { FailAllocationAfter(0); }
};

// Distinct sample values per plane and position, so a sample copied from the wrong place shows.
float Sample(int plane, int32_t x, int32_t y) { return float(1000 * plane + 10 * x + y) + 0.25f; }

// Writes Sample(plane, x, y) into every position. Plane index 0 is used for grey, 1 to 3 for red,
// green and blue, and 4 and 5 for opacity planes, so each plane's values differ from the others'.
void Fill(Plane& p, int plane) {
  for (int32_t x = 0; x < p.sizeX; ++x)
    for (int32_t y = 0; y < p.sizeY; ++y) p.data[x][y] = Sample(plane, x, y);
}

// Fills only the planes of the record's present layout and leaves the planes of the other layout
// as they are.
void FillRecord(CImageRecord& r) {
  if (r.colour) {
    Fill(r.red, 1);
    Fill(r.green, 2);
    Fill(r.blue, 3);
  } else {
    Fill(r.grey, 0);
  }
}

// Used with -1, a value no conversion here yields, so a sample the code under test should not
// touch still reads -1 afterwards.
void FillConstant(Plane& p, float value) {
  for (int32_t x = 0; x < p.sizeX; ++x)
    for (int32_t y = 0; y < p.sizeY; ++y) p.data[x][y] = value;
}

// The state the tests expect of a plane after a release or a failed allocation: no storage and
// both extents zero.
bool Empty(const Plane& p) { return !p.data && p.sizeX == 0 && p.sizeY == 0; }

// Compares column by column, because each data[x] is one column of sizeY floats. memcmp asks for
// bitwise equality, so only an exact copy passes.
bool SameSamples(const Plane& a, const Plane& b) {
  if (a.sizeX != b.sizeX || a.sizeY != b.sizeY) return false;
  for (int32_t x = 0; x < a.sizeX; ++x)
    if (std::memcmp(a.data[x], b.data[x], size_t(a.sizeY) * sizeof(float)) != 0) return false;
  return true;
}

// True only when the plane has storage and exactly the given extents.
bool HasExtents(const Plane& p, int32_t w, int32_t h) { return p.data && p.sizeX == w && p.sizeY == h; }

// --- AllocatePlanes ---------------------------------------------------------------------------

TEST_F(ImageRecordTest, FreshRecordIsGreyWithoutPlanes) {
  // A default record has no planes, no extents and is not valid.
  CImageRecord record;
  EXPECT_FALSE(record.colour);
  EXPECT_FALSE(record.valid);
  EXPECT_EQ(record.width, 0);
  EXPECT_EQ(record.height, 0);
  EXPECT_TRUE(Empty(record.grey) && Empty(record.red) && Empty(record.green) && Empty(record.blue));
  // These are the usual luma weights; the grey expectations below use the same three numbers.
  EXPECT_DOUBLE_EQ(record.weightR, 0.299);
  EXPECT_DOUBLE_EQ(record.weightG, 0.587);
  EXPECT_DOUBLE_EQ(record.weightB, 0.114);
}

// A size of at least one in both directions allocates the planes of the asked layout and leaves
// the other layout empty.
TEST_F(ImageRecordTest, ConstructorWithASizeAllocatesTheLayout) {
  CImageRecord colour(true, 4, 3);
  EXPECT_TRUE(colour.valid);
  EXPECT_TRUE(colour.colour);
  EXPECT_TRUE(HasExtents(colour.red, 4, 3) && HasExtents(colour.green, 4, 3) && HasExtents(colour.blue, 4, 3));
  EXPECT_TRUE(Empty(colour.grey));

  CImageRecord grey(false, 2, 5);
  EXPECT_TRUE(grey.valid);
  EXPECT_FALSE(grey.colour);
  EXPECT_TRUE(HasExtents(grey.grey, 2, 5));
  EXPECT_TRUE(Empty(grey.red));

  // A zero height allocates nothing and leaves the record invalid, but the colour flag still
  // follows the constructor.
  CImageRecord flat(true, 4, 0);
  EXPECT_FALSE(flat.valid);
  EXPECT_TRUE(flat.colour);
  EXPECT_TRUE(Empty(flat.red));
}

// A call refused for an extent below one must leave everything as it was: flags, extents, plane
// pointers and samples.
TEST_F(ImageRecordTest, AllocatePlanesWithAnExtentBelowOneChangesNothing) {
  struct Case {
    int32_t width, height;
  };
  for (const Case c : {Case{0, 3}, Case{4, 0}, Case{-1, 3}, Case{4, -2}}) {
    SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
    CImageRecord record(true, 4, 3);
    FillRecord(record);
    // Keeps the plane pointer so the test can prove the refused call did not reallocate the plane.
    float** red = record.red.data;
    EXPECT_FALSE(record.AllocatePlanes(c.width, c.height, 0, true));
    EXPECT_TRUE(record.valid);
    EXPECT_TRUE(record.colour);
    EXPECT_EQ(record.width, 4);
    EXPECT_EQ(record.height, 3);
    EXPECT_EQ(record.red.data, red);
    EXPECT_EQ(record.red.data[3][2], Sample(1, 3, 2));
    EXPECT_TRUE(Empty(record.grey));
  }
}

// Asking again for the present extents keeps the same storage and samples; valid is cleared first
// to show the call sets it again.
TEST_F(ImageRecordTest, AllocatePlanesToThePresentExtentsKeepsTheSamples) {
  CImageRecord record(true, 4, 3);
  FillRecord(record);
  record.valid = false;
  float** blue = record.blue.data;
  ASSERT_TRUE(record.AllocatePlanes(4, 3, 1, true));
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.blue.data, blue);
  EXPECT_EQ(record.blue.data[2][1], Sample(3, 2, 1));
  EXPECT_EQ(record.red.data[0][0], Sample(1, 0, 0));
}

// The layout argument is -1 to keep the present layout, 1 for colour and 0 for grey. releaseOther
// false keeps the planes of the layout that is left.
TEST_F(ImageRecordTest, AllocatePlanesChoosesTheLayout) {
  struct Case {
    const char* name;
    bool startColour;
    int layout;
    bool releaseOther;
    bool expectColour, expectGrey, expectRgb;
  };
  const Case cases[] = {
      {"fresh record, keep layout", false, -1, true, false, true, false},
      {"colour record, keep layout", true, -1, true, true, false, true},
      {"grey to colour, release grey", false, 1, true, true, false, true},
      {"grey to colour, keep grey", false, 1, false, true, true, true},
      {"colour to grey, release colour", true, 0, true, false, true, false},
      {"colour to grey, keep colour", true, 0, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRecord record(c.startColour, 0, 0);
    // Every case except the fresh grey one first allocates at 2 by 2, so the call below has to
    // change the extents. The fresh record has no planes and keeps grey.
    if (c.startColour || c.layout != -1) {
      ASSERT_TRUE(record.AllocatePlanes(2, 2, c.startColour ? 1 : 0, true));
    }
    ASSERT_TRUE(record.AllocatePlanes(3, 2, c.layout, c.releaseOther));
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.colour, c.expectColour);
    EXPECT_EQ(record.width, 3);
    EXPECT_EQ(record.height, 2);
    // A kept layout that is left still counts as present here, so "grey to colour, keep grey"
    // expects grey and colour planes together.
    EXPECT_EQ(!Empty(record.grey), c.expectGrey);
    EXPECT_EQ(!Empty(record.red) && !Empty(record.green) && !Empty(record.blue), c.expectRgb);
    if (c.expectColour) {
      EXPECT_TRUE(HasExtents(record.red, 3, 2) && HasExtents(record.green, 3, 2) && HasExtents(record.blue, 3, 2));
    } else {
      EXPECT_TRUE(HasExtents(record.grey, 3, 2));
    }
  }
}

// Each plane takes two allocations: the colour layout takes six.
TEST_F(ImageRecordTest, FailedAllocatePlanesLeavesNoPlanes) {
  // Makes each of the six allocations fail in turn. The record starts with a 5 by 5 grey plane and
  // releaseOther is false, yet after any failure every plane, including the grey one, must be gone
  // and the extents must be zero.
  for (int failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
    CImageRecord record(false, 5, 5);
    FailAllocationAfter(failing);
    EXPECT_FALSE(record.AllocatePlanes(3, 2, 1, false));
    FailAllocationAfter(0);
    EXPECT_FALSE(record.valid);
    EXPECT_EQ(record.width, 0);
    EXPECT_EQ(record.height, 0);
    EXPECT_TRUE(Empty(record.grey) && Empty(record.red) && Empty(record.green) && Empty(record.blue));
  }
}

// Releasing frees the planes and zeroes the extents but keeps the colour flag, so a later
// allocation with layout -1 gives colour again.
TEST_F(ImageRecordTest, ReleasePlanesKeepsTheLayout) {
  CImageRecord record(true, 3, 3);
  record.ReleasePlanes();
  EXPECT_TRUE(record.colour);
  EXPECT_FALSE(record.valid);
  EXPECT_EQ(record.width, 0);
  EXPECT_EQ(record.height, 0);
  EXPECT_TRUE(Empty(record.red) && Empty(record.green) && Empty(record.blue));
}

// --- RasterToPlanes ---------------------------------------------------------------------------

// A bitmap whose pixel (x, y), y from the top, holds blue, green, red = Blue(x, y), ...; the
// padding bytes at the end of each row hold 0xEE so that reading them would show.
uint8_t Blue(int32_t x, int32_t y) { return uint8_t(10 + 20 * y + 3 * x); }
// Like Blue, the value is cast to uint8_t, so large coordinates wrap. The tests compare against
// the same function, so the wrap does no harm.
uint8_t Green(int32_t x, int32_t y) { return uint8_t(100 + 20 * y + 3 * x); }
uint8_t Red(int32_t x, int32_t y) { return uint8_t(200 - 20 * y - 3 * x); }

// Builds a 24-bit bitmap whose rows are stored bottom-up. Each pixel holds its bytes in the order
// blue, green, red.
std::unique_ptr<platform::CDib> PatternBitmap(int32_t width, int32_t height) {
  auto dib = platform::CDib::Create(platform::MakeHeader24(width, height));
  const int64_t rowLength = platform::RowLength24(width);
  // rowLength * height covers the whole pixel array, padding included, so every padding byte
  // starts as 0xEE.
  std::memset(dib->Bits(), 0xEE, size_t(rowLength * height));
  for (int32_t y = 0; y < height; ++y) {
    // Addressed from the raw bits: image row y is stored at (height - 1 - y) rows from the start.
    uint8_t* row = dib->Bits() + (height - 1 - y) * rowLength;
    for (int32_t x = 0; x < width; ++x) {
      // Byte order within a pixel is blue, green, red. RasterToPlanes must read it the same way
      // for the red plane to get Red().
      row[3 * x] = Blue(x, y);
      row[3 * x + 1] = Green(x, y);
      row[3 * x + 2] = Red(x, y);
    }
  }
  return dib;
}

// Reads the whole bitmap into the record. The arguments after the weights are: plane bounds x0,
// y0, x1, y1 (inclusive), bitmap start bx, by, plane start px, py, and block size nx, ny. Here the
// bounds are 0 to width-1 and 0 to height-1, both starts are 0 and the block is the whole record.
bool ReadWhole(const platform::CDib& dib, CImageRecord& record) {
  return RasterToPlanes(&dib, record.colour, record.grey.data, record.red.data, record.green.data, record.blue.data,
                        record.weightR, record.weightG, record.weightB, 0, 0, record.width - 1, record.height - 1, 0,
                        0, 0, 0, record.width, record.height);
}

// Rows are padded to a multiple of four bytes. Widths 1 to 5 take 3, 6, 9, 12 and 15 bytes, so
// they leave 1, 2, 3, 0 and 1 padding bytes, and a read past the pixels would pick up 0xEE.
TEST_F(ImageRecordTest, RasterToPlanesReadsEveryWidthPastTheRowPadding) {
  for (const int32_t width : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    const int32_t height = 3;
    auto dib = PatternBitmap(width, height);
    CImageRecord colour(true, width, height);
    ASSERT_TRUE(ReadWhole(*dib, colour));
    CImageRecord grey(false, width, height);
    ASSERT_TRUE(ReadWhole(*dib, grey));
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
        EXPECT_EQ(colour.red.data[x][y], float(Red(x, y)));
        EXPECT_EQ(colour.green.data[x][y], float(Green(x, y)));
        EXPECT_EQ(colour.blue.data[x][y], float(Blue(x, y)));
        // Compared exactly: the conversion must give the same float as this double expression
        // rounded once.
        EXPECT_EQ(grey.grey.data[x][y], float(0.114 * Blue(x, y) + 0.587 * Green(x, y) + 0.299 * Red(x, y)));
      }
    }
  }
}

// Writes only two pixels straight into the raw bytes, to pin which stored row becomes plane row 0.
TEST_F(ImageRecordTest, RasterToPlanesTakesTheTopLeftPixelFromTheLastStoredRow) {
  auto dib = platform::CDib::Create(platform::MakeHeader24(3, 2));
  const int64_t rowLength = dib->RowLength();
  // Three pixels take 9 bytes, rounded up to 12.
  ASSERT_EQ(rowLength, 12);
  uint8_t* topLeft = dib->Bits() + rowLength;  // the second of two stored rows is the top one
  topLeft[0] = 10;
  topLeft[1] = 20;
  topLeft[2] = 30;
  // The first stored row is the bottom image row, and pixel x = 2 sits 6 bytes in, so this is
  // plane position (2, 1).
  uint8_t* bottomRight = dib->Bits() + 2 * 3;
  bottomRight[0] = 1;
  bottomRight[1] = 2;
  bottomRight[2] = 3;

  CImageRecord colour(true, 3, 2);
  ASSERT_TRUE(ReadWhole(*dib, colour));
  EXPECT_EQ(colour.red.sizeX, 3);
  EXPECT_EQ(colour.red.sizeY, 2);
  EXPECT_EQ(colour.red.data[0][0], 30.0f);
  EXPECT_EQ(colour.green.data[0][0], 20.0f);
  EXPECT_EQ(colour.blue.data[0][0], 10.0f);
  EXPECT_EQ(colour.red.data[2][1], 3.0f);
  EXPECT_EQ(colour.blue.data[2][1], 1.0f);
  // The bottom-left pixel was never written; the test counts on a freshly created bitmap reading
  // as zero there.
  EXPECT_EQ(colour.red.data[0][1], 0.0f);

  CImageRecord grey(false, 3, 2);
  ASSERT_TRUE(ReadWhole(*dib, grey));
  // 0.114 * 10 + 0.587 * 20 + 0.299 * 30 = 1.14 + 11.74 + 8.97 = 21.85.
  EXPECT_FLOAT_EQ(grey.grey.data[0][0], 21.85f);
  EXPECT_EQ(grey.grey.data[0][0], float(0.114 * 10 + 0.587 * 20 + 0.299 * 30));
}

// Plane position (u, v) reads bitmap pixel (u - px + bx, v - py + by). It is written only when (u,
// v) lies inside the plane bounds and the bitmap pixel lies inside both the bitmap and the block.
TEST_F(ImageRecordTest, RasterToPlanesClipsToTheBitmapAndThePlaneBounds) {
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1, bx, by, px, py, nx, ny;
  };
  // Bitmap 5 by 4 into planes of 5 by 4.
  const Case cases[] = {
      {"whole", 0, 0, 4, 3, 0, 0, 0, 0, 5, 4},
      {"block beyond the bitmap", 0, 0, 4, 3, 2, 1, 0, 0, 10, 10},
      {"shifted into the planes", 0, 0, 4, 3, 0, 0, 2, 1, 10, 10},
      {"negative bitmap start", 0, 0, 4, 3, -2, -1, 0, 0, 4, 4},
      {"negative plane start", 0, 0, 4, 3, 0, 0, -2, -3, 5, 4},
      {"narrow plane bounds", 1, 1, 2, 2, 0, 0, 0, 0, 5, 4},
      {"inner block", 0, 0, 4, 3, 1, 1, 3, 2, 2, 2},
  };
  const int32_t W = 5, H = 4;
  auto dib = PatternBitmap(W, H);
  // Example, "negative bitmap start": bx = -2 maps plane column u to bitmap column u - 2. The
  // block ends at bx + nx = 2, so only bitmap columns 0 and 1 are read, into plane columns 2 and
  // 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRecord record(true, W, H);
    // Only red is preset and checked. The other planes are written but not compared.
    FillConstant(record.red, -1.0f);
    ASSERT_TRUE(RasterToPlanes(dib.get(), true, nullptr, record.red.data, record.green.data, record.blue.data,
                               record.weightR, record.weightG, record.weightB, c.x0, c.y0, c.x1, c.y1, c.bx, c.by,
                               c.px, c.py, c.nx, c.ny));
    for (int32_t u = 0; u < W; ++u) {
      for (int32_t v = 0; v < H; ++v) {
        // Mirrors the clipping rule stated above for each plane position, so any sample written
        // outside it, or missing inside it, fails.
        const int32_t x = u - c.px + c.bx, y = v - c.py + c.by;
        const bool read = u >= c.x0 && u <= c.x1 && v >= c.y0 && v <= c.y1 && x >= 0 && x < W && y >= 0 &&
                          y < H && x >= c.bx && x < c.bx + c.nx && y >= c.by && y < c.by + c.ny;
        EXPECT_EQ(record.red.data[u][v], read ? float(Red(x, y)) : -1.0f) << "plane " << u << ", " << v;
      }
    }
  }
}

// Each refusal must return false and write nothing; the red plane is preset to -1 so that can be
// checked.
TEST_F(ImageRecordTest, RasterToPlanesRefusesMissingInputsAndEmptyBlocks) {
  auto dib = PatternBitmap(4, 3);
  CImageRecord colour(true, 4, 3);
  CImageRecord grey(false, 4, 3);
  FillConstant(colour.red, -1.0f);
  // Plane bounds are 0 to x1 by 0 to 2. The block starts at bitmap column bx, row 0, lands at
  // plane 0, 0 and is nx by 3.
  auto read = [&](const platform::CDib* bitmap, bool isColour, float** g, float** r, int32_t bx, int32_t nx,
                  int32_t x1) {
    return RasterToPlanes(bitmap, isColour, g, r, colour.green.data, colour.blue.data, 0.299, 0.587, 0.114, 0, 0,
                          x1, 2, bx, 0, 0, 0, nx, 3);
  };
  EXPECT_FALSE(read(nullptr, true, nullptr, colour.red.data, 0, 4, 3));
  EXPECT_FALSE(read(dib.get(), true, nullptr, nullptr, 0, 4, 3));
  // A grey read needs the grey plane pointer; a red plane alone does not serve.
  EXPECT_FALSE(read(dib.get(), false, nullptr, colour.red.data, 0, 4, 3));
  // The bitmap is 4 wide, so a block that starts at column 4 has no column to read.
  EXPECT_FALSE(read(dib.get(), true, nullptr, colour.red.data, 4, 4, 3));   // starts right of the bitmap
  // Columns -4 to -1 all lie left of the bitmap.
  EXPECT_FALSE(read(dib.get(), true, nullptr, colour.red.data, -4, 4, 3));  // ends left of it
  EXPECT_FALSE(read(dib.get(), true, nullptr, colour.red.data, 0, 0, 3));   // no width
  EXPECT_FALSE(read(dib.get(), true, nullptr, colour.red.data, 0, 4, -1));  // no plane columns
  // None of the refused calls may have written a sample.
  for (int32_t x = 0; x < 4; ++x)
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(colour.red.data[x][y], -1.0f);
  // A grey read needs no colour plane, so a null red pointer is accepted here.
  EXPECT_TRUE(read(dib.get(), false, grey.grey.data, nullptr, 0, 4, 3));
}

TEST_F(ImageRecordTest, RasterToPlanesGivesEveryPixelOfWideBlocks) {
  // Widths around the strips the conversion works in, whole and as clipped blocks that start
  // inside a strip; and blocks of a photo's size, which are split between threads at columns
  // that need not start a strip.
  struct Case {
    int32_t width, height, bx, px, nx;
  };
  // The clipped cases copy bitmap columns 5 to 104 into plane columns 9 to 108, and columns 70 to
  // 130 into plane columns 0 to 60.
  const Case cases[] = {{63, 5, 0, 0, 63},      {64, 5, 0, 0, 64},        {65, 5, 0, 0, 65},
                        {131, 5, 0, 0, 131},    {131, 5, 5, 9, 100},      {131, 5, 70, 0, 61},
                        {1601, 1400, 0, 0, 1601}, {1601, 1400, 7, 3, 1557}};
  // 1557 * 1400 * 4 bytes = 8,719,200. The grey plane of the last case alone must reach the split
  // size, so the grey path is also split between threads.
  static_assert(1557 * 1400 * sizeof(float) >= kSplitBytes, "the grey layout is split as well");
  for (const Case& c : cases) {
    const int32_t height = c.height;
    SCOPED_TRACE(testing::Message() << "width " << c.width << " from " << c.bx << " to " << c.px);
    auto dib = PatternBitmap(c.width, height);
    for (const bool isColour : {true, false}) {
      CImageRecord record(isColour, c.width, height);
      FillConstant(isColour ? record.red : record.grey, -1.0f);
      ASSERT_TRUE(RasterToPlanes(dib.get(), isColour, record.grey.data, record.red.data, record.green.data,
                                 record.blue.data, record.weightR, record.weightG, record.weightB, 0, 0,
                                 c.width - 1, height - 1, c.bx, 0, c.px, 0, c.nx, height));
      for (int32_t u = 0; u < c.width; ++u) {
        const int32_t x = u - c.px + c.bx;
        // A plane column is read only inside the block's plane columns and while its bitmap column
        // exists. In the last case u runs from 3 to 1559, which reads bitmap columns 7 to 1563.
        const bool read = u >= c.px && u < c.px + c.nx && x < c.width;
        for (int32_t y = 0; y < height; ++y) {
          if (!read) {
            // ASSERT stops at the first mismatch rather than report millions of failures.
            ASSERT_EQ(isColour ? record.red.data[u][y] : record.grey.data[u][y], -1.0f) << u << ", " << y;
          } else if (isColour) {
            ASSERT_EQ(record.red.data[u][y], float(Red(x, y))) << u << ", " << y;
            ASSERT_EQ(record.green.data[u][y], float(Green(x, y))) << u << ", " << y;
            ASSERT_EQ(record.blue.data[u][y], float(Blue(x, y))) << u << ", " << y;
          } else {
            ASSERT_EQ(record.grey.data[u][y], float(0.114 * Blue(x, y) + 0.587 * Green(x, y) + 0.299 * Red(x, y)))
                << u << ", " << y;
          }
        }
      }
    }
  }
}

// --- RasterToRecord ---------------------------------------------------------------------------

class RasterToRecordTest : public ImageRecordTest {
 protected:
  // Puts a decoded picture into the record's raster as a load does: the pattern bitmap, and
  // opacity 7 * x + y when asked for.
  void Decode(CImageRecord& record, int32_t width, int32_t height, bool withOpacity) {
    // The raster's pixels take the pattern bitmap's bytes as they are, so they must have the same
    // row length and bottom-up order.
    CRasterImage& raster = record.raster;
    ASSERT_TRUE(raster.CreateBitmap(&window, width, height));
    auto dib = PatternBitmap(width, height);
    std::memcpy(raster.Pixels(), dib->Bits(), size_t(dib->RowLength() * height));
    raster.alpha.clear();
    // Opacity is stored row by row, one byte per pixel at index y * width + x. The uint8_t cast
    // wraps large values.
    for (int32_t y = 0; withOpacity && y < height; ++y)
      for (int32_t x = 0; x < width; ++x) raster.alpha.push_back(uint8_t(7 * x + y));
  }
  // An 8 by 6 surface for the draw context that CreateBitmap takes; the picture size does not
  // depend on it.
  std::unique_ptr<platform::CDib> surface = platform::CDib::Create(platform::MakeHeader24(8, 6));
  platform::CDrawContext window{surface.get()};
};

TEST_F(RasterToRecordTest, FillsThePlanesAndMovesTheOpacityBesideThem) {
  for (const bool isColour : {true, false}) {
    SCOPED_TRACE(isColour ? "colour" : "grey");
    // The record starts in the opposite layout, so the conversion has to switch layouts and drop
    // the planes of the old one.
    CImageRecord record(!isColour, 0, 0);
    // At 70 pixels wide, a row crosses the width of 64 used in the wide-block tests.
    Decode(record, 70, 4, true);
    ASSERT_EQ(RasterToRecord(record, isColour), RasterToRecordResult::kFilled);
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.colour, isColour);
    EXPECT_EQ(record.width, 70);
    EXPECT_EQ(record.height, 4);
    EXPECT_TRUE(isColour ? Empty(record.grey) : Empty(record.red));
    ASSERT_TRUE(record.HasAlpha());
    // The opacity is moved, not copied: the raster's byte list is empty afterwards and the
    // record's plane holds the values as floats.
    EXPECT_TRUE(record.raster.alpha.empty());
    for (int32_t x = 0; x < 70; ++x) {
      for (int32_t y = 0; y < 4; ++y) {
        ASSERT_EQ(isColour ? record.red.data[x][y] : record.grey.data[x][y],
                  isColour ? float(Red(x, y)) : float(0.114 * Blue(x, y) + 0.587 * Green(x, y) + 0.299 * Red(x, y)));
        ASSERT_EQ(record.alpha.data[x][y], float(uint8_t(7 * x + y)));
      }
    }
  }
}

// A raster with 16-bit samples fills the planes from them, each v as v / 257 (grey: the weighted
// sum of the colours so scaled), opacity included, and makes the record's levels 65535; the next
// picture, of 8 bits, makes them 255 again and is read from its bitmap.
TEST_F(RasterToRecordTest, SixteenBitSamplesFillThePlanesOnTheByteScale) {
  // Gives each pixel and channel a varied 16-bit value, so any mix-up of channel or position
  // shows.
  const auto sample = [](int32_t x, int32_t y, int c) { return uint16_t((x * 7919 + y * 104729 + c * 31337) % 65536); };
  for (const bool isColour : {true, false}) {
    for (const bool withOpacity : {false, true}) {
      SCOPED_TRACE(std::string(isColour ? "colour" : "grey") + (withOpacity ? " with opacity" : ""));
      CImageRecord record(isColour, 0, 0);
      Decode(record, 9, 5, withOpacity);
      // The deep samples are stored pixel after pixel in row order. Going by the checks, channel 0
      // is red, 2 is blue and 3 is opacity.
      const int channels = withOpacity ? 4 : 3;
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x)
          for (int c = 0; c < channels; ++c) record.raster.deep.push_back(sample(x, y, c));
      ASSERT_EQ(RasterToRecord(record, isColour), RasterToRecordResult::kFilled);
      EXPECT_EQ(record.levels, kDeepLevels);
      EXPECT_TRUE(record.raster.deep.empty()) << "released once it has served";
      EXPECT_EQ(record.HasAlpha(), withOpacity);
      for (int32_t x = 0; x < 9; ++x)
        for (int32_t y = 0; y < 5; ++y) {
          if (isColour) {
            ASSERT_EQ(record.red.data[x][y], DeepLevelSample(sample(x, y, 0)));
            ASSERT_EQ(record.blue.data[x][y], DeepLevelSample(sample(x, y, 2)));
          } else {
            // With the deep samples, grey is the weighted sum of the colours each divided by 257,
            // so 65535 becomes 255.
            ASSERT_EQ(record.grey.data[x][y], float(0.114 * (sample(x, y, 2) / 257.0) + 0.587 * (sample(x, y, 1) / 257.0) +
                                                    0.299 * (sample(x, y, 0) / 257.0)));
          }
          if (withOpacity) ASSERT_EQ(record.alpha.data[x][y], DeepLevelSample(sample(x, y, 3)));
        }
      // The same record decoded again with no deep samples must go back to the 8-bit bitmap and to
      // byte levels.
      Decode(record, 9, 5, false);
      ASSERT_EQ(RasterToRecord(record, isColour), RasterToRecordResult::kFilled);
      EXPECT_EQ(record.levels, kByteLevels);
      EXPECT_EQ(isColour ? record.red.data[3][2] : 0.0f, isColour ? float(Red(3, 2)) : 0.0f);
    }
  }
}

// An opacity plane of matching extents left over from the previous picture must not survive an
// opaque picture.
TEST_F(RasterToRecordTest, AnOpaquePictureAfterATransparentOneOfTheSameSizeKeepsNoOpacity) {
  CImageRecord record(true, 0, 0);
  Decode(record, 6, 5, true);
  ASSERT_EQ(RasterToRecord(record, true), RasterToRecordResult::kFilled);
  ASSERT_TRUE(record.HasAlpha());
  Decode(record, 6, 5, false);
  ASSERT_EQ(RasterToRecord(record, true), RasterToRecordResult::kFilled);
  EXPECT_FALSE(record.HasAlpha());
  EXPECT_EQ(record.red.data[5][4], float(Red(5, 4)));
}

TEST_F(RasterToRecordTest, TellsWhichStepFailed) {
  CImageRecord record(true, 0, 0);
  Decode(record, 6, 5, true);
  // The pointer array and the samples of red.
  FailAllocationAfter(2);
  // The second allocation, red's samples, fails. This is reported as a plane failure and leaves
  // the record invalid.
  EXPECT_EQ(RasterToRecord(record, true), RasterToRecordResult::kNoPlaneMemory);
  EXPECT_FALSE(record.valid);
  FailAllocationAfter(0);
  // Three planes of an array and a block of samples each, then the opacity plane's array.
  Decode(record, 6, 5, true);
  // Six allocations fill the three colour planes, so the seventh, the opacity plane's pointer
  // array, is the one that fails.
  FailAllocationAfter(3 * 2 + 1);
  EXPECT_EQ(RasterToRecord(record, true), RasterToRecordResult::kNoOpacityMemory);
  EXPECT_FALSE(record.HasAlpha());
  // The decoded opacity stays for a later try.
  EXPECT_EQ(record.raster.alpha.size(), 30u);
}

// --- CopyRegion -------------------------------------------------------------------------------

struct LayoutCase {
  // Layout of the source and target records of one CopyRegion case.
  bool sourceColour, targetColour;
};

// Runs each CopyRegion layout test once for each of the four source and target layout pairs.
class CopyRegionLayouts : public ImageRecordTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CopyRegionLayouts, ConvertsBetweenLayouts) {
  const LayoutCase c = GetParam();
  CImageRecord source(c.sourceColour, 4, 3);
  FillRecord(source);
  CImageRecord target(c.targetColour, 4, 3);
  ASSERT_TRUE(CopyRegion(target, source, 0, 0, 0, 0, 4, 3));
  for (int32_t x = 0; x < 4; ++x) {
    for (int32_t y = 0; y < 3; ++y) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      if (c.targetColour) {
        const Plane* planes[] = {&target.red, &target.green, &target.blue};
        for (int index = 1; index <= 3; ++index) {
          // With a grey source, each colour plane of the target gets the grey sample (plane index
          // 0).
          EXPECT_EQ(planes[index - 1]->data[x][y], Sample(c.sourceColour ? index : 0, x, y));
        }
      } else if (c.sourceColour) {
        // Colour into grey is the weighted sum taken in double and rounded once to float, and is
        // compared exactly.
        const float expected =
            float(Sample(1, x, y) * 0.299 + Sample(2, x, y) * 0.587 + Sample(3, x, y) * 0.114);
        EXPECT_EQ(target.grey.data[x][y], expected);
      } else {
        EXPECT_EQ(target.grey.data[x][y], Sample(0, x, y));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllFour, CopyRegionLayouts,
                         ::testing::Values(LayoutCase{true, true}, LayoutCase{false, true}, LayoutCase{true, false},
                                           LayoutCase{false, false}),
                         [](const auto& info) {
                           // Gives names such as ColourIntoGrey, so a failing pair is named in the
                           // output.
                           return std::string(info.param.sourceColour ? "Colour" : "Grey") + "Into" +
                                  (info.param.targetColour ? "Colour" : "Grey");
                         });

// A block of a photo's size is copied by several threads; every pixel of it lands where a
// single thread would put it, and nothing outside it changes.
TEST_P(CopyRegionLayouts, ConvertsPhotoSizedBlocks) {
  const LayoutCase c = GetParam();
  // Source columns 3 to 1592 and rows 2 to 1396 go to target columns 8 to 1597 and rows 0 to 1394.
  // Both lie within the 1601 by 1400 records.
  constexpr int32_t kWidth = 1601, kHeight = 1400, sx = 3, sy = 2, dx = 8, dy = 0, w = 1590, h = 1395;
  // 1590 * 1395 * 4 bytes = 8,872,200, enough for a single grey plane to be split too.
  static_assert(size_t(w) * h * sizeof(float) >= kSplitBytes, "the grey layout is split as well");
  CImageRecord source(c.sourceColour, kWidth, kHeight);
  FillRecord(source);
  CImageRecord target(c.targetColour, kWidth, kHeight);
  const std::vector<Plane*> planes =
      c.targetColour ? std::vector<Plane*>{&target.red, &target.green, &target.blue} : std::vector<Plane*>{&target.grey};
  // The -1 preset shows any target sample outside the block that a thread wrongly wrote.
  for (Plane* plane : planes) FillConstant(*plane, -1.0f);
  ASSERT_TRUE(CopyRegion(target, source, sx, sy, dx, dy, w, h));
  for (size_t index = 0; index < planes.size(); ++index) {
    SCOPED_TRACE(testing::Message() << "plane " << index);
    for (int32_t x = 0; x < kWidth; ++x) {
      for (int32_t y = 0; y < kHeight; ++y) {
        // (u, v) is the source position whose sample belongs at target position (x, y).
        const int32_t u = x - dx + sx, v = y - dy + sy;
        float expected = -1.0f;
        if (x >= dx && x < dx + w && y >= dy && y < dy + h) {
          if (c.targetColour) {
            expected = Sample(c.sourceColour ? int(index) + 1 : 0, u, v);
          } else if (c.sourceColour) {
            expected = float(Sample(1, u, v) * 0.299 + Sample(2, u, v) * 0.587 + Sample(3, u, v) * 0.114);
          } else {
            expected = Sample(0, u, v);
          }
        }
        ASSERT_EQ(planes[index]->data[x][y], expected) << "pixel " << x << ", " << y;
      }
    }
  }
}

TEST_F(ImageRecordTest, CopyRegionColourIntoGreyUsesTheSourceWeights) {
  CImageRecord source(true, 1, 1);
  source.red.data[0][0] = 30;
  source.green.data[0][0] = 20;
  source.blue.data[0][0] = 10;
  CImageRecord target(false, 1, 1);
  ASSERT_TRUE(CopyRegion(target, source, 0, 0, 0, 0, 1, 1));
  // 30 * 0.299 + 20 * 0.587 + 10 * 0.114 = 21.85.
  EXPECT_FLOAT_EQ(target.grey.data[0][0], 21.85f);
}

// Target position (u, v) gets source (sx + u - dx, sy + v - dy). It is written only when that
// offset lies inside the w by h block and the source position lies inside the 5 by 4 source.
TEST_F(ImageRecordTest, CopyRegionClipsToBothRecords) {
  struct Case {
    const char* name;
    int32_t sx, sy, dx, dy, w, h;
  };
  // Source 5 by 4, target 4 by 3.
  const Case cases[] = {
      {"whole source", 0, 0, 0, 0, 5, 4},
      {"reaches past the source", 3, 2, 0, 0, 5, 5},
      {"reaches past the target", 0, 0, 2, 1, 5, 4},
      {"negative source start", -2, -1, 0, 0, 4, 4},
      {"negative target start", 0, 0, -1, -2, 5, 4},
      {"inner block", 1, 1, 2, 0, 2, 2},
  };
  // Example, "negative source start": target (u, v) takes source (u - 2, v - 1), so target columns
  // 0 and 1 and row 0 keep -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRecord source(true, 5, 4);
    FillRecord(source);
    CImageRecord target(true, 4, 3);
    FillConstant(target.red, -1.0f);
    ASSERT_TRUE(CopyRegion(target, source, c.sx, c.sy, c.dx, c.dy, c.w, c.h));
    for (int32_t u = 0; u < 4; ++u) {
      for (int32_t v = 0; v < 3; ++v) {
        const int32_t a = u - c.dx, b = v - c.dy, x = c.sx + a, y = c.sy + b;
        const bool copied = a >= 0 && a < c.w && b >= 0 && b < c.h && x >= 0 && x < 5 && y >= 0 && y < 4;
        EXPECT_EQ(target.red.data[u][v], copied ? Sample(1, x, y) : -1.0f) << "target " << u << ", " << v;
      }
    }
  }
}

// A block that clipping leaves empty returns false and touches no plane.
TEST_F(ImageRecordTest, CopyRegionOfABlockWhollyOutsideChangesNothing) {
  struct Case {
    const char* name;
    int32_t sx, sy, dx, dy, w, h;
  };
  // In "clipped away by both", source columns 3 and 4 would land at target columns -2 and -1,
  // which lie off the target.
  const Case cases[] = {
      {"right of the source", 5, 0, 0, 0, 2, 2},  {"below the source", 0, 4, 0, 0, 2, 2},
      {"left of the source", -3, 0, 0, 0, 3, 2},  {"right of the target", 0, 0, 4, 0, 2, 2},
      {"above the target", 0, 0, 0, -3, 2, 3},    {"no width", 0, 0, 0, 0, 0, 2},
      {"negative height", 0, 0, 0, 0, 2, -1},     {"clipped away by both", 3, 0, -2, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRecord source(true, 5, 4);
    FillRecord(source);
    CImageRecord target(true, 4, 3);
    FillConstant(target.red, -1.0f);
    FillConstant(target.green, -1.0f);
    FillConstant(target.blue, -1.0f);
    EXPECT_FALSE(CopyRegion(target, source, c.sx, c.sy, c.dx, c.dy, c.w, c.h));
    for (const Plane* p : {&target.red, &target.green, &target.blue})
      for (int32_t u = 0; u < 4; ++u)
        for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(p->data[u][v], -1.0f);
  }
}

// Copying fails when either record lacks a plane of its own layout.
TEST_F(ImageRecordTest, CopyRegionNeedsThePlanesOfBothLayouts) {
  CImageRecord filled(true, 3, 3);
  CImageRecord empty;
  EXPECT_FALSE(CopyRegion(empty, filled, 0, 0, 0, 0, 3, 3));
  EXPECT_FALSE(CopyRegion(filled, empty, 0, 0, 0, 0, 3, 3));

  // A colour record missing one colour plane is not ready.
  CImageRecord partial(true, 3, 3);
  // Drops one colour plane and keeps red and blue, so the record claims colour without all three
  // planes.
  partial.green.Release();
  EXPECT_FALSE(CopyRegion(partial, filled, 0, 0, 0, 0, 3, 3));
  EXPECT_FALSE(CopyRegion(filled, partial, 0, 0, 0, 0, 3, 3));
  // Grey planes held by a colour record do not stand in for its colour planes.
  CImageRecord greyOnly(false, 3, 3);
  // The flag is flipped by hand, so the record claims colour while holding only a grey plane.
  greyOnly.colour = true;
  EXPECT_FALSE(CopyRegion(filled, greyOnly, 0, 0, 0, 0, 3, 3));
}

// --- CopyRecord -------------------------------------------------------------------------------

TEST_F(ImageRecordTest, CopyRecordIntoAnEmptyRecord) {
  // The default target has no planes, so the copy has to allocate all three at the source's
  // extents.
  CImageRecord source(true, 200, 100);
  FillRecord(source);
  CImageRecord target;
  CopyRecord(target, source);
  EXPECT_TRUE(target.valid);
  EXPECT_TRUE(target.colour);
  EXPECT_EQ(target.width, 200);
  EXPECT_EQ(target.height, 100);
  EXPECT_TRUE(SameSamples(target.red, source.red));
  EXPECT_TRUE(SameSamples(target.green, source.green));
  EXPECT_TRUE(SameSamples(target.blue, source.blue));
  EXPECT_TRUE(Empty(target.grey));
  // The copy has its own storage, not the source's pointers.
  EXPECT_NE(target.red.data, source.red.data);
}

TEST_F(ImageRecordTest, CopyRecordReusesPlanesOfTheSameSize) {
  CImageRecord source(true, 6, 4);
  FillRecord(source);
  CImageRecord target(true, 6, 4);
  // Both the pointer arrays and the first columns are kept, so the test can show the copy wrote
  // into the existing storage at matching extents.
  float** planes[] = {target.red.data, target.green.data, target.blue.data};
  float* firstColumns[] = {target.red.data[0], target.green.data[0], target.blue.data[0]};
  CopyRecord(target, source);
  EXPECT_EQ(target.red.data, planes[0]);
  EXPECT_EQ(target.green.data, planes[1]);
  EXPECT_EQ(target.blue.data, planes[2]);
  EXPECT_EQ(target.red.data[0], firstColumns[0]);
  EXPECT_EQ(target.green.data[0], firstColumns[1]);
  EXPECT_EQ(target.blue.data[0], firstColumns[2]);
  EXPECT_TRUE(SameSamples(target.red, source.red));
  EXPECT_TRUE(SameSamples(target.blue, source.blue));
  EXPECT_TRUE(target.valid);
}

// When the extents or the layout differ, the target takes the source's layout and extents and
// loses the planes of the other layout.
TEST_F(ImageRecordTest, CopyRecordReplacesPlanesOfAnotherSizeOrLayout) {
  struct Case {
    const char* name;
    bool sourceColour;
    bool targetColour;
    int32_t targetWidth, targetHeight;
  };
  const Case cases[] = {
      {"colour into larger colour", true, true, 9, 9},
      {"colour into smaller colour", true, true, 2, 2},
      {"colour into grey", true, false, 6, 4},
      {"grey into colour", false, true, 6, 4},
      {"grey into other grey", false, false, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRecord source(c.sourceColour, 6, 4);
    FillRecord(source);
    CImageRecord target(c.targetColour, c.targetWidth, c.targetHeight);
    FillRecord(target);
    CopyRecord(target, source);
    EXPECT_TRUE(target.valid);
    EXPECT_EQ(target.colour, c.sourceColour);
    EXPECT_EQ(target.width, 6);
    EXPECT_EQ(target.height, 4);
    if (c.sourceColour) {
      EXPECT_TRUE(SameSamples(target.red, source.red));
      EXPECT_TRUE(SameSamples(target.green, source.green));
      EXPECT_TRUE(SameSamples(target.blue, source.blue));
      EXPECT_TRUE(Empty(target.grey));
    } else {
      EXPECT_TRUE(SameSamples(target.grey, source.grey));
      EXPECT_TRUE(Empty(target.red) && Empty(target.green) && Empty(target.blue));
    }
  }
}

// A source without planes leaves the target as it was, valid flag included, whichever value that
// flag had.
TEST_F(ImageRecordTest, CopyRecordFromAnEmptySourceChangesNothing) {
  for (const bool targetValid : {true, false}) {
    SCOPED_TRACE(targetValid ? "valid target" : "target not valid");
    CImageRecord source(true, 0, 0);
    CImageRecord target(true, 3, 2);
    FillRecord(target);
    target.valid = targetValid;
    float** red = target.red.data;
    CopyRecord(target, source);
    EXPECT_EQ(target.valid, targetValid);
    EXPECT_TRUE(target.colour);
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(target.height, 2);
    EXPECT_EQ(target.red.data, red);
    EXPECT_EQ(target.red.data[2][1], Sample(1, 2, 1));
  }
}

// A colour source needs two allocations per plane: six in all.
TEST_F(ImageRecordTest, FailedCopyRecordLeavesTheTargetEmpty) {
  // The target starts with a 5 by 5 grey plane. Any failed allocation must still leave it with no
  // planes at all and not valid.
  for (int failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
    CImageRecord source(true, 3, 2);
    FillRecord(source);
    CImageRecord target(false, 5, 5);
    FailAllocationAfter(failing);
    CopyRecord(target, source);
    FailAllocationAfter(0);
    EXPECT_FALSE(target.valid);
    EXPECT_EQ(target.width, 0);
    EXPECT_EQ(target.height, 0);
    EXPECT_TRUE(Empty(target.grey) && Empty(target.red) && Empty(target.green) && Empty(target.blue));
  }
  CImageRecord source(true, 3, 2);
  CImageRecord target;
  // Six allocations are enough, so arming the seventh to fail never triggers and the copy
  // succeeds.
  FailAllocationAfter(7);
  CopyRecord(target, source);
  EXPECT_TRUE(target.valid);
}

// --- Opacity ------------------------------------------------------------------------------

bool AllOpaque(const Plane& p) {
  // 255 is the fully opaque value that AllocateAlpha fills a new plane with.
  for (int32_t x = 0; x < p.sizeX; ++x)
    for (int32_t y = 0; y < p.sizeY; ++y)
      if (p.data[x][y] != 255.0f) return false;
  return true;
}

// The opacity plane exists only after AllocateAlpha asks for it. Calls that keep the extents keep
// its samples, a change of extents drops it, ReleasePlanes frees it, and it cannot be made without
// colour or grey planes.
TEST_F(ImageRecordTest, OpacityPlaneIsMadeOpaqueOnlyWhenAskedAndFollowsTheExtents) {
  CImageRecord record(true, 5, 4);
  EXPECT_FALSE(record.HasAlpha()) << "a picture without opacity costs nothing";
  ASSERT_TRUE(record.AllocateAlpha());
  EXPECT_TRUE(HasExtents(record.alpha, 5, 4));
  EXPECT_TRUE(AllOpaque(record.alpha));
  record.alpha.data[2][1] = 7.0f;
  ASSERT_TRUE(record.AllocateAlpha());
  EXPECT_EQ(record.alpha.data[2][1], 7.0f) << "a plane of the extents keeps its samples";
  ASSERT_TRUE(record.AllocatePlanes(5, 4, 1, true));
  EXPECT_EQ(record.alpha.data[2][1], 7.0f);
  ASSERT_TRUE(record.AllocatePlanes(6, 4, 1, true));
  EXPECT_FALSE(record.HasAlpha()) << "a plane of other extents describes no pixel";
  ASSERT_TRUE(record.AllocateAlpha());
  record.ReleasePlanes();
  EXPECT_TRUE(Empty(record.alpha));
  EXPECT_FALSE(record.AllocateAlpha()) << "no planes, no opacity";
}

TEST_F(ImageRecordTest, CopiesCarryOpacityAndATargetWithoutItStaysWithout) {
  CImageRecord source(true, 6, 5);
  FillRecord(source);
  ASSERT_TRUE(source.AllocateAlpha());
  Fill(source.alpha, 4);

  CImageRecord copy;
  // CopyRecord gives the copy an opacity plane when the source has one.
  CopyRecord(copy, source);
  EXPECT_TRUE(SameSamples(copy.alpha, source.alpha));
  CImageRecord opaque(true, 6, 5);
  FillRecord(opaque);
  CopyRecord(copy, opaque);
  EXPECT_FALSE(copy.HasAlpha()) << "an opaque picture copied over one with opacity leaves none";

  // A block of an opaque record into one with opacity makes that block opaque, the rest stays.
  CImageRecord target(true, 6, 5);
  ASSERT_TRUE(target.AllocateAlpha());
  Fill(target.alpha, 5);
  // Source columns 1 to 3 and rows 1 to 2 of the opaque record land at target columns 2 to 4 and
  // rows 2 to 3. There the opacity becomes 255, while elsewhere it keeps Sample(5, x, y).
  ASSERT_TRUE(CopyRegion(target, opaque, 1, 1, 2, 2, 3, 2));
  for (int32_t x = 0; x < 6; ++x)
    for (int32_t y = 0; y < 5; ++y) {
      const bool inBlock = x >= 2 && x < 5 && y >= 2 && y < 4;
      EXPECT_EQ(target.alpha.data[x][y], inBlock ? 255.0f : Sample(5, x, y)) << x << ", " << y;
    }
  // A source with opacity copies its opacity values into the block.
  ASSERT_TRUE(CopyRegion(target, source, 0, 0, 0, 0, 2, 2));
  EXPECT_EQ(target.alpha.data[1][1], Sample(4, 1, 1));
  // The opaque record had no opacity plane and still has none, even though its source had one.
  ASSERT_TRUE(CopyRegion(opaque, source, 0, 0, 0, 0, 6, 5));
  EXPECT_FALSE(opaque.HasAlpha()) << "a block copy gives no record opacity it did not have";
}

}  // namespace
}  // namespace image
