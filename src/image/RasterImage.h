#pragma once
// An image as the window system draws and exchanges it: a 24-bit device-independent bitmap
// (bottom-up, rows padded to 4 bytes, blue-green-red) with a memory drawing context that has
// it selected, plus the file side: the dialogs' directory, the last file and the chosen paths.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/GrowString.h"
#include "image/ImageDecoder.h"
#include "image/ImageMetadata.h"
#include "image/OrvikList.h"
#include "image/TiffWriter.h"
#include "platform/Dib.h"
#include "platform/DrawContext.h"

namespace image {

// The Open dialog lists every extension the decode helper reads first, then the classic list,
// then everything (a file's contents, not its name, decide how it is read).
inline constexpr const char* kOpenFilter =
    "All supported images|*.bmp;*.jpg;*.jpeg;*.jpe;*.gif;*.ico;*.png;*.tif;*.tiff;*.tga;*.pcx;*.psd;*.ppm;*.pgm;"
    "*.pbm;*.pnm;*.webp;*.heic;*.heif;*.avif|"
    "BMP;JPG;JPEG;GIF;ICO;PNG;TIF|*.bmp;*.jpg;*.jpeg;*.gif;*.ico;*.png;*.tif|"
    "All files|*||";
inline constexpr const char* kSaveFilter =
    "BMP files(*.bmp)|*.bmp|JPG files(*.jpg)|*.jpg|PNG files(*.png)|*.png|TIFF files(*.tif;*.tiff)|*.tif;*.tiff|"
    "WebP files(*.webp)|*.webp||";
inline constexpr const char* kAllFilesFilter = "all files|*||";
inline constexpr const char* kDefaultExtension = "bmp";

class CRasterImage {
 public:
  CRasterImage();
  CRasterImage(const CRasterImage&) = delete;
  CRasterImage& operator=(const CRasterImage&) = delete;
  ~CRasterImage();

  // A zero-filled bitmap of the size, or the present one kept with its pixels when the size is
  // unchanged. Fails for an empty context, a width below 1 or a height of 0 before touching the
  // present bitmap; any later failure leaves the raster without bitmap.
  bool CreateBitmap(const platform::CDrawContext* context, int32_t newWidth, int32_t newHeight);
  void ReleaseBitmap();
  // Makes bitmap the raster's bitmap, in place of the present one. Fails for an empty context
  // or bitmap before touching the present bitmap; any later failure leaves the raster without
  // bitmap.
  bool AdoptBitmap(const platform::CDrawContext* context, std::unique_ptr<platform::CDib> newBitmap);

  uint8_t* Pixels() const { return description.bits; }
  int64_t RowLength() const { return description.widthBytes; }

  // Runs the Open (open) or Save dialog, offering the filter at filterIndex, and records its
  // answer in chosenFiles, directory and fileName, and makes directory the process's current
  // directory. False when cancelled.
  bool ChooseFile(bool open, const char* defaultExtension, const char* filter, size_t filterIndex = 0);
  // Reads a file (or, for an empty path, the one the Open dialog gives) into the raster. The
  // file is decoded by a separate helper process, so a damaged file that crashes or hangs the
  // decoder only makes this return false. The raster is untouched unless the load succeeds.
  bool LoadFile(const char* path, const platform::CDrawContext* window);
  // Writes the raster to path (or to what the Save dialog gives) in the format its extension
  // names, JPEG at the given quality, WebP lossy at it or lossless at 100. With savePixels the
  // picture's own colours and opacity are written instead of the bitmap: PNG, TIFF and WebP keep
  // the opacity, the other formats get the picture laid onto white (savedFlattened tells). JPEG,
  // PNG, TIFF and WebP files get metadata (MetadataWriter.h); what of it cannot be written is left out
  // (savedLeftOut says so) rather than failing the save. The file appears only once it has been
  // written whole, so a failed save leaves any file it would have replaced as it was, and a
  // killed save leaves no file behind where the file system has unnamed files
  // (FileReplacing.h). With whileWriting, the encoding and writing run on one of the process's
  // worker threads while this thread calls whileWriting; saves on several threads take turns
  // with DevIL, whose state is the process's. The save first takes what it writes as its own
  // (saveBitmap, which its caller keeps for the save's length, or else a copy of the bitmap; a
  // copy of the metadata; savePixels, which it gives back when it ends), so the raster may change
  // while it runs.
  bool SaveFile(const char* path, int quality);

