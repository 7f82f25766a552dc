// The PNG writer: every pixel order, of 8 or 16 bits, reaches the file exactly, as an independent decoder reads it,
// and a failing file or a missing row makes it fail.

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <random>
#include <vector>

#include "image/PngWriter.h"

namespace {

using image::PngPixelOrder;

// Three bytes per pixel for kRgb and kBgr and four for any other order; the tests below pass only
// these four orders.
int Channels(PngPixelOrder order) { return order == PngPixelOrder::kRgb || order == PngPixelOrder::kBgr ? 3 : 4; }

// Random bytes in the given order, top row first, rows packed.
std::vector<uint8_t> Noise(int32_t width, int32_t height, PngPixelOrder order, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so a failing case can be rerun exactly.
  std::mt19937 random(seed);
  // Cast to size_t first so the product is not taken in int; a 7 by 5 kBgr picture gets 7 * 5 * 3
  // = 105 bytes.
  std::vector<uint8_t> bytes(size_t(width) * height * Channels(order));
  // Each 32-bit draw is cut to its low byte, so every byte value from 0 to 255 can occur in any
  // channel.
  for (uint8_t& byte : bytes) byte = uint8_t(random());
  return bytes;
}

image::PngPicture Picture(int32_t width, int32_t height, PngPixelOrder order, const std::vector<uint8_t>& bytes) {
  image::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.order = order;
  const size_t rowBytes = size_t(width) * Channels(order);
  // The lambda holds bytes by reference, so the returned picture must not outlive the vector. Row
  // y starts y * rowBytes in: at 641 wide in kBgr, rowBytes is 1923 and row 2 starts at byte 3846.
  picture.row = [&bytes, rowBytes](int32_t y) { return bytes.data() + size_t(y) * rowBytes; };
  return picture;
}

// The file's pixels as red, green, blue (and alpha when it has any), read by libpng's own reader.
bool Decode(const std::vector<uint8_t>& file, bool alpha, png_image& header, std::vector<uint8_t>& pixels) {
  // The simplified libpng reader wants a zeroed png_image with only its version set before
  // begin_read.
  header = {};
  header.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&header, file.data(), file.size())) return false;
  // Whether the file stores alpha is read before format is overwritten with the requested layout,
  // so a file whose alpha presence does not match the order fails even when its pixels match.
  const bool fileHasAlpha = (header.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  header.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // With an 8-bit RGB or RGBA format this is width * height * 3 or * 4 bytes, rows packed top
  // first.
  pixels.resize(PNG_IMAGE_SIZE(header));
  // A row stride of 0 lets libpng use the packed stride; no background colour or colour map is
  // needed for an RGB or RGBA result.
  return png_image_finish_read(&header, nullptr, pixels.data(), 0, nullptr) && fileHasAlpha == alpha;
}

std::vector<uint8_t> Encode(const image::PngPicture& picture, bool& written) {
  // If tmpfile fails, written is false and WritePng is never called.
  std::FILE* file = std::tmpfile();
  written = file && image::WritePng(file, picture);
  std::vector<uint8_t> bytes;
  if (file) {
    // Flushing first makes ftell and the later fread see every byte the writer has buffered; the
    // position after writing is taken as the file's length.
    std::fflush(file);
    bytes.resize(size_t(std::ftell(file)));
    std::rewind(file);
    // A short read empties the result, so the decoders that follow fail rather than reading a
    // cut-off file.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
  }
  return bytes;
}

TEST(PngWriterTest, EveryPixelOrderDecodesToTheSamePixels) {
  struct Case {
    int32_t width, height;
    PngPixelOrder order;
  };
  // One pixel; odd widths; a picture large enough for several compressed blocks.
  const Case cases[] = {{1, 1, PngPixelOrder::kRgb}, {7, 5, PngPixelOrder::kBgr},  {5, 3, PngPixelOrder::kRgba},
                        {3, 7, PngPixelOrder::kBgra}, {641, 97, PngPixelOrder::kBgr}, {333, 65, PngPixelOrder::kBgra}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " order " << int(c.order));
    // Each case gets its own seed from its size, for example 7 * 31 + 5 = 222 for the 7 by 5 case.
    const std::vector<uint8_t> source = Noise(c.width, c.height, c.order, uint32_t(c.width * 31 + c.height));
    bool written = false;
    const std::vector<uint8_t> file = Encode(Picture(c.width, c.height, c.order, source), written);
    ASSERT_TRUE(written);
    const int channels = Channels(c.order);
    png_image header;
    std::vector<uint8_t> decoded;
    // Asking for RGBA exactly when the order has four channels also requires the file to carry
    // alpha exactly then.
    ASSERT_TRUE(Decode(file, channels == 4, header, decoded));
    ASSERT_EQ(header.width, png_uint_32(c.width));
    ASSERT_EQ(header.height, png_uint_32(c.height));
    // The decoder always returns red first. For a blue-first order, source byte 0 is blue and byte
    // 2 is red, so the two are swapped before comparing; green and alpha keep their places.
    const bool blueFirst = c.order == PngPixelOrder::kBgr || c.order == PngPixelOrder::kBgra;
    size_t differences = 0;
    for (size_t pixel = 0; pixel < size_t(c.width) * c.height; ++pixel) {
      const uint8_t* in = &source[pixel * channels];
      const uint8_t* out = &decoded[pixel * channels];
      const uint8_t red = blueFirst ? in[2] : in[0], blue = blueFirst ? in[0] : in[2];
      // Counting mismatches gives one failure per case instead of one for each of up to 62,177
      // pixels.
      differences += out[0] != red || out[1] != in[1] || out[2] != blue || (channels == 4 && out[3] != in[3]);
    }
    EXPECT_EQ(differences, 0u);
  }
}

