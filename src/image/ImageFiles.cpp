// Reading image files into a raster and writing a raster to a file: PNG through libpng, JPEG
// through libjpeg-turbo, TIFF through libtiff, WebP through libwebp, BMP through DevIL; metadata
// written with exiv2.

#include <IL/il.h>
#include <IL/ilu.h>
#include <fcntl.h>
#include <webp/encode.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "image/FileReplacing.h"
#include "image/ImageDecoder.h"
#include "image/JpegWriter.h"
#include "image/MetadataWriter.h"
#include "image/Paths.h"
#include "image/PngWriter.h"
#include "image/RasterImage.h"
#include "image/TiffWriter.h"
#include "platform/Services.h"
#include "threads/WorkerPool.h"

namespace image {
namespace {

// DevIL keeps its error stack across ilShutDown, so errors of an earlier operation would
// otherwise be taken for errors of this one.
void ClearDevilErrors() {
  while (ilGetError() != IL_NO_ERROR) {
  }
}

// The formats a save writes, by the name's extension: WebP through libwebp, the rest by their
// DevIL type (PNG, JPEG, TIFF and BMP).
struct SaveFormat {
  bool webp = false;
  ILenum devilType = IL_TYPE_UNKNOWN;
  bool Known() const { return webp || devilType != IL_TYPE_UNKNOWN; }
  // Only PNG, TIFF and WebP carry opacity; the others get the picture laid onto white.
  bool KeepsAlpha() const { return webp || devilType == IL_PNG || devilType == IL_TIF; }
  // The formats whose metadata a save writes.
  bool CarriesMetadata() const {
    return webp || devilType == IL_PNG || devilType == IL_JPG || devilType == IL_TIF;
  }
};

SaveFormat FormatOf(const std::string& path) {
  SaveFormat format;
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    format.webp = extension == "webp";
  }
  if (!format.webp) format.devilType = ilTypeFromExt(path.c_str());
  return format;
}

// A picture with opacity, laid onto white: each colour byte mixed with 255 by the opacity,
// rounded to the nearest. Red, green, blue rows, the top row first.
std::vector<uint8_t> OntoWhite(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
  for (size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
    const unsigned alpha = rgba[i + 3];
    for (int c = 0; c < 3; ++c) rgb[o + c] = uint8_t((rgba[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
  return rgb;
}

// Packed red, green, blue rows, the top row first, as a bound DevIL image.
bool BindTopDownRgb(int32_t width, int32_t height, const uint8_t* pixels) {
  if (!ilTexImage(ILuint(width), ILuint(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE, nullptr)) return false;
  ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
  ILubyte* data = ilGetData();
  if (!data) return false;
  std::memcpy(data, pixels, size_t(width) * size_t(height) * 3);
  return true;
}

// The raster's bitmap as packed blue-green-red rows, the top row first.
std::vector<uint8_t> PackedBgr(const platform::CDib& bitmap) {
  const size_t packed = size_t(bitmap.Width()) * 3;
  std::vector<uint8_t> rows(packed * size_t(bitmap.Height()));
  for (int32_t y = 0; y < bitmap.Height(); ++y) std::memcpy(rows.data() + size_t(y) * packed, bitmap.Row(y), packed);
  return rows;
}

// Encodes packed rows (blue-green-red, red-green-blue or red-green-blue-alpha by `layout`) as
// WebP into bytes: lossy at the quality, lossless at 100, where the colours under transparent
// pixels are kept as well. False with problem set when libwebp refuses.
enum class WebpLayout { kBgr, kRgb, kRgba };
bool EncodeWebp(int32_t width, int32_t height, WebpLayout layout, const uint8_t* pixels, int quality,
                std::vector<uint8_t>& bytes, std::string& problem) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    problem = "The WebP encoder could not be started.";
    return false;
  }
  config.lossless = quality >= 100;
  config.exact = config.lossless;
  config.quality = config.lossless ? 75.0f : float(std::clamp(quality, 0, 100));
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    problem = "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side.";
    return false;
  }
  picture.use_argb = config.lossless;
  picture.width = width;
  picture.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const int imported = layout == WebpLayout::kRgba  ? WebPPictureImportRGBA(&picture, pixels, width * 4)
                       : layout == WebpLayout::kRgb ? WebPPictureImportRGB(&picture, pixels, width * 3)
                                                    : WebPPictureImportBGR(&picture, pixels, width * 3);
  const bool encoded = imported && WebPEncode(&config, &picture);
  if (encoded) bytes.assign(writer.mem, writer.mem + writer.size);
  if (!encoded) problem = imported ? "The WebP encoder failed." : "There is not enough memory to encode the picture.";
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return encoded;
}

// A bitmap as a bound DevIL image: bottom-up rows, blue-green-red, without padding.
bool BindBitmap(const platform::CDib* bitmap) {
  if (!bitmap || !bitmap->Bits()) return false;
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  if (!ilTexImage(ILuint(width), ILuint(height), 1, 3, IL_BGR, IL_UNSIGNED_BYTE, nullptr)) return false;
  ilRegisterOrigin(IL_ORIGIN_LOWER_LEFT);
  ILubyte* data = ilGetData();
  if (!data) return false;
  const size_t packed = size_t(width) * 3;
  for (int32_t y = 0; y < height; ++y) std::memcpy(data + size_t(height - 1 - y) * packed, bitmap->Row(y), packed);
  return true;
}

// A bitmap of its own with the same pixels; none without pixels or memory.
std::unique_ptr<platform::CDib> CopyOfBitmap(const platform::CDib* bitmap) {
  if (!bitmap || !bitmap->Bits()) return nullptr;
  platform::BitmapDescription description;
  bitmap->Describe(description);
  std::unique_ptr<platform::CDib> copy = platform::CDib::Create(description.header);
  if (copy) std::memcpy(copy->Bits(), bitmap->Bits(), size_t(bitmap->RowLength()) * size_t(bitmap->Height()));
  return copy;
}

}  // namespace

std::string WriteProblem(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "You have no permission to write in this folder.";
    case EROFS:
      return "The folder is on a read-only file system.";
    case ENOENT:
    case ENOTDIR:
      return "The folder does not exist.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "The disk is full.";
    case 0:
      return "The image could not be encoded in this format.";
    default:
      return std::string("The file could not be written: ") + std::strerror(error) + ".";
  }
}

namespace {

// The sentence for a name whose extension names no format that can be written.
std::string UnknownFormat(const std::string& path) {
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  const bool named = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (named ? "Files ending in \"" + path.substr(dot) + "\" cannot be written"
                : std::string("A name without extension names no format")) +
         ": end the name in .bmp, .jpg, .png, .tif or .webp.";
}

// The place in the Save dialog's list of the format with the extension ("jpeg" is "jpg"); the
// first for an extension that names no format written.
size_t SaveFilterIndex(std::string extension) {
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "jpeg" || extension == "jpe") extension = "jpg";
  if (extension == "tiff") extension = "tif";
  const auto filters = platform::SplitFilter(kSaveFilter);
  for (size_t i = 0; i < filters.size(); ++i) {
    if (!extension.empty() && platform::ChosenFilterExtension(kSaveFilter, i, "") == extension) return i;
  }
  return 0;
}

// The raster's rows as libpng takes them, top row first, without padding.
PngPicture PngOfRaster(const platform::CDib& bitmap) {
  PngPicture picture;
  picture.width = bitmap.Width();
  picture.height = bitmap.Height();
  picture.order = PngPixelOrder::kBgr;
  picture.row = [&bitmap](int32_t y) -> const uint8_t* { return bitmap.Row(y); };
  return picture;
}

// Packed red, green, blue and alpha rows, the top row first, as libpng takes them.
PngPicture PngOfPixels(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.order = PngPixelOrder::kRgba;
  picture.row = [&rgba, width](int32_t y) -> const uint8_t* { return rgba.data() + size_t(y) * size_t(width) * 4; };
  return picture;
}

// Has encode write the file to path through ReplaceFile (FileReplacing.h), so that the file
// appears only once it is complete and on disk, and an encoder error or a full disk leaves the
// old file as it was. amend, when given, adds to the written file by its path; when it fails,
// the file is written without what it adds and leftOut is set. On failure problem says why.
bool WriteReplacing(const std::string& path, const std::function<bool(std::FILE*)>& encode, std::string& problem,
                    const ReplaceOptions& options, const std::function<bool(const std::string&)>& amend = {},
                    bool* leftOut = nullptr) {
  int error = 0;
  if (ReplaceFile(path, encode, amend, options, error, leftOut)) return true;
  problem = WriteProblem(error);
  return false;
}

}  // namespace

