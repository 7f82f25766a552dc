#include "decoder/Formats.h"

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace decoder {
namespace {

bool WithinLimits(int64_t width, int64_t height, const SizeLimits& limits) {
  return width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide &&
         uint64_t(width) * uint64_t(height) <= limits.maxPixels;
}

bool Approved(int64_t width, int64_t height, bool alpha, uint64_t bytesPerPixel, const ReaderLimits& limits,
              bool deep = false) {
  return !limits.approve || limits.approve(uint32_t(width), uint32_t(height), alpha, bytesPerPixel, deep);
}

// What each reader holds for a pixel at its peak, counting the picture (colour and opacity,
// 4 bytes) and its upright copy when the file asks for a turn (4 more).
// A still WebP: the picture, the decoded colour with opacity, the turned copy.
constexpr uint64_t kWebpBytesPerPixel = 12;
// An animation: libwebp's two canvases, the picture, the turned copy.
constexpr uint64_t kWebpAnimationBytesPerPixel = 16;
// HEIF: libheif's planes (up to 6 bytes at 16 bits without subsampling), its interleaved
// output (up to 8), the picture and the turned copy.
constexpr uint64_t kHeifBytesPerPixel = 22;
// CMYK JPEG: the picture and the turned copy; libjpeg decodes a row at a time.
constexpr uint64_t kCmykJpegBytesPerPixel = 8;
// 16-bit TIFF: the picture and the turned copy (the 16-bit samples are counted apart);
// libtiff decodes a strip at a time.
constexpr uint64_t kDeepTiffBytesPerPixel = 8;

// A TIFF in memory, for libtiff's client procedures; it only reads.
struct TiffMemory {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};
tmsize_t TiffRead(thandle_t handle, void* into, tmsize_t count) {
  auto* memory = static_cast<TiffMemory*>(handle);
  const size_t n = std::min(size_t(count), memory->size - std::min(memory->at, memory->size));
  std::memcpy(into, memory->data + memory->at, n);
  memory->at += n;
  return tmsize_t(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<TiffMemory*>(handle);
  const uint64_t base = whence == SEEK_CUR ? memory->at : whence == SEEK_END ? memory->size : 0;
  memory->at = size_t(base + offset);
  return toff_t(memory->at);
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return toff_t(static_cast<TiffMemory*>(handle)->size); }
int TiffMapNothing(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmapNothing(thandle_t, void*, toff_t) {}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile OpenTiff(TiffMemory& memory) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  TIFF* tiff = TIFFClientOpenExt("picture", "rm", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                 TiffMapNothing, TiffUnmapNothing, options);
  TIFFOpenOptionsFree(options);
  return TiffFile(tiff);
}

// The header of a binary PGM or PPM: the magic, width, height and largest sample, separated by
// white space and comments, then one white-space byte; false for any other file.
struct PnmHeader {
  bool colour = false;
  uint64_t width = 0, height = 0, largest = 0;
  size_t pixelsAt = 0;
};
bool ReadPnmHeader(const uint8_t* data, size_t size, PnmHeader& header) {
  if (size < 3 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return false;
  header.colour = data[1] == '6';
  size_t at = 2;
  uint64_t* values[3] = {&header.width, &header.height, &header.largest};
  for (uint64_t* value : values) {
    for (;;) {
      if (at < size && data[at] == '#') {
        while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
      } else if (at < size && std::isspace(data[at])) {
        ++at;
      } else {
        break;
      }
    }
    if (at >= size || !std::isdigit(data[at])) return false;
    for (*value = 0; at < size && std::isdigit(data[at]); ++at) {
      *value = *value * 10 + uint64_t(data[at] - '0');
      if (*value > (uint64_t(1) << 40)) return false;
    }
  }
  if (at >= size || !std::isspace(data[at])) return false;
  header.pixelsAt = at + 1;
  return header.largest >= 1 && header.largest <= 65535;
}

// The layout of a TIFF this reader takes; false for any other (DevIL reads those).
struct DeepTiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 0;  // 1 grey, 2 grey and opacity, 3 RGB, 4 RGB and opacity
  bool alpha = false, premultiplied = false;
};
bool DeepTiffLayoutOf(TIFF* tiff, DeepTiffLayout& layout) {
  uint16_t bits = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric = 0;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return false;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (bits != 16 || format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff)) return false;
  const uint16_t colours = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0;
  if (colours == 0 || layout.samples < colours || layout.samples > colours + 1) return false;
  layout.alpha = layout.samples == colours + 1;
  if (layout.alpha) {
    if (extraCount != 1 || !extra || extra[0] == EXTRASAMPLE_UNSPECIFIED) return false;
    layout.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return true;
}

// libjpeg reports a damaged file by calling error_exit, which must not return; it jumps back
// to the reader instead, which then gives up on the file.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }
void Quiet(j_common_ptr) {}

struct JpegReader {
  jpeg_decompress_struct info;
  JpegErrors errors;
  JpegReader() {
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.output_message = Quiet;
    jpeg_create_decompress(&info);
  }
  ~JpegReader() { jpeg_destroy_decompress(&info); }
};

// The colour space a JPEG stores, or JCS_UNKNOWN when its header cannot be read.
J_COLOR_SPACE JpegColorSpace(const uint8_t* data, size_t size) {
  JpegReader reader;
  if (setjmp(reader.errors.back)) return JCS_UNKNOWN;
  jpeg_mem_src(&reader.info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&reader.info, TRUE) != JPEG_HEADER_OK) return JCS_UNKNOWN;
  return reader.info.jpeg_color_space;
}

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using HeifContext = std::unique_ptr<heif_context, Freer<heif_context, heif_context_free>>;
using HeifHandle = std::unique_ptr<const heif_image_handle, Freer<const heif_image_handle, heif_image_handle_release>>;
using HeifImage = std::unique_ptr<const heif_image, Freer<const heif_image, heif_image_release>>;
using WebpDemuxer = std::unique_ptr<WebPDemuxer, Freer<WebPDemuxer, WebPDemuxDelete>>;
using WebpAnimation = std::unique_ptr<WebPAnimDecoder, Freer<WebPAnimDecoder, WebPAnimDecoderDelete>>;

// The first frame of an animated WebP as it shows on its canvas: the frame may cover only part
// of it, the rest is transparent. The canvas size has been checked against the limits.
FormatVerdict DecodeWebpFirstFrame(const uint8_t* data, size_t size, uint32_t width, uint32_t height, Picture& picture) {
  const WebPData whole{data, size};
  // The demuxer only parses the chunks, so a failure is a damaged file; the animation decoder
  // also allocates two canvases, and failing after a sound parse means the memory was not there.
  const WebpDemuxer demuxer(WebPDemux(&whole));
  if (!demuxer) return FormatVerdict::kDamaged;
  const uint32_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  if (frames == 0 || WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH) != width ||
      WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT) != height) {
    return FormatVerdict::kDamaged;
  }
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return FormatVerdict::kDamaged;
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;  // the confined helper starts no threads for a library
  const WebpAnimation animation(WebPAnimDecoderNew(&whole, &options));
  if (!animation) return FormatVerdict::kNoMemory;
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(animation.get(), &canvas, &timestamp) || !canvas) return FormatVerdict::kDamaged;
  const size_t pixels = size_t(width) * height;
  // The canvas always has opacity; the picture carries it only where some pixel is not opaque.
  bool withAlpha = false;
  for (size_t i = 0; i < pixels && !withAlpha; ++i) withAlpha = canvas[i * 4 + 3] != 255;
  if (!picture.Allocate(width, height, withAlpha)) return FormatVerdict::kNoMemory;
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(&picture.bgr[i * 3], &canvas[i * 4], 3);
    if (withAlpha) picture.alpha[i] = canvas[i * 4 + 3];
  }
  picture.firstFrameOnly = frames > 1;
  return FormatVerdict::kDecoded;
}

}  // namespace

