#pragma once
// Decoding an image file outside the program. DevIL crashes, loops forever or allocates
// gigabytes on some damaged files, so the file is read by the helper program meshmorph-decode
// in a process of its own, bounded in time and address space, and every size it reports is
// checked against the bytes it sends before anything of it is used.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageMetadata.h"
#include "platform/Dib.h"
#include "protocol/DecodeStream.h"

namespace image {

inline constexpr const char* kDecodeHelperName = "meshmorph-decode";

// The address-space cap for the helper unless a caller sets another: half the machine's
// memory, at least 1 GiB and at most 8 GiB. DevIL needs about twice the decoded image (its own
// format plus the 24-bit copy; beyond 2 GiB the copy is made a block of rows at a time), so
// 8 GiB still decodes a 30000 by 30000 colour photo.
uint64_t DefaultDecodeAddressSpace();

// The memory the machine can still give without swapping (MemAvailable), in bytes; 0 when it
// cannot be told.
uint64_t AvailableMemory();

struct DecodeLimits {
  // Wall-clock time the helper gets for the whole file, start to exit; then it is killed.
  int timeoutMs = 30000;
  // The helper's address-space cap (RLIMIT_AS) in bytes; 0 sets none.
  uint64_t addressSpaceBytes = DefaultDecodeAddressSpace();
  // Largest width and height accepted from the helper: at most the helper's own.
  int32_t maxSide = int32_t(decoder::kMaxSide);
  // Largest pixel block accepted (height x padded row length): 3 GiB holds 30000 x 30000.
  uint64_t maxPixelBytes = decoder::kMaxPixels * 3;
  // The helper to run; empty finds it beside the running program.
  std::string helperPath;
  // What the program will hold for each pixel of the image once it is loaded (the bitmap, the
  // planes of its records, side pictures), compared with availableMemory() before the bitmap
  // is allocated; 0 skips the comparison.
  uint64_t bytesPerPixel = 3;
  // What it holds besides for each pixel of a picture with opacity: the decoded opacity bytes,
  // and the opacity planes of its records.
  uint64_t opacityBytesPerPixel = 1;
  // What it holds besides for each pixel of a picture of more than 8 bits a channel: the
  // decoded 16-bit samples until they are in the planes.
  uint64_t deepBytesPerPixel = 8;
  std::function<uint64_t()> availableMemory = AvailableMemory;
  // Asked, before the picture is decoded, when the whole program (the helper included) would
  // hold more than half the memory available for it; true opens it all the same. Loading never
  // takes more than what is available. None: open whatever fits in what is available.
  std::function<bool(uint64_t neededBytes, uint64_t availableBytes)> confirmLargeImage;
  // Called about every sliceMs while the helper runs, so that a window can go on painting and
  // taking input; returning false cancels the decode. None: just wait.
  std::function<bool()> whileWaiting;
  int sliceMs = 20;
};

enum class DecodeStatus {
  kDecoded,
  kNoHelper,      // the helper program was not found
  kSpawnFailed,   // it could not be started
  kFailed,        // it exited with an error: the file is not a readable image
  kCrashed,       // it died from a signal (a crash or its address-space cap)
  kTimedOut,      // it ran out of time and was killed
  kBadStream,     // what it sent does not match what it claimed
  kBadSize,       // it claimed an empty size or one beyond the limits
  kNoMemory,      // the program would need more memory than the machine has available
  kNotImage,      // no reader knows the file's extension or its contents
  kTooLarge,      // the image is beyond the size limits
  kTruncated,     // the file ends before the pixels its header announces
  kBadMetadata,   // its EXIF, IPTC, XMP or colour profile block is damaged
  kNoAccess,      // the file could not be opened (DecodeReport::error says why)
  kCancelled,     // whileWaiting asked to stop
  kDeclined,      // confirmLargeImage said no
  kOutOfTime,     // it spent more processor time than a picture of the size it announced needs
};

// What is known about a decode beside its status, for the message that explains a failure.
struct DecodeReport {
  int64_t width = 0, height = 0;  // as the helper announced them
  // What the whole program would hold: the helper's figure, at least width x height x
  // (bytesPerPixel, plus opacityBytesPerPixel with alpha)
  uint64_t neededBytes = 0;
  uint64_t availableBytes = 0;
  int error = 0;                  // errno of opening the file or starting the helper
};

// The question confirmLargeImage asks the person.
std::string LargeImageQuestion(uint64_t neededBytes, uint64_t availableBytes);

// One sentence for the person on why a decode of path failed; empty for kDecoded, kCancelled
// and kDeclined.
std::string DescribeDecodeFailure(DecodeStatus status, const DecodeReport& report, const std::string& path,
                                  const DecodeLimits& limits);

// The helper beside the running executable, or in ../libexec/meshmorph/ from it (the install
// layout); empty when neither exists.
std::string FindDecodeHelper();
// The same search from a given program directory.
std::string FindDecodeHelperFrom(const std::string& programDirectory);

// A decoded file: the picture upright as a 24-bit bottom-up bitmap, and what came with it
// (laid out as the fields of the same names in CRasterImage).
struct DecodedImage {
  std::unique_ptr<platform::CDib> bitmap;
  std::vector<uint8_t> alpha;  // width x height, top row first; empty without alpha
  // For a file of more than 8 bits a channel, its samples at 16 bits: width x height pixels of
  // red, green, blue and, when alpha is not empty, opacity, the top row first; the bitmap and
  // alpha hold them rounded to 8 bits. Empty for a picture of 8 bits.
  std::vector<uint16_t> deep;
  int sourceBitsPerChannel = 8;
  bool firstFrameOnly = false;
  CImageMetadata metadata;
  bool metadataLeftOut = false;  // the file's metadata was damaged and is not in metadata
};

// Decodes the file at path. The file is opened here and handed to the helper open; the path
// reaches it as one argument, for its extension. The helper is always reaped before this
// returns; image is filled only for kDecoded and emptied otherwise.
DecodeStatus DecodeImageFile(const char* path, const DecodeLimits& limits, DecodedImage& image,
                             DecodeReport* report = nullptr);

}  // namespace image
