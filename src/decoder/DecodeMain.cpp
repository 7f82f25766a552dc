// meshmorph-decode LIMIT SECONDS PARENT PATH [BUDGET BYTES OPACITYBYTES [DEEPBYTES]]: decodes the image
// file open on standard input with DevIL (PATH names it, for its extension), or by its contents
// with libwebp, libheif or, for CMYK JPEG, libjpeg and lcms2, reads its metadata with exiv2,
// turns it upright, and writes it all to standard output in the layout of DecodeStream.h.
//
// Damaged files can crash DevIL, make it loop forever or allocate without bound, so the
// program decodes in this separate process, bounded on every axis: its address space is capped
// at LIMIT bytes (0 = no cap) and its processor time at SECONDS, it dies with PARENT (the
// process id of the program that started it) and when its output pipe closes, it writes no
// files and dumps no core, and once the input is open it is confined to reading it and writing
// the pipe. The parent kills it when it takes too long and checks every size it reports.
//
// As soon as the size is known, before any pixel is decoded, the helper announces it with what
// the whole program will hold for it: its own buffers, and BYTES for each pixel that the program
// holds (OPACITYBYTES more for a pixel with opacity, DEEPBYTES more for a picture of more than
// 8 bits a channel, whose samples it sends at 16 bits). When that is more than BUDGET bytes (0 =
// no budget) it stops there, so that the program can ask before anything is allocated. A
// picture of known size also gets a processor-time cap in proportion to its pixels.

#include <IL/il.h>
#include <IL/ilu.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "protocol/DecodeStream.h"
#include "decoder/Formats.h"
#include "decoder/HeaderCheck.h"
#include "decoder/Metadata.h"
#include "decoder/Picture.h"
#include "decoder/Sandbox.h"

namespace {

std::FILE* input = nullptr;

bool WriteAll(const void* data, size_t bytes) {
  const auto* from = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, from, bytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    from += written;
    bytes -= size_t(written);
  }
  return true;
}

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  setrlimit(resource, &limit);
}

bool ParseNumber(const char* text, unsigned long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

// DevIL opens the file by name for every look it takes (guessing the type, then reading); here
// each of those opens is the same input, wound back to its start, because the confined helper
// may open nothing.
ILHANDLE ILAPIENTRY OpenInput(ILconst_string) {
  std::rewind(input);
  return input;
}
void ILAPIENTRY CloseInput(ILHANDLE) {}
ILboolean ILAPIENTRY InputAtEnd(ILHANDLE file) { return std::feof(static_cast<std::FILE*>(file)) ? IL_TRUE : IL_FALSE; }
ILint ILAPIENTRY GetInputByte(ILHANDLE file) { return std::fgetc(static_cast<std::FILE*>(file)); }
ILint ILAPIENTRY ReadInput(void* into, ILuint size, ILuint count, ILHANDLE file) {
  return ILint(std::fread(into, size, count, static_cast<std::FILE*>(file)));
}
ILint ILAPIENTRY SeekInput(ILHANDLE file, ILint offset, ILint origin) {
  return std::fseek(static_cast<std::FILE*>(file), offset, origin);
}
ILint ILAPIENTRY TellInput(ILHANDLE file) { return ILint(std::ftell(static_cast<std::FILE*>(file))); }

// The input file mapped into memory for the readers that take it whole; data is null when it
// cannot be mapped (an empty file, or no address space left under the cap).
struct MappedInput {
  explicit MappedInput(size_t bytes) : size(bytes) {
    void* at = bytes > 0 ? ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0) : MAP_FAILED;
    if (at != MAP_FAILED) data = static_cast<const uint8_t*>(at);
  }
  ~MappedInput() {
    if (data) ::munmap(const_cast<uint8_t*>(data), size);
  }
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Ends the helper as soon as nobody reads its output any more, even while DevIL is busy: the
// write end of a pipe reports an error once the read end is closed.
void WatchOutput() {
  std::thread([] {
    pollfd output{STDOUT_FILENO, 0, 0};
    while (::poll(&output, 1, -1) < 0 && errno == EINTR) {
    }
    ::_exit(decoder::kWriteFailed);
  }).detach();
}

// What the program may hold in all for this picture, as it told the helper.
struct Budget {
  uint64_t bytes = 0;  // 0: no budget
  uint64_t programBytesPerPixel = 0;
  uint64_t programOpacityBytesPerPixel = 0;
  uint64_t programDeepBytesPerPixel = 0;
  bool announced = false;
} budget;

// What DevIL holds for a pixel at its peak: its own image (4 bytes, 8 for deep samples), the
// opacity gathered for the stream, or the picture gathered to be turned upright and its turned
// copy. Of an animation it holds every frame on a canvas of its own.
constexpr uint64_t kDevilBytesPerPixel = 12;
constexpr uint64_t kDevilFrameBytesPerPixel = 4;
// A picture of 16 bits a channel gathered whole (to be turned upright, or from a reader of its
// own) holds its 16-bit samples too, and its turned copy as many.
constexpr uint64_t kDeepPictureBytesPerPixel = 16;
// Processor time for a picture whose header tells its size: a few seconds, and a tenth of a
// second for each megapixel. Sound files decode far faster (a JPEG of 676 megapixels in 13 s
// here, 52 megapixels a second); damaged ones that send DevIL round in circles are stopped far
// sooner than by the caller's cap for all files.
constexpr uint64_t kBaseSeconds = 4;
constexpr uint64_t kPixelsPerSecond = 10'000'000;

void OutOfTime(int) { ::_exit(decoder::kOutOfTime); }

// Caps the processor time by the picture's size; only before the confinement, which forbids
// changing limits.
void CapTimeBySize(uint64_t pixels) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
  const uint64_t seconds = kBaseSeconds + (pixels + kPixelsPerSecond - 1) / kPixelsPerSecond;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= seconds) return;
  SetLimit(RLIMIT_CPU, rlim_t(seconds), rlim_t(seconds + 1));
}