Format DetectFormat(const uint8_t* data, size_t size) {
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return Format::kWebp;
  if (size >= 12 && heif_check_filetype(data, int(std::min<size_t>(size, 1 << 20))) != heif_filetype_no) {
    return Format::kHeif;
  }
  if (size >= 8 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) {
    TiffMemory memory{data, size};
    const TiffFile tiff = OpenTiff(memory);
    DeepTiffLayout layout;
    if (tiff && DeepTiffLayoutOf(tiff.get(), layout)) return Format::kDeepTiff;
  }
  PnmHeader pnm;
  if (ReadPnmHeader(data, size, pnm) && pnm.largest > 255) return Format::kDeepPnm;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    const J_COLOR_SPACE space = JpegColorSpace(data, size);
    if (space == JCS_CMYK || space == JCS_YCCK) return Format::kCmykJpeg;
  }
  return Format::kNone;
}

FormatVerdict DecodeWebp(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return FormatVerdict::kDamaged;
  if (!WithinLimits(features.width, features.height, limits)) return FormatVerdict::kTooLarge;
  if (!Approved(features.width, features.height, features.has_alpha || features.has_animation,
                features.has_animation ? kWebpAnimationBytesPerPixel : kWebpBytesPerPixel, limits)) {
    return FormatVerdict::kOverBudget;
  }
  if (features.has_animation) {
    return DecodeWebpFirstFrame(data, size, uint32_t(features.width), uint32_t(features.height), picture);
  }
  const bool withAlpha = features.has_alpha != 0;
  if (!picture.Allocate(uint32_t(features.width), uint32_t(features.height), withAlpha)) return FormatVerdict::kNoMemory;
  const size_t pixels = size_t(picture.width) * picture.height;
  if (!withAlpha) {
    const bool decoded = WebPDecodeBGRInto(data, size, picture.bgr.data(), picture.bgr.size(), int(picture.width) * 3);
    return decoded ? FormatVerdict::kDecoded : FormatVerdict::kDamaged;
  }
  std::vector<uint8_t> bgra;
  try {
    bgra.resize(pixels * 4);
  } catch (const std::bad_alloc&) {
    return FormatVerdict::kNoMemory;
  }
  if (!WebPDecodeBGRAInto(data, size, bgra.data(), bgra.size(), int(picture.width) * 4)) return FormatVerdict::kDamaged;
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(&picture.bgr[i * 3], &bgra[i * 4], 3);
    picture.alpha[i] = bgra[i * 4 + 3];
  }
  return FormatVerdict::kDecoded;
}

