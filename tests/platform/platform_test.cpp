#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Dib.h"
#include "platform/DrawContext.h"
#include "platform/PageMemory.h"
#include "platform/Services.h"
#include "platform/testing/RecordingServices.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// --- Device-independent bitmap ----------------------------------------------------------------

TEST(DibTest, HeaderForA24BitBottomUpBitmap) {
  // Rows are padded to a multiple of 4 bytes, and a negative height counts by its absolute value.
  // For example, width 5 gives 15 bytes padded to 16, times 3 rows makes 48, and 3 by -2 gives 9
  // padded to 12, times 2 makes 24.
  struct Case {
    int32_t width, height;
    uint32_t sizeImage;
  };
  for (const Case c : {Case{1, 1, 4}, Case{4, 2, 24}, Case{5, 3, 48}, Case{3, -2, 24}}) {
    SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
    const BitmapInfoHeader header = MakeHeader24(c.width, c.height);
    EXPECT_EQ(header.size, 40);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_EQ(header.compression, 0u);
    EXPECT_EQ(header.sizeImage, c.sizeImage);
  }
}

// Each case changes one field of a valid 3 by 2 header, and Create must then return null.
TEST(DibTest, CreateRefusesAnythingButUncompressed24BitSinglePlane) {
  struct Case {
    const char* name;
    void (*change)(BitmapInfoHeader&);
  };
  const Case cases[] = {
      {"two planes", [](BitmapInfoHeader& h) { h.planes = 2; }},
      {"32 bits", [](BitmapInfoHeader& h) { h.bitCount = 32; }},
      {"compressed", [](BitmapInfoHeader& h) { h.compression = 1; }},
      {"width 0", [](BitmapInfoHeader& h) { h.width = 0; }},
      {"negative width", [](BitmapInfoHeader& h) { h.width = -3; }},
      {"height 0", [](BitmapInfoHeader& h) { h.height = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapInfoHeader header = MakeHeader24(3, 2);
    c.change(header);
    EXPECT_EQ(CDib::Create(header), nullptr);
  }
}

// With 5 pixels per row, 15 bytes are padded to 16. Bottom-up, the last row 2 starts at Bits and
// row 0 starts 2 × 16 = 32 bytes on. With a negative height, Height() reports 3 and row 0 comes
// first. New bits are all zero.
TEST(DibTest, RowsAreStoredBottomUpUnlessTheHeightIsNegative) {
  auto bottomUp = CDib::Create(MakeHeader24(5, 3));
  ASSERT_NE(bottomUp, nullptr);
  EXPECT_EQ(bottomUp->RowLength(), 16);
  EXPECT_EQ(bottomUp->Row(2), bottomUp->Bits());
  EXPECT_EQ(bottomUp->Row(0), bottomUp->Bits() + 32);
  for (int64_t i = 0; i < 48; ++i) EXPECT_EQ(bottomUp->Bits()[i], 0) << "byte " << i;

  auto topDown = CDib::Create(MakeHeader24(5, -3));
  ASSERT_NE(topDown, nullptr);
  EXPECT_EQ(topDown->Height(), 3);
  EXPECT_EQ(topDown->Row(0), topDown->Bits());
  EXPECT_EQ(topDown->Row(2), topDown->Bits() + 32);

  BitmapDescription d;
  bottomUp->Describe(d);
  EXPECT_EQ(d.width, 5);
  EXPECT_EQ(d.height, 3);
  EXPECT_EQ(d.widthBytes, 16);
  EXPECT_EQ(d.bitsPixel, 24);
  EXPECT_EQ(d.bits, bottomUp->Bits());
}

// --- Page memory -------------------------------------------------------------------------------

// Whether the page at address is mapped; a page given back reads as not mapped.
bool Mapped(const void* address) {
  unsigned char resident;
  // mincore needs a page-aligned address, so the address is rounded down to its page start, which
  // assumes a power-of-two page size. The call fails for an unmapped range, which reads as false.
  const uintptr_t page = uintptr_t(address) & ~uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
  return ::mincore(reinterpret_cast<void*>(page), 1, &resident) == 0;
}

// The flags the system keeps for the mapping that holds address ("hg": huge pages advised).
std::string MappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    // Mapping header lines start with "from-to " in hex, and their first colon, in the device
    // field, comes after the first space. Field lines such as "Size:" have the colon before any
    // space.
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      // Each header line starts a new mapping, so inside holds only while scanning the fields of
      // the mapping that contains address.
      inside = uintptr_t(address) >= from && uintptr_t(address) < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      // Returns the text after "VmFlags:". Flags are separated by spaces, which is why callers
      // search for " hg" with its leading space.
      return line.substr(8);
    }
  }
  return {};
}

