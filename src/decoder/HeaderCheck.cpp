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

HeaderVerdict SizeVerdict(int64_t width, int64_t height, const SizeLimits& limits) {
  if (width < 1 || height < 1) return HeaderVerdict::kDamaged;
  if (width > limits.maxSide || height > limits.maxSide || uint64_t(width) * uint64_t(height) > limits.maxPixels) {
    return HeaderVerdict::kTooLarge;
  }
  return HeaderVerdict::kPlausible;
}

HeaderVerdict CheckBmp(const unsigned char* h, size_t got, uint64_t fileSize, const SizeLimits& limits) {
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
HeaderVerdict CheckPnm(std::FILE* file, uint64_t fileSize, const SizeLimits& limits) {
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

HeaderVerdict CheckTga(const unsigned char* h, size_t got, uint64_t fileSize, const SizeLimits& limits) {
  if (got < 18) return HeaderVerdict::kDamaged;
  const uint32_t type = h[2];
  const HeaderVerdict size = SizeVerdict(U16(h + 12), U16(h + 14), limits);
  if (size != HeaderVerdict::kPlausible) return size;
  if (type != 1 && type != 2 && type != 3) return HeaderVerdict::kPlausible;  // run-length or unknown
  const uint64_t paletteBytes = h[1] ? uint64_t(U16(h + 5)) * ((h[7] + 7u) / 8) : 0;
  const uint64_t pixelBytes = uint64_t(U16(h + 12)) * U16(h + 14) * ((h[16] + 7u) / 8);
  if (18 + h[0] + paletteBytes + pixelBytes > fileSize) return HeaderVerdict::kDamaged;
  return HeaderVerdict::kPlausible;
}

}  // namespace

HeaderVerdict CheckHeader(std::FILE* file, uint64_t fileSize, unsigned devilType, const SizeLimits& limits) {
  unsigned char header[64] = {};
  std::rewind(file);
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::rewind(file);
  HeaderVerdict verdict = HeaderVerdict::kPlausible;
  switch (devilType) {
    case IL_BMP: verdict = CheckBmp(header, got, fileSize, limits); break;
    case IL_PNM: verdict = CheckPnm(file, fileSize, limits); break;
    case IL_TGA: verdict = CheckTga(header, got, fileSize, limits); break;
    default: break;
  }
  std::rewind(file);
  return verdict;
}

}  // namespace decoder
