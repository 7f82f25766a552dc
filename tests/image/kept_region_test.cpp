// A kept rectangle of a record: it gives back exactly the samples it took, in bytes, in 16-bit
// levels or floats,
// and widening takes only the new part from the record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/KeptRegion.h"

namespace image {
namespace {

using Sample = float (*)(int plane, int32_t x, int32_t y);

float Levels(int plane, int32_t x, int32_t y) { return float((plane * 70 + x * 13 + y * 7) % 256); }
float Fractions(int plane, int32_t x, int32_t y) { return Levels(plane, x, y) + 0.375f; }
float NegativeZeroAmongLevels(int plane, int32_t x, int32_t y) { return x == 3 && y == 2 ? -0.0f : Levels(plane, x, y); }
float AboveTheLevels(int plane, int32_t x, int32_t y) { return x == 4 && y == 1 ? 256.0f : Levels(plane, x, y); }
// 16-bit levels as a picture of 16 bits holds them, on the byte scale in steps of 1/257.
float DeepLevels(int plane, int32_t x, int32_t y) { return DeepLevelSample(uint32_t((plane * 9001 + x * 4099 + y * 31) % 65536)); }
// Among them, one sample that is a hair off its level.
float OffADeepLevel(int plane, int32_t x, int32_t y) {
  return x == 2 && y == 3 ? std::nextafter(DeepLevels(plane, x, y), 300.0f) : DeepLevels(plane, x, y);
}

std::vector<CSamplePlane<float>*> Planes(CImageRecord& record) {
  if (record.colour) return {&record.red, &record.green, &record.blue};
  return {&record.grey};
}

void Fill(CImageRecord& record, Sample sample) {
  int plane = 0;
  for (CSamplePlane<float>* p : Planes(record)) {
    for (int32_t x = 0; x < record.width; ++x)
      for (int32_t y = 0; y < record.height; ++y) p->data[x][y] = sample(plane, x, y);
    ++plane;
  }
}

// Positions whose samples differ from sample(...) bit for bit, inside and outside the box.
int Differences(CImageRecord& record, Sample inside, Sample outside, const PixelBox& box) {
  int differences = 0, plane = 0;
  for (CSamplePlane<float>* p : Planes(record)) {
    for (int32_t x = 0; x < record.width; ++x) {
      for (int32_t y = 0; y < record.height; ++y) {
        const bool in = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        const float want = (in ? inside : outside)(plane, x, y), have = p->data[x][y];
        differences += std::memcmp(&want, &have, sizeof want) != 0;
      }
    }
    ++plane;
  }
  return differences;
}

float Zero(int, int32_t, int32_t) { return 0.0f; }

// A picture large enough to be gathered in several slices on the worker pool, with one sample
// that is no level in its very last column, or one negative zero there.
constexpr int32_t kLargeWidth = 1200, kLargeHeight = 400;
float LevelsToTheLastSample(int plane, int32_t x, int32_t y) {
  return plane == 2 && x == kLargeWidth - 1 && y == kLargeHeight - 1 ? 7.5f : Levels(plane, x, y);
}
float NegativeZeroInTheLastColumn(int plane, int32_t x, int32_t y) {
  return plane == 2 && x == kLargeWidth - 1 && y == 0 ? -0.0f : Levels(plane, x, y);
}

TEST(KeptRegionTest, GivesBackExactlyWhatItKept) {
  struct Case {
    const char* name;
    bool colour;
    Sample sample;
    PixelBox box;
    size_t bytesPerSample;
    int levels = kByteLevels;  // the picture's
    int32_t width = 8, height = 6;
  };
  const Case cases[] = {
      {"whole levels in bytes", true, Levels, {2, 1, 6, 4}, 1},
      {"fractions as floats", true, Fractions, {2, 1, 6, 4}, 4},
      {"negative zero stays negative", true, NegativeZeroAmongLevels, {0, 0, 7, 5}, 4},
      {"256 is no level", true, AboveTheLevels, {0, 0, 7, 5}, 4},
      {"grey", false, Fractions, {1, 2, 3, 5}, 4},
      {"clipped to the picture", true, Levels, {-3, 4, 12, 9}, 1},
      {"16-bit levels in two bytes", true, DeepLevels, {1, 0, 6, 5}, 2, kDeepLevels},
      {"16-bit grey levels in two bytes", false, DeepLevels, {0, 1, 7, 4}, 2, kDeepLevels},
      {"whole bytes of a 16-bit picture in bytes", true, Levels, {2, 1, 6, 4}, 1, kDeepLevels},
      {"a sample off its 16-bit level as floats", true, OffADeepLevel, {0, 0, 7, 5}, 4, kDeepLevels},
      {"fractions of a 16-bit picture as floats", true, Fractions, {2, 1, 6, 4}, 4, kDeepLevels},
      {"an 8-bit picture's fractions as floats", true, DeepLevels, {1, 0, 6, 5}, 4},
      {"many slices of levels", true, Levels, {0, 0, kLargeWidth - 1, kLargeHeight - 1}, 1, kByteLevels,
       kLargeWidth, kLargeHeight},
      {"a fraction in the last slice", true, LevelsToTheLastSample, {0, 0, kLargeWidth - 1, kLargeHeight - 1}, 4,
       kByteLevels, kLargeWidth, kLargeHeight},
      {"a negative zero in the last slice", true, NegativeZeroInTheLastColumn,
       {0, 0, kLargeWidth - 1, kLargeHeight - 1}, 4, kByteLevels, kLargeWidth, kLargeHeight},
      {"many slices of 16-bit levels", true, DeepLevels, {5, 3, kLargeWidth - 2, kLargeHeight - 1}, 2, kDeepLevels,
       kLargeWidth, kLargeHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRecord record(c.colour, c.width, c.height);
    record.levels = c.levels;
    Fill(record, c.sample);
    CKeptRegion kept;
    ASSERT_TRUE(kept.Keep(record, c.box));
    const PixelBox box = c.box.Clipped(c.width, c.height);
    EXPECT_EQ(kept.Box().left, box.left);
    EXPECT_EQ(kept.Box().bottom, box.bottom);
    EXPECT_EQ(kept.Bytes(), size_t(box.right - box.left + 1) * size_t(box.bottom - box.top + 1) *
                                (c.colour ? 3 : 1) * c.bytesPerSample);
    Fill(record, Zero);
    ASSERT_TRUE(kept.Put(record));
    EXPECT_EQ(Differences(record, c.sample, Zero, box), 0);
  }
}

TEST(KeptRegionTest, ExchangeSwapsTheBoxBothWays) {
  CImageRecord record(true, 8, 6);
  Fill(record, Levels);
  CKeptRegion kept;
  const PixelBox box{1, 1, 5, 3};
  ASSERT_TRUE(kept.Keep(record, box));
  Fill(record, Fractions);
  ASSERT_TRUE(kept.Exchange(record));
  EXPECT_EQ(Differences(record, Levels, Fractions, box), 0);
  ASSERT_TRUE(kept.Exchange(record));
  EXPECT_EQ(Differences(record, Fractions, Fractions, box), 0);
  CImageRecord grey(false, 8, 6), small(true, 4, 4);
  EXPECT_FALSE(kept.Exchange(grey)) << "another layout";
  EXPECT_FALSE(kept.Exchange(small)) << "a picture without the box";
}

// Copies share the kept samples; exchanging, widening or releasing one leaves the other's.
TEST(KeptRegionTest, ACopyKeepsItsSamplesWhateverBecomesOfTheOriginal) {
  CImageRecord record(true, 8, 6);
  Fill(record, Levels);
  CKeptRegion original;
  const PixelBox box{1, 1, 5, 3};
  ASSERT_TRUE(original.Keep(record, box));
  CKeptRegion copy = original, beneath;
  ASSERT_TRUE(beneath.KeepBeneath(record, box, original)) << "the same box: shared";
  Fill(record, [](int plane, int32_t x, int32_t y) { return Levels(plane, y, x); });
  ASSERT_TRUE(original.Exchange(record));
  ASSERT_TRUE(original.Widen(record, {0, 0, 7, 5}));
  original.Release();
  for (const CKeptRegion* kept : {&copy, &beneath}) {
    Fill(record, Zero);
    ASSERT_TRUE(kept->Put(record));
    EXPECT_EQ(Differences(record, Levels, Zero, box), 0);
  }
}

TEST(KeptRegionTest, WideningTakesOnlyTheNewPartFromTheRecord) {
  CImageRecord record(true, 8, 6);
  Fill(record, Levels);
  CKeptRegion kept;
  ASSERT_TRUE(kept.Keep(record, {2, 2, 3, 3}));
  // The record changes inside the kept box only, as a drag changes the shown picture.
  for (CSamplePlane<float>* p : Planes(record))
    for (int32_t x = 2; x <= 3; ++x)
      for (int32_t y = 2; y <= 3; ++y) p->data[x][y] = 0.5f;
  ASSERT_TRUE(kept.Widen(record, {0, 1, 6, 2}));
  const PixelBox widened{0, 1, 6, 3};
  EXPECT_EQ(kept.Box().left, widened.left);
  EXPECT_EQ(kept.Box().top, widened.top);
  EXPECT_EQ(kept.Box().right, widened.right);
  EXPECT_EQ(kept.Box().bottom, widened.bottom);
  EXPECT_EQ(kept.Bytes(), size_t(7 * 3 * 3)) << "still whole levels";
  Fill(record, Fractions);
  ASSERT_TRUE(kept.Put(record));
  EXPECT_EQ(Differences(record, Levels, Fractions, widened), 0);
  // A box already inside changes nothing.
  ASSERT_TRUE(kept.Widen(record, {1, 1, 2, 2}));
  EXPECT_EQ(kept.Box().right, widened.right);
}


// The picture Put of another kept region would make, kept over a box that overlaps that
// region's only in part: its samples where both boxes meet, the record's elsewhere.
TEST(KeptRegionTest, KeepingBeneathTakesTheOtherRegionsSamplesWhereItHasThem) {
  CImageRecord record(true, 8, 6);
  Fill(record, Levels);
  CKeptRegion under;
  ASSERT_TRUE(under.Keep(record, {2, 1, 5, 4}));
  Fill(record, Fractions);
  CKeptRegion beneath;
  const PixelBox box{4, 3, 7, 5};
  ASSERT_TRUE(beneath.KeepBeneath(record, box, under));
  EXPECT_EQ(beneath.Box().left, 4);
  EXPECT_EQ(beneath.Box().bottom, 5);
  Fill(record, Zero);
  ASSERT_TRUE(beneath.Put(record));
  const PixelBox both{4, 3, 5, 4};
  int plane = 0;
  for (CSamplePlane<float>* p : Planes(record)) {
    for (int32_t x = 0; x < 8; ++x) {
      for (int32_t y = 0; y < 6; ++y) {
        const bool inBox = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        const bool inBoth = x >= both.left && x <= both.right && y >= both.top && y <= both.bottom;
        const float want = inBoth ? Levels(plane, x, y) : inBox ? Fractions(plane, x, y) : 0.0f;
        EXPECT_EQ(p->data[x][y], want) << plane << " " << x << " " << y;
      }
    }
    ++plane;
  }
  CImageRecord grey(false, 8, 6);
  EXPECT_FALSE(beneath.KeepBeneath(grey, box, under)) << "another layout";
}

// The same of a 16-bit picture: what the region beneath takes from the other one, kept in
// 16-bit levels, comes back exactly, and so does what widening adds.
float OtherDeepLevels(int plane, int32_t x, int32_t y) { return DeepLevels(plane, y, x + 1); }
TEST(KeptRegionTest, SixteenBitLevelsStayExactBeneathAndWidened) {
  CImageRecord record(true, 8, 6);
  record.levels = kDeepLevels;
  Fill(record, DeepLevels);
  CKeptRegion under;
  ASSERT_TRUE(under.Keep(record, {2, 1, 5, 4}));
  Fill(record, OtherDeepLevels);
  CKeptRegion beneath;
  const PixelBox box{4, 3, 7, 5};
  ASSERT_TRUE(beneath.KeepBeneath(record, box, under));
  EXPECT_EQ(beneath.Bytes(), size_t(4 * 3 * 3 * 2));
  ASSERT_TRUE(under.Widen(record, {0, 0, 7, 5}));
  EXPECT_EQ(under.Bytes(), size_t(8 * 6 * 3 * 2));
  for (CKeptRegion* kept : {&beneath, &under}) {
    Fill(record, Zero);
    ASSERT_TRUE(kept->Put(record));
    const PixelBox inner{4, 3, 5, 4}, first{2, 1, 5, 4};
    int plane = 0, wrong = 0;
    for (CSamplePlane<float>* p : Planes(record)) {
      for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 6; ++y) {
          const auto in = [&](const PixelBox& b) { return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom; };
          const float want = kept == &beneath ? (in(inner) ? DeepLevels(plane, x, y) : in(box) ? OtherDeepLevels(plane, x, y) : 0.0f)
                                              : (in(first) ? DeepLevels(plane, x, y) : OtherDeepLevels(plane, x, y));
          wrong += std::memcmp(&want, &p->data[x][y], sizeof want) != 0;
        }
      ++plane;
    }
    EXPECT_EQ(wrong, 0) << (kept == &beneath ? "beneath" : "widened");
  }
}

}  // namespace
}  // namespace image
