// Photos as phones, browsers and print shops make them, loaded through the real decode helper:
// turned upright, CMYK in the right colours, deep samples rounded, transparency and metadata
// carried into the raster, WebP, HEIC and AVIF read, and damage in any of them reported.

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "protocol/DecodeStream.h"
#include "image/RasterImage.h"
#include "platform/DrawContext.h"

#if defined(__SANITIZE_ADDRESS__)
// The HEVC encoder that makes the HEIC fixtures keeps one block for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
#endif

extern char** environ;

namespace {

using fixtures::CTempDir;
using fixtures::DevilLayout;
using fixtures::RasterPixel;
using fixtures::ReadFile;
using fixtures::Rgb;
using fixtures::TestImage;
using fixtures::WriteFile;

// Runs a shell command line quietly; true when it succeeded.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Three by two cells of cell x cell pixels, each a colour far from the others, so a turn or a
// mirror shows even through lossy compression.
constexpr Rgb kCellColours[2][3] = {{{230, 20, 20}, {20, 200, 20}, {20, 20, 230}},
                                    {{240, 230, 20}, {20, 220, 230}, {30, 30, 30}}};
TestImage Cells(int cell) {
  TestImage image{3 * cell, 2 * cell, {}};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(kCellColours[y / cell][x / cell]);
  }
  return image;
}

// The largest channel difference at the centres of the six cells; 256 when the raster is not
// the upright size.
int CellDifference(const image::CRasterImage& raster, int cell) {
  if (!raster.valid || raster.width != 3 * cell || raster.height != 2 * cell) return 256;
  int largest = 0;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      const Rgb got = RasterPixel(raster, column * cell + cell / 2, row * cell + cell / 2);
      const Rgb want = kCellColours[row][column];
      largest = std::max({largest, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    }
  }
  return largest;
}

