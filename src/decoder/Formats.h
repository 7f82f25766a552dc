#pragma once
// Readers for what DevIL does not read, or reads wrongly: WebP (libwebp), HEIF and AVIF
// (libheif), JPEG in CMYK or YCCK (libjpeg for the samples, lcms2 for the colours), and TIFF of
// 16 bits a sample (libtiff; DevIL reads one with opacity at 8 bits), and binary PGM and PPM of
// more than 8 bits. Each
// reads the whole file from memory into a Picture, upright.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoder/Picture.h"
#include "protocol/DecodeStream.h"

namespace decoder {

enum class FormatVerdict { kDecoded, kDamaged, kTooLarge, kNoMemory, kOverBudget };

// The protocol's size limits and, told the size within them, whether the file carries opacity
// and what the reader will hold for each pixel, and whether its samples have more than 8 bits,
// before anything of the picture is decoded: false stops the reader with kOverBudget. None
// approves everything.
struct ReaderLimits : SizeLimits {
  std::function<bool(uint32_t width, uint32_t height, bool alpha, uint64_t readerBytesPerPixel, bool deep)> approve;
};

// Which of these readers the file's first bytes ask for; kNone leaves it to DevIL.
enum class Format { kNone, kWebp, kHeif, kCmykJpeg, kDeepTiff, kDeepPnm };
Format DetectFormat(const uint8_t* data, size_t size);

// Of an animation, the first frame on its canvas, with Picture::firstFrameOnly set when more
// frames follow.
FormatVerdict DecodeWebp(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture);
// Applies the file's own rotation and mirroring, as HEIF requires (its EXIF orientation is
// only a note of what was done). Samples of 10 or 12 bits come scaled to 16 bits in
// Picture::deep as well.
FormatVerdict DecodeHeif(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture);
// A TIFF of 16 bits a sample, grey or RGB, with or without opacity, in strips of interleaved
// samples; opacity stored premultiplied is divided out. Not yet oriented.
FormatVerdict DecodeDeepTiff(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture);
// A binary PGM or PPM (P5, P6) whose largest sample is above 255, its samples scaled to 16
// bits (DevIL reads it at 8).
FormatVerdict DecodeDeepPnm(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture);
// Converts to sRGB through icc when it holds a CMYK profile, else by the inverted-CMYK formula
// that Adobe's files call for; not yet oriented.
FormatVerdict DecodeCmykJpeg(const uint8_t* data, size_t size, const std::vector<uint8_t>& icc,
                             const ReaderLimits& limits, Picture& picture);

}  // namespace decoder