FormatVerdict DecodeHeif(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture) {
  HeifContext context(heif_context_alloc());
  if (!context) return FormatVerdict::kNoMemory;
  // libheif refuses larger images itself, before it allocates for them.
  heif_context_set_maximum_image_size_limit(context.get(), int(limits.maxSide));
  if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code != heif_error_Ok) {
    return FormatVerdict::kDamaged;
  }
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return FormatVerdict::kDamaged;
  const HeifHandle handle(primary);
  if (!WithinLimits(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary), limits)) {
    return FormatVerdict::kTooLarge;
  }
  const bool withAlpha = heif_image_handle_has_alpha_channel(primary) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(primary) > 8;
  // A grid of a few kilobytes can announce a gigapixel made of one tile repeated; libheif would
  // allocate the whole of it before decoding a tile.
  if (!Approved(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary), withAlpha,
                kHeifBytesPerPixel, limits, deep)) {
    return FormatVerdict::kOverBudget;
  }
  const heif_chroma chroma = deep ? (withAlpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* decoded = nullptr;
  const heif_error error = heif_decode_image(primary, &decoded, heif_colorspace_RGB, chroma, nullptr);
  const HeifImage image(decoded);
  if (error.code == heif_error_Memory_allocation_error) return FormatVerdict::kNoMemory;
  if (error.code != heif_error_Ok || !decoded) return FormatVerdict::kDamaged;
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  if (!WithinLimits(width, height, limits)) return FormatVerdict::kTooLarge;
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
  if (!plane || stride <= 0 || (deep && (bits <= 8 || bits > 16))) return FormatVerdict::kDamaged;
  if (!picture.Allocate(uint32_t(width), uint32_t(height), withAlpha)) return FormatVerdict::kNoMemory;
  if (deep && !picture.AllocateDeep()) return FormatVerdict::kNoMemory;
  picture.sourceBitsPerChannel = deep ? 16 : 8;
  const size_t channels = withAlpha ? 4 : 3;
  const uint32_t maxValue = deep ? (uint32_t(1) << bits) - 1 : 255;
  for (size_t y = 0; y < size_t(height); ++y) {
    const uint8_t* row = plane + y * size_t(stride);
    for (size_t x = 0; x < size_t(width); ++x) {
      const size_t to = y * size_t(width) + x;
      for (size_t c = 0; c < channels; ++c) {
        const size_t at = x * channels + c;
        uint8_t value;
        if (deep) {
          // The 8-bit sample is the 16-bit one rounded, as every other deep picture's.
          const uint16_t wide = ScaleTo16(uint32_t(row[at * 2]) | uint32_t(row[at * 2 + 1]) << 8, maxValue);
          picture.deep[to * channels + c] = wide;
          value = RoundTo8(wide, 65535);
        } else {
          value = row[at];
        }
        if (c < 3) {
          picture.bgr[to * 3 + 2 - c] = value;  // red, green, blue become blue, green, red
        } else {
          picture.alpha[to] = value;
        }
      }
    }
  }
  return FormatVerdict::kDecoded;
}