TEST(PageMemoryTest, MappedBufferIsZeroOnAHugePageBoundaryAdvisedAndGivenBack) {
  if (!fs::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no huge pages on this system";
  // Not a whole number of pages, so that the rounding shows.
  for (const size_t bytes : {kHugePageBytes, 3 * kHugePageBytes + 5}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes");
    // MapPages must return memory aligned to kHugePageBytes and zeroed over the whole requested
    // length, including the 5 extra bytes.
    auto* block = static_cast<uint8_t*>(MapPages(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(uintptr_t(block) % kHugePageBytes, 0u);
    EXPECT_TRUE(std::all_of(block, block + bytes, [](uint8_t b) { return b == 0; }));
    std::fill(block, block + bytes, uint8_t(7));
    // Looks at the mapping of the last requested byte, so the huge-page advice must cover the
    // rounded-up tail too.
    EXPECT_NE(MappingFlags(block + bytes - 1).find(" hg"), std::string::npos);
    UnmapPages(block, bytes);
    // After UnmapPages, both the first and the last page must be gone.
    EXPECT_FALSE(Mapped(block));
    EXPECT_FALSE(Mapped(block + bytes - 1));
  }
}

// A 1000 by 700 image has 3000-byte rows needing no padding, so 2,100,000 bytes. At that size
// Create places the bits on mapped, huge-page-aligned, zeroed pages, and destroying the bitmap
// gives them back.
TEST(PageMemoryTest, APhotoSizedBitmapLiesOnMappedPagesGivenBackWithIt) {
  const BitmapInfoHeader photo = MakeHeader24(1000, 700);
  ASSERT_GE(size_t(photo.sizeImage), kHugePageBytes);
  auto big = CDib::Create(photo);
  ASSERT_NE(big, nullptr);
  uint8_t* bits = big->Bits();
  EXPECT_EQ(uintptr_t(bits) % kHugePageBytes, 0u);
  EXPECT_TRUE(std::all_of(bits, bits + photo.sizeImage, [](uint8_t b) { return b == 0; }));
  std::fill(bits, bits + photo.sizeImage, uint8_t(0xAB));
  big.reset();
  EXPECT_FALSE(Mapped(bits));
  EXPECT_FALSE(Mapped(bits + photo.sizeImage - 1));
}

// --- Drawing contexts and block copies --------------------------------------------------------

// Every pixel of a bitmap holds its own position and a tag naming the bitmap, so a copied pixel
// shows where it came from.
struct Pixel {
  // x and y are stored in single bytes, so painted bitmaps must stay under 256 pixels on each
  // side.
  uint8_t x, y, tag;
  bool operator==(const Pixel&) const = default;
};

// Byte 0 gets x, byte 1 gets y and byte 2 gets the tag, written through Row so the row order of
// the bitmap does not matter.
void Paint(CDib& dib, uint8_t tag) {
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) {
      uint8_t* p = dib.Row(y) + 3 * x;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = tag;
    }
}

// Indexed [x][y], read through Row, so top-down and bottom-up bitmaps compare alike.
std::vector<std::vector<Pixel>> Snapshot(const CDib& dib) {
  std::vector<std::vector<Pixel>> pixels(size_t(dib.Width()), std::vector<Pixel>(size_t(dib.Height())));
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) {
      const uint8_t* p = dib.Row(y) + 3 * x;
      pixels[size_t(x)][size_t(y)] = {p[0], p[1], p[2]};
    }
  return pixels;
}

struct BlitCase {
  const char* name;
  bool sameBitmap;
  Rect clip;  // narrows the destination's clip rectangle; empty: none
  // dx and dy place the block in the destination, w and h size it, and sx and sy place it in the
  // source.
  int dx, dy, w, h, sx, sy;
};

// The destination is 8 by 6, the other source 5 by 4. What lands where is worked out from the
// pixels as they were before the copy, which is what an overlapping copy must give too.
void CheckBlit(const BlitCase& c) {
  SCOPED_TRACE(c.name);
  auto target = CDib::Create(MakeHeader24(8, 6));
  auto other = CDib::Create(MakeHeader24(5, 4));
  Paint(*target, 1);
  Paint(*other, 2);
  CDrawContext to(target.get());
  CDrawContext from(c.sameBitmap ? target.get() : other.get());
  // When a clip is given, it is narrowed before the snapshots are taken.
  if (!c.clip.IsEmpty()) to.IntersectClipRect(c.clip);
  const CDib& source = c.sameBitmap ? *target : *other;
  // Both snapshots are taken before BitBlt. When source and target are the same bitmap,
  // sourceBefore therefore holds the pixels as they were before any were overwritten.
  const auto before = Snapshot(*target);
  const auto sourceBefore = Snapshot(source);

  to.BitBlt(c.dx, c.dy, c.w, c.h, from, c.sx, c.sy);

  const auto after = Snapshot(*target);
  const Rect clip = c.clip.IsEmpty() ? Rect{0, 0, 8, 6} : c.clip;
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 6; ++v) {
      // (a, b) is the pixel's offset inside the block and (x, y) the source pixel it would take.
      // For "negative destination" (dx -2, dy -1), destination (0, 0) has a = 2, b = 1 and takes
      // source (2, 1).
      const int a = u - c.dx, b = v - c.dy, x = c.sx + a, y = c.sy + b;
      // A pixel changes only when it lies inside the block, the clip and the source bitmap; every
      // other pixel must keep its old value.
      const bool copied = a >= 0 && a < c.w && b >= 0 && b < c.h && u >= clip.left && u < clip.right &&
                          v >= clip.top && v < clip.bottom && x >= 0 && x < source.Width() && y >= 0 &&
                          y < source.Height();
      const Pixel expected = copied ? sourceBefore[size_t(x)][size_t(y)] : before[size_t(u)][size_t(v)];
      EXPECT_EQ(after[size_t(u)][size_t(v)], expected) << "pixel " << u << ", " << v;
    }
  }
}

