#include "image/TiffWriter.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace image {
namespace {

// libtiff reaches the caller's stream through these; it writes, seeks back to patch offsets
// and asks the size, and never reads a file it creates.
tmsize_t ReadStream(thandle_t stream, void* bytes, tmsize_t size) {
  return tmsize_t(std::fread(bytes, 1, size_t(size), static_cast<std::FILE*>(stream)));
}
tmsize_t WriteStream(thandle_t stream, void* bytes, tmsize_t size) {
  return tmsize_t(std::fwrite(bytes, 1, size_t(size), static_cast<std::FILE*>(stream)));
}
toff_t SeekStream(thandle_t stream, toff_t offset, int whence) {
  std::FILE* file = static_cast<std::FILE*>(stream);
  if (::fseeko(file, off_t(offset), whence) != 0) return toff_t(-1);
  return toff_t(::ftello(file));
}
int CloseStream(thandle_t) { return 0; }  // the caller closes the stream
toff_t StreamSize(thandle_t stream) {
  std::FILE* file = static_cast<std::FILE*>(stream);
  struct stat info;
  if (std::fflush(file) != 0 || ::fstat(::fileno(file), &info) != 0) return 0;
  return toff_t(info.st_size);
}
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

// libtiff's messages go to the caller instead of standard error: the first error is kept, the
// warnings (none are expected for a picture written from scratch) dropped.
int KeepError(TIFF*, void* problem, const char*, const char* format, va_list arguments) {
  auto* kept = static_cast<std::string*>(problem);
  if (kept->empty()) {
    char message[512];
    std::vsnprintf(message, sizeof message, format, arguments);
    *kept = message;
  }
  return 1;
}
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool HasAlpha(TiffPixelOrder order) { return order == TiffPixelOrder::kRgba || order == TiffPixelOrder::kBgra; }
bool BlueFirst(TiffPixelOrder order) { return order == TiffPixelOrder::kBgr || order == TiffPixelOrder::kBgra; }

// Rows per strip: strips of about 256 kilobytes, large enough that the compressor sees long
// runs, small enough that a reader can take the picture a piece at a time.
uint32_t RowsPerStrip(size_t rowBytes, int32_t height) {
  constexpr size_t kStripBytes = size_t(256) << 10;
  return uint32_t(std::clamp<size_t>(kStripBytes / std::max<size_t>(rowBytes, 1), 1, size_t(height)));
}

bool WriteFields(TIFF* tiff, const TiffPicture& picture, int channels, size_t rowBytes) {
  bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width)) &&
             TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height)) &&
             TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(picture.bitsPerSample)) &&
             TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels)) &&
             TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_UINT)) &&
             TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB)) &&
             TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
             TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)) &&
             TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, RowsPerStrip(rowBytes, picture.height));
  if (channels == 4) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    set = set && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
  }
  if (picture.compression == TiffCompression::kLzw) {
    set = set && TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
  } else {
    set = set && TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE)) &&
          TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, kTiffDeflateLevel);
  }
  // Neighbouring samples of a photograph differ by little: their differences compress far
  // better than the samples.
  return set && TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
}

// The rows into the open TIFF, each copied first: it gets TIFF's red-first order, and libtiff's
// predictor changes the row it is given in place.
bool WriteRows(TIFF* tiff, const TiffPicture& picture, int channels, size_t rowBytes) {
  std::vector<uint8_t> row(rowBytes);
  const bool swap = BlueFirst(picture.order);
  const size_t sampleBytes = size_t(picture.bitsPerSample / 8), pixelBytes = size_t(channels) * sampleBytes;
  for (int32_t y = 0; y < picture.height; ++y) {
    const void* given = picture.row(y);
    if (!given) return false;
    std::memcpy(row.data(), given, rowBytes);
    if (swap) {
      for (size_t i = 0; i + pixelBytes <= rowBytes; i += pixelBytes) {
        std::swap_ranges(row.begin() + ptrdiff_t(i), row.begin() + ptrdiff_t(i + sampleBytes),
                         row.begin() + ptrdiff_t(i + 2 * sampleBytes));
      }
    }
    if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1) return false;
  }
  return true;
}

}  // namespace

bool WriteTiff(std::FILE* file, const TiffPicture& picture, std::string* problem) {
  if (!file || picture.width < 1 || picture.height < 1 || !picture.row ||
      (picture.bitsPerSample != 8 && picture.bitsPerSample != 16)) {
    return false;
  }
  const int channels = HasAlpha(picture.order) ? 4 : 3;
  const size_t rowBytes = size_t(picture.width) * size_t(channels) * size_t(picture.bitsPerSample / 8);
  std::string message;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
  errno = 0;
  TIFF* tiff = TIFFClientOpenExt("picture", "w", file, ReadStream, WriteStream, SeekStream, CloseStream, StreamSize,
                                 MapNothing, UnmapNothing, options);
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    if (problem) *problem = message;
    return false;
  }
  // errno is kept from the first failing step: libtiff's later clean-up may change it.
  bool written = WriteFields(tiff, picture, channels, rowBytes) && WriteRows(tiff, picture, channels, rowBytes) &&
                 TIFFWriteDirectory(tiff) != 0;
  const int error = errno;
  TIFFClose(tiff);
  errno = error;
  written = written && message.empty();
  if (problem) *problem = message;
  return written;
}

}  // namespace image