// Tells the program the size and what the whole program will hold for it; false (and the
// helper must stop) when that is beyond the budget. Only the first call announces.
bool Announce(uint64_t width, uint64_t height, bool alpha, uint64_t readerBytesPerPixel, uint64_t frames = 1,
              bool deep = false) {
  if (budget.announced) return true;
  budget.announced = true;
  const uint64_t pixels = width * height;
  const uint64_t perPixel = readerBytesPerPixel + (frames - 1) * kDevilFrameBytesPerPixel +
                            budget.programBytesPerPixel + (alpha ? budget.programOpacityBytesPerPixel : 0) +
                            (deep ? kDeepPictureBytesPerPixel + budget.programDeepBytesPerPixel : 0);
  decoder::SizeAnnouncement announcement{{}, uint32_t(width), uint32_t(height), pixels * perPixel};
  std::memcpy(announcement.magic, decoder::kAnnouncementMagic, sizeof announcement.magic);
  if (!WriteAll(&announcement, sizeof announcement)) ::_exit(decoder::kWriteFailed);
  return budget.bytes == 0 || announcement.neededBytes <= budget.bytes;
}

// What goes into the stream beside the rows.
struct StreamParts {
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasAlpha = false;
  int sourceBitsPerChannel = 8;
  const decoder::MetadataBlocks* metadata = nullptr;
  bool firstFrameOnly = false;
  bool deep = false;  // the 16-bit samples follow the stream (the caller writes them)
};

