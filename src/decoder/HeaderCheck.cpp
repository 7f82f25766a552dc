#include "decoder/HeaderCheck.h"

#include <IL/il.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace decoder {
namespace {

uint32_t U16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const unsigned char* p) { return U16(p) | U16(p + 2) << 16; }
uint32_t Be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t Be32(const unsigned char* p) { return Be16(p) << 16 | Be16(p + 2); }

HeaderVerdict SizeVerdict(int64_t width, int64_t height, const SizeLimits& limits) {
  if (width < 1 || height < 1) return HeaderVerdict::kDamaged;
  if (width > limits.maxSide || height > limits.maxSide || uint64_t(width) * uint64_t(height) > limits.maxPixels) {
    return HeaderVerdict::kTooLarge;
  }
  return HeaderVerdict::kPlausible;
}

HeaderVerdict CheckBmp(const unsigned char* h, size_t got, uint64_t fileSize, const SizeLimits& limits,
                       AnnouncedSize& announced) {
  if (got < 26 || h[0] != 'B' || h[1] != 'M') return HeaderVerdict::kPlausible;  // DevIL refuses it itself
  const uint32_t dataOffset = U32(h + 10), infoSize = U32(h + 14);
  int64_t width, height;
  uint32_t bits, compression = 0;
  if (infoSize == 12) {
    width = U16(h + 18);
    height = U16(h + 20);
    bits = U16(h + 24);
  } else {
    if (got < 34) return HeaderVerdict::kDamaged;
    width = int32_t(U32(h + 18));
    height = int32_t(U32(h + 22));
    bits = U16(h + 28);
    compression = U32(h + 30);
  }
  if (height < 0) height = -height;  // top-down rows
  announced = {width, height, 1, bits == 32};
  const HeaderVerdict size = SizeVerdict(width, height, limits);
  if (size != HeaderVerdict::kPlausible) return size;
  // Run-length and embedded JPEG or PNG data say nothing about their length in advance.
  if (compression != 0 && compression != 3) return HeaderVerdict::kPlausible;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return HeaderVerdict::kDamaged;
  const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
  if (dataOffset > fileSize || rowBytes * uint64_t(height) > fileSize - dataOffset) return HeaderVerdict::kDamaged;
  return HeaderVerdict::kPlausible;
}

// The numbers of a PNM header: magic, then width, height and (but for bitmaps) the largest
// sample, separated by white space and comments, then one white-space character.
HeaderVerdict CheckPnm(std::FILE* file, uint64_t fileSize, const SizeLimits& limits, AnnouncedSize& announced) {
  int magic[2] = {std::fgetc(file), std::fgetc(file)};
  if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return HeaderVerdict::kPlausible;
  const int kind = magic[1] - '0';
  const int count = (kind == 1 || kind == 4) ? 2 : 3;
  uint64_t values[3] = {0, 0, 0};
  int c = std::fgetc(file);
  for (int i = 0; i < count; ++i) {
    for (;;) {
      if (c == '#') {
        while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(file);
      } else if (c != EOF && std::isspace(c)) {
        c = std::fgetc(file);
      } else {
        break;
      }
    }
    if (c == EOF || !std::isdigit(c)) return HeaderVerdict::kDamaged;
    while (c != EOF && std::isdigit(c)) {
      values[i] = values[i] * 10 + uint64_t(c - '0');
      if (values[i] > (uint64_t(1) << 40)) return HeaderVerdict::kTooLarge;
      c = std::fgetc(file);
    }
  }
  if (count == 2) values[2] = 1;
  const long headerEnd = std::ftell(file);  // the single white-space byte after the last number is read
  announced = {int64_t(values[0]), int64_t(values[1])};
  announced.deep = values[2] > 255;
  const HeaderVerdict size = SizeVerdict(int64_t(values[0]), int64_t(values[1]), limits);
  if (size != HeaderVerdict::kPlausible) return size;
  if (values[2] < 1 || values[2] > 65535) return HeaderVerdict::kDamaged;
  const uint64_t samples = values[0] * values[1] * (kind == 3 || kind == 6 ? 3 : 1);
  const uint64_t sampleBytes = values[2] > 255 ? 2 : 1;
  uint64_t needed;
  switch (kind) {
    case 1: needed = samples; break;                            // one digit a pixel at least
    case 2: case 3: needed = samples * 2 - 1; break;            // a digit and a separator
    case 4: needed = (values[0] + 7) / 8 * values[1]; break;    // packed bits, rows padded to bytes
    default: needed = samples * sampleBytes; break;
  }
  if (headerEnd < 0 || needed > fileSize - std::min<uint64_t>(fileSize, uint64_t(headerEnd))) return HeaderVerdict::kDamaged;
  return HeaderVerdict::kPlausible;
}