// A file's bit depth and samples as libpng's own reader gives them, 16-bit samples most
// significant byte first as stored, made native.
struct MemoryReader {
  const std::vector<uint8_t>* file;
  size_t at = 0;
};
// libpng calls this for each read. Asking past the end raises png_error, which jumps back to the
// setjmp in DecodeSixteen so that read stays false.
void ReadFromMemory(png_structp png, png_bytep into, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->at + count > reader->file->size()) png_error(png, "past the end");
  std::memcpy(into, reader->file->data() + reader->at, count);
  reader->at += count;
}
// Samples are filled only when the depth is 16; at any other depth it still returns true with
// samples untouched, so callers check depth.
bool DecodeSixteen(const std::vector<uint8_t>& file, int& depth, int& channels, std::vector<uint16_t>& samples) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file};
  bool read = false;
  // setjmp returns 0 on the direct call; a libpng error jumps back here with a non-zero value and
  // skips straight to the cleanup.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    depth = png_get_bit_depth(png, info);
    channels = png_get_channels(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (depth == 16) {
      samples.assign(size_t(width) * height * size_t(channels), 0);
      for (png_uint_32 y = 0; y < height; ++y) {
        // No transforms are set, so each row holds width * channels samples of two bytes each.
        std::vector<uint8_t> row(size_t(width) * size_t(channels) * 2);
        png_read_row(png, row.data(), nullptr);
        for (size_t i = 0; i < row.size() / 2; ++i) {
          // Two stored bytes 0x12 and 0x34 become the native sample 0x1234; rows are placed one
          // after another, top row first.
          samples[size_t(y) * width * size_t(channels) + i] = uint16_t(row[2 * i] << 8 | row[2 * i + 1]);
        }
      }
    }
    read = true;
  }
  // Runs on both the success and the error path, so the read structs are freed either way.
  png_destroy_read_struct(&png, &info, nullptr);
  return read;
}

// Samples of 16 bits reach the file as 16 bits, exactly, in red-first and blue-first orders.
TEST(PngWriterTest, SixteenBitSamplesReachTheFileExactly) {
  std::mt19937 random(5);
  for (const PngPixelOrder order : {PngPixelOrder::kRgb, PngPixelOrder::kRgba, PngPixelOrder::kBgr}) {
    const int channels = Channels(order);
    const int32_t width = 37, height = 11;
    std::vector<uint16_t> samples(size_t(width) * height * size_t(channels));
    for (uint16_t& sample : samples) sample = uint16_t(random());
    image::PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.order = order;
    picture.bitDepth = 16;
    // The writer receives native uint16 samples viewed as bytes, so the test passes only if it
    // reads them as 16-bit values and stores them in PNG byte order.
    picture.row = [&](int32_t y) {
      return reinterpret_cast<const uint8_t*>(samples.data() + size_t(y) * size_t(width) * size_t(channels));
    };
    bool written = false;
    const std::vector<uint8_t> file = Encode(picture, written);
    ASSERT_TRUE(written);
    int depth = 0, fileChannels = 0;
    std::vector<uint16_t> read;
    ASSERT_TRUE(DecodeSixteen(file, depth, fileChannels, read));
    EXPECT_EQ(depth, 16);
    EXPECT_EQ(fileChannels, channels);
    std::vector<uint16_t> expected = samples;
    // A kBgr picture is stored as RGB, so the first and third sample of every pixel trade places:
    // a pixel (b, g, r) is expected as (r, g, b).
    if (order == PngPixelOrder::kBgr) {
      for (size_t i = 0; i + 2 < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
    }
    EXPECT_TRUE(read == expected);
  }
  image::PngPicture other;
  other.width = other.height = 1;
  other.bitDepth = 12;
  // Eight zero bytes cover a single pixel of up to four 16-bit samples.
  const uint8_t pixel[8] = {};
  other.row = [&](int32_t) { return pixel; };
  // Starting at true shows that Encode actually set it to false.
  bool written = true;
  Encode(other, written);
  EXPECT_FALSE(written) << "12 bits are no PNG depth written";
}

TEST(PngWriterTest, MissingRowOrEmptyPictureFails) {
  const std::vector<uint8_t> source = Noise(4, 4, PngPixelOrder::kRgb, 1);
  image::PngPicture picture = Picture(4, 4, PngPixelOrder::kRgb, source);
  const auto rows = picture.row;
  // Only row 2 of 4 comes back null. The copy rows still points into source, so the other rows
  // stay valid.
  picture.row = [&rows](int32_t y) { return y == 2 ? nullptr : rows(y); };
  bool written = true;
  Encode(picture, written);
  EXPECT_FALSE(written) << "a missing row";
  // The original rows are put back so that the zero height is the only fault in the second call.
  picture.row = rows;
  picture.height = 0;
  Encode(picture, written);
  EXPECT_FALSE(written) << "no rows at all";
}

TEST(PngWriterTest, FullDiskFailsWithItsErrno) {
  // On Linux every write to /dev/full fails with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Noise does not compress, so the writes pass the file's buffer before the end.
  const std::vector<uint8_t> source = Noise(300, 200, PngPixelOrder::kRgb, 2);
  // Cleared first, so the value checked afterwards can only come from the failing write.
  errno = 0;
  EXPECT_FALSE(image::WritePng(full, Picture(300, 200, PngPixelOrder::kRgb, source)));
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);
}

}  // namespace
