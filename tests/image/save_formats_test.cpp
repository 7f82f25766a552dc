// What a save writes beyond the colours: opacity in PNG, TIFF and WebP, a picture with opacity laid
// onto white in the formats without it, WebP lossy and lossless, and the picture's metadata
// written back upright, at its pixel size and without a stale thumbnail.

#include <IL/il.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <exiv2/exiv2.hpp>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "image/MetadataWriter.h"
#include "image/RasterImage.h"
#include "platform/DrawContext.h"
#include "platform/testing/RecordingServices.h"

namespace {

using fixtures::CTempDir;
using fixtures::Pattern;
using fixtures::ReadFile;
using fixtures::TestImage;

constexpr int kWidth = 7, kHeight = 5;

// Red, green, blue and alpha bytes, the top row first.
using Rgba = std::vector<uint8_t>;

// The pattern's colours with every opacity from transparent to opaque across the picture.
Rgba PatternWithOpacity() {
  const TestImage colours = Pattern(kWidth, kHeight);
  Rgba pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const fixtures::Rgb c = colours.At(x, y);
      const int i = y * kWidth + x;
      pixels.insert(pixels.end(), {c.r, c.g, c.b, uint8_t(i == 0 ? 0 : i == 1 ? 255 : (i * 37) % 256)});
    }
  return pixels;
}

// A TIFF file's pixels as red, green, blue and alpha bytes, the top row first, read by libtiff's
// scanline interface, which hands over the samples as stored: its RGBA interface (and DevIL,
// which reads through it) premultiplies unassociated alpha. Empty when the file is not 8-bit
// RGB or RGBA in one plane.
Rgba ReadTiffRgba(const std::string& path, int& width, int& height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, channels = 0, planar = 0, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  Rgba pixels;
  if (bits == 8 && (channels == 3 || channels == 4) && planar == PLANARCONFIG_CONTIG && photometric == PHOTOMETRIC_RGB) {
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
        pixels.clear();
        break;
      }
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &row[size_t(x) * channels];
        pixels.insert(pixels.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t(255)});
      }
    }
    width = int(w);
    height = int(h);
  }
  TIFFClose(tiff);
  return pixels;
}

// A file's pixels as red, green, blue and alpha bytes, the top row first: WebP through libwebp,
// TIFF through libtiff, the rest through DevIL. Empty when the file cannot be read.
Rgba ReadRgba(const std::string& path, int& width, int& height) {
  const std::string bytes = ReadFile(path);
  if (bytes.rfind("II*", 0) == 0 || bytes.rfind(std::string("MM\0*", 4), 0) == 0) return ReadTiffRgba(path, width, height);
  if (bytes.rfind("RIFF", 0) == 0) {
    uint8_t* decoded = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height);
    if (!decoded) return {};
    Rgba pixels(decoded, decoded + size_t(width) * size_t(height) * 4);
    WebPFree(decoded);
    return pixels;
  }
  ilInit();
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  ilEnable(IL_ORIGIN_SET);
  ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
  Rgba pixels;
  if (ilLoadImage(path.c_str()) && ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE)) {
    width = ilGetInteger(IL_IMAGE_WIDTH);
    height = ilGetInteger(IL_IMAGE_HEIGHT);
    pixels.assign(ilGetData(), ilGetData() + size_t(width) * size_t(height) * 4);
  }
  ilDeleteImages(1, &name);
  ilShutDown();
  return pixels;
}

// The largest difference of any byte, or with mean the mean difference; 256 when the sizes
// differ.
int Difference(const Rgba& a, const Rgba& b, bool mean = false) {
  if (a.size() != b.size() || a.empty()) return 256;
  int largest = 0, sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int difference = std::abs(int(a[i]) - int(b[i]));
    largest = std::max(largest, difference);
    sum += difference;
  }
  return mean ? sum / int(a.size()) : largest;
}