HeaderVerdict CheckTga(const unsigned char* h, size_t got, uint64_t fileSize, const SizeLimits& limits,
                       AnnouncedSize& announced) {
  if (got < 18) return HeaderVerdict::kDamaged;
  const uint32_t type = h[2];
  announced = {U16(h + 12), U16(h + 14), 1, h[16] == 32};
  const HeaderVerdict size = SizeVerdict(U16(h + 12), U16(h + 14), limits);
  if (size != HeaderVerdict::kPlausible) return size;
  if (type != 1 && type != 2 && type != 3) return HeaderVerdict::kPlausible;  // run-length or unknown
  const uint64_t paletteBytes = h[1] ? uint64_t(U16(h + 5)) * ((h[7] + 7u) / 8) : 0;
  const uint64_t pixelBytes = uint64_t(U16(h + 12)) * U16(h + 14) * ((h[16] + 7u) / 8);
  if (18 + h[0] + paletteBytes + pixelBytes > fileSize) return HeaderVerdict::kDamaged;
  return HeaderVerdict::kPlausible;
}

// PNG: the size is in the first chunk, which must be the header chunk.
HeaderVerdict CheckPng(const unsigned char* h, size_t got, const SizeLimits& limits, AnnouncedSize& announced) {
  if (got < 33 || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0) return HeaderVerdict::kPlausible;  // DevIL judges it
  if (std::memcmp(h + 12, "IHDR", 4) != 0) return HeaderVerdict::kDamaged;
  const uint32_t colourType = h[25];
  announced = {Be32(h + 16), Be32(h + 20), 1, colourType == 4 || colourType == 6 || colourType == 3, h[24] == 16};
  return SizeVerdict(announced.width, announced.height, limits);
}

// JPEG: the size is in the start-of-frame segment, found by stepping over the segments before
// it. A file that ends first, or one whose frame leaves its height to a later marker (which the
// reader does not support), is left to the reader.
HeaderVerdict CheckJpeg(std::FILE* file, const SizeLimits& limits, AnnouncedSize& announced) {
  if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return HeaderVerdict::kPlausible;
  for (;;) {
    int c = std::fgetc(file);
    if (c != 0xFF) return HeaderVerdict::kPlausible;
    while (c == 0xFF) c = std::fgetc(file);  // fill bytes
    if (c == EOF) return HeaderVerdict::kPlausible;
    const int marker = c;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a segment
    if (marker == 0xD9 || marker == 0xDA) return HeaderVerdict::kPlausible;  // no frame before the scan
    unsigned char length[2];
    if (std::fread(length, 1, 2, file) != 2) return HeaderVerdict::kPlausible;
    const uint32_t bytes = Be16(length);
    if (bytes < 2) return HeaderVerdict::kDamaged;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      unsigned char sof[6];
      if (bytes < 8 || std::fread(sof, 1, 6, file) != 6) return HeaderVerdict::kPlausible;
      const int64_t height = Be16(sof + 1), width = Be16(sof + 3);
      if (height == 0) return HeaderVerdict::kPlausible;
      announced = {width, height};
      return SizeVerdict(width, height, limits);
    }
    if (std::fseek(file, long(bytes) - 2, SEEK_CUR) != 0) return HeaderVerdict::kPlausible;
  }
}

// Steps over a GIF's data sub-blocks; false at the end of the file.
bool SkipGifSubBlocks(std::FILE* file) {
  for (;;) {
    const int length = std::fgetc(file);
    if (length == EOF) return false;
    if (length == 0) return true;
    if (std::fseek(file, length, SEEK_CUR) != 0) return false;
  }
}

