// The TIFF writer: blue-first rows reach the file in TIFF's red-first order, samples of 16
// bits reach it exactly, and a failing
// file, a missing row, an empty picture or a sample size it does not write make it fail.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/TiffWriter.h"

namespace {

using image::TiffPixelOrder;

// Each byte is the low eight bits of one draw from a Mersenne Twister seeded with seed, so a given
// seed gives the same bytes on every run and every platform.
std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = uint8_t(random());
  return bytes;
}

// The row callback captures bytes by reference, so the vector must outlive every use of the
// returned picture. Row y starts at y times width times channels bytes: at width 7 with 4
// channels, row 2 starts at byte 56.
image::TiffPicture Picture(int32_t width, int32_t height, TiffPixelOrder order, int channels,
                           const std::vector<uint8_t>& bytes) {
  image::TiffPicture picture;
  picture.width = width;
  picture.height = height;
  picture.order = order;
  const size_t rowBytes = size_t(width) * size_t(channels);
  picture.row = [&bytes, rowBytes](int32_t y) -> const void* { return bytes.data() + size_t(y) * rowBytes; };
  return picture;
}

// written is false when tmpfile fails or WriteTiff returns false; the bytes that reached the file
// are returned either way.
std::vector<uint8_t> Encode(const image::TiffPicture& picture, bool& written) {
  std::FILE* file = std::tmpfile();
  written = file && image::WriteTiff(file, picture);
  std::vector<uint8_t> bytes;
  if (file) {
    // Flushing first makes ftell count the bytes still held in the stdio buffer, not only those
    // already handed to the system.
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::rewind(file);
    // A short read yields an empty result rather than a partial file.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
  }
  return bytes;
}

// Taking the bytes by value leaves the caller's vector untouched. Swapping the first and third
// sample of each pixel leaves alpha in place when there are four channels.
std::vector<uint8_t> RedAndBlueSwapped(std::vector<uint8_t> bytes, int channels) {
  for (size_t i = 0; i + 2 < bytes.size(); i += size_t(channels)) std::swap(bytes[i], bytes[i + 2]);
  return bytes;
}

// The file written from blue-first rows must equal, byte for byte, the one written from the same
// pixels given red-first.
TEST(TiffWriterTest, BlueFirstRowsGiveTheFileOfTheRedFirstOnes) {
  const struct {
    int32_t width, height;
    TiffPixelOrder redFirst, blueFirst;
    int channels;
  } cases[] = {{1, 1, TiffPixelOrder::kRgb, TiffPixelOrder::kBgr, 3},
               {7, 5, TiffPixelOrder::kRgba, TiffPixelOrder::kBgra, 4},
               {641, 333, TiffPixelOrder::kRgb, TiffPixelOrder::kBgr, 3}};  // several strips
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const std::vector<uint8_t> red = Noise(size_t(c.width) * size_t(c.height) * size_t(c.channels), 3);
    const std::vector<uint8_t> blue = RedAndBlueSwapped(red, c.channels);
    bool fromRed = false, fromBlue = false;
    const std::vector<uint8_t> redFile = Encode(Picture(c.width, c.height, c.redFirst, c.channels, red), fromRed);
    const std::vector<uint8_t> blueFile = Encode(Picture(c.width, c.height, c.blueFirst, c.channels, blue), fromBlue);
    ASSERT_TRUE(fromRed);
    ASSERT_TRUE(fromBlue);
    EXPECT_EQ(redFile, blueFile);
    // Swapping blue back must give red again, which holds only if the writer left the caller's
    // bytes as they were.
    EXPECT_EQ(red, RedAndBlueSwapped(blue, c.channels)) << "the caller's rows are left as they were";
  }
}