// For "past the source", the 5 by 4 source read from (2, 1) fills only destination columns 0 to 2
// and rows 0 to 2. A width of zero or a negative height copies nothing.
TEST(DrawContextTest, BitBltClipsToBothBitmapsAndTheClipRectangle) {
  const BlitCase cases[] = {
      {"inside", false, {}, 1, 1, 3, 2, 1, 1},
      {"whole source", false, {}, 2, 1, 5, 4, 0, 0},
      {"past the right and bottom of the destination", false, {}, 6, 4, 5, 4, 0, 0},
      {"negative destination", false, {}, -2, -1, 5, 4, 0, 0},
      {"past the source", false, {}, 0, 0, 8, 6, 2, 1},
      {"negative source", false, {}, 0, 0, 5, 4, -2, -3},
      {"clip rectangle", false, {2, 1, 4, 3}, 0, 0, 5, 4, 0, 0},
      {"clip rectangle and negative destination", false, {1, 0, 3, 6}, -1, -1, 5, 4, 0, 0},
      {"wholly outside", false, {}, 8, 0, 5, 4, 0, 0},
      {"source wholly outside", false, {}, 0, 0, 5, 4, 5, 0},
      {"no width", false, {}, 0, 0, 0, 4, 0, 0},
      {"negative height", false, {}, 0, 0, 3, -4, 0, 0},
  };
  for (const BlitCase& c : cases) CheckBlit(c);
}

