// The JPEG writer: both pixel orders give the same file, the quality chooses libjpeg's scaled
// tables and so the size and the fidelity, as an independent decoder reads them, and a failing
// file, a missing row or a picture JPEG cannot hold make it fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <csetjmp>
#include <random>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "image/JpegWriter.h"

namespace {

using image::JpegPixelOrder;

// A photograph-like picture, red, green, blue, top row first: gradients along three
// directions, a soft disc and a little noise.
std::vector<uint8_t> PhotoLike(int32_t width, int32_t height) {
  // A fixed seed makes each call with the same size give the same picture. random() % 7 - 3 adds
  // noise from -3 to 3 before each value is clamped to 0..255 and rounded.
  std::mt19937 random(7);
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x - width * 0.6, dy = y - height * 0.4;
      const double disc = 60.0 / (1.0 + (dx * dx + dy * dy) / 200.0);
      // At 160x120, pixel (0,0) has dx = -96 and dy = -48, so the disc term is 60 / (1 +
      // 11520/200) ≈ 1.02. The red value there is about 41.
      const double values[3] = {40.0 + 150.0 * x / width + disc, 30.0 + 180.0 * y / height,
                                200.0 - 100.0 * (x + y) / (width + height) + disc / 2};
      for (int c = 0; c < 3; ++c) {
        const double noisy = values[c] + int(random() % 7) - 3;
        rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, noisy))));
      }
    }
  }
  return rgb;
}

std::vector<uint8_t> Swapped(std::vector<uint8_t> rgb) {
  // Swaps the first and third byte of every whole triple, turning RGB into BGR and back again. The
  // i + 2 bound stops a trailing partial triple from being read past the end.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  return rgb;
}

image::JpegPicture Picture(int32_t width, int32_t height, JpegPixelOrder order, const std::vector<uint8_t>& bytes) {
  image::JpegPicture picture;
  picture.width = width;
  picture.height = height;
  picture.order = order;
  // The row callback holds bytes by reference, so the vector must outlive every use of the
  // picture. Row y starts y * width * 3 bytes into it.
  picture.row = [&bytes, width](int32_t y) { return bytes.data() + size_t(y) * size_t(width) * 3; };
  return picture;
}

std::vector<uint8_t> Encode(const image::JpegPicture& picture, int quality, bool& written) {
  std::FILE* file = std::tmpfile();
  // If tmpfile fails, WriteJpeg is never called and written is false.
  written = file && image::WriteJpeg(file, picture, quality);
  std::vector<uint8_t> bytes;
  if (file) {
    // Flushing first makes ftell count every byte WriteJpeg handed to stdio.
    std::fflush(file);
    bytes.resize(size_t(std::ftell(file)));
    std::rewind(file);
    // A short read empties the result, so any comparison with it fails.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
  }
  return bytes;
}

// What libjpeg's own decoder reads from a file: red, green, blue rows and the first entry of the
// luminance quantisation table.
struct Decoded {
  bool read = false;
  int32_t width = 0, height = 0;
  int components = 0;
  unsigned lumaDc = 0;
  std::vector<uint8_t> rgb;
};

// The manager comes first so the err pointer libjpeg passes back can be cast to the whole struct
// to reach the jump buffer.
struct ErrorJump {
  jpeg_error_mgr manager;
  jmp_buf back;
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded decoded;
  jpeg_decompress_struct codec{};
  ErrorJump errors{};
  codec.err = jpeg_std_error(&errors.manager);
  // Replaces the default exit with a jump back to the setjmp below, so a corrupt file ends only
  // this decode.
  errors.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<ErrorJump*>(c->err)->back, 1); };
  // Any libjpeg error after this point lands here and returns a Decoded whose read is false.
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&codec);
    return Decoded{};
  }
  jpeg_create_decompress(&codec);
  jpeg_mem_src(&codec, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&codec, TRUE);
  decoded.components = codec.num_components;
  // Read after the header and before decompressing, while the file's tables are loaded. Slot 0 is
  // the table the writer used for luminance.
  decoded.lumaDc = codec.quant_tbl_ptrs[0] ? codec.quant_tbl_ptrs[0]->quantval[0] : 0;
  // The output colour space must be set before jpeg_start_decompress for the conversion to take
  // effect.
  codec.out_color_space = JCS_RGB;
  jpeg_start_decompress(&codec);
  decoded.width = int32_t(codec.output_width);
  decoded.height = int32_t(codec.output_height);
  decoded.rgb.resize(size_t(decoded.width) * size_t(decoded.height) * 3);
  while (codec.output_scanline < codec.output_height) {
    JSAMPROW row = decoded.rgb.data() + size_t(codec.output_scanline) * size_t(decoded.width) * 3;
    jpeg_read_scanlines(&codec, &row, 1);
  }
  jpeg_finish_decompress(&codec);
  jpeg_destroy_decompress(&codec);
  decoded.read = true;
  return decoded;
}