// Writes the header, the metadata and the rows in the stream layout, fetching blocks of rows
// through fetch, which fills rows first..first+count-1 (0 = the bottom row) as tightly packed
// BGR and, with alpha, their opacity (bottom row first as well).
template <typename Fetch>
bool WriteStream(const StreamParts& parts, Fetch fetch) {
  const size_t width = parts.width, height = parts.height;
  const size_t packed = width * 3;
  const size_t rowLength = ((24 * width + 31) / 32) * 4;
  const decoder::MetadataBlocks& metadata = *parts.metadata;
  const uint32_t flags = (parts.hasAlpha ? decoder::kHasAlpha : 0) | (parts.firstFrameOnly ? decoder::kFirstFrameOnly : 0) |
                         (metadata.leftOut ? decoder::kMetadataLeftOut : 0) | (parts.deep ? decoder::kDeepSamples : 0);
  decoder::StreamHeader header{{}, parts.width, parts.height, flags,
                               uint32_t(parts.sourceBitsPerChannel), uint32_t(metadata.exif.size()),
                               uint32_t(metadata.iptc.size()), uint32_t(metadata.xmp.size()),
                               uint32_t(metadata.icc.size())};
  std::memcpy(header.magic, decoder::kMagic, sizeof header.magic);
  if (!WriteAll(&header, sizeof header) || !WriteAll(metadata.exif.data(), metadata.exif.size()) ||
      !WriteAll(metadata.iptc.data(), metadata.iptc.size()) || !WriteAll(metadata.xmp.data(), metadata.xmp.size()) ||
      !WriteAll(metadata.icc.data(), metadata.icc.size())) {
    return false;
  }
  // Rows are gathered into blocks of about a megabyte so that wide and narrow images alike
  // reach the pipe in few writes. The opacity follows the rows, so it is kept until then.
  const size_t rowsPerBlock = rowLength >= (1u << 20) ? 1 : (1u << 20) / rowLength;
  std::vector<char> block(rowsPerBlock * rowLength, 0);
  std::vector<char> rows(rowsPerBlock * packed);
  std::vector<uint8_t> alpha(parts.hasAlpha ? width * height : 0);
  std::vector<uint8_t> alphaRows(parts.hasAlpha ? rowsPerBlock * width : 0);
  for (size_t row = 0; row < height;) {
    const size_t count = std::min<size_t>(rowsPerBlock, height - row);
    if (!fetch(row, count, rows.data(), parts.hasAlpha ? alphaRows.data() : nullptr)) return false;
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&block[i * rowLength], &rows[i * packed], packed);
      if (parts.hasAlpha) std::memcpy(&alpha[(height - 1 - row - i) * width], &alphaRows[i * width], width);
    }
    if (!WriteAll(block.data(), count * rowLength)) return false;
    row += count;
  }
  return WriteAll(alpha.data(), alpha.size());
}

// Writes a picture held whole.
int WritePicture(const decoder::Picture& picture, const decoder::MetadataBlocks& metadata) {
  const bool deep = !picture.deep.empty();
  const StreamParts parts{picture.width, picture.height, !picture.alpha.empty(), deep ? 16 : picture.sourceBitsPerChannel,
                          &metadata, picture.firstFrameOnly, deep};
  const size_t width = picture.width;
  const bool sent = WriteStream(parts, [&](size_t first, size_t count, char* to, uint8_t* alpha) {
    for (size_t i = 0; i < count; ++i) {
      const size_t y = picture.height - 1 - first - i;
      std::memcpy(to + i * width * 3, &picture.bgr[y * width * 3], width * 3);
      if (alpha) std::memcpy(alpha + i * width, &picture.alpha[y * width], width);
    }
    return true;
  });
  if (sent && deep && !WriteAll(picture.deep.data(), picture.deep.size() * sizeof(uint16_t))) return decoder::kWriteFailed;
  return sent ? decoder::kDecoded : decoder::kWriteFailed;
}

// The 16-bit samples of the bound DevIL image, red, green, blue and with alpha opacity, the
// top row first, into rows (width x channels samples each) from top row first on, count rows.
bool CopyDeepRows(size_t width, size_t height, bool fromTop, bool hasAlpha, size_t first, size_t count, uint16_t* rows) {
  const size_t channels = hasAlpha ? 4 : 3;
  const size_t stored = fromTop ? first : height - first - count;
  if (ilCopyPixels(0, ILuint(stored), 0, ILuint(width), ILuint(count), 1, hasAlpha ? IL_RGBA : IL_RGB,
                   IL_UNSIGNED_SHORT, rows) == 0) {
    return false;
  }
  if (!fromTop) {
    const size_t row = width * channels;
    for (size_t i = 0; i < count / 2; ++i) std::swap_ranges(rows + i * row, rows + (i + 1) * row, rows + (count - 1 - i) * row);
  }
  return true;
}

