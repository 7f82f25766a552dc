/*
 * Encodes a sequence of pictures into an animated WebP or GIF file. MakeAnimationWriter picks the
 * encoder. A caller then calls Begin once, Add or AddPicture once per frame, and Finish, and any
 * false return leaves the reason in problem. AddPicture feeds Add rows on demand, built from the
 * image planes a band at a time. Frame times come from FrameStart, rounded from each frame's index
 * so the error never drifts. Each writer opens its file in Begin and commits it only in Finish.
 */
#include "image/AnimationWriter.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "image/ImageRecord.h"
#include "image/MetadataWriter.h"
#include "image/PlaneBytes.h"

namespace image {
namespace {

// The rate checked once for both formats.
bool RateProblem(const AnimationOptions& options, std::string& problem) {
  // Both formats refuse a rate outside 1 to kMostFramesPerSecond before anything else is set up.
  // The rate later divides in FrameStart, so zero must never get through.
  if (options.framesPerSecond >= 1 && options.framesPerSecond <= kMostFramesPerSecond) return false;
  problem = "The frame rate must be from 1 to " + std::to_string(kMostFramesPerSecond) + " frames a second.";
  return true;
}

class CWebpAnimationWriter final : public CAnimationWriter {
 public:
  // Finish deletes the encoder and nulls it, so it is freed here only when Finish never ran or
  // returned early. The picture's buffer is freed here in every case.
  ~CWebpAnimationWriter() override {
    if (encoder) WebPAnimEncoderDelete(encoder);
    WebPPictureFree(&picture);
  }

  bool Begin(const std::string& path, int32_t width, int32_t height, const AnimationOptions& options) override {
    problem.clear();
    if (RateProblem(options, problem)) return false;
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
      problem = "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side.";
      return false;
    }
    rate = options.framesPerSecond;
    std::string leftOut;
    // Metadata is prepared once for the WebP container and kept until Finish. What it cannot carry
    // goes into leftOut and is dropped unremarked.
    metadata = options.metadata.Empty()
                   ? CImageMetadata()
                   : MetadataForSave(options.metadata, width, height, MetadataContainer::kWebp, leftOut);
    WebPAnimEncoderOptions encoderOptions;
    if (!WebPAnimEncoderOptionsInit(&encoderOptions) || !WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
      problem = "The WebP encoder could not be started.";
      return false;
    }
    encoderOptions.anim_params.loop_count = 0;  // for ever, as viewers and browsers expect
    // The same settings as a still WebP save at the quality.
    config.lossless = options.quality >= 100;
    config.exact = config.lossless;
    config.quality = config.lossless ? 75.0f : float(std::clamp(options.quality, 0, 100));
    // Add fills ARGB words directly, so the picture is allocated once here at full size and reused
    // for every frame.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    encoder = WebPAnimEncoderNew(width, height, &encoderOptions);
    if (!encoder || !WebPPictureAlloc(&picture)) {
      problem = "There is not enough memory to encode the animation.";
      return false;
    }
    // The file is made now, so that a folder it cannot be written in is told before any frame
    // is made.
    if (!file.Open(path, options.replacing)) {
      problem = WriteProblem(file.Error());
      return false;
    }
    return true;
  }

  bool Add(const AnimationFrame& frame) override {
    if (!encoder || !frame.row) return false;
    for (int32_t y = 0; y < picture.height; ++y) {
      const uint8_t* row = frame.row(y);
      uint32_t* argb = picture.argb + size_t(y) * size_t(picture.argb_stride);
      if (!row) {
        problem = "There is not enough memory to encode the animation.";
        return false;
      }
      if (frame.order == FramePixelOrder::kRgba) {
        for (int32_t x = 0; x < picture.width; ++x, row += 4) {
          // RGBA bytes 1, 2, 3, 4 become the word 0x04010203, with alpha in the top byte.
          argb[x] = uint32_t(row[3]) << 24 | uint32_t(row[0]) << 16 | uint32_t(row[1]) << 8 | row[2];
        }
      } else {
        for (int32_t x = 0; x < picture.width; ++x, row += 3) {
          // BGR rows get full opacity: bytes 10, 20, 30 give 0xFF1E140A.
          argb[x] = 0xff000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
        }
      }
    }
    // Timestamps are in milliseconds from the start. At 12 frames a second, frame 1 starts at
    // (2000+12)/24 = 83.
    if (!WebPAnimEncoderAdd(encoder, &picture, int(FrameStart(frames, rate, 1000)), &config)) {
      problem = Failure();
      return false;
    }
    ++frames;
    return true;
  }