// Peak signal to noise ratio of b against a, in decibels.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Mismatched or empty inputs give 0, which fails every lower bound used in the tests.
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Identical inputs give 99 instead of infinity. A mean squared error of 65.025 gives 10 *
  // log10(65025 / 65.025) = 30 dB.
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// libjpeg's quality scale applied to the first entry (16) of its standard luminance table.
unsigned ScaledLumaDc(int quality) {
  quality = std::max(1, std::min(100, quality));
  // For quality 80, scale is 200 - 160 = 40 and the entry is (640 + 50) / 100 = 6. For quality 10,
  // scale is 500 and the entry is 80. Quality 100 gives scale 0 and 50 / 100 = 0, raised to 1,
  // which is why 150 expects 1.
  const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  return unsigned(std::max(1L, std::min(255L, (16 * scale + 50) / 100)));
}

TEST(JpegWriterTest, BothPixelOrdersGiveTheSameFileOfThePicture) {
  // One pixel; sizes off the 16-pixel blocks; several block rows.
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1}, {7, 5}, {33, 17}, {161, 97}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const std::vector<uint8_t> rgb = PhotoLike(size.width, size.height), bgr = Swapped(rgb);
    bool fromRgb = false, fromBgr = false;
    const std::vector<uint8_t> rgbFile = Encode(Picture(size.width, size.height, JpegPixelOrder::kRgb, rgb), 90, fromRgb);
    const std::vector<uint8_t> bgrFile = Encode(Picture(size.width, size.height, JpegPixelOrder::kBgr, bgr), 90, fromBgr);
    ASSERT_TRUE(fromRgb);
    ASSERT_TRUE(fromBgr);
    // Byte equality of the whole files, headers included.
    EXPECT_EQ(rgbFile, bgrFile) << "the order only tells how the same pixels are laid out";
    const Decoded decoded = Decode(bgrFile);
    ASSERT_TRUE(decoded.read);
    EXPECT_EQ(decoded.width, size.width);
    EXPECT_EQ(decoded.height, size.height);
    EXPECT_EQ(decoded.components, 3);
    // Compared against the RGB source, a red/blue swap or a shifted row would drop the ratio far
    // below 25.
    EXPECT_GT(Psnr(rgb, decoded.rgb), 25.0) << "red and blue must not be swapped, nor rows dropped";
  }
}

TEST(JpegWriterTest, QualityChoosesTheTablesSizeAndFidelity) {
  constexpr int32_t width = 160, height = 120;
  const std::vector<uint8_t> rgb = PhotoLike(width, height);
  // Out of range qualities are clamped: 0 is 1, 150 is 100.
  const struct {
    int quality;
    unsigned lumaDc;
    double leastPsnr;
  } cases[] = {{0, ScaledLumaDc(1), 12.0},   {10, ScaledLumaDc(10), 24.0}, {50, ScaledLumaDc(50), 30.0},
               {80, ScaledLumaDc(80), 32.0}, {95, ScaledLumaDc(95), 36.0}, {150, 1, 38.0}};
  // Starting at zero lets the first case pass. Each later quality must give both a larger file and
  // a higher ratio, so the cases must stay in rising quality order.
  size_t previousSize = 0;
  double previousPsnr = 0.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality);
    bool written = false;
    const std::vector<uint8_t> file = Encode(Picture(width, height, JpegPixelOrder::kRgb, rgb), c.quality, written);
    ASSERT_TRUE(written);
    const Decoded decoded = Decode(file);
    ASSERT_TRUE(decoded.read);
    EXPECT_EQ(decoded.lumaDc, c.lumaDc);
    const double psnr = Psnr(rgb, decoded.rgb);
    EXPECT_GE(psnr, c.leastPsnr);
    EXPECT_GT(file.size(), previousSize);
    EXPECT_GT(psnr, previousPsnr);
    previousSize = file.size();
    previousPsnr = psnr;
  }
}

TEST(JpegWriterTest, MissingRowEmptyOrOversizedPictureFails) {
  const std::vector<uint8_t> rgb = PhotoLike(40, 40);
  image::JpegPicture picture = Picture(40, 40, JpegPixelOrder::kRgb, rgb);
  const auto rows = picture.row;
  // Row 20 alone returns null; every other row comes from the saved original callback.
  picture.row = [&rows](int32_t y) { return y == 20 ? nullptr : rows(y); };
  // Starts true so the check proves each failing call actually reset it.
  bool written = true;
  Encode(picture, 80, written);
  EXPECT_FALSE(written) << "a missing row";
  // The good rows are restored so that only the sizes below can cause the failures.
  picture.row = rows;
  // Each pair has one side of zero or one past kLargestJpegSide.
  for (const auto& [w, h] : {std::pair{40, 0}, std::pair{0, 40}, std::pair{image::kLargestJpegSide + 1, 1},
                             std::pair{1, image::kLargestJpegSide + 1}}) {
    picture.width = w;
    picture.height = h;
    Encode(picture, 80, written);
    EXPECT_FALSE(written) << w << "x" << h;
  }
}

TEST(JpegWriterTest, FullDiskFailsWithItsErrno) {
  // Opening /dev/full succeeds, but writes to it fail with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  const std::vector<uint8_t> rgb = PhotoLike(300, 200);
  // Cleared first so the ENOSPC checked below can only come from this write.
  errno = 0;
  EXPECT_FALSE(image::WriteJpeg(full, Picture(300, 200, JpegPixelOrder::kRgb, rgb), 95));
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);
}

}  // namespace
