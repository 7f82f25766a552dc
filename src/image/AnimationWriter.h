#pragma once
// Writing an animation frame by frame: animated WebP through libwebp's animation encoder, GIF
// through giflib with a palette of its own for every frame. Each frame is encoded when it is
// added, so that only one frame's pixels and what the encoder keeps are in memory at a time. The
// file appears under its name only once it is complete (FileReplacing.h); a writer that fails or
// is dropped before Finish leaves no file behind.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/FileReplacing.h"
#include "image/ImageMetadata.h"

namespace image {

class CImageRecord;

enum class AnimationFormat { kWebp, kGif };

struct AnimationOptions {
  // Frames shown per second, 1 to kMostFramesPerSecond. Each frame is shown from its own time
  // on, k / rate, rounded to the format's unit (WebP milliseconds, GIF hundredths), so that the
  // durations add up to the rate exactly however the rate divides the unit.
  int framesPerSecond = 12;
  // WebP: lossy at the quality, lossless at 100. GIF has no quality.
  int quality = 80;
  ReplaceOptions replacing;
  // The picture's metadata: WebP keeps its EXIF, XMP and colour profile as a still WebP save
  // does (made out for upright frames of their size); what cannot be written is left out rather
  // than failing the animation. GIF has no place for it.
  CImageMetadata metadata;
};

// GIF shows no frame shorter than two hundredths of a second as given (viewers slow it down).
inline constexpr int kMostFramesPerSecond = 50;

// How the bytes of one pixel are ordered in a frame's rows.
enum class FramePixelOrder {
  kBgr,   // blue, green, red: the order of the window system's bitmaps
  kRgba,  // red, green, blue, opacity (not premultiplied)
};

struct AnimationFrame {
  FramePixelOrder order = FramePixelOrder::kBgr;
  // The pixels of row y, 0 = top, in order: width times three or four bytes. Called once per
  // row, top to bottom, during Add; the bytes must stay valid until the next call.
  std::function<const uint8_t*(int32_t y)> row;
};

class CAnimationWriter {
 public:
  virtual ~CAnimationWriter() = default;
  // Starts the file at path for frames of width by height pixels. False with Problem set when
  // the format cannot hold the size or the file cannot be made.
  virtual bool Begin(const std::string& path, int32_t width, int32_t height, const AnimationOptions& options) = 0;
  // Encodes one frame, which is shown after those added before. False with Problem set.
  virtual bool Add(const AnimationFrame& frame) = 0;
  // Completes the file and gives it its name. False with Problem set; nothing is named then.
  virtual bool Finish() = 0;
  // Encodes the picture as the next frame, as File/Save writes it: its colours with their opacity
  // when it has one, else its colours, each sample by SampleToByte. False with Problem set.
  bool AddPicture(const CImageRecord& picture);
  // The number of frames added so far.
  int Frames() const { return frames; }
  // Why the last step failed, one sentence for the person.
  const std::string& Problem() const { return problem; }

 protected:
  int frames = 0;
  std::string problem;
};

std::unique_ptr<CAnimationWriter> MakeAnimationWriter(AnimationFormat format);

// The start of frame k (from 0) at the rate, in units of unitsPerSecond, rounded to the nearest.
int64_t FrameStart(int64_t frame, int framesPerSecond, int unitsPerSecond);

}  // namespace image
