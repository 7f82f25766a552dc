#pragma once
// Drawing an image record's float planes into its raster, the screen bitmap: nearest-neighbour
// sampling at pixel centres, each sample to its nearest integer and stored as its low 8 bits.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "image/ImageRecord.h"
#include "image/PlaneBytes.h"
#include "platform/DrawContext.h"

namespace viewer {

// Each sample is drawn as its byte by the picture's own rule (PlaneBytes.h).
using image::ColoursWithOpacity;
using image::HasColourPlanes;
using image::SampleToByte;

// Renders the image pixels [sL..sR] x [sT..sB] of planes' colour planes into the pixels
// [dL..dR] x [dT..dB] of raster, which is first made a bitmapWidth by bitmapHeight bitmap
// (a bitmap of that size keeps its pixels; a size below 1 takes the raster's or the image's).
// dc is only the reference for creating the bitmap. Pixels outside the destination, or outside
// the bitmap, are not touched; sample positions outside the planes take the nearest edge
// sample. Sounds the platform's warning beeps for a magnification that is uneven or not a
// whole number. A record with opacity is drawn over a light checkerboard (squares of 8 image
// pixels, white and light grey), each byte the colour's and the square's mix by the opacity.
// False when the record lacks a colour plane or the bitmap cannot be had.
bool RenderRegion(const image::CImageRecord& planes, image::CRasterImage& raster, const platform::CDrawContext* dc,
                  int bitmapWidth, int bitmapHeight, int sL, int sT, int sR, int sB, int dL, int dT, int dR, int dB);
// The bitmap pixels along one axis of a zoomed-out view whose areas cover any of the image
// pixels [from..to]: the view shows sourceCount image pixels from sourceFirst over viewCount
// bitmap pixels, bitmap pixel u covering the image pixels from AreaStart(u) to AreaStart(u + 1)
// - 1. Clipped to the view; last < first when none is covered.
struct AreaSpan {
  int first = 0;
  int last = -1;
};
AreaSpan CoveringPixels(int from, int to, int sourceFirst, int sourceCount, int viewCount);
// The first image pixel bitmap pixel u covers: sourceFirst + floor(u * sourceCount / viewCount),
// so that every image pixel of the view lies under exactly one bitmap pixel.
inline int AreaStart(int u, int sourceFirst, int sourceCount, int viewCount) {
  return sourceFirst + int(int64_t(u) * sourceCount / viewCount);
}

// A zoomed-out view drawn from area averages, so that thin lines stay and edges keep still:
// the view shows the image pixels [sL..sR] x [sT..sB] over the bitmap pixels [0..viewWidth - 1]
// x [0..viewHeight - 1], and each bitmap pixel of [dL..dR] x [dT..dB] becomes the mean of the
// image pixels its area covers (see AreaStart), converted as SampleToByte converts a sample. A
// record with opacity is averaged as it is shown, over the checkerboard. Any part of the
// destination gives the pixels a whole render gives there. The bitmap is made as RenderRegion
// makes it; pixels outside the destination are not touched. Meant for views of at least one
// image pixel per bitmap pixel on each axis. False when the record lacks a colour plane or the
// bitmap cannot be had.
bool RenderAreaAverage(const image::CImageRecord& record, image::CRasterImage& raster,
                       const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT, int sR,
                       int sB, int viewWidth, int viewHeight, int dL, int dT, int dR, int dB);

// A reduced copy of a picture for views far zoomed out: level pixel (i, j) of blocks of b is
// the mean of the picture's pixels [i b .. i b + b - 1] x [j b .. j b + b - 1] as they are shown
// (clipped to the picture; a picture with opacity over the checkerboard, as RenderRegion shows
// it). Levels are kept for a few block sizes and for one picture at a time; a level is made
// again when asked for another picture, for another size or layout of the same one, or after
// Clear. Refresh brings the kept levels up to date after the picture changed in a rectangle.
// Every level pixel is worked out on its own, so the result is the same at every thread count.
class CReducedLevels {
 public:
  CReducedLevels();
  ~CReducedLevels();
  CReducedLevels(const CReducedLevels&) = delete;
  CReducedLevels& operator=(const CReducedLevels&) = delete;

