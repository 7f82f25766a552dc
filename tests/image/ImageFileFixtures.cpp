/*
 * Builds image files for tests in memory: BMP, GIF and ICO byte by byte through the little-endian
 * helpers, other formats through DevIL, and damaged or oversized files by patching known offsets
 * in those outputs. HangingPng and JpegClaiming first save a sound file to the scratch path with
 * SaveWithDevil, read it back and edit it; the scratch file is left in place. GifClaiming and
 * IcoWithHalfHeight patch offsets that hold only for the layouts GifBytes and IcoBytes write. The
 * rest reads and writes files, compares decoded rasters with TestImage pixels and manages a
 * temporary folder.
 */
#include "ImageFileFixtures.h"

#include <IL/il.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "platform/Dib.h"

namespace fixtures {
namespace {

// Appends the low 16 bits, low byte first; higher bits are dropped by the masks.
void PutLe16(std::string& out, uint32_t value) {
  out += char(value & 0xff);
  out += char((value >> 8) & 0xff);
}

// Low half first, so 54 becomes the bytes 36 00 00 00.
void PutLe32(std::string& out, uint32_t value) {
  PutLe16(out, value & 0xffff);
  PutLe16(out, value >> 16);
}

// Bottom-up 24-bit rows padded to 4 bytes, as BMP and ICO store them.
std::string BottomUpRows(const TestImage& image) {
  std::string rows;
  // Every row is brought to the same length, so rows.size() is exactly what the headers record as
  // the image size.
  const size_t rowLength = size_t(platform::RowLength24(image.width));
  // TestImage keeps the top row first, so rows are taken from the last one up.
  for (int y = image.height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      // Each pixel goes out as blue, green, red.
      const Rgb p = image.At(x, y);
      row += char(p.b);
      row += char(p.g);
      row += char(p.r);
    }
    row.resize(rowLength, '\0');
    rows += row;
  }
  return rows;
}

// A 40-byte header: size, width, height, one plane, 24 bits, compression 0, image size, then four
// zero fields (4+4+4+2+2+4+4+16 = 40).
std::string InfoHeader(int width, int height, uint32_t imageSize) {
  std::string header;
  PutLe32(header, 40);
  PutLe32(header, uint32_t(width));
  PutLe32(header, uint32_t(height));
  PutLe16(header, 1);
  PutLe16(header, 24);
  PutLe32(header, 0);
  PutLe32(header, imageSize);
  for (int i = 0; i < 4; ++i) PutLe32(header, 0);
  return header;
}

// LZW data for 8-bit colour indices. A clear code goes out before the table would need codes
// wider than 9 bits, so every code stays 9 bits wide: larger than real encoders make, but
// valid for every reader.
std::string LzwIndices(const std::vector<uint8_t>& indices) {
  // With 8-bit indices, 256 clears the table and 257 ends the data; codes up to 511 fit in 9 bits.
  const uint32_t clear = 256, end = 257, width = 9;
  std::vector<uint32_t> codes{clear};
  int sinceClear = 0;
  for (uint8_t index : indices) {
    codes.push_back(index);
    // After a clear the first code adds no entry, so 253 literals add 252 and the next free code
    // is 258 + 252 = 510, still short of 512 where a decoder would widen to 10 bits.
    if (++sinceClear == 253) {
      codes.push_back(clear);
      sinceClear = 0;
    }
  }
  codes.push_back(end);
  std::string packed;
  uint32_t bits = 0, count = 0;
  for (uint32_t code : codes) {
    // Codes are packed least significant bit first; count is below 8 on entry, so bits never holds
    // more than 16 bits. The first clear code 256 gives a zero byte and leaves one bit.
    bits |= code << count;
    count += width;
    while (count >= 8) {
      packed += char(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  }
  // The last partial byte is zero-padded.
  if (count > 0) packed += char(bits & 0xff);
  std::string blocks(1, char(8));  // minimum code size
  // Sub-blocks of at most 255 bytes, each preceded by its length; the trailing zero byte is the
  // empty block that ends the data.
  for (size_t at = 0; at < packed.size(); at += 255) {
    const std::string block = packed.substr(at, 255);
    blocks += char(block.size());
    blocks += block;
  }
  return blocks + '\0';
}

}  // namespace

// Red steps 29 per column, green 37 per row, blue is 13xy + 5, and (0,0) alone gets 90 more (95)
// so it differs from the other pixels of row 0 and column 0, which all have 5; uint8_t wraps
// values past 255.
TestImage Pattern(int width, int height) {
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back({uint8_t(20 + 29 * x), uint8_t(10 + 37 * y), uint8_t((13 * x * y + 5 + 90 * (x == 0 && y == 0)) & 0xff)});
    }
  }
  return image;
}