// GIF: the canvas size is in the screen descriptor, and DevIL holds every frame on a canvas of
// its own, so the frames are counted by stepping over their data. Each frame's own size must be
// within the limits as well.
HeaderVerdict CheckGif(const unsigned char* h, size_t got, std::FILE* file, const SizeLimits& limits,
                       AnnouncedSize& announced) {
  if (got < 13 || (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0)) {
    return HeaderVerdict::kPlausible;
  }
  announced = {U16(h + 6), U16(h + 8), 0, true};
  const HeaderVerdict size = SizeVerdict(announced.width, announced.height, limits);
  if (size != HeaderVerdict::kPlausible) return size;
  const auto skipTable = [&](unsigned flags) {
    return (flags & 0x80) == 0 || std::fseek(file, 3L << ((flags & 7) + 1), SEEK_CUR) == 0;
  };
  if (std::fseek(file, 13, SEEK_SET) != 0 || !skipTable(h[10])) return HeaderVerdict::kPlausible;
  for (;;) {
    const int block = std::fgetc(file);
    if (block == 0x2C) {
      unsigned char descriptor[9];
      if (std::fread(descriptor, 1, 9, file) != 9) break;
      const HeaderVerdict frame = SizeVerdict(U16(descriptor + 4), U16(descriptor + 6), limits);
      if (frame == HeaderVerdict::kTooLarge) return frame;
      ++announced.frames;
      if (!skipTable(descriptor[8]) || std::fgetc(file) == EOF || !SkipGifSubBlocks(file)) break;
    } else if (block == 0x21) {
      if (std::fgetc(file) == EOF || !SkipGifSubBlocks(file)) break;
    } else {
      break;  // the trailer, the end of the file or damage: DevIL reads what came before
    }
  }
  announced.frames = std::max<uint64_t>(announced.frames, 1);
  return HeaderVerdict::kPlausible;
}

// ICO: a directory of images, each a bitmap header (its height counting the colour rows and the
// mask rows together) or a PNG. DevIL sizes an image's buffers by half the header's height but
// fills rows by the picture it makes, at least one: a header of height 1 makes it read a
// picture's worth from an empty buffer, which gives whatever the heap held beyond it.
HeaderVerdict CheckIco(std::FILE* file, uint64_t fileSize, const SizeLimits& limits, AnnouncedSize& announced) {
  unsigned char directory[6];
  if (std::fread(directory, 1, 6, file) != 6 || U16(directory) != 0 || (U16(directory + 2) != 1 && U16(directory + 2) != 2)) {
    return HeaderVerdict::kPlausible;  // DevIL judges it
  }
  const uint32_t count = U16(directory + 4);
  if (count == 0 || 6 + 16 * uint64_t(count) > fileSize) return HeaderVerdict::kDamaged;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char entry[16], info[16];
    if (std::fseek(file, long(6 + 16 * i), SEEK_SET) != 0 || std::fread(entry, 1, 16, file) != 16) {
      return HeaderVerdict::kDamaged;
    }
    const uint64_t offset = U32(entry + 12);
    if (offset >= fileSize || std::fseek(file, long(offset), SEEK_SET) != 0 || std::fread(info, 1, 16, file) != 16) {
      return HeaderVerdict::kDamaged;
    }
    if (std::memcmp(info, "\x89PNG", 4) == 0) continue;  // DevIL reads it with libpng
    const int64_t width = int32_t(U32(info + 4)), height = int32_t(U32(info + 8)) / 2;
    const uint32_t bits = U16(info + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) continue;  // DevIL skips it
    const HeaderVerdict size = SizeVerdict(width, height, limits);
    if (size == HeaderVerdict::kDamaged) return HeaderVerdict::kInconsistent;
    if (size != HeaderVerdict::kPlausible) return size;
    if (announced.width == 0) announced = {width, height, 1, true};  // DevIL's picture is the first
  }
  return HeaderVerdict::kPlausible;
}

}  // namespace

HeaderVerdict CheckHeader(std::FILE* file, uint64_t fileSize, unsigned devilType, const SizeLimits& limits,
                          AnnouncedSize* announced) {
  AnnouncedSize unused;
  AnnouncedSize& size = announced ? *announced : unused;
  size = {};
  unsigned char header[64] = {};
  std::rewind(file);
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::rewind(file);
  HeaderVerdict verdict = HeaderVerdict::kPlausible;
  switch (devilType) {
    case IL_BMP: verdict = CheckBmp(header, got, fileSize, limits, size); break;
    case IL_PNM: verdict = CheckPnm(file, fileSize, limits, size); break;
    case IL_TGA: verdict = CheckTga(header, got, fileSize, limits, size); break;
    case IL_PNG: verdict = CheckPng(header, got, limits, size); break;
    case IL_JPG: verdict = CheckJpeg(file, limits, size); break;
    case IL_GIF: verdict = CheckGif(header, got, file, limits, size); break;
    case IL_ICO: verdict = CheckIco(file, fileSize, limits, size); break;
    default: break;
  }
  std::rewind(file);
  return verdict;
}

}  // namespace decoder
