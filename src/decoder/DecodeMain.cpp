// meshmorph-decode LIMIT SECONDS PARENT PATH: decodes the image file open on standard input
// with DevIL (PATH names it, for its extension) and writes it to standard output as
// decoder::StreamHeader plus bottom-up, 4-byte padded blue-green-red rows.
//
// Damaged files can crash DevIL, make it loop forever or allocate without bound, so the
// program decodes in this separate process, bounded on every axis: its address space is capped
// at LIMIT bytes (0 = no cap) and its processor time at SECONDS, it dies with PARENT (the
// process id of the program that started it) and when its output pipe closes, it writes no
// files and dumps no core, and once the input is open it is confined to reading it and writing
// the pipe. The parent kills it when it takes too long and checks every size it reports.

#include <IL/il.h>
#include <IL/ilu.h>
#include <malloc.h>
#include <poll.h>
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
#include <thread>
#include <vector>

#include "decoder/DecodeStream.h"
#include "decoder/HeaderCheck.h"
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

// Writes the header and the rows in the stream layout, fetching blocks of rows through fetch,
// which fills rows first..first+count-1 (0 = the bottom row) as tightly packed BGR.
template <typename Fetch>
bool WriteRows(ILuint width, ILuint height, Fetch fetch) {
  const size_t packed = size_t(width) * 3;
  const size_t rowLength = ((24 * size_t(width) + 31) / 32) * 4;
  decoder::StreamHeader header{{}, width, height};
  std::memcpy(header.magic, decoder::kMagic, sizeof header.magic);
  if (!WriteAll(&header, sizeof header)) return false;
  // Rows are gathered into blocks of about a megabyte so that wide and narrow images alike
  // reach the pipe in few writes.
  const size_t rowsPerBlock = rowLength >= (1u << 20) ? 1 : (1u << 20) / rowLength;
  std::vector<char> block(rowsPerBlock * rowLength, 0);
  std::vector<char> rows(rowsPerBlock * packed);
  for (size_t row = 0; row < height;) {
    const size_t count = std::min<size_t>(rowsPerBlock, height - row);
    if (!fetch(row, count, rows.data())) return false;
    for (size_t i = 0; i < count; ++i) std::memcpy(&block[i * rowLength], &rows[i * packed], packed);
    if (!WriteAll(block.data(), count * rowLength)) return false;
    row += count;
  }
  return true;
}

// Converts the bound image to 24-bit colour a block of rows at a time and writes it. DevIL's
// whole-image conversion counts bytes in a signed 32-bit integer and fails from 2 GiB on (a
// 26800 by 26800 photo), and it would hold a second copy of the image besides.
int ConvertAndWrite() {
  const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
  const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
  if (width < 1 || height < 1 || ilGetData() == nullptr) return decoder::kConversionFailed;
  if (width > decoder::kMaxSide || height > decoder::kMaxSide ||
      uint64_t(width) * uint64_t(height) > decoder::kMaxPixels) {
    return decoder::kTooLarge;
  }
  const size_t packed = size_t(width) * 3;
  // Rows are stored from the top or from the bottom as the file had them.
  const bool fromTop = ilGetInteger(IL_IMAGE_ORIGIN) != IL_ORIGIN_LOWER_LEFT;
  const bool indexed = ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX;
  if (indexed && (!ilConvertPal(IL_PAL_BGR24) || ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != 1)) {
    return decoder::kConversionFailed;
  }
  const ILubyte* palette = indexed ? ilGetPalette() : nullptr;
  const size_t paletteEntries = indexed ? size_t(std::max(ilGetInteger(IL_PALETTE_NUM_COLS), 0)) : 0;
  const ILubyte* indices = ilGetData();
  if (indexed && (!palette || paletteEntries == 0)) return decoder::kConversionFailed;
  const bool sent = WriteRows(ILuint(width), ILuint(height), [&](size_t first, size_t count, char* to) {
    const size_t stored = fromTop ? size_t(height) - first - count : first;
    if (indexed) {
      // A palette image is one index a pixel, looked up in the palette DevIL converted to BGR.
      const ILubyte* from = indices + stored * size_t(width);
      for (size_t i = 0; i < size_t(width) * count; ++i) {
        const size_t entry = from[i] < paletteEntries ? from[i] : 0;
        std::memcpy(to + i * 3, palette + entry * 3, 3);
      }
    } else if (ilCopyPixels(0, ILuint(stored), 0, ILuint(width), ILuint(count), 1, IL_BGR, IL_UNSIGNED_BYTE, to) == 0) {
      return false;
    }
    if (fromTop) {
      for (size_t i = 0; i < count / 2; ++i) std::swap_ranges(to + i * packed, to + (i + 1) * packed, to + (count - 1 - i) * packed);
    }
    return true;
  });
  return sent ? decoder::kDecoded : decoder::kConversionFailed;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long addressSpace = 0, seconds = 0, parent = 0;
  if (argc != 5 || !ParseNumber(argv[1], addressSpace) || !ParseNumber(argv[2], seconds) ||
      !ParseNumber(argv[3], parent) || argv[4][0] == '\0') {
    return decoder::kBadArguments;
  }
  // Die with the program; if it is already gone the signal was armed too late to come.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if ((unsigned long long)(::getppid()) != parent) return decoder::kOrphaned;
  if (addressSpace > 0) SetLimit(RLIMIT_AS, rlim_t(addressSpace), rlim_t(addressSpace));
  // The soft processor limit ends the helper by SIGXCPU, the hard one a second later by SIGKILL.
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
  const decoder::HeaderVerdict verdict =
      decoder::CheckHeader(input, uint64_t(info.st_size), type, {decoder::kMaxSide, decoder::kMaxPixels});
  if (verdict == decoder::HeaderVerdict::kTooLarge) return decoder::kTooLarge;
  if (verdict == decoder::HeaderVerdict::kDamaged) return decoder::kTruncated;

#ifndef MESHMORPH_DECODE_UNCONFINED
  if (!decoder::EnterSandbox()) return decoder::kNoSandbox;
#endif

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
  return ConvertAndWrite();
}