// Writes a PNG of 8 or 16 bits a sample, RGB or RGBA, from samples listed row by row.
void WritePng(const std::string& path, int width, int height, int depth, bool alpha, const std::vector<uint16_t>& samples) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t perRow = size_t(width) * (alpha ? 4 : 3);
  std::vector<png_byte> row(perRow * (depth / 8));
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < perRow; ++i) {
      const uint16_t sample = samples[size_t(y) * perRow + i];
      if (depth == 16) {
        row[i * 2] = png_byte(sample >> 8);  // PNG stores the high byte first
        row[i * 2 + 1] = png_byte(sample & 0xFF);
      } else {
        row[i] = png_byte(sample);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void WriteTestPng(const std::string& path, const TestImage& image) {
  std::vector<uint16_t> samples;
  for (const Rgb& p : image.pixels) samples.insert(samples.end(), {p.r, p.g, p.b});
  WritePng(path, image.width, image.height, 8, false, samples);
}

std::string EncodeWebp(const TestImage& image) {
  std::vector<uint8_t> rgb;
  for (const Rgb& p : image.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeRGB(rgb.data(), image.width, image.height, image.width * 3, 90, &encoded);
  std::string bytes(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return bytes;
}

std::string EncodeLosslessWebp(int width, int height, const std::vector<uint8_t>& rgba) {
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
  std::string bytes(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return bytes;
}

// The bytes a libwebp writer assembles into the WebPData it is given.
template <typename Assemble>
std::string Assembled(Assemble assemble) {
  WebPData assembled;
  WebPDataInit(&assembled);
  assemble(&assembled);
  std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

// An animation of the given frames (each width x height RGBA bytes), lossless, 100 ms apart,
// through libwebp's own animation encoder.
std::string EncodeAnimatedWebp(int width, int height, const std::vector<std::vector<uint8_t>>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.exact = 1;  // keep the colours under transparent pixels, so every sample can be compared
  int timestamp = 0;
  for (const std::vector<uint8_t>& rgba : frames) {
    WebPPicture frame;
    WebPPictureInit(&frame);
    frame.use_argb = 1;
    frame.width = width;
    frame.height = height;
    WebPPictureImportRGBA(&frame, rgba.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
    WebPPictureFree(&frame);
    timestamp += 100;
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  const std::string bytes = Assembled([&](WebPData* into) { WebPAnimEncoderAssemble(encoder, into); });
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// An animation of a single frame, the still WebP picture, placed at (x, y) on a larger canvas,
// assembled with libwebp's container writer.
std::string AnimationOfOneFrame(int width, int height, const std::string& picture, int x, int y) {
  WebPMux* mux = WebPMuxNew();
  WebPMuxFrameInfo frame{};
  frame.bitstream = {reinterpret_cast<const uint8_t*>(picture.data()), picture.size()};
  frame.x_offset = x;
  frame.y_offset = y;
  frame.duration = 100;
  frame.id = WEBP_CHUNK_ANMF;
  frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
  frame.blend_method = WEBP_MUX_NO_BLEND;
  WebPMuxPushFrame(mux, &frame, 1);
  const WebPMuxAnimParams params{0xFFFFFFFF, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, width, height);
  const std::string bytes = Assembled([&](WebPData* into) { WebPMuxAssemble(mux, into); });
  WebPMuxDelete(mux);
  return bytes;
}

// A width by height picture of one interleaved plane of the given bits, filled by fill(plane,
// stride), encoded by libheif's own encoder for format at quality; empty when libheif has no
// such encoder. chromaSubsampling, when given, is the encoder's "chroma" parameter.
std::string EncodeHeifPlane(heif_compression_format format, int quality, const char* chromaSubsampling, int width,
                            int height, heif_chroma chroma, int bits,
                            const std::function<void(uint8_t* plane, int stride)>& fill) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, format, &encoder);
  if (!encoder) {
    heif_context_free(context);
    return {};
  }
  heif_encoder_set_lossy_quality(encoder, quality);
  if (chromaSubsampling) heif_encoder_set_parameter_string(encoder, "chroma", chromaSubsampling);
  heif_image* picture = nullptr;
  heif_image_create(width, height, heif_colorspace_RGB, chroma, &picture);
  heif_image_add_plane(picture, heif_channel_interleaved, width, height, bits);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
  fill(plane, stride);
  heif_context_encode_image(context, picture, encoder, nullptr, nullptr);
  std::string bytes;
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* into) {
                       static_cast<std::string*>(into)->append(static_cast<const char*>(data), size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(context, &writer, &bytes);
  heif_image_release(picture);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

// The image as HEIF through libheif's own encoder: HEVC for HEIC, AV1 for AVIF.
std::string EncodeHeif(const TestImage& image, heif_compression_format format) {
  return EncodeHeifPlane(format, 90, nullptr, image.width, image.height, heif_chroma_interleaved_RGB, 8,
                         [&image](uint8_t* plane, int stride) {
                           for (int y = 0; y < image.height; ++y) {
                             for (int x = 0; x < image.width; ++x) {
                               const Rgb p = image.At(x, y);
                               uint8_t* to = plane + size_t(y) * size_t(stride) + size_t(x) * 3;
                               to[0] = p.r;
                               to[1] = p.g;
                               to[2] = p.b;
                             }
                           }
                         });
}

// A 10-bit HEIC of red x * 16 + y (0 to 1023 over 64 by 16 pixels), green 1023 - red, blue 512,
// encoded at high quality; empty when libheif has no HEVC encoder.
std::string EncodeTenBitHeic() {
  return EncodeHeifPlane(heif_compression_HEVC, 100, "444", 64, 16, heif_chroma_interleaved_RRGGBB_LE, 10,
                         [](uint8_t* plane, int stride) {
                           for (int y = 0; y < 16; ++y) {
                             for (int x = 0; x < 64; ++x) {
                               const uint16_t red = uint16_t(x * 16 + y), samples[3] = {red, uint16_t(1023 - red), 512};
                               for (int c = 0; c < 3; ++c) {
                                 uint8_t* to = plane + size_t(y) * size_t(stride) + (size_t(x) * 3 + size_t(c)) * 2;
                                 to[0] = uint8_t(samples[c] & 0xFF);
                                 to[1] = uint8_t(samples[c] >> 8);
                               }
                             }
                           }
                         });
}

std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

// A CMYK printer profile unlike the plain inverted-CMYK formula: the black ink leaves some red
// and blue, and cyan ink darkens green too, so colours through it differ clearly from the
// formula's.
std::vector<uint8_t> InkProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      table,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) -> int {
        const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
        const double rgb[3] = {(1 - c) * (1 - 0.9 * k), (1 - m) * (1 - 0.3 * c) * (1 - k), (1 - y) * (1 - 0.8 * k)};
        cmsCIELab colour;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), rgb, &colour, 1);
        cmsFloat2LabEncoded(out, &colour);
        return 1;
      },
      toLab, 0);
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  std::vector<uint8_t> bytes = ProfileBytes(profile);
  cmsPipelineFree(pipeline);
  cmsCloseProfile(profile);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

std::vector<uint8_t> SrgbProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  std::vector<uint8_t> bytes = ProfileBytes(srgb);
  cmsCloseProfile(srgb);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A binary PPM as ImageMagick writes it (8 bits a sample).
TestImage ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  TestImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    char rgb[3];
    in.read(rgb, 3);
    image.pixels.push_back({uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])});
  }
  return image;
}

// Sets metadata in a file with exiv2, as a camera or an editor would have written it.
struct Tagging {
  int orientation = 0;  // 0: none
  const char* make = nullptr;
  const char* model = nullptr;
  const char* caption = nullptr;  // IPTC
  const char* title = nullptr;    // XMP
  std::vector<uint8_t> icc;
};
void Tag(const std::string& path, const Tagging& tags) {
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  if (tags.orientation) image->exifData()["Exif.Image.Orientation"] = uint16_t(tags.orientation);
  if (tags.make) image->exifData()["Exif.Image.Make"] = std::string(tags.make);
  if (tags.model) image->exifData()["Exif.Image.Model"] = std::string(tags.model);
  if (tags.caption) image->iptcData()["Iptc.Application2.Caption"] = std::string(tags.caption);
  if (tags.title) image->xmpData()["Xmp.dc.title"] = std::string(tags.title);
  if (!tags.icc.empty()) {
    Exiv2::DataBuf profile(tags.icc.data(), long(tags.icc.size()));
    image->setIccProfile(profile);
  }
  image->writeMetadata();
}

std::string ExifText(const image::CImageMetadata& metadata, const char* key) {
  Exiv2::ExifData exif;
  Exiv2::ExifParser::decode(exif, metadata.exif.data(), uint32_t(metadata.exif.size()));
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  return found == exif.end() ? std::string("(none)") : found->toString();
}

void ExpectNoChildren() { EXPECT_TRUE(fixtures::NoChildrenLeft()); }

class DecodeFormatsTest : public ::testing::Test {
 protected:
  DecodeFormatsTest() : window(&surface) {}

  bool Load(const std::string& name) { return raster.LoadFile((folder / name).c_str(), &window); }

  std::unique_ptr<platform::CDib> surfaceBitmap = platform::CDib::Create(platform::MakeHeader24(1, 1));
  platform::CDib& surface = *surfaceBitmap;
  platform::CDrawContext window;
  CTempDir folder;
  image::CRasterImage raster;
};

TEST_F(DecodeFormatsTest, EveryExifOrientationLoadsUpright) {
  constexpr int kCell = 8;
  WriteTestPng(folder / "upright.png", Cells(kCell));
  // What a camera stores for each orientation: the upright picture turned the other way.
  const char* stored[9] = {"", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate 270", "-transverse", "-rotate 90"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string name = "photo" + std::to_string(orientation) + ".jpg";
    ASSERT_TRUE(Shell("convert " + Quoted(folder / "upright.png") + " " + stored[orientation] +
                    " -quality 98 -sampling-factor 1x1 " + Quoted(folder / name)));
    Tag(folder / name, {.orientation = orientation, .make = "Acme", .icc = {}});
    ASSERT_TRUE(Load(name)) << raster.problem;
    EXPECT_LE(CellDifference(raster, kCell), 24);
    // The picture is upright now, so its EXIF no longer asks to turn it.
    EXPECT_EQ(ExifText(raster.metadata, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(ExifText(raster.metadata, "Exif.Image.Make"), "Acme");
    // TIFF states its orientation in its own first directory, and libtiff undoes part of it.
    const char* tiffNames[9] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    const std::string tiff = "scan" + std::to_string(orientation) + ".tif";
    ASSERT_TRUE(Shell("convert " + Quoted(folder / "upright.png") + " " + stored[orientation] + " -orient " +
                      tiffNames[orientation] + " " + Quoted(folder / tiff)));
    ASSERT_TRUE(Load(tiff)) << raster.problem;
    EXPECT_EQ(CellDifference(raster, kCell), 0);
  }
  // Opacity turns with the colours: a PNG with alpha stored for a quarter turn clockwise.
  std::vector<uint16_t> samples;  // 2 wide, 3 high: the upright picture is 3 wide, 2 high
  const uint16_t stored6[3][2][4] = {{{0, 0, 255, 30}, {255, 0, 0, 60}},
                                     {{0, 255, 0, 20}, {0, 255, 0, 50}},
                                     {{255, 0, 0, 10}, {0, 255, 0, 40}}};
  for (const auto& row : stored6) {
    for (const auto& pixel : row) samples.insert(samples.end(), pixel, pixel + 4);
  }
  WritePng(folder / "turned.png", 2, 3, 8, true, samples);
  Tag(folder / "turned.png", {.orientation = 6, .icc = {}});
  ASSERT_TRUE(Load("turned.png")) << raster.problem;
  ASSERT_EQ(raster.width, 3);
  ASSERT_EQ(raster.height, 2);
  EXPECT_EQ(raster.alpha, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(RasterPixel(raster, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(RasterPixel(raster, 2, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(RasterPixel(raster, 2, 1), (Rgb{255, 0, 0}));
}

TEST_F(DecodeFormatsTest, CmykAndYcckJpegMatchImageMagickWithAndWithoutTheirProfile) {
  const std::string cmyk = folder / "print.jpg", profiled = folder / "profiled.jpg";
  ASSERT_TRUE(Shell("convert rose: -colorspace CMYK -quality 95 " + Quoted(cmyk)));
  ASSERT_TRUE(Shell("convert " + Quoted(cmyk) + " -colorspace sRGB " + Quoted(folder / "plain.ppm")));
  WriteBytes(folder / "ink.icc", InkProfile());
  WriteBytes(folder / "srgb.icc", SrgbProfile());
  ASSERT_TRUE(Shell("convert " + Quoted(cmyk) + " -profile " + Quoted(folder / "ink.icc") + " " + Quoted(profiled)));
  ASSERT_TRUE(Shell("convert " + Quoted(profiled) + " -profile " + Quoted(folder / "srgb.icc") + " " +
                  Quoted(folder / "through profile.ppm")));
  const TestImage plain = ReadPpm(folder / "plain.ppm"), throughProfile = ReadPpm(folder / "through profile.ppm");

  // The same inks stored as YCCK (Adobe's transform 2), as Photoshop writes CMYK JPEG.
  ASSERT_TRUE(Shell("convert rose: -colorspace CMYK -define jpeg:colorspace=5 -quality 95 " + Quoted(folder / "ycck.jpg")));
  ASSERT_TRUE(Shell("convert " + Quoted(folder / "ycck.jpg") + " -colorspace sRGB " + Quoted(folder / "ycck.ppm")));
  ASSERT_TRUE(Load("ycck.jpg")) << raster.problem;
  EXPECT_LE(fixtures::LargestDifference(raster, ReadPpm(folder / "ycck.ppm")), 3);
  ASSERT_TRUE(Load("print.jpg")) << raster.problem;
  EXPECT_LE(fixtures::LargestDifference(raster, plain), 3);
  ASSERT_TRUE(Load("profiled.jpg")) << raster.problem;
  EXPECT_LE(fixtures::LargestDifference(raster, throughProfile), 3);
  // The profile matters here, so a reader that ignored it would be caught.
  EXPECT_GE(fixtures::LargestDifference(raster, plain), 20);
  // The colours are sRGB now: the ink profile went with the conversion.
  EXPECT_TRUE(raster.metadata.icc.empty());
}

TEST_F(DecodeFormatsTest, DeepSamplesAreRoundedToEightBits) {
  // 0x7F80 is 127.0 of 255 (rounding the high byte would give 128); 0x00FF is 0.99 (cutting
  // gives 0); 0xFF00 is 254.0 (cutting to the high byte gives 255).
  WritePng(folder / "deep.png", 2, 1, 16, false, {0x7F80, 0x00FF, 0xFF00, 0xFFFF, 0, 0x8080});
  WritePng(folder / "deep alpha.png", 1, 1, 16, true, {0x7F80, 0x00FF, 0xFF00, 0x7F80});
  ASSERT_TRUE(Load("deep.png")) << raster.problem;
  EXPECT_EQ(RasterPixel(raster, 0, 0), (Rgb{127, 1, 254}));
  EXPECT_EQ(RasterPixel(raster, 1, 0), (Rgb{255, 0, 128}));
  EXPECT_EQ(raster.sourceBitsPerChannel, 16);
  EXPECT_TRUE(raster.alpha.empty());
  EXPECT_EQ(raster.deep, (std::vector<uint16_t>{0x7F80, 0x00FF, 0xFF00, 0xFFFF, 0, 0x8080})) << "and kept whole";
  ASSERT_TRUE(Load("deep alpha.png")) << raster.problem;
  EXPECT_EQ(RasterPixel(raster, 0, 0), (Rgb{127, 1, 254}));
  EXPECT_EQ(raster.alpha, std::vector<uint8_t>{127});
  EXPECT_EQ(raster.sourceBitsPerChannel, 16);
  EXPECT_EQ(raster.deep, (std::vector<uint16_t>{0x7F80, 0x00FF, 0xFF00, 0x7F80}));
}

// The 16-bit samples arrive whole from every reader that has them: PNG, TIFF and PNM,
// with and without opacity; an opacity of 65535
// everywhere is none; 8-bit files bring none.
TEST_F(DecodeFormatsTest, DeepSamplesArriveWholeFromPngAndTiffTurnedUpright) {
  // 3 by 2 pixels, red, green, blue, the top row first.
  const std::vector<uint16_t> rgb = {0x0101, 0x7F80, 0xFFFF, 0x1234, 0x00FF, 0x8081, 0, 1,     2,
                                     0xFEFF, 0xABCD, 0x4321, 3,      0x2000, 0xFFFE, 0x9999, 0x5A5A, 0x0F0F};
  std::vector<uint16_t> rgba, opaque;
  for (size_t i = 0; i < 6; ++i) {
    rgba.insert(rgba.end(), {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], uint16_t(0x3000 + i * 0x1111)});
    opaque.insert(opaque.end(), {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0xFFFF});
  }
  WritePng(folder / "rgb16.png", 3, 2, 16, false, rgb);
  WritePng(folder / "rgba16.png", 3, 2, 16, true, rgba);
  WritePng(folder / "opaque16.png", 3, 2, 16, true, opaque);
  ASSERT_TRUE(Load("rgb16.png")) << raster.problem;
  EXPECT_EQ(raster.deep, rgb);
  ASSERT_TRUE(Load("rgba16.png")) << raster.problem;
  EXPECT_EQ(raster.deep, rgba);
  EXPECT_EQ(raster.alpha.size(), 6u);
  ASSERT_TRUE(Load("opaque16.png")) << raster.problem;
  EXPECT_EQ(raster.deep, rgb) << "an opacity of 65535 everywhere is left out";
  EXPECT_TRUE(raster.alpha.empty());
  // A 16-bit TIFF, as the program writes it, read back.
  for (const bool alpha : {false, true}) {
    image::TiffPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.bitsPerSample = 16;
    picture.order = alpha ? image::TiffPixelOrder::kRgba : image::TiffPixelOrder::kRgb;
    const std::vector<uint16_t>& samples = alpha ? rgba : rgb;
    picture.row = [&](int32_t y) -> const void* { return samples.data() + size_t(y) * 3 * (alpha ? 4 : 3); };
    const std::string name = alpha ? "rgba16.tif" : "rgb16.tif";
    std::FILE* file = std::fopen((folder / name).c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_TRUE(image::WriteTiff(file, picture));
    std::fclose(file);
    ASSERT_TRUE(Load(name)) << raster.problem;
    EXPECT_EQ(raster.sourceBitsPerChannel, 16) << name;
    EXPECT_EQ(raster.deep, samples) << name;
  }
  // Binary PPM and PGM beyond 8 bits: samples of 10 bits scaled to 16, grey as three colours.
  {
    std::ofstream ppm(folder / "ten.ppm", std::ios::binary);
    ppm << "P6\n# ten bits\n2 1\n1023\n";
    for (const uint16_t v : {0, 1023, 512, 1, 100, 1022}) ppm << char(v >> 8) << char(v & 0xFF);
    std::ofstream pgm(folder / "sixteen.pgm", std::ios::binary);
    pgm << "P5 3 1 65535\n";
    for (const uint16_t v : {0x1234, 0xFFFF, 0x0001}) pgm << char(v >> 8) << char(v & 0xFF);
  }
  ASSERT_TRUE(Load("ten.ppm")) << raster.problem;
  const auto scaled = [](uint32_t v) { return uint16_t((v * 65535 + 511) / 1023); };
  EXPECT_EQ(raster.deep, (std::vector<uint16_t>{0, 65535, scaled(512), scaled(1), scaled(100), scaled(1022)}));
  EXPECT_EQ(RasterPixel(raster, 0, 0), (Rgb{0, 255, 128}));
  ASSERT_TRUE(Load("sixteen.pgm")) << raster.problem;
  EXPECT_EQ(raster.deep, (std::vector<uint16_t>{0x1234, 0x1234, 0x1234, 0xFFFF, 0xFFFF, 0xFFFF, 1, 1, 1}));
  WriteTestPng(folder / "eight.png", TestImage{2, 1, {{1, 2, 3}, {4, 5, 6}}});
  ASSERT_TRUE(Load("eight.png")) << raster.problem;
  EXPECT_TRUE(raster.deep.empty());
}

TEST_F(DecodeFormatsTest, TransparencyArrivesInTheRasterAndOpaqueFilesCarryNone) {
  const std::vector<uint8_t> alpha = {0, 64, 128, 192, 255, 1};
  std::vector<uint16_t> samples;
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < alpha.size(); ++i) {
    const uint8_t r = uint8_t(40 * i), g = uint8_t(200 - 30 * i), b = uint8_t(7 * i);
    samples.insert(samples.end(), {r, g, b, alpha[i]});
    rgba.insert(rgba.end(), {r, g, b, alpha[i]});
  }
  WritePng(folder / "clear.png", 3, 2, 8, true, samples);
  WriteFile(folder / "clear.webp", EncodeLosslessWebp(3, 2, rgba));
  for (const char* name : {"clear.png", "clear.webp"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(name)) << raster.problem;
    EXPECT_EQ(raster.alpha, alpha);
    EXPECT_EQ(RasterPixel(raster, 2, 1), (Rgb{200, 50, 35}));
    EXPECT_EQ(raster.sourceBitsPerChannel, 8);
  }
  WriteTestPng(folder / "opaque.png", Cells(2));
  ASSERT_TRUE(Load("opaque.png"));
  EXPECT_TRUE(raster.alpha.empty());
}

// A 10-bit HEIC keeps more than 256 levels: its samples arrive scaled to 16 bits, close to
// the encoded ones (the encoding is lossy), and the bytes are those samples rounded.
TEST_F(DecodeFormatsTest, TenBitHeicKeepsItsLevels) {
  const std::string heic = EncodeTenBitHeic();
  if (heic.empty()) GTEST_SKIP() << "libheif has no HEVC encoder";
  WriteFile(folder / "ten.heic", heic);
  ASSERT_TRUE(Load("ten.heic")) << raster.problem;
  EXPECT_EQ(raster.sourceBitsPerChannel, 16);
  ASSERT_EQ(raster.deep.size(), size_t(64 * 16 * 3));
  std::set<uint16_t> reds;
  int far = 0, unrounded = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint16_t red = raster.deep[(size_t(y) * 64 + size_t(x)) * 3];
      reds.insert(red);
      far += std::abs(int(red) - int((x * 16 + y) * 65535 / 1023)) > 40 * 64;
      unrounded += RasterPixel(raster, x, y).r != (red * 255 + 32767) / 65535;
    }
  EXPECT_GT(reds.size(), 300u);
  EXPECT_EQ(far, 0);
  EXPECT_EQ(unrounded, 0);
}

TEST_F(DecodeFormatsTest, WebpHeicAndAvifLoadByTheirContents) {
  constexpr int kCell = 16;
  const TestImage cells = Cells(kCell);
  const std::string heic = EncodeHeif(cells, heif_compression_HEVC), avif = EncodeHeif(cells, heif_compression_AV1);
  ASSERT_FALSE(heic.empty());
  ASSERT_FALSE(avif.empty());
  WriteFile(folder / "browser.webp", EncodeWebp(cells));
  WriteFile(folder / "phone.heic", heic);
  WriteFile(folder / "phone.heif", heic);
  WriteFile(folder / "new.avif", avif);
  // Named for another format, or for none: the contents decide.
  WriteFile(folder / "saved as.jpg", EncodeWebp(cells));
  WriteFile(folder / "no extension", heic);
  for (const char* name : {"browser.webp", "phone.heic", "phone.heif", "new.avif", "saved as.jpg", "no extension"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(name)) << raster.problem;
    EXPECT_LE(CellDifference(raster, kCell), 24);
    EXPECT_TRUE(raster.alpha.empty());
    EXPECT_EQ(raster.sourceBitsPerChannel, 8);
    EXPECT_FALSE(raster.firstFrameOnly);
  }
  ExpectNoChildren();
}

// An animated WebP opens at its first frame, with its transparency, and says that there was more;
// a file of one frame is a still picture.
TEST_F(DecodeFormatsTest, AnimatedWebpLoadsItsFirstFrame) {
  constexpr int kWidth = 5, kHeight = 3;
  const auto frame = [](int seed, bool clear) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const uint8_t alpha = clear ? uint8_t(255 - 40 * (i % 7)) : 255;
      rgba.insert(rgba.end(), {uint8_t(seed + 17 * i), uint8_t(250 - seed - 9 * i), uint8_t(seed * 3 + 5 * i), alpha});
    }
    return rgba;
  };
  const std::vector<std::vector<uint8_t>> frames = {frame(10, true), frame(90, false), frame(160, true)};
  WriteFile(folder / "moving.webp", EncodeAnimatedWebp(kWidth, kHeight, frames));
  // One frame of 2 x 2 at (2, 0) of the canvas; the canvas around it stays transparent.
  WriteFile(folder / "one frame.webp",
            AnimationOfOneFrame(kWidth, kHeight, EncodeLosslessWebp(2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}), 2, 0));
  ASSERT_TRUE(Load("moving.webp")) << raster.problem;
  ASSERT_EQ(raster.width, kWidth);
  ASSERT_EQ(raster.height, kHeight);
  std::vector<uint8_t> alpha;
  int wrong = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const uint8_t* want = &frames[0][size_t(i) * 4];
    alpha.push_back(want[3]);
    wrong += !(RasterPixel(raster, i % kWidth, i / kWidth) == Rgb{want[0], want[1], want[2]});
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(raster.alpha, alpha);
  EXPECT_TRUE(raster.firstFrameOnly);

  ASSERT_TRUE(Load("one frame.webp")) << raster.problem;
  ASSERT_EQ(raster.width, kWidth);
  EXPECT_EQ(RasterPixel(raster, 2, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(RasterPixel(raster, 3, 1), (Rgb{10, 11, 12}));
  EXPECT_EQ(raster.alpha, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(raster.firstFrameOnly);
  ExpectNoChildren();
}

TEST_F(DecodeFormatsTest, EveryExtensionTheOpenDialogListsFirstLoads) {
  const std::string filter = image::kOpenFilter;
  ASSERT_EQ(filter.rfind("All supported images|", 0), 0u);
  const size_t start = filter.find('|') + 1;
  const std::string patterns = filter.substr(start, filter.find('|', start) - start);
  const TestImage cells = Cells(16);
  WriteTestPng(folder / "cells.png", cells);
  // ImageMagick writes what DevIL reads; the formats' own libraries write the rest.
  const std::map<std::string, std::string> imageMagickFormat = {
      {"bmp", "BMP3"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"jpe", "JPEG"}, {"gif", "GIF"}, {"ico", "ICO"},
      {"png", "PNG"},  {"tif", "TIFF"}, {"tiff", "TIFF"}, {"tga", "TGA"},  {"pcx", "PCX"}, {"psd", "PSD"},
      {"ppm", "PPM"},  {"pgm", "PGM"},  {"pbm", "PBM"},   {"pnm", "PNM"}};
  const std::map<std::string, std::string> ownLibrary = {{"webp", EncodeWebp(cells)},
                                                         {"heic", EncodeHeif(cells, heif_compression_HEVC)},
                                                         {"heif", EncodeHeif(cells, heif_compression_HEVC)},
                                                         {"avif", EncodeHeif(cells, heif_compression_AV1)}};
  size_t listed = 0;
  for (size_t at = 0; at < patterns.size();) {
    const size_t end = std::min(patterns.find(';', at), patterns.size());
    const std::string pattern = patterns.substr(at, end - at);
    at = end + 1;
    ++listed;
    SCOPED_TRACE(pattern);
    ASSERT_EQ(pattern.rfind("*.", 0), 0u);
    const std::string extension = pattern.substr(2), name = "picture." + extension;
    if (const auto made = ownLibrary.find(extension); made != ownLibrary.end()) {
      WriteFile(folder / name, made->second);
    } else {
      const auto format = imageMagickFormat.find(extension);
      ASSERT_NE(format, imageMagickFormat.end()) << "no way to make a file of this kind";
      ASSERT_TRUE(Shell("convert " + Quoted(folder / "cells.png") + " " + format->second + ":" + Quoted(folder / name)));
    }
    ASSERT_TRUE(Load(name)) << raster.problem;
    EXPECT_EQ(raster.width, cells.width);
    EXPECT_EQ(raster.height, cells.height);
  }
  EXPECT_EQ(listed, imageMagickFormat.size() + ownLibrary.size());
}

TEST_F(DecodeFormatsTest, MetadataArrivesInTheRaster) {
  const Tagging tags{.make = "Acme", .model = "Meshcam 1", .caption = "Harbour at dawn", .title = "Dawn", .icc = SrgbProfile()};
  WriteTestPng(folder / "tagged.png", Cells(2));
  ASSERT_TRUE(Shell("convert " + Quoted(folder / "tagged.png") + " " + Quoted(folder / "tagged.jpg")));
  for (const char* name : {"tagged.jpg", "tagged.png"}) {
    SCOPED_TRACE(name);
    Tag(folder / name, tags);
    ASSERT_TRUE(Load(name)) << raster.problem;
    EXPECT_EQ(ExifText(raster.metadata, "Exif.Image.Make"), "Acme");
    EXPECT_EQ(ExifText(raster.metadata, "Exif.Image.Model"), "Meshcam 1");
    EXPECT_EQ(raster.metadata.icc, tags.icc);
    Exiv2::XmpData xmp;
    ASSERT_EQ(Exiv2::XmpParser::decode(xmp, raster.metadata.xmp), 0);
    EXPECT_NE(xmp["Xmp.dc.title"].toString().find("Dawn"), std::string::npos);
    Exiv2::IptcData iptc;
    if (std::string(name) == "tagged.jpg") {  // PNG has no place for IPTC that exiv2 writes
      ASSERT_EQ(Exiv2::IptcParser::decode(iptc, raster.metadata.iptc.data(), uint32_t(raster.metadata.iptc.size())), 0);
      EXPECT_EQ(iptc["Iptc.Application2.Caption"].toString(), "Harbour at dawn");
    }
  }
  // A file without any keeps none from the one before.
  WriteTestPng(folder / "plain.png", Cells(2));
  ASSERT_TRUE(Load("plain.png"));
  EXPECT_TRUE(raster.metadata.Empty());
}

// A PNG chunk put after the header, with its checksum made right, so that only what reads its
// contents notices.
std::string WithPngChunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk = type + data;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size())));
  std::string length(4, '\0'), check(4, '\0');
  for (int i = 0; i < 4; ++i) {
    length[i] = char(data.size() >> (24 - 8 * i));
    check[i] = char(crc >> (24 - 8 * i));
  }
  return png.substr(0, 33) + length + chunk + check + png.substr(33);
}

// A JPEG segment right after the start marker.
std::string JpegSegment(char marker, const std::string& data) {
  const size_t length = data.size() + 2;
  return std::string("\xFF") + marker + char(length >> 8) + char(length & 0xFF) + data;
}
std::string WithJpegSegments(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// Metadata exiv2 rejects costs only itself: the pixels load, the blocks are left out and the
// raster says so, for the note after the load.
TEST_F(DecodeFormatsTest, DamagedMetadataIsLeftOutAndThePictureLoads) {
  constexpr int kCell = 16;
  const TestImage cells = Cells(kCell);
  WriteTestPng(folder / "sound.png", cells);
  ASSERT_TRUE(Shell("convert " + Quoted(folder / "sound.png") + " " + Quoted(folder / "sound.jpg")));
  const std::string png = ReadFile(folder / "sound.png"), jpeg = ReadFile(folder / "sound.jpg");
  std::string thousandProfileSegments;
  for (int k = 0; k < 1000; ++k) {
    thousandProfileSegments +=
        JpegSegment('\xE2', std::string("ICC_PROFILE\0", 12) + char(k % 255 + 1) + char(1000 % 256) + std::string(64, char(k)));
  }
  struct Case {
    const char* name;
    std::string bytes;
    int tolerance;
  };
  const Case cases[] = {
      {"exif profile not zlib.png", WithPngChunk(png, "zTXt", std::string("Raw profile type exif\0\0", 23) + "\x78\x9cnot zlib"), 0},
      {"colour profile cut.jpg",
       WithJpegSegments(jpeg, JpegSegment('\xE2', std::string("ICC_PROFILE\0\1\1", 14) + std::string(40, '\xFF'))), 12},
      {"a thousand profile segments.jpg", WithJpegSegments(jpeg, thousandProfileSegments), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.bytes);
    const bool loaded = Load(c.name);
    EXPECT_TRUE(loaded) << raster.problem;
    if (!loaded) continue;
    EXPECT_LE(fixtures::LargestDifference(raster, cells), c.tolerance);
    EXPECT_TRUE(raster.metadata.Empty());
    EXPECT_TRUE(raster.metadataLeftOut);
    ExpectNoChildren();
  }
  // A sound file says nothing of the kind, also after one that did.
  ASSERT_TRUE(Load("sound.jpg"));
  EXPECT_FALSE(raster.metadataLeftOut);
}

TEST_F(DecodeFormatsTest, DamagedFilesAreReportedWithAReason) {
  constexpr int kCell = 16;
  const TestImage cells = Cells(kCell);
  const std::string webp = EncodeWebp(cells), heic = EncodeHeif(cells, heif_compression_HEVC);
  std::vector<uint8_t> still, moved;
  for (const Rgb& p : cells.pixels) {
    still.insert(still.end(), {p.r, p.g, p.b, 255});
    moved.insert(moved.end(), {p.b, p.r, p.g, 255});
  }
  const std::string animated = EncodeAnimatedWebp(cells.width, cells.height, {still, moved});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"webp cut short.webp", webp.substr(0, webp.size() * 2 / 3)},
      {"webp with a broken frame.webp", webp.substr(0, 30) + std::string(webp.size() - 30, '\x5A')},
      {"animated webp cut short.webp", animated.substr(0, animated.size() * 3 / 4)},
      // The first frame's pixel data overwritten, its chunk headers kept.
      {"animated webp with a broken frame.webp",
       animated.substr(0, animated.find("ANMF") + 40) + std::string(64, '\x5A') + animated.substr(animated.find("ANMF") + 104)},
      {"heic cut short.heic", heic.substr(0, heic.size() / 2)},
      {"heic with broken boxes.heic", heic.substr(0, 24) + std::string(200, '\xFF') + heic.substr(224)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.bytes);
    raster.problem.clear();
    EXPECT_FALSE(Load(c.name));
    EXPECT_EQ(raster.problem.rfind("The file is damaged", 0), 0u) << raster.problem;
    ExpectNoChildren();
  }
}


// The real helper started by hand with a memory budget: its exit status and all it wrote.
struct HelperRun {
  int status = -1;
  std::string output;
};
HelperRun RunHelperWithBudget(const std::string& path, uint64_t budget, uint64_t programBytesPerPixel) {
  HelperRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  const int input = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  std::string helper = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/meshmorph-decode";
  std::string limit = "0", seconds = "60", parent = std::to_string(::getpid()), file = path,
              budgetText = std::to_string(budget), bytes = std::to_string(programBytesPerPixel), opacity = "1";
  char* argv[] = {helper.data(), limit.data(), seconds.data(), parent.data(), file.data(),
                  budgetText.data(), bytes.data(), opacity.data(), nullptr};
  pid_t pid = -1;
  const bool started = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ::close(input);
  char buffer[65536];
  for (ssize_t got; started && (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(got));
  ::close(fds[0]);
  if (started) ::waitpid(pid, &run.status, 0);
  return run;
}

// Every reader tells the size a file announces, with what loading it takes, before it decodes
// anything, and stops there when that is beyond the budget: the program can refuse or ask
// before a few kilobytes make the helper allocate gigabytes.
TEST_F(DecodeFormatsTest, EveryReaderAnnouncesTheSizeAndStopsAtTheBudgetBeforeDecoding) {
  const TestImage cells = Cells(16);  // 48 x 32
  const std::string heic = EncodeHeif(cells, heif_compression_HEVC);
  ASSERT_FALSE(heic.empty());
  for (const char* name : {"sound.png", "sound.jpg", "sound.bmp", "sound.tif", "sound.tga"}) {
    ASSERT_TRUE(fixtures::SaveWithDevil(folder / name, cells, DevilLayout::kRgb, 95)) << name;
  }
  WriteFile(folder / "sound.gif", fixtures::GifBytes(cells));
  WriteFile(folder / "sound.ico", fixtures::IcoBytes(cells));
  WriteFile(folder / "sound.webp", EncodeWebp(cells));
  WriteFile(folder / "animated.webp", AnimationOfOneFrame(48, 32, EncodeWebp(cells), 0, 0));
  WriteFile(folder / "sound.heic", heic);
  ASSERT_TRUE(Shell("convert -size 48x32 xc:orange -colorspace CMYK -quality 95 " + Quoted(folder / "ink.jpg")));
  struct Case {
    const char* name;
    uint64_t smallestHelperBytesPerPixel;  // what that reader holds at least, besides the program
  };
  const Case cases[] = {{"sound.png", 4},  {"sound.jpg", 4},  {"sound.gif", 1},     {"sound.bmp", 3},
                        {"sound.tif", 4},  {"sound.tga", 3},  {"sound.webp", 4},    {"animated.webp", 8},
                        {"sound.heic", 6}, {"ink.jpg", 3},        {"sound.ico", 3}};
  constexpr uint64_t kProgramBytes = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HelperRun stopped = RunHelperWithBudget(folder / c.name, 1000, kProgramBytes);
    ASSERT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), decoder::kOverBudget);
    ASSERT_EQ(stopped.output.size(), sizeof(decoder::SizeAnnouncement)) << "it sent more than the announcement";
    decoder::SizeAnnouncement announced;
    std::memcpy(&announced, stopped.output.data(), sizeof announced);
    EXPECT_EQ(std::string(announced.magic, 8), std::string(decoder::kAnnouncementMagic, 8));
    EXPECT_EQ(announced.width, 48u);
    EXPECT_EQ(announced.height, 32u);
    EXPECT_GE(announced.neededBytes, 48u * 32u * (kProgramBytes + c.smallestHelperBytesPerPixel));
    EXPECT_LE(announced.neededBytes, 48u * 32u * (kProgramBytes + 1 + 64));
    // Within the budget the same file decodes, announced first.
    const HelperRun decoded = RunHelperWithBudget(folder / c.name, announced.neededBytes, kProgramBytes);
    ASSERT_TRUE(WIFEXITED(decoded.status));
    EXPECT_EQ(WEXITSTATUS(decoded.status), decoder::kDecoded);
    EXPECT_EQ(decoded.output.compare(0, sizeof announced, stopped.output), 0);
    EXPECT_GT(decoded.output.size(), sizeof announced + sizeof(decoder::StreamHeader));
  }
  ExpectNoChildren();
}

}  // namespace