FormatVerdict DecodeDeepTiff(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture) {
  TiffMemory memory{data, size};
  const TiffFile tiff = OpenTiff(memory);
  DeepTiffLayout layout;
  if (!tiff || !DeepTiffLayoutOf(tiff.get(), layout)) return FormatVerdict::kDamaged;
  if (!WithinLimits(layout.width, layout.height, limits)) return FormatVerdict::kTooLarge;
  if (!Approved(layout.width, layout.height, layout.alpha, kDeepTiffBytesPerPixel, limits, true)) {
    return FormatVerdict::kOverBudget;
  }
  if (!picture.Allocate(layout.width, layout.height, layout.alpha) || !picture.AllocateDeep()) {
    return FormatVerdict::kNoMemory;
  }
  const tmsize_t rowBytes = TIFFScanlineSize(tiff.get());
  if (rowBytes != tmsize_t(size_t(layout.width) * layout.samples * 2)) return FormatVerdict::kDamaged;
  std::vector<uint16_t> row(size_t(layout.width) * layout.samples);
  const size_t channels = picture.DeepChannels();
  const bool grey = layout.samples <= 2;
  for (uint32_t y = 0; y < layout.height; ++y) {
    if (TIFFReadScanline(tiff.get(), row.data(), y, 0) != 1) return FormatVerdict::kDamaged;
    for (size_t x = 0; x < layout.width; ++x) {
      const uint16_t* in = &row[x * layout.samples];
      uint32_t colour[3] = {in[0], grey ? in[0] : in[1], grey ? in[0] : in[2]};
      const uint32_t alpha = layout.alpha ? in[layout.samples - 1] : 65535;
      if (layout.premultiplied && alpha > 0 && alpha < 65535) {
        for (uint32_t& c : colour) c = std::min<uint32_t>(65535, (c * 65535 + alpha / 2) / alpha);
      }
      const size_t to = size_t(y) * layout.width + x;
      uint16_t* deep = &picture.deep[to * channels];
      for (size_t c = 0; c < 3; ++c) {
        deep[c] = uint16_t(colour[c]);
        picture.bgr[to * 3 + 2 - c] = RoundTo8(colour[c], 65535);  // red, green, blue become blue, green, red
      }
      if (layout.alpha) {
        deep[3] = uint16_t(alpha);
        picture.alpha[to] = RoundTo8(alpha, 65535);
      }
    }
  }
  return FormatVerdict::kDecoded;
}