// Overlapping copies in each direction are checked against the snapshot taken before the copy, so
// every source pixel must be read before it is overwritten.
TEST(DrawContextTest, BitBltWithinOneBitmapCopiesOverlappingBlocksAsTheyWere) {
  const BlitCase cases[] = {
      {"down by one row", true, {}, 0, 1, 8, 5, 0, 0},
      {"up by one row", true, {}, 0, 0, 8, 5, 0, 1},
      {"down and right", true, {}, 2, 2, 6, 4, 0, 0},
      {"up and left", true, {}, 0, 0, 6, 4, 2, 2},
      {"right along the rows", true, {}, 1, 0, 7, 6, 0, 0},
      {"left along the rows", true, {}, 0, 0, 7, 6, 1, 0},
      {"onto itself", true, {}, 0, 0, 8, 6, 0, 0},
      {"down, partly outside", true, {}, -1, 3, 8, 6, 0, 0},
      {"up, clipped", true, {0, 0, 8, 3}, 0, 0, 8, 6, 0, 2},
  };
  for (const BlitCase& c : cases) CheckBlit(c);
}

// One context is passed as both destination and source. Rows 2 to 5 must receive the former rows 0
// to 3.
TEST(DrawContextTest, BitBltOntoTheSameContextAsSource) {
  auto target = CDib::Create(MakeHeader24(8, 6));
  Paint(*target, 1);
  const auto before = Snapshot(*target);
  CDrawContext dc(target.get());
  dc.BitBlt(0, 2, 8, 4, dc, 0, 0);
  const auto after = Snapshot(*target);
  for (int x = 0; x < 8; ++x)
    for (int y = 2; y < 6; ++y) EXPECT_EQ(after[size_t(x)][size_t(y)], before[size_t(x)][size_t(y - 2)]);
}

// CreateCompatible starts the memory context with a 1 by 1 stock bitmap. SelectBitmap returns the
// bitmap it replaces and resets the clip to the new bitmap's bounds, here right 5 and bottom 4.
TEST(DrawContextTest, MemoryContextStartsWithAStockBitmap) {
  auto surface = CDib::Create(MakeHeader24(8, 6));
  CDrawContext window(surface.get());
  EXPECT_EQ(window.Selected(), surface.get());
  auto memory = window.CreateCompatible();
  ASSERT_NE(memory, nullptr);
  CDib* stock = memory->Selected();
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->Width(), 1);
  EXPECT_EQ(stock->Height(), 1);

  auto bitmap = CDib::Create(MakeHeader24(5, 4));
  EXPECT_EQ(memory->SelectBitmap(bitmap.get()), stock);
  EXPECT_EQ(memory->Selected(), bitmap.get());
  const Rect clip = memory->ClipRect();
  EXPECT_EQ(clip.right, 5);
  EXPECT_EQ(clip.bottom, 4);
  EXPECT_EQ(memory->SelectBitmap(stock), bitmap.get());
}

// Clips start at the bitmap bounds and each call intersects with them. {-5, 2, 20, 4} gives {0, 2,
// 8, 4}, and then {3, 0, 5, 6} gives {3, 2, 5, 4}.
TEST(DrawContextTest, IntersectClipRectOnlyNarrows) {
  auto surface = CDib::Create(MakeHeader24(8, 6));
  CDrawContext dc(surface.get());
  dc.IntersectClipRect({-5, 2, 20, 4});
  Rect clip = dc.ClipRect();
  EXPECT_EQ(clip.left, 0);
  EXPECT_EQ(clip.top, 2);
  EXPECT_EQ(clip.right, 8);
  EXPECT_EQ(clip.bottom, 4);
  dc.IntersectClipRect({3, 0, 5, 6});
  clip = dc.ClipRect();
  EXPECT_EQ(clip.left, 3);
  EXPECT_EQ(clip.right, 5);
  EXPECT_EQ(clip.top, 2);
  EXPECT_EQ(clip.bottom, 4);
}