  platform::BitmapDescription description;
  platform::CDib* previousObject = nullptr;
  std::unique_ptr<platform::CDib> bitmap;
  std::unique_ptr<platform::CDrawContext> dc;
  CGrowString directory;
  CGrowString fileName;
  COrvikList<CGrowString> chosenFiles;
  bool valid = false;
  int32_t width = 0;
  int32_t height = 0;
  // The loaded picture's opacity, one byte a pixel (0 transparent, 255 opaque), width bytes a
  // row without padding, the top row first: alpha[y * width + x] belongs to bitmap->Row(y)[x].
  // Empty when the file has no alpha channel, so an opaque picture costs nothing; released with
  // the bitmap.
  std::vector<uint8_t> alpha;
  // Bits per channel of the file the picture was loaded from (8 or 16); the raster itself
  // always holds 8.
  int sourceBitsPerChannel = 8;
  // For a picture loaded from a file of more than 8 bits a channel, its samples at 16 bits
  // (DecodedImage::deep), until RasterToRecord has put them into the planes; empty otherwise.
  std::vector<uint16_t> deep;
  // The file is an animation of several frames, of which only the first was loaded.
  bool firstFrameOnly = false;
  // EXIF, IPTC, XMP and ICC blocks of the loaded file (ImageMetadata.h).
  CImageMetadata metadata;
  // The loaded file's metadata was damaged, so the picture came without it.
  bool metadataLeftOut = false;
  // Time, memory and size bounds for the decode helper that LoadFile runs.
  DecodeLimits decodeLimits;
  // Called about every 20 ms while SaveFile's thread encodes and writes the file, so that a
  // window can go on painting; none: SaveFile just waits.
  std::function<void()> whileWriting;
  // Called on SaveFile's own thread when it starts, what it writes already its own; tests hold a
  // save open with it while the window goes on taking input.
  std::function<void()> whileEncoderStarts;
  // For a picture with opacity, which the bitmap shows over a checkerboard: its own red, green,
  // blue and opacity bytes, the bitmap's width by height pixels, the top row first, for
  // SaveFile to write instead of the bitmap. Empty for an opaque picture.
  std::vector<uint8_t> savePixels;
  // For a picture of 16 bits a channel: its samples, red, green, blue and, with opacity,
  // opacity, the bitmap's width by height pixels, the top row first, which PNG and TIFF saves
  // write at 16 bits in place of the bitmap and savePixels; the other formats write those, of 8
  // bits (savedEightBits tells). Lent to the save like savePixels. Empty for 8 bits.
  std::vector<uint16_t> saveDeep;
  // A bitmap of the picture at its full size for SaveFile to write in place of the raster's own,
  // which a window may be showing at another zoom meanwhile; none writes the raster's.
  const platform::CDib* saveBitmap = nullptr;
  // How TIFF saves are compressed.
  TiffCompression tiffCompression = TiffCompression::kDeflate;
  // The extension of the format the Save dialog offers ("png"): its filter is chosen and a name
  // typed without extension gets it. Empty, or a format not written, offers the first.
  std::string offeredExtension;
  // The size of the file the last successful SaveFile wrote.
  uint64_t savedBytes = 0;
  // Whether the last successful SaveFile laid savePixels onto white for a format without
  // opacity.
  bool savedFlattened = false;
  // Whether the last successful SaveFile wrote 8 bits a channel of a picture given with
  // saveDeep, for a format that holds no more.
  bool savedEightBits = false;
  // What the last successful SaveFile left out of the picture's metadata so that the file could
  // be written (notes of ImageMetadata.h joined by "; "); empty when it kept everything.
  std::string savedLeftOut;
  // A symbolic link at the name SaveFile writes: true writes the file it names (the link stays),
  // false replaces the link itself, so that nothing outside the name's folder is written.
  bool writeThroughLinks = true;
  // Why the last LoadFile or SaveFile failed, one sentence for the person; empty after a
  // success, a cancelled dialog or a cancelled decode.
  std::string problem;
};

}  // namespace image