// Values past 255 wrap, e.g. red at x = 24 is 256, stored as 0.
TestImage Smooth(int width, int height) {
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.pixels.push_back({uint8_t(40 + 9 * x), uint8_t(60 + 12 * y), uint8_t(200 - 4 * (x + y))});
  }
  return image;
}

std::string BmpBytes(const TestImage& image) {
  const std::string rows = BottomUpRows(image);
  std::string file = "BM";
  // Total size is the 14-byte file header, the 40-byte info header and the rows; the pixel offset
  // that follows is 54.
  PutLe32(file, uint32_t(14 + 40 + rows.size()));
  PutLe32(file, 0);
  PutLe32(file, 14 + 40);
  return file + InfoHeader(image.width, image.height, uint32_t(rows.size())) + rows;
}

std::string GifBytes(const TestImage& image) {
  // Maps a packed 0xRRGGBB colour to its index in first-seen order; a 257th distinct colour
  // throws.
  std::map<uint32_t, uint8_t> palette;
  std::string colours;
  std::vector<uint8_t> indices;
  for (const Rgb& p : image.pixels) {
    const uint32_t key = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
    auto found = palette.find(key);
    if (found == palette.end()) {
      if (palette.size() == 256) throw std::invalid_argument("more than 256 colours");
      found = palette.emplace(key, uint8_t(palette.size())).first;
      colours += {char(p.r), char(p.g), char(p.b)};
    }
    indices.push_back(found->second);
  }
  // The table is filled out with black to 256 entries, the size the flag byte below declares.
  colours.resize(256 * 3, '\0');
  std::string file = "GIF89a";
  PutLe16(file, uint32_t(image.width));
  PutLe16(file, uint32_t(image.height));
  file += char(0xf7);  // global colour table of 256 entries, 8 bits per primary
  // Background colour index and aspect ratio, both zero.
  file += '\0';
  file += '\0';
  file += colours;
  // Image separator, then left and top 0, the size, and a zero flag byte: no local table, not
  // interlaced.
  file += ',';
  PutLe16(file, 0);
  PutLe16(file, 0);
  PutLe16(file, uint32_t(image.width));
  PutLe16(file, uint32_t(image.height));
  file += '\0';
  // ';' is the trailer that ends the file.
  return file + LzwIndices(indices) + ';';
}

std::string IcoBytes(const TestImage& image) {
  const std::string rows = BottomUpRows(image);
  // One mask bit per pixel, rows rounded up to 32-bit words: width 64 gives 8 bytes, width 24
  // gives 4.
  const size_t maskRow = size_t((image.width + 31) / 32) * 4;
  const std::string mask(maskRow * size_t(image.height), '\0');  // every pixel opaque
  // An icon's bitmap header counts the colour rows and the mask rows together.
  const std::string bitmap = InfoHeader(image.width, 2 * image.height, uint32_t(rows.size() + mask.size())) + rows + mask;
  std::string file;
  // Reserved 0, type 1 (icon), one image.
  PutLe16(file, 0);
  PutLe16(file, 1);
  PutLe16(file, 1);
  // The directory has one byte per side, so only the low byte is kept.
  file += char(image.width & 0xff);
  file += char(image.height & 0xff);
  file += '\0';
  file += '\0';
  PutLe16(file, 1);
  PutLe16(file, 24);
  PutLe32(file, uint32_t(bitmap.size()));
  // The bitmap starts after the 6-byte header and the single 16-byte entry.
  PutLe32(file, 6 + 16);
  return file + bitmap;
}