bool CRasterImage::LoadFile(const char* path, const platform::CDrawContext* window) {
  if (!path || !*path) {
    chosenFiles.t_DeleteList();
    if (!ChooseFile(true, kDefaultExtension, kOpenFilter)) return false;
    path = chosenFiles[0].text;
  }
  problem.clear();
  // The decoded image stays apart until it is whole, so a failed load leaves the raster as
  // it was.
  DecodedImage decoded;
  DecodeReport report;
  const DecodeStatus status = DecodeImageFile(path, decodeLimits, decoded, &report);
  if (status != DecodeStatus::kDecoded) {
    problem = DescribeDecodeFailure(status, report, path, decodeLimits);
    return false;
  }
  // The decoded bitmap has the raster's layout already, so it becomes the raster's bitmap
  // instead of being copied into a new one of the same size.
  if (!AdoptBitmap(window, std::move(decoded.bitmap))) {
    problem = window ? "There is not enough memory for the picture." : "There is no window to show the picture in.";
    return false;
  }
  alpha = std::move(decoded.alpha);
  deep = std::move(decoded.deep);
  sourceBitsPerChannel = decoded.sourceBitsPerChannel;
  firstFrameOnly = decoded.firstFrameOnly;
  metadata = std::move(decoded.metadata);
  metadataLeftOut = decoded.metadataLeftOut;
  return true;
}