class SaveFormatsTest : public ::testing::Test {
 protected:
  SaveFormatsTest() : window(&surface) {
    fixtures::WriteFile(folder / "source.bmp", fixtures::BmpBytes(Pattern(kWidth, kHeight)));
    loaded = raster.LoadFile((folder / "source.bmp").c_str(), &window);
  }

  std::unique_ptr<platform::CDib> surfaceBitmap = platform::CDib::Create(platform::MakeHeader24(1, 1));
  platform::CDib& surface = *surfaceBitmap;
  platform::CDrawContext window;
  platform::CRecordingServices services;
  CTempDir folder;
  image::CRasterImage raster;
  bool loaded = false;
};

// PNG, TIFF and WebP keep every byte of the colours and the opacity (WebP at quality 100, its
// lossless form); BMP and JPEG get the picture laid onto white and say so.
TEST_F(SaveFormatsTest, OpacityIsKeptByPngTiffAndWebpAndLaidOntoWhiteElsewhere) {
  ASSERT_TRUE(loaded);
  const Rgba pixels = PatternWithOpacity();
  Rgba onWhite = pixels;
  for (size_t i = 0; i < onWhite.size(); i += 4) {
    const int alpha = pixels[i + 3];
    for (int c = 0; c < 3; ++c) onWhite[i + c] = uint8_t((pixels[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    onWhite[i + 3] = 255;
  }
  raster.savePixels = pixels;
  const struct {
    const char* name;
    int quality;
    const Rgba& expected;
    int tolerance;
    bool flattened;
  } cases[] = {{"kept.png", 80, pixels, 0, false},
               {"kept.tif", 80, pixels, 0, false},
               {"kept.webp", 100, pixels, 0, false},
               {"white.bmp", 80, onWhite, 0, true},
               {"white.jpg", 95, onWhite, 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(raster.SaveFile((folder / c.name).c_str(), c.quality)) << raster.problem;
    EXPECT_EQ(raster.savedFlattened, c.flattened);
    int width = 0, height = 0;
    const Rgba read = ReadRgba(folder / c.name, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // The lossy formats are held to the mean, which a busy picture of 35 pixels needs.
    EXPECT_LE(Difference(read, c.expected, c.tolerance > 0), c.tolerance);
  }
  raster.savePixels.clear();
  ASSERT_TRUE(raster.SaveFile((folder / "opaque.jpg").c_str(), 80));
  EXPECT_FALSE(raster.savedFlattened) << "an opaque picture has nothing to flatten";
}

// The first line a command prints, or "(failed)".
std::string FirstLine(const std::string& command) {
  std::FILE* output = ::popen(command.c_str(), "r");
  if (!output) return "(failed)";
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, output) != nullptr;
  const int status = ::pclose(output);
  if (!read || status != 0) return "(failed)";
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// TIFF keeps every byte of an opaque picture and of one with opacity, deflated or LZW: the
// program's own reader, libtiff and ImageMagick read back what was saved.
TEST_F(SaveFormatsTest, TiffComesBackWholeDeflatedOrLzw) {
  ASSERT_TRUE(loaded);
  const Rgba withOpacity = PatternWithOpacity();
  Rgba opaque;
  for (const fixtures::Rgb& p : Pattern(kWidth, kHeight).pixels) opaque.insert(opaque.end(), {p.r, p.g, p.b, 255});
  const bool magick = FirstLine("command -v identify") != "(failed)";
  const struct {
    const char* name;
    image::TiffCompression compression;
    const Rgba& pixels;
    bool alpha;
    uint16_t tiffCompression;
    const char* magickSays;  // identify's %m %w %h %z %C %A
  } cases[] = {{"deflated.tif", image::TiffCompression::kDeflate, opaque, false, COMPRESSION_ADOBE_DEFLATE, "TIFF 7 5 8 Zip False"},
               {"lzw.tiff", image::TiffCompression::kLzw, opaque, false, COMPRESSION_LZW, "TIFF 7 5 8 LZW False"},
               {"clear.tif", image::TiffCompression::kDeflate, withOpacity, true, COMPRESSION_ADOBE_DEFLATE, "TIFF 7 5 8 Zip True"},
               {"clear-lzw.TIF", image::TiffCompression::kLzw, withOpacity, true, COMPRESSION_LZW, "TIFF 7 5 8 LZW True"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    raster.tiffCompression = c.compression;
    raster.savePixels = c.alpha ? c.pixels : Rgba();
    ASSERT_TRUE(raster.SaveFile(path.c_str(), 80)) << raster.problem;
    EXPECT_FALSE(raster.savedFlattened);
    int width = 0, height = 0;
    EXPECT_EQ(ReadTiffRgba(path, width, height), c.pixels);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint16_t compression = 0, predictor = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    EXPECT_EQ(compression, c.tiffCompression);
    EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
    ASSERT_EQ(extraCount, c.alpha ? 1 : 0);
    if (c.alpha) EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA) << "the colours are stored as they are, not premultiplied";
    TIFFClose(tiff);
    // The program's own reader.
    image::CRasterImage reloaded;
    ASSERT_TRUE(reloaded.LoadFile(path.c_str(), &window)) << reloaded.problem;
    ASSERT_EQ(reloaded.width, kWidth);
    ASSERT_EQ(reloaded.height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t i = (size_t(y) * kWidth + size_t(x)) * 4;
        const uint8_t* bgr = reloaded.bitmap->Row(y) + size_t(x) * 3;
        const uint8_t alpha = reloaded.alpha.empty() ? 255 : reloaded.alpha[size_t(y) * kWidth + size_t(x)];
        ASSERT_EQ(alpha, c.pixels[i + 3]) << x << "," << y;
        // Colours under full transparency are no colour at all to a reader; under partial
        // opacity the reader's way through libtiff multiplies them by it and divides again, which
        // keeps them to within the rounding of that product.
        if (alpha == 0) continue;
        const int slack = alpha == 255 ? 0 : 255 / (2 * alpha) + 1;
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(bgr[2 - k], c.pixels[i + size_t(k)], slack) << x << "," << y << " channel " << k;
      }
    }
    if (!magick) continue;
    EXPECT_EQ(FirstLine("identify -format '%m %w %h %z %C %A\\n' '" + path + "'"), c.magickSays);
    // ImageMagick reads the same pixels as the PNG of them.
    const std::string png = folder / (std::string(c.name) + ".png");
    ASSERT_TRUE(raster.SaveFile(png.c_str(), 80)) << raster.problem;
    EXPECT_EQ(FirstLine("compare -metric AE '" + path + "' '" + png + "' null: 2>&1"), "0");
  }
  raster.savePixels.clear();
  raster.tiffCompression = image::TiffCompression::kDeflate;
  if (!magick) GTEST_SKIP() << "ImageMagick's identify is not installed: checked by libtiff and the program alone";
}

// WebP is lossy at the JPEG quality and lossless at 100; both come back as the picture.
TEST_F(SaveFormatsTest, WebpIsLossyAtTheQualityAndLosslessAtOneHundred) {
  ASSERT_TRUE(loaded);
  Rgba opaque;
  for (const fixtures::Rgb& p : Pattern(kWidth, kHeight).pixels) opaque.insert(opaque.end(), {p.r, p.g, p.b, 255});
  const struct {
    int quality;
    const char* chunk;
    int tolerance;
  } cases[] = {{100, "VP8L", 0}, {80, "VP8 ", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    const std::string path = folder / "picture.webp";
    ASSERT_TRUE(raster.SaveFile(path.c_str(), c.quality)) << raster.problem;
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WEBP");
    EXPECT_EQ(bytes.substr(12, 4), c.chunk);
    int width = 0, height = 0;
    EXPECT_LE(Difference(ReadRgba(path, width, height), opaque, c.tolerance > 0), c.tolerance);
    EXPECT_EQ(raster.savedBytes, bytes.size());
  }
}

// A minimal ICC profile: its header (size, 'acsp' signature) and an empty tag table.
std::vector<uint8_t> SmallProfile() {
  std::vector<uint8_t> profile(132, 0);
  profile[3] = 132;
  profile[8] = 2;  // version 2.1
  profile[9] = 0x10;
  const std::string fields = "mntrRGB XYZ ";
  std::copy(fields.begin(), fields.end(), profile.begin() + 12);
  const std::string signature = "acsp";
  std::copy(signature.begin(), signature.end(), profile.begin() + 36);
  return profile;
}

// Camera data as a phone writes it: make and model, turned by 90 degrees, its own idea of the
// pixel size, a thumbnail; XMP that says the same; an IPTC caption; a colour profile.
image::CImageMetadata PhoneMetadata() {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Phonemaker";
  exif["Exif.Image.Model"] = "Pocket 7";
  exif["Exif.Image.Orientation"] = uint16_t(6);
  exif["Exif.Photo.PixelXDimension"] = uint32_t(4032);
  exif["Exif.Photo.PixelYDimension"] = uint32_t(3024);
  const std::string thumbnail = "\xff\xd8\xff\xe0 a small picture \xff\xd9";
  Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
                                          long(thumbnail.size()));
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  Exiv2::XmpData xmp;
  xmp["Xmp.tiff.Orientation"] = "6";
  xmp["Xmp.exif.PixelXDimension"] = "4032";
  xmp["Xmp.dc.creator"] = "Somebody";
  std::string packet;
  Exiv2::XmpParser::encode(packet, xmp);
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.Caption"] = "At the lake";
  const Exiv2::DataBuf iptcBytes = Exiv2::IptcParser::encode(iptc);

  image::CImageMetadata metadata;
  metadata.exif.assign(blob.begin(), blob.end());
  metadata.xmp = packet;
  metadata.iptc.assign(iptcBytes.pData_, iptcBytes.pData_ + iptcBytes.size_);
  metadata.icc = SmallProfile();
  return metadata;
}

std::string Text(const Exiv2::ExifData& exif, const char* key) {
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  return found == exif.end() ? "(none)" : found->toString();
}
std::string Text(const Exiv2::XmpData& xmp, const char* key) {
  const auto found = xmp.findKey(Exiv2::XmpKey(key));
  return found == xmp.end() ? "(none)" : found->toString();
}

TEST_F(SaveFormatsTest, MetadataIsWrittenUprightAtThePixelSizeWithoutThumbnail) {
  ASSERT_TRUE(loaded);
  raster.metadata = PhoneMetadata();
  const struct {
    const char* name;
    bool iptc;
  } cases[] = {{"photo.jpg", true}, {"photo.png", true}, {"photo.tif", true}, {"photo.webp", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    ASSERT_TRUE(raster.SaveFile(path.c_str(), 90)) << raster.problem;
    EXPECT_EQ(raster.savedBytes, ReadFile(path).size());
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path);
    ASSERT_TRUE(file.get());
    file->readMetadata();
    const Exiv2::ExifData& exif = file->exifData();
    EXPECT_EQ(Text(exif, "Exif.Image.Make"), "Phonemaker");
    EXPECT_EQ(Text(exif, "Exif.Image.Model"), "Pocket 7");
    EXPECT_EQ(Text(exif, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(Text(exif, "Exif.Photo.PixelXDimension"), std::to_string(kWidth));
    EXPECT_EQ(Text(exif, "Exif.Photo.PixelYDimension"), std::to_string(kHeight));
    EXPECT_EQ(Exiv2::ExifThumbC(exif).copy().size_, 0) << "the thumbnail showed the picture as it was";
    EXPECT_EQ(Text(file->xmpData(), "Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(Text(file->xmpData(), "Xmp.exif.PixelXDimension"), std::to_string(kWidth));
    EXPECT_EQ(Text(file->xmpData(), "Xmp.dc.creator"), "Somebody");
    if (c.iptc) {
      const auto caption = file->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
      ASSERT_NE(caption, file->iptcData().end());
      EXPECT_EQ(caption->toString(), "At the lake");
    }
    ASSERT_TRUE(file->iccProfileDefined());
    const Exiv2::DataBuf* profile = file->iccProfile();
    EXPECT_EQ(std::vector<uint8_t>(profile->pData_, profile->pData_ + profile->size_), raster.metadata.icc);
    // The pixels are those of the picture.
    int width = 0, height = 0;
    EXPECT_FALSE(ReadRgba(path, width, height).empty());
    EXPECT_EQ(width, kWidth);
  }
  // BMP has no place for metadata; the picture is written all the same.
  ASSERT_TRUE(raster.SaveFile((folder / "photo.bmp").c_str(), 90)) << raster.problem;
  int width = 0, height = 0;
  Rgba opaque;
  for (const fixtures::Rgb& p : Pattern(kWidth, kHeight).pixels) opaque.insert(opaque.end(), {p.r, p.g, p.b, 255});
  EXPECT_EQ(ReadRgba(folder / "photo.bmp", width, height), opaque);
}

// A profile of the size: the minimal one's header stating that size, then bytes that change
// along the profile, so that segments put together in the wrong order differ.
std::vector<uint8_t> ProfileOfSize(size_t size) {
  std::vector<uint8_t> profile = SmallProfile();
  profile.resize(size);
  for (size_t i = 132; i < size; ++i) profile[i] = uint8_t(i / 65000 + i);
  for (int k = 0; k < 4; ++k) profile[size_t(k)] = uint8_t(size >> (24 - 8 * k));
  return profile;
}

// The APP2 segments of a JPEG file that carry a colour profile, in file order, up to the start
// of the scan.
struct ProfileSegment {
  int number = 0, count = 0;
  size_t length = 0;  // the segment's length field
  std::string bytes;  // the profile's bytes it carries
};
std::vector<ProfileSegment> ProfileSegments(const std::string& jpeg) {
  std::vector<ProfileSegment> segments;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF && uint8_t(jpeg[at + 1]) != 0xDA) {
    const size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
    if (uint8_t(jpeg[at + 1]) == 0xE2 && jpeg.compare(at + 4, 12, std::string("ICC_PROFILE\0", 12)) == 0) {
      segments.push_back({uint8_t(jpeg[at + 16]), uint8_t(jpeg[at + 17]), length, jpeg.substr(at + 18, length - 16)});
    }
    at += 2 + length;
  }
  return segments;
}

// A JPEG carries a profile split over numbered APP2 segments of at most 65,535 bytes, 255 of
// them at most; a larger profile is left out, the save succeeds and says so. PNG and WebP keep
// any profile whole.
TEST_F(SaveFormatsTest, LargeColourProfilesAreSplitOverNumberedSegmentsOrLeftOut) {
  ASSERT_TRUE(loaded);
  const struct {
    const char* name;
    size_t size;
    int segments;  // 0: left out
  } cases[] = {
      {"small.jpg", 132, 1},
      {"four segments.jpg", 200000, 4},
      {"largest.jpg", image::kLargestJpegProfile, 255},
      {"one byte more.jpg", image::kLargestJpegProfile + 1, 0},
      {"sixteen megabytes.jpg", size_t(16) << 20, 0},
      {"sixteen megabytes.png", size_t(16) << 20, -1},
      {"sixteen megabytes.webp", size_t(16) << 20, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raster.metadata = PhoneMetadata();
    raster.metadata.icc = ProfileOfSize(c.size);
    const std::string path = folder / c.name;
    ASSERT_TRUE(raster.SaveFile(path.c_str(), 90)) << raster.problem;
    EXPECT_EQ(raster.savedLeftOut, c.segments == 0 ? image::kProfileTooLargeNote : "");
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path);
    ASSERT_TRUE(file.get());
    file->readMetadata();
    EXPECT_EQ(Text(file->exifData(), "Exif.Image.Make"), "Phonemaker") << "the rest of the metadata is kept";
    int width = 0, height = 0;
    EXPECT_FALSE(ReadRgba(path, width, height).empty());
    if (c.segments < 0) {
      ASSERT_TRUE(file->iccProfileDefined());
      EXPECT_EQ(size_t(file->iccProfile()->size_), c.size);
      continue;
    }
    const std::vector<ProfileSegment> segments = ProfileSegments(ReadFile(path));
    ASSERT_EQ(int(segments.size()), c.segments);
    std::string joined;
    for (size_t k = 0; k < segments.size(); ++k) {
      EXPECT_EQ(segments[k].number, int(k) + 1);
      EXPECT_EQ(segments[k].count, c.segments);
      EXPECT_LE(segments[k].length, 65535u);
      joined += segments[k].bytes;
    }
    EXPECT_TRUE(joined == (c.segments == 0 ? "" : std::string(raster.metadata.icc.begin(), raster.metadata.icc.end())));
  }
}

// Metadata that cannot be parsed or cannot be written is left out; the picture is saved all the
// same, with what could be kept, and the save says what was left out.
TEST_F(SaveFormatsTest, MetadataThatCannotBeKeptIsLeftOutAndTheSaveSucceeds) {
  ASSERT_TRUE(loaded);
  const struct {
    const char* name;
    std::string xmp;
    const char* leftOut;
    bool exifKept;
  } cases[] = {
      {"unparsable.jpg", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", image::kMetadataDamagedNote, true},
      {"unparsable.png", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", image::kMetadataDamagedNote, true},
      {"unparsable.webp", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", image::kMetadataDamagedNote, true},
      // A JPEG segment holds at most 65,535 bytes; exiv2 refuses to write a larger packet.
      {"too large a packet.jpg", "", image::kMetadataUnwritableNote, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raster.metadata = PhoneMetadata();
    if (c.xmp.empty()) {
      Exiv2::XmpData xmp;
      xmp["Xmp.dc.creator"] = std::string(70000, 'w');
      Exiv2::XmpParser::encode(raster.metadata.xmp, xmp);
    } else {
      raster.metadata.xmp = c.xmp;
    }
    const std::string path = folder / c.name;
    ASSERT_TRUE(raster.SaveFile(path.c_str(), 90)) << raster.problem;
    EXPECT_EQ(raster.savedLeftOut, c.leftOut);
    int width = 0, height = 0;
    EXPECT_FALSE(ReadRgba(path, width, height).empty());
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path);
    ASSERT_TRUE(file.get());
    file->readMetadata();
    EXPECT_EQ(Text(file->exifData(), "Exif.Image.Make"), c.exifKept ? "Phonemaker" : "(none)");
    EXPECT_TRUE(file->xmpData().empty());
  }
  // The next save that keeps everything says nothing of the kind.
  raster.metadata = PhoneMetadata();
  ASSERT_TRUE(raster.SaveFile((folder / "whole.jpg").c_str(), 90));
  EXPECT_EQ(raster.savedLeftOut, "");
}

// Names as long as the file system allows save in every format, metadata included, and leave no
// other file behind.
TEST_F(SaveFormatsTest, TheLongestNamesSave) {
  ASSERT_TRUE(loaded);
  raster.metadata = PhoneMetadata();
  for (const char* extension : {".jpg", ".png", ".webp", ".bmp"}) {
    for (const size_t length : {size_t(250), size_t(255)}) {
      const std::string name = std::string(length - std::strlen(extension), 'L') + extension;
      SCOPED_TRACE(name.size());
      SCOPED_TRACE(extension);
      ASSERT_TRUE(raster.SaveFile((folder / name).c_str(), 90)) << raster.problem;
      ASSERT_TRUE(raster.SaveFile((folder / name).c_str(), 90)) << "replacing it: " << raster.problem;
      EXPECT_EQ(raster.savedBytes, ReadFile(folder / name).size());
      std::filesystem::remove(folder / name);
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"source.bmp"});
    }
  }
}

}  // namespace