// DevIL is started and shut down on each call; pending errors are drained first, so the final
// ilGetError reflects only this save.
bool SaveWithDevil(const std::string& path, const TestImage& image, DevilLayout layout, int jpegQuality) {
  ilInit();
  while (ilGetError() != IL_NO_ERROR) {
  }
  ilEnable(IL_FILE_OVERWRITE);
  ilSetInteger(IL_JPG_QUALITY, jpegQuality);
  ilSetInteger(IL_PNG_INTERLACE, layout == DevilLayout::kInterlaced ? IL_TRUE : IL_FALSE);
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  const ILuint w = ILuint(image.width), h = ILuint(image.height);
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> words;
  std::vector<uint8_t> palette;
  bool made = false;
  switch (layout) {
    case DevilLayout::kRgb:
    case DevilLayout::kInterlaced:
      for (const Rgb& p : image.pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b});
      made = ilTexImage(w, h, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, bytes.data());
      break;
    case DevilLayout::kGrey:
      for (const Rgb& p : image.pixels) bytes.push_back(p.g);
      made = ilTexImage(w, h, 1, 1, IL_LUMINANCE, IL_UNSIGNED_BYTE, bytes.data());
      break;
    case DevilLayout::kAlpha:
      for (size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgb& p = image.pixels[i];
        // Opacity cycles by pixel index through 255, 238, ... down to 17 every 15 pixels.
        bytes.insert(bytes.end(), {p.r, p.g, p.b, uint8_t(255 - 17 * (i % 15))});
      }
      made = ilTexImage(w, h, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, bytes.data());
      break;
    case DevilLayout::kRgb16:
      // Multiplying by 257 maps 255 to 65535 and 0 to 0.
      for (const Rgb& p : image.pixels) words.insert(words.end(), {uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257)});
      made = ilTexImage(w, h, 1, 3, IL_RGB, IL_UNSIGNED_SHORT, words.data());
      break;
    case DevilLayout::kPalette: {
      std::map<uint32_t, uint8_t> index;
      for (const Rgb& p : image.pixels) {
        const uint32_t key = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        auto found = index.find(key);
        if (found == index.end()) {
          found = index.emplace(key, uint8_t(index.size())).first;
          palette.insert(palette.end(), {p.r, p.g, p.b});
        }
        bytes.push_back(found->second);
      }
      made = ilTexImage(w, h, 1, 1, IL_COLOUR_INDEX, IL_UNSIGNED_BYTE, bytes.data());
      // The palette is registered only once the image exists.
      if (made) ilRegisterPal(palette.data(), ILuint(palette.size()), IL_PAL_RGB24);
      break;
    }
  }
  // The rows were given top row first.
  if (made) ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
  const bool saved = made && ilSaveImage(path.c_str()) && ilGetError() == IL_NO_ERROR;
  // The image is deleted whether or not the save succeeded.
  ilDeleteImages(1, &name);
  ilShutDown();
  return saved;
}

std::string HangingPng(const std::string& scratchPath) {
  if (!SaveWithDevil(scratchPath, Pattern(64, 64))) throw std::runtime_error("cannot write " + scratchPath);
  std::string png = ReadFile(scratchPath);
  const size_t type = png.find("IDAT");
  // Requiring type >= 4 keeps type - 4 from wrapping below zero.
  if (type == std::string::npos || type < 4) throw std::runtime_error("no image data chunk");
  // The four bytes before the chunk type are its big-endian length, here 0x7fffffff.
  png.replace(type - 4, 4, std::string("\x7f\xff\xff\xff", 4));
  // Keeps the length, type and 400 data bytes; a shorter file is left as is.
  png.resize(std::min(png.size(), type + 4 + 400));
  return png;
}

std::string JpegClaiming(const std::string& scratchPath, int width, int height) {
  if (!SaveWithDevil(scratchPath, Smooth(64, 64), DevilLayout::kRgb, 90)) throw std::runtime_error("cannot write " + scratchPath);
  std::string jpeg = ReadFile(scratchPath);
  // The baseline frame header: marker, length, precision, then height and width, big-endian.
  const size_t frame = jpeg.find("\xff\xc0");
  // The check makes sure offsets up to frame + 8 exist. For 65500 = 0xFFDC the height bytes become
  // FF DC.
  if (frame == std::string::npos || frame + 9 > jpeg.size()) throw std::runtime_error("no frame header");
  jpeg[frame + 5] = char(height >> 8);
  jpeg[frame + 6] = char(height & 0xff);
  jpeg[frame + 7] = char(width >> 8);
  jpeg[frame + 8] = char(width & 0xff);
  return jpeg;
}