// Writes the 16-bit samples of the bound DevIL image after the stream, a block of rows at a time.
bool WriteDeepRows(size_t width, size_t height, bool fromTop, bool hasAlpha) {
  const size_t row = width * (hasAlpha ? 4 : 3);
  const size_t rowsPerBlock = std::max<size_t>(1, (size_t(1) << 19) / row);
  std::vector<uint16_t> block(rowsPerBlock * row);
  for (size_t first = 0; first < height;) {
    const size_t count = std::min(rowsPerBlock, height - first);
    if (!CopyDeepRows(width, height, fromTop, hasAlpha, first, count, block.data()) ||
        !WriteAll(block.data(), count * row * sizeof(uint16_t))) {
      return false;
    }
    first += count;
  }
  return true;
}

// Converts the bound image to 24-bit colour (and 8-bit opacity when it has alpha) a block of
// rows at a time and writes it, or, when it must be turned upright first, gathers it into a
// picture. DevIL's whole-image conversion counts bytes in a signed 32-bit integer and fails
// from 2 GiB on (a 26800 by 26800 photo), and it would hold a second copy of the image besides.
// libtiff's RGBA interface, through which DevIL reads TIFF, multiplies colours by an opacity the
// file keeps apart (as image editors write it); dividing again gives the file's colours back to
// within the rounding of that product.
void UndoPremultipliedAlpha() {
  if (ilGetInteger(IL_IMAGE_FORMAT) != IL_RGBA || ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE) return;
  ILubyte* pixels = ilGetData();
  const size_t count = size_t(ilGetInteger(IL_IMAGE_WIDTH)) * size_t(ilGetInteger(IL_IMAGE_HEIGHT));
  for (size_t i = 0; pixels && i < count; ++i) {
    ILubyte* pixel = pixels + i * 4;
    const unsigned alpha = pixel[3];
    if (alpha == 0 || alpha == 255) continue;
    for (int c = 0; c < 3; ++c) pixel[c] = ILubyte(std::min(255u, (pixel[c] * 255u + alpha / 2) / alpha));
  }
}