// Writes every pixel it may: the box, within the clip and the bitmap, in one colour.
class CFillingTextRenderer : public CTextRenderer {
 public:
  // Every text measures 4 by 2.
  Point Measure(const std::string&) override { return {4, 2}; }
  // Writes 77 into byte 2 of each pixel, which differs from the tags 1 and 2 that Paint wrote
  // there, so every written pixel shows as changed.
  void Draw(CDib& bitmap, const Rect& clip, const Rect& box, const std::string&, bool) override {
    // The loop bounds are the intersection of the clip, the box and the bitmap.
    for (int y = std::max({clip.top, box.top, 0}); y < std::min({clip.bottom, box.bottom, bitmap.Height()}); ++y)
      for (int x = std::max({clip.left, box.left, 0}); x < std::min({clip.right, box.right, bitmap.Width()}); ++x)
        bitmap.Row(y)[3 * x + 2] = 77;
  }
};

struct TouchCase {
  const char* name;
  Rect clip;  // empty: none
  void (*draw)(CDrawContext& dc, CDrawContext& other);
};

// A window shows only what its context touched, so the touched rectangle must be exactly the
// box around the pixels the operations changed: larger costs time, smaller leaves stale pixels.
TEST(DrawContextTest, TouchedIsTheBoxOfEveryPixelWritten) {
  constexpr ColorRef red = MakeRgb(200, 0, 0);
  // "fill outside the clip" changes no pixel, and neither does "text measured only" with
  // DT_CALCRECT, so in both cases Touched must be empty.
  const TouchCase cases[] = {
      {"nothing", {}, [](CDrawContext&, CDrawContext&) {}},
      {"fill", {}, [](CDrawContext& dc, CDrawContext&) { dc.FillSolidRect({1, 2, 4, 3}, red); }},
      {"fill clipped", {2, 0, 5, 6}, [](CDrawContext& dc, CDrawContext&) { dc.FillSolidRect({0, 1, 8, 3}, red); }},
      {"fill outside the clip", {0, 0, 2, 2},
       [](CDrawContext& dc, CDrawContext&) { dc.FillSolidRect({4, 4, 6, 6}, red); }},
      {"fill past the bitmap", {}, [](CDrawContext& dc, CDrawContext&) { dc.FillSolidRect({6, -3, 20, 2}, red); }},
      {"two fills", {},
       [](CDrawContext& dc, CDrawContext&) {
         dc.FillSolidRect({1, 1, 2, 2}, red);
         dc.FillSolidRect({5, 3, 7, 5}, red);
       }},
      {"blit clipped to the source", {},
       [](CDrawContext& dc, CDrawContext& other) { dc.BitBlt(4, 3, 9, 9, other, 1, 1); }},
      {"blit clipped", {1, 1, 3, 6}, [](CDrawContext& dc, CDrawContext& other) { dc.BitBlt(0, 0, 5, 4, other, 0, 0); }},
      {"line", {},
       [](CDrawContext& dc, CDrawContext&) {
         dc.SelectPen({red, 1});
         dc.MoveTo(6, 1);
         dc.LineTo(1, 4);
       }},
      {"wide line clipped", {0, 0, 8, 3},
       [](CDrawContext& dc, CDrawContext&) {
         // A 3-pixel pen spreads the vertical line sideways, and the clip cuts it off at row 3.
         dc.SelectPen({red, 3});
         dc.MoveTo(2, 1);
         dc.LineTo(2, 5);
       }},
      {"text", {0, 0, 6, 6},
       [](CDrawContext& dc, CDrawContext&) {
         Rect box{3, 2, 9, 4};
         dc.DrawText("a", box, DT_CENTER);
       }},
      {"text measured only", {},
       [](CDrawContext& dc, CDrawContext&) {
         Rect box{3, 2, 9, 4};
         dc.DrawText("a", box, DT_CALCRECT);
       }},
  };
  CFillingTextRenderer text;
  // Installs the renderer for all drawing contexts. It is removed at the end, because the renderer
  // lives only on this test's stack.
  SetTextRenderer(&text);
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = CDib::Create(MakeHeader24(8, 6));
    auto source = CDib::Create(MakeHeader24(5, 4));
    Paint(*target, 1);
    Paint(*source, 2);
    CDrawContext dc(target.get()), other(source.get());
    if (!c.clip.IsEmpty()) dc.IntersectClipRect(c.clip);
    const auto before = Snapshot(*target);
    c.draw(dc, other);
    const auto after = Snapshot(*target);
    // Starts inverted, so the box stays empty until the first changed pixel, and the min and max
    // then grow it to cover each changed pixel.
    Rect changed{8, 6, 0, 0};
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 6; ++y) {
        if (after[size_t(x)][size_t(y)] == before[size_t(x)][size_t(y)]) continue;
        changed = {std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                   std::max(changed.bottom, y + 1)};
      }
    const Rect touched = dc.Touched();
    // When nothing changed, Touched only has to be empty; its coordinates are not compared.
    if (changed.IsEmpty()) {
      EXPECT_TRUE(touched.IsEmpty());
      continue;
    }
    EXPECT_EQ(touched.left, changed.left);
    EXPECT_EQ(touched.top, changed.top);
    EXPECT_EQ(touched.right, changed.right);
    EXPECT_EQ(touched.bottom, changed.bottom);
  }
  SetTextRenderer(nullptr);
}