// One 16 by 16 grey lossless frame is encoded once and pushed twice, the second at offset 32,32;
// the mux copies the data (copy flag 1), so encoded can be freed after it.
std::string AnimatedWebpCanvas(int side) {
  std::vector<uint8_t> rgba(16 * 16 * 4, 0x80);
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 16, 16, 16 * 4, &encoded);
  WebPMux* mux = WebPMuxNew();
  WebPMuxFrameInfo frame{};
  frame.bitstream = {encoded, size};
  frame.duration = 100;
  frame.id = WEBP_CHUNK_ANMF;
  frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
  frame.blend_method = WEBP_MUX_NO_BLEND;
  WebPMuxPushFrame(mux, &frame, 1);
  frame.x_offset = frame.y_offset = 32;
  WebPMuxPushFrame(mux, &frame, 1);
  // Background 0xFFFFFFFF and loop count 0, which WebP reads as looping for ever.
  const WebPMuxAnimParams params{0xFFFFFFFF, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, side, side);
  WebPData assembled;
  WebPDataInit(&assembled);
  WebPMuxAssemble(mux, &assembled);
  std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  WebPFree(encoded);
  // Only an empty assembled result is reported.
  if (bytes.empty()) throw std::runtime_error("cannot assemble the animation");
  return bytes;
}

std::string GifClaiming(int width, int height) {
  std::string gif = GifBytes(Pattern(8, 8));
  // The screen descriptor, then after the 256-colour table the frame's descriptor.
  constexpr size_t kFrame = 13 + 256 * 3;
  if (gif.size() < kFrame + 10 || gif[kFrame] != ',') throw std::runtime_error("no frame descriptor");
  // The screen size is at offset 6; the frame size follows the separator and four bytes of left
  // and top. 20000 = 0x4E20 is written as 20 4E.
  for (const size_t at : {size_t(6), kFrame + 5}) {
    gif[at] = char(width & 0xff);
    gif[at + 1] = char(width >> 8);
    gif[at + 2] = char(height & 0xff);
    gif[at + 3] = char(height >> 8);
  }
  return gif;
}

std::string IcoWithHalfHeight(int bits) {
  // The info header begins at 22 and its height low byte is at +8; IcoBytes wrote 2 there, with
  // zero upper bytes.
  std::string ico = IcoBytes(Pattern(64, 1));
  // The bitmap header follows the six-byte directory and its one sixteen-byte entry.
  constexpr size_t kInfo = 6 + 16;
  ico[kInfo + 8] = 1;
  // Bit count of the info header; the pixel bytes stay those of the 24-bit rows.
  ico[kInfo + 14] = char(bits);
  ico[6 + 6] = char(bits);  // the directory entry's bits per pixel
  return ico;
}

std::string UninitialisedTga() {
  // ID length 0, no colour map, type 10 (run-length truecolour), then nine zero bytes for the
  // colour map fields and the origin.
  std::string tga("\0\0\x0a", 3);
  tga += std::string(9, '\0');
  PutLe16(tga, 64);
  PutLe16(tga, 48);
  tga += "\x18";
  tga += '\0';
  // 0xbf is a run packet of 64 pixels, one row each, coloured blue 0, green shade, red 255 -
  // shade.
  for (uint8_t shade : {0, 5, 11, 16}) tga += std::string("\xbf\0", 2) + char(shade) + char(255 - shade);
  return tga;
}

bool NoChildrenLeft() {
  // errno is reset so a stale ECHILD cannot match. A running child makes waitpid return 0; a
  // finished one is reaped by this call and gives its pid, so both give false.
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // A file that cannot be opened also fails the write, so this one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, not an exception.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Rgb RasterPixel(const image::CRasterImage& raster, int x, int y) {
  const int height = raster.description.height;
  // Rows are stored bottom up, so top-based y maps to row height - 1 - y; the 64-bit product keeps
  // large offsets from overflowing int.
  const uint8_t* pixel = raster.description.bits + int64_t(height - 1 - y) * platform::RowLength24(raster.description.width) + 3 * x;
  return {pixel[2], pixel[1], pixel[0]};
}

int LargestDifference(const image::CRasterImage& raster, const TestImage& image) {
  // 256 is above any real channel difference (at most 255), so a size mismatch cannot pass for a
  // close match.
  if (!raster.valid || raster.width != image.width || raster.height != image.height) return 256;
  int largest = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb a = RasterPixel(raster, x, y), b = image.At(x, y);
      largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  }
  return largest;
}

CTempDir::CTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meshmorph-files-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern then names the folder it made.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  path = pattern;
}

CTempDir::~CTempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> CTempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no set order; sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fixtures
