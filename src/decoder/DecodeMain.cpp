// meshmorph-decode LIMIT PATH: decodes one image file with DevIL and writes it to standard
// output as decoder::StreamHeader plus bottom-up, 4-byte padded blue-green-red rows.
//
// Damaged files can crash DevIL, make it loop forever or allocate without bound, so the
// program decodes in this separate process: it first caps its own address space at LIMIT
// bytes (0 = no cap) and forbids core dumps and file writes, and the parent kills it when it
// takes too long and checks every size it reports.

#include <IL/il.h>
#include <IL/ilu.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/DecodeStream.h"

namespace {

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

void SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

bool ParseLimit(const char* text, rlim_t& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
  value = rlim_t(parsed);
  return true;
}

// Writes the bound image, which DevIL holds as tightly packed rows, in the stream layout.
bool WriteImage(ILuint width, ILuint height) {
  const size_t packed = size_t(width) * 3;
  const size_t rowLength = ((24 * size_t(width) + 31) / 32) * 4;
  decoder::StreamHeader header{{}, width, height};
  std::memcpy(header.magic, decoder::kMagic, sizeof header.magic);
  if (!WriteAll(&header, sizeof header)) return false;
  const auto* pixels = static_cast<const char*>(static_cast<const void*>(ilGetData()));
  if (!pixels) return false;
  // Rows are gathered into blocks of about a megabyte so that wide and narrow images alike
  // reach the pipe in few writes.
  const size_t rowsPerBlock = rowLength >= (1u << 20) ? 1 : (1u << 20) / rowLength;
  std::vector<char> block(rowsPerBlock * rowLength, 0);
  for (size_t row = 0; row < height;) {
    const size_t rows = std::min<size_t>(rowsPerBlock, height - row);
    for (size_t i = 0; i < rows; ++i) std::memcpy(&block[i * rowLength], pixels + (row + i) * packed, packed);
    if (!WriteAll(block.data(), rows * rowLength)) return false;
    row += rows;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  rlim_t addressSpace = 0;
  if (argc != 3 || !ParseLimit(argv[1], addressSpace) || argv[2][0] == '\0') return decoder::kBadArguments;
  if (addressSpace > 0) SetLimit(RLIMIT_AS, addressSpace);
  SetLimit(RLIMIT_CORE, 0);
  SetLimit(RLIMIT_FSIZE, 0);

  ilInit();
  iluInit();
  // Every image arrives with its first row at the bottom, like the raster.
  ilEnable(IL_ORIGIN_SET);
  ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  // DevIL picks the reader by the file's extension. Some readers return false without
  // leaving an error, and some leave an error behind a true result: either means no image.
  const ILboolean loaded = ilLoadImage(argv[2]);
  if (ilGetError() != IL_NO_ERROR || !loaded) return decoder::kUnreadable;
  // Grey, palette, 16-bit and alpha images all become 24-bit colour.
  if (!ilConvertImage(IL_BGR, IL_UNSIGNED_BYTE)) return decoder::kConversionFailed;
  if (ilGetInteger(IL_IMAGE_ORIGIN) != IL_ORIGIN_LOWER_LEFT && !iluFlipImage()) return decoder::kConversionFailed;
  const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
  const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
  if (width < 1 || height < 1 || ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != 3 ||
      ilGetInteger(IL_IMAGE_FORMAT) != IL_BGR || ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE ||
      int64_t(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)) < int64_t(width) * height * 3) {
    return decoder::kConversionFailed;
  }
  if (!WriteImage(ILuint(width), ILuint(height))) return decoder::kWriteFailed;
  ilDeleteImages(1, &name);
  ilShutDown();
  return decoder::kDecoded;
}
