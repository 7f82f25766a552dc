#pragma once
// The protocol between the decode helper and the program that starts it, shared by both ends:
// the helper (decoder/) writes the stream and the image model (image/) reads and checks it.
// The names keep the helper's namespace, since they describe what it says.
//
// What the decode helper writes to its standard output, in this order:
//   0. SizeAnnouncement, as soon as the size is known and before the pixels are decoded (a
//      helper may leave it out; the image model's stand-ins in the tests do);
//   1. StreamHeader;
//   2. the metadata blocks, exifBytes, iptcBytes, xmpBytes and iccBytes long, laid out as the
//      fields of image::CImageMetadata;
//   3. height x RowLength rows of blue-green-red bytes, the bottom image row first, each row
//      padded with zero bytes to a multiple of 4 (the raster's own layout);
//   4. with kHasAlpha, width x height opacity bytes, the top row first, without padding;
//   5. with kDeepSamples, the picture's own samples of 16 bits (a file of 10 or 12 bits scaled
//      to 16): width x height pixels of red, green, blue and, with kHasAlpha, opacity, the top
//      row first, without padding. Rows 3 and 4 are these samples rounded to 8 bits.
// The picture is already upright. Both ends run on the same machine, so the numbers are in its
// native byte order.

#include <cstdint>

namespace decoder {

inline constexpr char kMagic[8] = {'M', 'M', 'D', 'E', 'C', 'O', 'D', '2'};

// Bits of StreamHeader::flags.
inline constexpr uint32_t kHasAlpha = 1;
// The file is an animation of several frames and the picture is its first.
inline constexpr uint32_t kFirstFrameOnly = 2;
// The file's metadata was damaged: the picture comes without it.
inline constexpr uint32_t kMetadataLeftOut = 4;
// The 16-bit samples follow the opacity (only with sourceBitsPerChannel 16).
inline constexpr uint32_t kDeepSamples = 8;

struct StreamHeader {
  char magic[8];
  uint32_t width;
  uint32_t height;
  uint32_t flags;
  uint32_t sourceBitsPerChannel;  // 8 or 16
  uint32_t exifBytes;
  uint32_t iptcBytes;
  uint32_t xmpBytes;
  uint32_t iccBytes;
};
static_assert(sizeof(StreamHeader) == 40);

inline constexpr char kAnnouncementMagic[8] = {'M', 'M', 'S', 'I', 'Z', 'E', '0', '1'};

// The size a file announces and what the whole program will hold to load it: the helper's own
// buffers and, by the figures the program gave the helper, the program's share.
struct SizeAnnouncement {
  char magic[8];
  uint32_t width;
  uint32_t height;
  uint64_t neededBytes;
};
static_assert(sizeof(SizeAnnouncement) == 24);

// Exit codes of the helper; anything but kDecoded means no image.
enum ExitCode : int {
  kDecoded = 0,
  kBadArguments = 2,
  kUnreadable = 3,        // DevIL gave up on the file
  kConversionFailed = 4,
  kWriteFailed = 5,
  kNotImage = 6,          // no reader knows the file's extension or its contents
  kTooLarge = 7,          // the header states a size beyond the limits
  kTruncated = 8,         // the header promises more pixel data than the file holds
  kOrphaned = 9,          // the program that started the helper is gone
  kNoSandbox = 10,        // the system refused the confinement
  kBadMetadata = 11,      // no longer sent: a damaged metadata block is left out (kMetadataLeftOut)
  kOverBudget = 12,       // the announced picture needs more memory than the program may take
  kOutOfTime = 13,        // decoding took more processor time than a picture of the size needs
};

// Largest width and height the program accepts, and the most pixels: 3 GiB of 24-bit colour,
// which holds a 30000 by 30000 photo.
inline constexpr int64_t kMaxSide = 100000;
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 30;
// Most bytes of metadata, all four blocks together: far beyond what cameras and editors write
// (an EXIF block fits 64 KiB in a JPEG, profiles are a few hundred KiB).
inline constexpr uint64_t kMaxMetadataBytes = uint64_t(64) << 20;

// The size a reader of the helper accepts before it allocates for a picture: the limits above
// unless a caller asks for less.
struct SizeLimits {
  int64_t maxSide = kMaxSide;
  uint64_t maxPixels = kMaxPixels;
};

}  // namespace decoder