  // Levels are made for blocks of at least this many pixels; a view closer than that is drawn
  // from the picture itself.
  static constexpr int kSmallestBlock = 2;
  // Levels of this many block sizes are kept at once (the ones asked for last).
  static constexpr size_t kKeptLevels = 2;
  // The block size a view that shows sourceWidth by sourceHeight image pixels over viewWidth by
  // viewHeight bitmap pixels is drawn from: the largest whole number of image pixels no bigger
  // than a bitmap pixel on either axis, or 1 (the picture itself) below kSmallestBlock.
  static int BlockFor(int sourceWidth, int sourceHeight, int viewWidth, int viewHeight);

  // Forgets every level: the picture changed in a way nobody told.
  void Clear();
  // The level of blocks of block for picture, made when missing; null when it cannot be had.
  const image::CImageRecord* Level(const image::CImageRecord& picture, int block);
  // The same level for a caller that writes it, standing in for a change of the picture it has
  // not made yet; the caller answers for bringing it back to the picture (Refresh) before it
  // is read as the picture's.
  image::CImageRecord* LevelToWrite(const image::CImageRecord& picture, int block) {
    return const_cast<image::CImageRecord*>(Level(picture, block));
  }
  // The same level, made when missing as a copy of twin, the level of blocks of block of a
  // picture whose samples equal picture's; the caller answers for that.
  const image::CImageRecord* LevelCopiedFrom(const image::CImageRecord& picture, int block,
                                             const image::CImageRecord& twin);
  // The picture changed in [left..right] x [top..bottom]: the kept levels' blocks that touch it
  // are worked out again (all levels are forgotten when they belong to another picture).
  void Refresh(const image::CImageRecord& picture, int left, int top, int right, int bottom);
  // The block sizes kept now, the last asked for first.
  std::vector<int> KeptBlocks() const;

 private:
  struct Entry;
  bool Describes(const image::CImageRecord& picture) const;
  // The kept level of blocks of block for picture, first among the kept; made by fill when
  // missing, the oldest going first.
  const image::CImageRecord* Find(const image::CImageRecord& picture, int block,
                                  const std::function<void(image::CImageRecord& level)>& fill);
  const image::CImageRecord* picture_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  bool withAlpha_ = false;
  const void* columns_ = nullptr;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// A zoomed-out view drawn as RenderAreaAverage draws it, but from the reduced level whose
// blocks are the largest no bigger than a bitmap pixel (CReducedLevels::BlockFor): each bitmap
// pixel of [dL..dR] x [dT..dB] is the mean of the level pixels its area covers, the view's
// rectangle of image pixels taken onto the level as [sL / b .. sR / b] x [sT / b .. sB / b].
// A view closer than the smallest block is drawn by RenderAreaAverage from the picture itself.
// Any part of the destination gives the pixels a whole render gives there, as long as the
// level was refreshed for what changed. Without memory for the level the view is drawn from
// the picture's own pixels, as RenderAreaAverage draws it. False as RenderAreaAverage.
bool RenderReducedAverage(const image::CImageRecord& record, CReducedLevels& levels, image::CRasterImage& raster,
                          const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT, int sR,
                          int sB, int viewWidth, int viewHeight, int dL, int dT, int dR, int dB);
// The bitmap pixels a change of the image pixels [from..to] reaches in such a view along one
// axis (CoveringPixels over the level's pixels, or the image's below the smallest block).
AreaSpan ReducedCoveringPixels(int from, int to, int sourceFirst, int sourceCount, int viewCount, int block);

// The same into the record's own raster.
inline bool RenderRegion(image::CImageRecord& record, const platform::CDrawContext* dc, int bitmapWidth,
                         int bitmapHeight, int sL, int sT, int sR, int sB, int dL, int dT, int dR, int dB) {
  return RenderRegion(record, record.raster, dc, bitmapWidth, bitmapHeight, sL, sT, sR, sB, dL, dT, dR, dB);
}

}  // namespace viewer
