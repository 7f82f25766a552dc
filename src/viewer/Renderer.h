#pragma once
// Drawing an image record's float planes into its raster, the screen bitmap: nearest-neighbour
// sampling at pixel centres, each sample to its nearest integer and stored as its low 8 bits.

#include <cstdint>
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

// The same into the record's own raster.
inline bool RenderRegion(image::CImageRecord& record, const platform::CDrawContext* dc, int bitmapWidth,
                         int bitmapHeight, int sL, int sT, int sR, int sB, int dL, int dT, int dR, int dB) {
  return RenderRegion(record, record.raster, dc, bitmapWidth, bitmapHeight, sL, sT, sR, sB, dL, dT, dR, dB);
}

}  // namespace viewer