  bool Finish() override {
    // Needs at least one frame and an open file, so a writer whose Begin failed stops here.
    if (!encoder || frames == 0 || !file.File()) return false;
    WebPData assembled;
    WebPDataInit(&assembled);
    // The end of the last frame, which gives it its duration.
    bool written = WebPAnimEncoderAdd(encoder, nullptr, int(FrameStart(frames, rate, 1000)), nullptr) &&
                   WebPAnimEncoderAssemble(encoder, &assembled);
    if (!written) problem = Failure();
    // Nulled once deleted, so the destructor does not delete it again and a second Finish returns
    // false.
    WebPAnimEncoderDelete(encoder);
    encoder = nullptr;
    std::vector<uint8_t> bytes;
    if (written) {
      bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
      WebPDataClear(&assembled);
      // Left out, the bytes as they were, when the muxer cannot add it, as a still save does.
      std::string ignored;
      if (!metadata.Empty()) AddWebpMetadata(bytes, metadata, ignored);
    }
    if (written) {
      errno = 0;
      // errno is cleared first, so any errno seen afterwards comes from this write.
      written = std::fwrite(bytes.data(), 1, bytes.size(), file.File()) == bytes.size();
      if (!written) file.NoteFailure();
      written = written && file.Commit();
      if (!written) problem = WriteProblem(file.Error());
    }
    WebPDataClear(&assembled);
    // When assembly or the write failed, the file is given up through Discard rather than
    // committed.
    if (!written) file.Discard();
    return written;
  }

 private:
  std::string Failure() const {
    // Out of memory is read from the picture's error code. Otherwise the encoder's own message is
    // appended when it has one.
    const char* said = encoder ? WebPAnimEncoderGetError(encoder) : nullptr;
    return picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY
               ? "There is not enough memory to encode the animation."
               : std::string("The WebP encoder failed") + (said && *said ? std::string(": ") + said : "") + ".";
  }

  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config{};
  WebPPicture picture{};
  CImageMetadata metadata;
  int rate = 12;
  CReplacingFile file;
};

class CGifAnimationWriter final : public CAnimationWriter {
 public:
  // Close ends any open giflib handle and discards the file, so a writer dropped before Finish
  // never commits it.
  ~CGifAnimationWriter() override { Close(); }