// --- File dialog helpers ----------------------------------------------------------------------

TEST(FileDialogTest, SplitFilterPairsDescriptionsWithPatterns) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Pairs are separated by "|", and "||" ends the filter, so "a|*.a||b|*.b||" yields only the
  // first pair. The closing "||" may be left out, and a description without a pattern yields
  // nothing.
  struct Case {
    const char* filter;
    Pairs expected;
  };
  const Case cases[] = {
      {"BMP;JPG;JPEG;GIF;ICO;PNG;TIF|*.bmp;*.jpg;*.jpeg;*.gif;*.ico;*.png;*.tif||",
       {{"BMP;JPG;JPEG;GIF;ICO;PNG;TIF", "*.bmp;*.jpg;*.jpeg;*.gif;*.ico;*.png;*.tif"}}},
      {"BMP files(*.bmp)|*.bmp|JPG files(*.jpg)|*.jpg|PNG files(*.png)|*.png||",
       {{"BMP files(*.bmp)", "*.bmp"}, {"JPG files(*.jpg)", "*.jpg"}, {"PNG files(*.png)", "*.png"}}},
      {"all files|*||", {{"all files", "*"}}},
      {"all files|*", {{"all files", "*"}}},
      {"a|*.a||b|*.b||", {{"a", "*.a"}}},
      {"description only||", {}},
      {"", {}},
      {"||", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(SplitFilter(c.filter), c.expected);
  }
}