TEST(TiffWriterTest, MissingRowEmptyPictureOrUnwrittenSampleSizeFails) {
  const std::vector<uint8_t> source = Noise(8 * 8 * 3, 1);
  image::TiffPicture picture = Picture(8, 8, TiffPixelOrder::kRgb, 3, source);
  const auto rows = picture.row;
  // The original callback is copied out beforehand, so the new one calls it rather than itself;
  // row 5, in the middle of the picture, comes back null.
  picture.row = [&rows](int32_t y) { return y == 5 ? nullptr : rows(y); };
  bool written = true;
  Encode(picture, written);
  EXPECT_FALSE(written) << "a missing row";
  // The good rows are restored before the next case, so each write has exactly one thing wrong
  // with it.
  picture.row = rows;
  picture.height = 0;
  Encode(picture, written);
  EXPECT_FALSE(written) << "no rows at all";
  picture.height = 8;
  picture.bitsPerSample = 12;
  Encode(picture, written);
  EXPECT_FALSE(written) << "12-bit samples are not written";
}

// Samples of 16 bits reach the file as 16 bits, exactly, as libtiff reads them back, in
// red-first and blue-first orders, with and without opacity.
TEST(TiffWriterTest, SixteenBitSamplesReachTheFileExactly) {
  std::mt19937 random(9);
  const struct {
    TiffPixelOrder order;
    int channels;
  } cases[] = {{TiffPixelOrder::kRgb, 3}, {TiffPixelOrder::kRgba, 4}, {TiffPixelOrder::kBgr, 3}, {TiffPixelOrder::kBgra, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    const int32_t width = 301, height = 230;  // several strips
    std::vector<uint16_t> samples(size_t(width) * height * size_t(c.channels));
    for (uint16_t& sample : samples) sample = uint16_t(random());
    image::TiffPicture picture;
    picture.width = width;
    picture.height = height;
    picture.order = c.order;
    picture.bitsPerSample = 16;
    // The arithmetic is in 16-bit elements, not bytes, because samples holds uint16_t.
    picture.row = [&](int32_t y) -> const void* { return samples.data() + size_t(y) * size_t(width) * size_t(c.channels); };
    // A named file from mkstemp is used because TIFFOpen opens the result again by its path.
    char path[] = "/tmp/tiff16XXXXXX";
    const int descriptor = ::mkstemp(path);
    ASSERT_GE(descriptor, 0);
    std::FILE* file = ::fdopen(descriptor, "w+b");
    ASSERT_TRUE(image::WriteTiff(file, picture));
    std::fclose(file);
    TIFF* tiff = TIFFOpen(path, "r");
    ASSERT_NE(tiff, nullptr);
    uint16_t bits = 0, perPixel = 0;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &perPixel);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(perPixel, c.channels);
    std::vector<uint16_t> read(samples.size());
    for (int32_t y = 0; y < height; ++y) {
      // The scanline is read into the uint16_t buffer, and a return of 1 means the row was read.
      ASSERT_EQ(TIFFReadScanline(tiff, read.data() + size_t(y) * size_t(width) * size_t(c.channels), uint32_t(y)), 1);
    }
    TIFFClose(tiff);
    ::unlink(path);
    std::vector<uint16_t> expected = samples;
    // Blue-first input is stored red-first in the file, so the expected samples get the same swap.
    if (c.order == TiffPixelOrder::kBgr || c.order == TiffPixelOrder::kBgra) {
      for (size_t i = 0; i + 2 < expected.size(); i += size_t(c.channels)) std::swap(expected[i], expected[i + 2]);
    }
    EXPECT_TRUE(read == expected);
  }
}

TEST(TiffWriterTest, FullDiskFailsWithItsErrno) {
  // Every write to /dev/full fails with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Noise does not compress, so the writes pass the file's buffer before the end.
  const std::vector<uint8_t> source = Noise(300 * 200 * 3, 2);
  // errno is cleared first, so the check below sees only what the failing write set.
  errno = 0;
  std::string problem;
  EXPECT_FALSE(image::WriteTiff(full, Picture(300, 200, TiffPixelOrder::kRgb, 3, source), &problem));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(problem.empty()) << "libtiff's own message is kept";
  std::fclose(full);
}

}  // namespace