  bool Begin(const std::string& path, int32_t width, int32_t height, const AnimationOptions& options) override {
    problem.clear();
    if (RateProblem(options, problem)) return false;
    // GIF stores each side in 16 bits.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
      problem = "GIF holds at most 65535 pixels a side.";
      return false;
    }
    rate = options.framesPerSecond;
    this->width = width;
    this->height = height;
    // The file must be open before EGifOpen, since every byte giflib produces goes through Output
    // into it.
    if (!file.Open(path, options.replacing)) {
      problem = WriteProblem(file.Error());
      return false;
    }
    int error = 0;
    gif = EGifOpen(this, &CGifAnimationWriter::Output, &error);
    if (!gif) return Failed(error);
    // Version 89a is asked for because the loop and timing extensions written later belong to it.
    EGifSetGifVersion(gif, true);
    // No colour table for the whole file: every frame brings its own palette.
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) return Failed(gif->Error);
    // The application block that has browsers and viewers repeat the animation for ever.
    static const GifByteType kLoop[] = {1, 0, 0};
    // Sub-block 1 followed by a little-endian count of 0 tells a viewer to loop without end.
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR) {
      return Failed(gif->Error);
    }
    return true;
  }

  bool Add(const AnimationFrame& frame) override {
    if (!gif || !frame.row) return false;
    // Sized from the dimensions fixed in Begin. After the first frame, resize finds the planes
    // already that size.
    const size_t pixels = size_t(width) * size_t(height);
    try {
      red.resize(pixels);
      green.resize(pixels);
      blue.resize(pixels);
      indexes.resize(pixels);
    } catch (const std::bad_alloc&) {
      problem = "There is not enough memory to encode the animation.";
      return false;
    }
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = frame.row(y);
      if (!row) {
        problem = "There is not enough memory to encode the animation.";
        return false;
      }
      const size_t start = size_t(y) * size_t(width);
      if (frame.order == FramePixelOrder::kRgba) {
        // GIF's transparency is all or nothing, so a picture with opacity is laid onto white, as
        // the other formats without opacity take it.
        for (int32_t x = 0; x < width; ++x, row += 4) {
          const unsigned alpha = row[3];
          // Blends onto white with rounding. Alpha 255 keeps c, alpha 0 gives 255, and alpha 128
          // with c 0 gives (32385+127)/255 = 127.
          const auto onWhite = [alpha](unsigned c) { return GifByteType((c * alpha + 255 * (255 - alpha) + 127) / 255); };
          red[start + x] = onWhite(row[0]);
          green[start + x] = onWhite(row[1]);
          blue[start + x] = onWhite(row[2]);
        }
      } else {
        for (int32_t x = 0; x < width; ++x, row += 3) {
          // Opaque BGR rows are split into the planes unchanged.
          blue[start + x] = row[0];
          green[start + x] = row[1];
          red[start + x] = row[2];
        }
      }
    }
    // giflib's median cut gives each frame the 256 colours that suit it best.
    GifColorType colours[256] = {};
    int colourCount = 256;
    // colourCount may come back below 256. The map is still made with 256 entries, and the unused
    // ones come from the zeroed array.
    if (GifQuantizeBuffer(unsigned(width), unsigned(height), &colourCount, red.data(), green.data(), blue.data(),
                          indexes.data(), colours) == GIF_ERROR) {
      problem = "There is not enough memory to encode the animation.";
      return false;
    }
    ColorMapObject* palette = GifMakeMapObject(256, colours);
    if (!palette) {
      problem = "There is not enough memory to encode the animation.";
      return false;
    }
    GraphicsControlBlock timing{};
    timing.DisposalMode = DISPOSE_DO_NOT;
    timing.UserInputFlag = false;
    // The delay is in hundredths of a second, taken as the difference of rounded start times so
    // that durations add up exactly. At 12 frames a second, starts 0, 8, 17, 25 give delays 8, 9,
    // 8.
    timing.DelayTime = int(FrameStart(frames + 1, rate, 100) - FrameStart(frames, rate, 100));
    timing.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    const size_t blockLength = EGifGCBToExtension(&timing, block);
    bool written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(blockLength), block) != GIF_ERROR &&
                   EGifPutImageDesc(gif, 0, 0, width, height, false, palette) != GIF_ERROR;
    for (int32_t y = 0; written && y < height; ++y) {
      written = EGifPutLine(gif, indexes.data() + size_t(y) * size_t(width), width) != GIF_ERROR;
    }
    // Freed on both paths, before Failed can return.
    GifFreeMapObject(palette);
    if (!written) return Failed(gif->Error);
    ++frames;
    return true;
  }

  bool Finish() override {
    if (!gif || frames == 0) return false;
    // The planes go before the file is closed, so the memory peaks no higher at the end.
    std::vector<GifByteType>().swap(red);
    std::vector<GifByteType>().swap(green);
    std::vector<GifByteType>().swap(blue);
    std::vector<GifByteType>().swap(indexes);
    int error = 0;
    const bool closed = EGifCloseFile(gif, &error) != GIF_ERROR;
    // Nulled straight after closing, so Close, reached through Failed, does not close it again.
    gif = nullptr;
    if (!closed) return Failed(error);
    if (!file.Commit()) {
      problem = WriteProblem(file.Error());
      return false;
    }
    return true;
  }

 private:
  // giflib's write callback, whose handle UserData is the writer passed to EGifOpen. Returning a
  // short count makes giflib report a write failure, which Failed turns into the file's own error.
  static int Output(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* self = static_cast<CGifAnimationWriter*>(gif->UserData);
    errno = 0;
    const size_t written = std::fwrite(bytes, 1, size_t(length), self->file.File());
    if (written != size_t(length)) self->file.NoteFailure();
    return int(written);
  }

  // The cause of giflib's error, told as the write's own when the file failed.
  bool Failed(int error) {
    // Write, disk-full and close errors are told through the file's error. Out of memory gets its
    // own message, and any other error gets giflib's text.
    if (error == E_GIF_ERR_WRITE_FAILED || error == E_GIF_ERR_DISK_IS_FULL || error == E_GIF_ERR_CLOSE_FAILED) {
      problem = WriteProblem(file.Error());
    } else if (error == E_GIF_ERR_NOT_ENOUGH_MEM) {
      problem = "There is not enough memory to encode the animation.";
    } else {
      const char* said = GifErrorString(error);
      problem = std::string("The GIF encoder failed") + (said ? std::string(": ") + said : "") + ".";
    }
    Close();
    return false;
  }

  // Can run more than once, since gif is nulled after closing.
  void Close() {
    if (gif) {
      int ignored = 0;
      EGifCloseFile(gif, &ignored);
      gif = nullptr;
    }
    file.Discard();
  }

  GifFileType* gif = nullptr;
  int32_t width = 0, height = 0;
  int rate = 12;
  std::vector<GifByteType> red, green, blue, indexes;
  CReplacingFile file;
};

}  // namespace