FormatVerdict DecodeDeepPnm(const uint8_t* data, size_t size, const ReaderLimits& limits, Picture& picture) {
  PnmHeader header;
  if (!ReadPnmHeader(data, size, header) || header.largest <= 255) return FormatVerdict::kDamaged;
  if (!WithinLimits(int64_t(header.width), int64_t(header.height), limits)) return FormatVerdict::kTooLarge;
  // Two bytes a sample, the most significant first.
  const size_t channels = header.colour ? 3 : 1;
  const uint64_t bytes = header.width * header.height * channels * 2;
  if (bytes > size - header.pixelsAt) return FormatVerdict::kDamaged;
  if (!Approved(int64_t(header.width), int64_t(header.height), false, kDeepTiffBytesPerPixel, limits, true)) {
    return FormatVerdict::kOverBudget;
  }
  if (!picture.Allocate(uint32_t(header.width), uint32_t(header.height), false) || !picture.AllocateDeep()) {
    return FormatVerdict::kNoMemory;
  }
  const uint8_t* from = data + header.pixelsAt;
  const uint32_t largest = uint32_t(header.largest);
  const size_t pixels = size_t(header.width) * size_t(header.height);
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      const uint8_t* sample = from + (i * channels + (header.colour ? c : 0)) * 2;
      // A sample above the largest is damage; it is taken as the largest.
      const uint16_t wide = ScaleTo16(std::min<uint32_t>(uint32_t(sample[0]) << 8 | sample[1], largest), largest);
      picture.deep[i * 3 + c] = wide;
      picture.bgr[i * 3 + 2 - c] = RoundTo8(wide, 65535);
    }
  }
  return FormatVerdict::kDecoded;
}

FormatVerdict DecodeCmykJpeg(const uint8_t* data, size_t size, const std::vector<uint8_t>& icc,
                             const ReaderLimits& limits, Picture& picture) {
  // Everything that lives across the jump back is made before it.
  JpegReader reader;
  std::vector<uint8_t> row;
  // Set after setjmp and read after the jump back, so kept out of registers.
  void* volatile input = nullptr;
  void* volatile output = nullptr;
  void* volatile transform = nullptr;
  volatile FormatVerdict verdict = FormatVerdict::kDamaged;
  if (setjmp(reader.errors.back) == 0) {
    jpeg_mem_src(&reader.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&reader.info, TRUE) == JPEG_HEADER_OK) {
      // libjpeg turns YCCK into CMYK itself.
      reader.info.out_color_space = JCS_CMYK;
      verdict = FormatVerdict::kTooLarge;
      const bool within = WithinLimits(reader.info.image_width, reader.info.image_height, limits);
      if (within && !Approved(reader.info.image_width, reader.info.image_height, false, kCmykJpegBytesPerPixel, limits)) {
        verdict = FormatVerdict::kOverBudget;
      } else if (within) {
        verdict = FormatVerdict::kNoMemory;
        if (picture.Allocate(reader.info.image_width, reader.info.image_height, false)) {
          verdict = FormatVerdict::kDamaged;
          jpeg_start_decompress(&reader.info);
          // Photoshop, whose marker says so, stores the ink amounts inverted (255 = no ink).
          const bool inverted = reader.info.saw_Adobe_marker;
          if (!icc.empty()) input = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
          if (input && cmsGetColorSpace(input) == cmsSigCmykData) {
            output = cmsCreate_sRGBProfile();
            transform = cmsCreateTransform(input, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, output, TYPE_BGR_8,
                                           INTENT_PERCEPTUAL, 0);
          }
          row.resize(size_t(picture.width) * 4);
          while (reader.info.output_scanline < reader.info.output_height) {
            uint8_t* samples = row.data();
            const size_t y = reader.info.output_scanline;
            if (jpeg_read_scanlines(&reader.info, &samples, 1) != 1) break;
            uint8_t* to = &picture.bgr[y * picture.width * 3];
            if (transform) {
              cmsDoTransform(transform, samples, to, picture.width);
              continue;
            }
            for (size_t x = 0; x < picture.width; ++x) {
              const uint8_t* ink = &samples[x * 4];
              // With no profile: each colour is what its ink and the black ink leave of white.
              const auto leave = [&](int c) {
                const int left = inverted ? ink[c] : 255 - ink[c];
                const int black = inverted ? ink[3] : 255 - ink[3];
                return uint8_t((left * black + 127) / 255);
              };
              to[x * 3 + 0] = leave(2);
              to[x * 3 + 1] = leave(1);
              to[x * 3 + 2] = leave(0);
            }
          }
          if (reader.info.output_scanline == reader.info.output_height) {
            jpeg_finish_decompress(&reader.info);
            verdict = FormatVerdict::kDecoded;
          }
        }
      }
    }
  }
  if (transform) cmsDeleteTransform(transform);
  if (output) cmsCloseProfile(output);
  if (input) cmsCloseProfile(input);
  return verdict;
}

}  // namespace decoder