bool CRasterImage::SaveFile(const char* path, int quality) {
  problem.clear();
  savedFlattened = false;
  savedEightBits = false;
  savedLeftOut.clear();
  if (!valid) return false;
  if (!path || !*path) {
    chosenFiles.t_DeleteList();
    // The dialog shows the last name without its extension, so its default extension applies.
    ReplaceExtension(fileName, "");
    const size_t offered = SaveFilterIndex(offeredExtension);
    if (!ChooseFile(false, platform::ChosenFilterExtension(kSaveFilter, offered, kDefaultExtension).c_str(), kSaveFilter,
                    offered)) {
      return false;
    }
    path = chosenFiles[0].text;
  }
  const std::string target = path;
  // What the encoder reads is the save's own from here until it returns: while it runs on its
  // thread the window goes on zooming, scrolling and repainting, which releases or replaces the
  // raster's bitmap. A bitmap made for the save by its caller lives as long as the save; the
  // raster's own is copied, unless the save only waits for its thread.
  const platform::CDib* const shown = saveBitmap ? saveBitmap : bitmap.get();
  const std::unique_ptr<const platform::CDib> bitmapCopy =
      whileWriting && !saveBitmap ? CopyOfBitmap(shown) : nullptr;
  const platform::CDib* const bitmapToWrite =
      bitmapCopy ? bitmapCopy.get() : shown && shown->Bits() && (saveBitmap || !whileWriting) ? shown : nullptr;
  // The pixels with opacity are lent to the save and given back when it ends.
  std::vector<uint8_t> pixels = std::move(savePixels);
  savePixels.clear();
  std::vector<uint16_t> deepPixels = std::move(saveDeep);
  saveDeep.clear();
  const CImageMetadata pictureMetadata = metadata;
  const int32_t pictureWidth = shown ? shown->Width() : 0, pictureHeight = shown ? shown->Height() : 0;
  const bool withAlpha = !pixels.empty() && pixels.size() == size_t(pictureWidth) * size_t(pictureHeight) * 4;
  // The 16-bit samples, three or four a pixel (with opacity when there is opacity to write).
  const size_t pictureSamples = size_t(pictureWidth) * size_t(pictureHeight);
  const int deepChannels = deepPixels.empty()                                 ? 0
                           : deepPixels.size() == pictureSamples * 4 && withAlpha ? 4
                           : deepPixels.size() == pictureSamples * 3 && !withAlpha ? 3
                                                                                   : 0;
  bool result = false, flattened = false, eightBits = false;
  std::string why, leftOut;
  const ReplaceOptions replacing{writeThroughLinks};
  const auto encodeAndWrite = [&] {
    if (whileEncoderStarts) whileEncoderStarts();
    const SaveFormat format = FormatOf(target);
    if (!format.Known()) {
      why = UnknownFormat(target);
      return;
    }
    if (!bitmapToWrite) {
      why = "There is not enough memory to encode the picture.";
      return;
    }
    // The picture is written upright at its present size, and its metadata says so.
    const bool carriesMetadata = format.CarriesMetadata() && !pictureMetadata.Empty();
    // What cannot be kept of it is left out, and the note after the save says so.
    const MetadataContainer container = format.webp                ? MetadataContainer::kWebp
                                        : format.devilType == IL_PNG ? MetadataContainer::kPng
                                        : format.devilType == IL_TIF ? MetadataContainer::kTiff
                                                                     : MetadataContainer::kJpeg;
    const CImageMetadata prepared = carriesMetadata
                                        ? MetadataForSave(pictureMetadata, pictureWidth, pictureHeight, container, leftOut)
                                        : CImageMetadata();
    std::function<bool(const std::string&)> addMetadata;
    if (carriesMetadata && !format.webp && !prepared.Empty()) {
      addMetadata = [&prepared](const std::string& written) {
        std::string ignored;
        return WriteMetadata(written, prepared, ignored);
      };
    }
    bool metadataSkipped = false;
    const auto noteSkipped = [&] {
      if (metadataSkipped) leftOut += (leftOut.empty() ? "" : "; ") + std::string(kMetadataUnwritableNote);
    };
    // PNG and TIFF keep 16 bits; the rest are written with 8.
    const bool writesDeep = deepChannels > 0 && (format.devilType == IL_PNG || format.devilType == IL_TIF);
    eightBits = deepChannels > 0 && !writesDeep;
    const auto deepRow = [&deepPixels, pictureWidth, deepChannels](int32_t y) -> const uint16_t* {
      return deepPixels.data() + size_t(y) * size_t(pictureWidth) * size_t(deepChannels);
    };
    std::vector<uint8_t> onWhite;
    if (withAlpha && !format.KeepsAlpha()) {
      onWhite = OntoWhite(pixels);
      flattened = true;
    }
    if (format.webp) {
      std::vector<uint8_t> bytes;
      const bool encoded =
          withAlpha ? EncodeWebp(pictureWidth, pictureHeight, WebpLayout::kRgba, pixels.data(), quality, bytes, why)
                    : EncodeWebp(pictureWidth, pictureHeight, WebpLayout::kBgr, PackedBgr(*bitmapToWrite).data(), quality,
                                 bytes, why);
      const auto write = [&bytes](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
      };
      if (encoded && carriesMetadata && !prepared.Empty()) {
        std::string ignored;
        metadataSkipped = !AddWebpMetadata(bytes, prepared, ignored);
      }
      result = encoded && WriteReplacing(target, write, why, replacing);
      noteSkipped();
      return;
    }
    // PNG goes through libpng, whose compression can be chosen, JPEG straight through
    // libjpeg-turbo; DevIL writes the rest.
    if (format.devilType == IL_JPG) {
      JpegPicture picture;
      picture.width = pictureWidth;
      picture.height = pictureHeight;
      if (onWhite.empty()) {
        picture.order = JpegPixelOrder::kBgr;
        picture.row = [bitmapToWrite](int32_t y) -> const uint8_t* { return bitmapToWrite->Row(y); };
      } else {
        picture.order = JpegPixelOrder::kRgb;
        picture.row = [&onWhite, pictureWidth](int32_t y) -> const uint8_t* {
          return onWhite.data() + size_t(y) * size_t(pictureWidth) * 3;
        };
      }
      if (pictureWidth > kLargestJpegSide || pictureHeight > kLargestJpegSide) {
        why = "JPEG holds at most " + std::to_string(kLargestJpegSide) + " pixels a side.";
        return;
      }
      result = WriteReplacing(
          target, [&](std::FILE* file) { return WriteJpeg(file, picture, quality); }, why, replacing, addMetadata,
          &metadataSkipped);
      noteSkipped();
      return;
    }
    if (format.devilType == IL_TIF) {
      TiffPicture picture;
      picture.width = pictureWidth;
      picture.height = pictureHeight;
      picture.compression = tiffCompression;
      if (writesDeep) {
        picture.order = deepChannels == 4 ? TiffPixelOrder::kRgba : TiffPixelOrder::kRgb;
        picture.bitsPerSample = 16;
        picture.row = [&deepRow](int32_t y) -> const void* { return deepRow(y); };
      } else if (withAlpha) {
        picture.order = TiffPixelOrder::kRgba;
        picture.row = [&pixels, pictureWidth](int32_t y) -> const void* {
          return pixels.data() + size_t(y) * size_t(pictureWidth) * 4;
        };
      } else {
        picture.order = TiffPixelOrder::kBgr;
        picture.row = [bitmapToWrite](int32_t y) -> const void* { return bitmapToWrite->Row(y); };
      }
      result = WriteReplacing(
          target, [&](std::FILE* file) { return WriteTiff(file, picture); }, why, replacing, addMetadata,
          &metadataSkipped);
      noteSkipped();
      return;
    }
    if (format.devilType == IL_PNG) {
      PngPicture picture = withAlpha ? PngOfPixels(pixels, pictureWidth, pictureHeight) : PngOfRaster(*bitmapToWrite);
      if (writesDeep) {
        picture.order = deepChannels == 4 ? PngPixelOrder::kRgba : PngPixelOrder::kRgb;
        picture.bitDepth = 16;
        picture.row = [&deepRow](int32_t y) { return reinterpret_cast<const uint8_t*>(deepRow(y)); };
      }
      result = WriteReplacing(
          target, [&](std::FILE* file) { return WritePng(file, picture); }, why, replacing, addMetadata,
          &metadataSkipped);
      noteSkipped();
      return;
    }
    // DevIL's state is the process's: saves from several threads take turns.
    static std::mutex devil;
    const std::lock_guard<std::mutex> turn(devil);
    ilInit();
    iluInit();
    ClearDevilErrors();
    ilEnable(IL_FILE_OVERWRITE);  // the dialog has already asked before replacing a file
    ilHint(IL_COMPRESSION_HINT, IL_USE_COMPRESSION);
    ilSetInteger(IL_JPG_QUALITY, quality);
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    const bool bound = onWhite.empty() ? BindBitmap(bitmapToWrite) : BindTopDownRgb(pictureWidth, pictureHeight, onWhite.data());
    if (!bound) why = "There is not enough memory to encode the picture.";
    const ILenum type = format.devilType;
    const auto encode = [type](std::FILE* file) { return ilSaveF(type, file) != 0 && ilGetError() == IL_NO_ERROR; };
    result = bound && WriteReplacing(target, encode, why, replacing, addMetadata, &metadataSkipped);
    noteSkipped();
    ilDeleteImages(1, &name);
    ClearDevilErrors();
    ilShutDown();
  };
  if (whileWriting) {
    // Served once at the start, so the window shows the save however quickly it ends.
    threads::CWorkerPool::Shared().RunWhile(encodeAndWrite, whileWriting, std::chrono::milliseconds(20));
  } else {
    encodeAndWrite();
  }
  savePixels = std::move(pixels);
  saveDeep = std::move(deepPixels);
  problem = why;
  savedFlattened = result && flattened;
  savedEightBits = result && eightBits;
  savedLeftOut = result ? leftOut : std::string();
  struct stat written;
  savedBytes = result && ::stat(target.c_str(), &written) == 0 ? uint64_t(written.st_size) : 0;
  return result;
}

}  // namespace image