// A dialog's line shows the patterns once, also for a description that carries them already.
TEST(FileDialogTest, FilterLabelShowsEachPatternOnce) {
  // FilterLabel puts a space before the parenthesis and appends the patterns with ";" turned into
  // spaces. It appends nothing when the description already ends with those same patterns in
  // parentheses, separated by spaces or semicolons; "Only (*.a)" lists fewer patterns, so the full
  // list is appended.
  const struct {
    const char* description;
    const char* patterns;
    const char* expected;
  } cases[] = {
      {"BMP files(*.bmp)", "*.bmp", "BMP files (*.bmp)"},
      {"WebP files(*.webp)", "*.webp", "WebP files (*.webp)"},
      {"Meshmorph deformations (*.mmwarp)", "*.mmwarp", "Meshmorph deformations (*.mmwarp)"},
      {"All supported images", "*.bmp;*.jpg;*.png", "All supported images (*.bmp *.jpg *.png)"},
      {"Some (*.a *.b)", "*.a;*.b", "Some (*.a *.b)"},
      {"Some (*.a;*.b)", "*.a;*.b", "Some (*.a *.b)"},
      {"Only (*.a)", "*.a;*.b", "Only (*.a) (*.a *.b)"},
      {"all files", "*", "all files (*)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterLabel(c.description, c.patterns), c.expected) << c.description;
}

// The extension is added only when the last path component has no dot; dots in directories do not
// count. An empty extension, a path ending in a separator or an empty path comes back unchanged.
TEST(FileDialogTest, ApplyDefaultExtensionOnlyToANameWithoutOne) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/u/pics/cat", "bmp", "/home/u/pics/cat.bmp"},
      {"/home/u/pics/cat.png", "bmp", "/home/u/pics/cat.png"},
      {"/home/u.v/cat", "bmp", "/home/u.v/cat.bmp"},
      {"D:\\pics.old\\cat", "bmp", "D:\\pics.old\\cat.bmp"},
      {"cat", "bmp", "cat.bmp"},
      {"cat", "", "cat"},
      {"/home/u/", "bmp", "/home/u/"},
      {"", "bmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " + " << c.extension);
    EXPECT_EQ(ApplyDefaultExtension(c.path, c.extension), c.expected);
  }
}

// --- Services and the current directory -------------------------------------------------------

TEST(ServicesTest, RecordingServicesStandInForTheirLifetime) {
  FileDialogRequest request;
  {
    // While services lives, Services() returns it, so the message box is recorded and the queued
    // answer comes back from the dialog.
    CRecordingServices services;
    Services().MessageBox("Image too small!", "");
    services.QueueDialogAnswer(std::string("/home/u/cat"));
    const auto answer = Services().RunFileDialog(request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->front(), "/home/u/cat");  // no default extension was asked for
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "Image too small!");
  }
  // The silent defaults are back: they cancel every dialog.
  EXPECT_FALSE(Services().RunFileDialog(request).has_value());
  // Outside the recording scope, no message is waiting to be pumped.
  EXPECT_FALSE(Services().PumpOneMessage());
}

// Six levels of 120 characters make the path over 720 characters long before the temporary prefix,
// so any truncated read would fail the size check or the comparison.
TEST(ServicesTest, CurrentDirectoryIsReadWholeHoweverLong) {
  const std::string start = CurrentDirectory();
  ASSERT_FALSE(start.empty());
  std::string pattern = (fs::temp_directory_path() / "meshmorph-cwd-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so it is handed the string's writable buffer.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path deep = pattern;
  for (int level = 0; level < 6; ++level) deep /= std::string(120, char('k' + level));
  fs::create_directories(deep);

  ASSERT_TRUE(SetCurrentDirectory(deep.string()));
  const std::string current = CurrentDirectory();
  EXPECT_GT(current.size(), 700u);
  // Compared with the canonical path, since the temporary directory may itself be reached through
  // a symbolic link.
  EXPECT_EQ(current, fs::canonical(deep).string());
  // A failed SetCurrentDirectory returns false and leaves the current directory where it was.
  EXPECT_FALSE(SetCurrentDirectory(""));
  EXPECT_FALSE(SetCurrentDirectory((deep / "missing").string()));
  EXPECT_EQ(CurrentDirectory(), current);

  // Returns to the starting directory before the tree is removed, so the tree is not the current
  // directory while it is deleted.
  ASSERT_TRUE(SetCurrentDirectory(start));
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}

}  // namespace
}  // namespace platform