int ConvertAndWrite(ILuint name, const decoder::MetadataBlocks& metadata) {
  const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
  const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
  if (width < 1 || height < 1 || ilGetData() == nullptr) return decoder::kConversionFailed;
  if (width > decoder::kMaxSide || height > decoder::kMaxSide ||
      uint64_t(width) * uint64_t(height) > decoder::kMaxPixels) {
    return decoder::kTooLarge;
  }
  // A format without a header check announces its size only now, before the conversion.
  const ILint announcedFormat = ilGetInteger(IL_IMAGE_FORMAT);
  const bool mayHaveAlpha = announcedFormat == IL_RGBA || announcedFormat == IL_BGRA ||
                            announcedFormat == IL_LUMINANCE_ALPHA || announcedFormat == IL_COLOUR_INDEX;
  const ILint announcedType = ilGetInteger(IL_IMAGE_TYPE);
  const bool announcedDeep = announcedFormat != IL_COLOUR_INDEX &&
                             (announcedType == IL_UNSIGNED_SHORT || announcedType == IL_SHORT);
  if (!Announce(uint64_t(width), uint64_t(height), mayHaveAlpha, kDevilBytesPerPixel, 1, announcedDeep)) {
    return decoder::kOverBudget;
  }
  const size_t packed = size_t(width) * 3;
  // Rows are stored from the top or from the bottom as the file had them.
  const bool fromTop = ilGetInteger(IL_IMAGE_ORIGIN) != IL_ORIGIN_LOWER_LEFT;
  const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
  const bool indexed = format == IL_COLOUR_INDEX;
  const ILint paletteType = indexed ? ilGetInteger(IL_PALETTE_TYPE) : 0;
  const bool hasAlpha = format == IL_RGBA || format == IL_BGRA || format == IL_LUMINANCE_ALPHA ||
                        paletteType == IL_PAL_RGBA32 || paletteType == IL_PAL_BGRA32;
  const size_t entrySize = hasAlpha ? 4 : 3;
  if (indexed && (!ilConvertPal(hasAlpha ? IL_PAL_BGRA32 : IL_PAL_BGR24) || ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != 1)) {
    return decoder::kConversionFailed;
  }
  const ILubyte* palette = indexed ? ilGetPalette() : nullptr;
  const size_t paletteEntries = indexed ? size_t(std::max(ilGetInteger(IL_PALETTE_NUM_COLS), 0)) : 0;
  const ILubyte* indices = ilGetData();
  if (indexed && (!palette || paletteEntries == 0)) return decoder::kConversionFailed;
  // Samples of 16 bits are rounded to 8 here (DevIL would cut them) and sent whole after the
  // stream besides.
  const ILint type = ilGetInteger(IL_IMAGE_TYPE);
  const bool deep = !indexed && (type == IL_UNSIGNED_SHORT || type == IL_SHORT);
  const int sourceBits = !indexed && ilGetInteger(IL_IMAGE_BPC) > 1 ? 16 : 8;
  const bool sendDeep = deep && sourceBits == 16;
  const size_t channels = hasAlpha ? 4 : 3;
  std::vector<uint8_t> wide;
  const auto fetch = [&](size_t first, size_t count, char* to, uint8_t* alpha) {
    const size_t stored = fromTop ? size_t(height) - first - count : first;
    const size_t pixels = size_t(width) * count;
    if (indexed) {
      // A palette image is one index a pixel, looked up in the palette DevIL converted to BGR(A).
      const ILubyte* from = indices + stored * size_t(width);
      for (size_t i = 0; i < pixels; ++i) {
        const ILubyte* entry = palette + (from[i] < paletteEntries ? from[i] : 0) * entrySize;
        std::memcpy(to + i * 3, entry, 3);
        if (alpha) alpha[i] = entry[3];
      }
    } else if (!deep && !hasAlpha) {
      if (ilCopyPixels(0, ILuint(stored), 0, ILuint(width), ILuint(count), 1, IL_BGR, IL_UNSIGNED_BYTE, to) == 0) {
        return false;
      }
    } else {
      wide.resize(pixels * channels * (deep ? 2 : 1));
      if (ilCopyPixels(0, ILuint(stored), 0, ILuint(width), ILuint(count), 1, hasAlpha ? IL_BGRA : IL_BGR,
                       deep ? IL_UNSIGNED_SHORT : IL_UNSIGNED_BYTE, wide.data()) == 0) {
        return false;
      }
      const auto* shorts = reinterpret_cast<const uint16_t*>(wide.data());
      const auto sample = [&](size_t at) { return deep ? decoder::RoundTo8(shorts[at], 65535) : wide[at]; };
      for (size_t i = 0; i < pixels; ++i) {
        for (size_t c = 0; c < 3; ++c) to[i * 3 + c] = char(sample(i * channels + c));
        if (alpha) alpha[i] = sample(i * channels + 3);
      }
    }
    if (fromTop) {
      for (size_t i = 0; i < count / 2; ++i) {
        std::swap_ranges(to + i * packed, to + (i + 1) * packed, to + (count - 1 - i) * packed);
        if (alpha) std::swap_ranges(alpha + i * width, alpha + (i + 1) * width, alpha + (count - 1 - i) * width);
      }
    }
    return true;
  };
  if (metadata.orientation >= 2 && metadata.orientation <= 8) {
    decoder::Picture picture;
    if (!picture.Allocate(uint32_t(width), uint32_t(height), hasAlpha)) return decoder::kConversionFailed;
    picture.sourceBitsPerChannel = sourceBits;
    if (sendDeep) {
      if (!picture.AllocateDeep()) return decoder::kConversionFailed;
      const size_t row = size_t(width) * picture.DeepChannels();
      for (size_t y = 0; y < size_t(height); ++y) {
        if (!CopyDeepRows(size_t(width), size_t(height), fromTop, hasAlpha, y, 1, &picture.deep[y * row])) {
          return decoder::kConversionFailed;
        }
      }
    }
    // The bottom row first, as fetch gives them.
    std::vector<char> row(packed);
    std::vector<uint8_t> rowAlpha(packed / 3);
    for (size_t y = 0; y < size_t(height); ++y) {
      if (!fetch(y, 1, row.data(), hasAlpha ? rowAlpha.data() : nullptr)) return decoder::kConversionFailed;
      const size_t top = size_t(height) - 1 - y;
      std::memcpy(&picture.bgr[top * packed], row.data(), packed);
      if (hasAlpha) std::memcpy(&picture.alpha[top * size_t(width)], rowAlpha.data(), size_t(width));
    }
    ilDeleteImages(1, &name);  // only the gathered copy is needed from here on
    if (!decoder::Orient(picture, metadata.orientation)) return decoder::kConversionFailed;
    return WritePicture(picture, metadata);
  }
  const StreamParts parts{uint32_t(width), uint32_t(height), hasAlpha, sourceBits, &metadata, false, sendDeep};
  if (!WriteStream(parts, fetch)) return decoder::kConversionFailed;
  return !sendDeep || WriteDeepRows(size_t(width), size_t(height), fromTop, hasAlpha) ? decoder::kDecoded
                                                                                      : decoder::kConversionFailed;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long addressSpace = 0, seconds = 0, parent = 0;
  if ((argc != 5 && argc != 8 && argc != 9) || !ParseNumber(argv[1], addressSpace) || !ParseNumber(argv[2], seconds) ||
      !ParseNumber(argv[3], parent) || argv[4][0] == '\0') {
    return decoder::kBadArguments;
  }
  if (argc >= 8) {
    unsigned long long bytes = 0, programBytes = 0, opacityBytes = 0, deepBytes = 0;
    if (!ParseNumber(argv[5], bytes) || !ParseNumber(argv[6], programBytes) || !ParseNumber(argv[7], opacityBytes) ||
        (argc == 9 && !ParseNumber(argv[8], deepBytes)) || programBytes > 1024 || opacityBytes > 1024 ||
        deepBytes > 1024) {
      return decoder::kBadArguments;
    }
    budget = {bytes, programBytes, opacityBytes, deepBytes};
  }
  // Die with the program; if it is already gone the signal was armed too late to come.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if ((unsigned long long)(::getppid()) != parent) return decoder::kOrphaned;
  if (addressSpace > 0) SetLimit(RLIMIT_AS, rlim_t(addressSpace), rlim_t(addressSpace));
  // The soft processor limit ends the helper by SIGXCPU, which it answers with its own exit
  // code; the hard one a second later by SIGKILL.
  struct sigaction outOfTime {};
  outOfTime.sa_handler = OutOfTime;
  ::sigaction(SIGXCPU, &outOfTime, nullptr);
  if (seconds > 0) SetLimit(RLIMIT_CPU, rlim_t(seconds), rlim_t(seconds + 1));
  SetLimit(RLIMIT_CORE, 0, 0);
  SetLimit(RLIMIT_FSIZE, 0, 0);
  // Every block the C library hands out is zero-filled, so a reader that uses memory it never
  // wrote gives the same pixels every time instead of remnants of the heap.
  mallopt(M_PERTURB, 0xff);
  WatchOutput();

  const char* path = argv[4];
  input = ::fdopen(STDIN_FILENO, "rb");
  struct stat info;
  if (!input || ::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return decoder::kNotImage;

  ilInit();
  iluInit();
  // Every image arrives with its first row at the bottom, like the raster.
  ilEnable(IL_ORIGIN_SET);
  ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
  ilSetRead(OpenInput, CloseInput, InputAtEnd, GetInputByte, ReadInput, SeekInput, TellInput);
  // DevIL picks the reader by the file's extension and by its contents when the extension
  // names none; the same choice decides which header is checked here.
  ILenum type = ilTypeFromExt(path);
  if (type == IL_TYPE_UNKNOWN) type = ilDetermineTypeF(input);
  decoder::AnnouncedSize announced;
  const decoder::HeaderVerdict verdict =
      decoder::CheckHeader(input, uint64_t(info.st_size), type, decoder::SizeLimits{}, &announced);
  if (verdict == decoder::HeaderVerdict::kTooLarge) return decoder::kTooLarge;
  if (verdict == decoder::HeaderVerdict::kDamaged) return decoder::kTruncated;
  if (verdict == decoder::HeaderVerdict::kInconsistent) return decoder::kUnreadable;
  // Whether DevIL or a reader of its own reads it, the file's pixels are as the header says.
  announced.frames = std::max<uint64_t>(announced.frames, 1);
  if (announced.width > 0 && announced.height > 0) {
    const uint64_t pixels = uint64_t(announced.width) * uint64_t(announced.height);
    CapTimeBySize(pixels * announced.frames);
    if (!Announce(uint64_t(announced.width), uint64_t(announced.height), announced.alpha, kDevilBytesPerPixel,
                  announced.frames, announced.deep)) {
      return decoder::kOverBudget;
    }
  }

  // The C library reads the time zone file on the first time conversion, which lcms2 makes
  // when it stamps the sRGB profile it builds; once confined, the file could not be opened.
  ::tzset();
  decoder::PrepareMetadataReader();
#ifndef MESHMORPH_DECODE_UNCONFINED
  if (!decoder::EnterSandbox()) return decoder::kNoSandbox;
#endif

  // The metadata reader and the readers DevIL lacks take the whole file from memory. When the
  // pixels cannot be read that is what the helper reports; a picture that decodes but whose
  // metadata is damaged comes without it, and the stream says so.
  decoder::MetadataBlocks metadata;
  {
    const MappedInput mapped(size_t(info.st_size));
    const decoder::Format format = mapped.data ? decoder::DetectFormat(mapped.data, mapped.size) : decoder::Format::kNone;
    if (format != decoder::Format::kNone) {
      // Read first: a CMYK picture's colours go through its profile.
      decoder::ReadMetadata(mapped.data, mapped.size, metadata);
      decoder::Picture picture;
      decoder::ReaderLimits limits;
      limits.approve = [](uint32_t width, uint32_t height, bool alpha, uint64_t readerBytes, bool deep) {
        return Announce(width, height, alpha, readerBytes, 1, deep);
      };
      decoder::FormatVerdict verdict = decoder::FormatVerdict::kDamaged;
      if (format == decoder::Format::kWebp) verdict = decoder::DecodeWebp(mapped.data, mapped.size, limits, picture);
      if (format == decoder::Format::kHeif) {
        verdict = decoder::DecodeHeif(mapped.data, mapped.size, limits, picture);
        metadata.orientation = 1;  // libheif has applied the file's own rotation and mirroring
      }
      if (format == decoder::Format::kDeepPnm) verdict = decoder::DecodeDeepPnm(mapped.data, mapped.size, limits, picture);
      if (format == decoder::Format::kDeepTiff) verdict = decoder::DecodeDeepTiff(mapped.data, mapped.size, limits, picture);
      if (format == decoder::Format::kCmykJpeg) {
        verdict = decoder::DecodeCmykJpeg(mapped.data, mapped.size, metadata.icc, limits, picture);
        metadata.icc.clear();  // the colours are sRGB now; the ink profile no longer describes them
      }
      if (verdict == decoder::FormatVerdict::kTooLarge) return decoder::kTooLarge;
      if (verdict == decoder::FormatVerdict::kOverBudget) return decoder::kOverBudget;
      if (verdict != decoder::FormatVerdict::kDecoded) return decoder::kUnreadable;
      if (!decoder::Orient(picture, metadata.orientation)) return decoder::kConversionFailed;
      return WritePicture(picture, metadata);
    }
  }  // DevIL gets the address space the mapping took

  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  // Some readers return false without leaving an error, and some leave an error behind a true
  // result: either means no image.
  const ILboolean loaded = ilLoadImage(path);
  if (ilGetError() != IL_NO_ERROR || !loaded) {
    // A file that looks like a known format but cannot be read is damaged; any other is no image.
    if (type == IL_TYPE_UNKNOWN) return decoder::kNotImage;
    std::rewind(input);
    if (ilIsValidF(type, input)) return decoder::kUnreadable;
    std::rewind(input);
    return ilDetermineTypeF(input) != IL_TYPE_UNKNOWN ? decoder::kUnreadable : decoder::kNotImage;
  }
  {
    const MappedInput mapped(size_t(info.st_size));
    if (mapped.data) decoder::ReadMetadata(mapped.data, mapped.size, metadata);
  }
  // DevIL reads TIFF through libtiff's RGBA interface, which already undoes the mirroring an
  // orientation asks for but not a quarter turn: of 5 to 8 a transpose is left, straight or
  // across the other diagonal.
  if (type == IL_TIF && metadata.orientation >= 1 && metadata.orientation <= 8) {
    constexpr int kLeftAfterLibtiff[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
    metadata.orientation = kLeftAfterLibtiff[metadata.orientation];
  }
  if (type == IL_TIF && metadata.unassociatedAlpha) UndoPremultipliedAlpha();
  return ConvertAndWrite(name, metadata);
}