// The start of a frame in the given units: frame × units ÷ fps, rounded to nearest with halves
// going up by adding fps before dividing by 2 × fps. Each start is computed from the index alone,
// so the error never builds up.
int64_t FrameStart(int64_t frame, int framesPerSecond, int unitsPerSecond) {
  return (2 * frame * unitsPerSecond + framesPerSecond) / (2 * int64_t(framesPerSecond));
}

bool CAnimationWriter::AddPicture(const CImageRecord& picture) {
  if (!HasColourPlanes(picture)) {
    problem = "The frame has no colours.";
    return false;
  }
  // The encoder takes a row at a time; the rows are made a band at a time, read down the
  // planes' columns, so that a frame needs no copy of its own beside the planes.
  constexpr int32_t kBandRows = 64;
  // Four bytes a pixel, RGBA, only when an opacity plane matches the colours. Otherwise three,
  // BGR.
  const bool withOpacity = HasMatchingOpacity(picture);
  const int32_t width = picture.red.sizeX, height = picture.red.sizeY;
  const size_t rowBytes = size_t(width) * (withOpacity ? 4 : 3);
  std::vector<uint8_t> band;
  int32_t bandTop = -1;
  AnimationFrame frame;
  frame.order = withOpacity ? FramePixelOrder::kRgba : FramePixelOrder::kBgr;
  // Each call may refill the shared band and invalidate earlier pointers, so a writer must be done
  // with one row before asking for the next. Both writers ask top to bottom, so each band is built
  // once. For height 100 and y 70, the band starts at 64 and holds 36 rows.
  frame.row = [&](int32_t y) -> const uint8_t* {
    if (bandTop < 0 || y < bandTop || y >= bandTop + kBandRows) {
      bandTop = y - y % kBandRows;
      const int32_t rows = std::min(kBandRows, height - bandTop);
      band.resize(rowBytes * size_t(rows));
      ColourRows(picture, bandTop, rows, withOpacity, band.data());
    }
    return band.data() + rowBytes * size_t(y - bandTop);
  };
  return Add(frame);
}

std::unique_ptr<CAnimationWriter> MakeAnimationWriter(AnimationFormat format) {
  // Any format other than kGif gets the WebP writer.
  if (format == AnimationFormat::kGif) return std::make_unique<CGifAnimationWriter>();
  return std::make_unique<CWebpAnimationWriter>();
}

}  // namespace image
