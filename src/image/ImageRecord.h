#pragma once
// One image: its raster for files and the screen, and the same pixels as float sample planes
// (red, green and blue in the colour layout, grey in the grey layout) for the warp engine,
// with an opacity plane beside them for a picture that has one.

#include <cstdint>

#include "image/RasterImage.h"
#include "image/SamplePlane.h"

namespace image {

// What a loaded picture holds for each pixel, for the decoder's memory check: the decoded copy,
// the raster and three float colour planes, and with opacity its bytes and its float plane.
inline constexpr uint64_t kRecordBytesPerPixel = 3 + 3 + 3 * sizeof(float);
inline constexpr uint64_t kRecordOpacityBytesPerPixel = 1 + sizeof(float);
// Besides, for a picture of more than 8 bits a channel: its decoded 16-bit samples, colour and
// opacity, until they are in the planes.
inline constexpr uint64_t kRecordDeepBytesPerPixel = 4 * sizeof(uint16_t);

// The levels of a channel of an 8-bit picture and of a 16-bit one. The planes hold both on the
// byte scale, 0 to 255: a 16-bit sample v as v / 257 (RasterToRecord), so that everything that
// shows or writes bytes takes either alike.
inline constexpr int kByteLevels = 255;
inline constexpr int kDeepLevels = 65535;
// The sample on the byte scale that holds 16-bit level `level`.
inline float DeepLevelSample(uint32_t level) { return float(double(level) / 257.0); }

class CImageRecord {
 public:
  // An empty record of the layout; with a positive size its planes are allocated as by
  // AllocatePlanes(width, height, colour, true).
  CImageRecord(bool colour = false, int32_t width = 0, int32_t height = 0);
  CImageRecord(const CImageRecord&) = delete;
  CImageRecord& operator=(const CImageRecord&) = delete;
  ~CImageRecord();

  // Planes of the size for the layout (negative: keep the current one, 0: grey, positive:
  // colour); planes already of that size keep their samples. releaseOther frees the planes of
  // the other layout. A failure leaves no planes, zero extents and no image.
  bool AllocatePlanes(int32_t newWidth, int32_t newHeight, int layout, bool releaseOther);
  // Releases every plane, the opacity plane included.
  void ReleasePlanes();

  // An opacity plane of the record's extents, every sample 255 (opaque) when it is new; a
  // plane of those extents keeps its samples. False, leaving no opacity plane, for a record
  // without planes or a failed allocation.
  bool AllocateAlpha();
  bool HasAlpha() const { return alpha.HasStorage(); }

  bool colour = false;
  bool valid = false;
  CRasterImage raster;
  int32_t width = 0;
  int32_t height = 0;
  CSamplePlane<float> grey;
  CSamplePlane<float> red;
  CSamplePlane<float> green;
  CSamplePlane<float> blue;
  // Opacity on the byte scale (0 transparent, 255 opaque), in either layout; no storage for a
  // picture without opacity, which then costs nothing.
  CSamplePlane<float> alpha;
  // The picture's levels per channel: kByteLevels, or kDeepLevels for a picture loaded from a
  // file of more than 8 bits a channel, whose planes hold fractions of a byte level.
  int levels = kByteLevels;
  const double weightR = 0.299;
  const double weightG = 0.587;
  const double weightB = 0.114;
};

// Reads the rectangle of a 24-bit bitmap that starts at (bx, by) and spans nx by ny pixels into
// the planes at (px, py), clipped to the bitmap and to the plane bounds x0..x1, y0..y1
// (inclusive). Colour: red, green, blue from bytes 2, 1, 0; grey: the weighted sum in double
// precision. False for a missing bitmap or plane, or when nothing is left after clipping.
bool RasterToPlanes(const platform::CDib* bitmap, bool colour, float** grey, float** red, float** green,
                    float** blue, double weightR, double weightG, double weightB, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, int32_t bx, int32_t by, int32_t px, int32_t py, int32_t nx,
                    int32_t ny);

// Gives the record an opacity plane holding bytes, width by height of them (the record's
// extents), the top row first. False, leaving no opacity plane, for other extents or a failed
// allocation.
bool OpacityToPlane(const uint8_t* bytes, int32_t width, int32_t height, CImageRecord& record);

// How RasterToRecord ended.
enum class RasterToRecordResult { kFilled, kNoPlaneMemory, kNotConverted, kNoOpacityMemory };

// The step of a load after the file is decoded into record.raster: planes of the raster's size
// in the layout (AllocatePlanes with releaseOther), the whole bitmap read into them
// (RasterToPlanes), and the raster's opacity, if it has one, moved into record.alpha; a
// record that had opacity and gets a picture without keeps none. The raster's own copy of the
// opacity is released once it has served. A raster with 16-bit samples (CRasterImage::deep)
// fills the planes from those instead, each sample v as v / 257, and makes the record's levels
// kDeepLevels; its samples are released too. Any other raster makes them kByteLevels.
RasterToRecordResult RasterToRecord(CImageRecord& record, bool colour);

// Copies the w by h block at (sx, sy) of source to (dx, dy) of target, clipped to both records,
// converting between the layouts (colour into grey with the source's weights). Samples are
// copied as they are. Opacity goes along when both records have it; a target with opacity
// receives 255 from a source without. False when a needed plane is missing or nothing is left
// after clipping. A large block is copied by several threads side by side, so the two blocks
// must not overlap when the records are the same.
bool CopyRegion(CImageRecord& target, const CImageRecord& source, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                int32_t w, int32_t h);

// Makes target a full-size copy of source, opacity included (target keeps an opacity plane
// only when source has one), reusing planes that already have the size. A source smaller than
// 1 by 1 changes nothing; a failed allocation leaves target empty.
void CopyRecord(CImageRecord& target, const CImageRecord& source);

}  // namespace image
