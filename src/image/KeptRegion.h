#pragma once
// The samples of one rectangle of a record, kept apart, one byte a sample when every sample is
// a whole level from 0 to 255 (as loaded and finalized pictures of 8 bits are), two bytes when
// every sample is a 16-bit level (DeepLevelSample, as loaded and finalized pictures of 16 bits
// are), the floats otherwise.
// Undo keeps only what a drag can change this way instead of a full copy of the picture.
// Kept samples never change once gathered, so copies of a region share them: a history step
// taking the undo picture's samples costs nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "image/ImageRecord.h"

namespace image {

// A rectangle of pixels with inclusive bounds; empty when right < left or bottom < top.
struct PixelBox {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  bool Contains(const PixelBox& other) const {
    return other.Empty() || (!Empty() && other.left >= left && other.top >= top && other.right <= right &&
                             other.bottom <= bottom);
  }
  // The smallest box holding both.
  PixelBox Union(const PixelBox& other) const;
  // The part inside the width by height picture.
  PixelBox Clipped(int32_t width, int32_t height) const;
};

class CKeptRegion {
 public:
  // Keeps record's samples inside box (clipped to the record) in place of anything kept before.
  // False, keeping nothing, when the record has no planes or the memory cannot be had.
  bool Keep(const CImageRecord& record, PixelBox box);
  // Keeps, as Keep does, the samples of the picture that Put of under would make of record:
  // under's own samples inside its box, record's elsewhere.
  bool KeepBeneath(const CImageRecord& record, PixelBox box, const CKeptRegion& under,
                   const std::function<void()>& betweenColumns = {});
  // Widens the kept box to the smallest one that also holds box, the added samples taken from
  // record, whose samples inside the old box are left out. False, with the old box kept as it
  // was, when the memory cannot be had or the record's layout differs.
  bool Widen(const CImageRecord& record, PixelBox box, const std::function<void()>& betweenColumns = {});
  // KeepBeneath and Widen gather on the shared worker pool, a slice of columns at a time, and
  // call betweenColumns, when given, on the calling thread between two slices at most once per
  // this interval (a window lets its messages through there; neither record may change
  // meanwhile).
  static constexpr std::chrono::milliseconds kColumnsInterval{8};
  // Exchanges the kept samples with record's inside the kept box. False, changing nothing, when
  // the record does not hold the box in the same layout or the memory cannot be had.
  bool Exchange(CImageRecord& record);
  // Writes the kept samples into record inside the kept box; false as for Exchange.
  bool Put(CImageRecord& record) const;
  void Release();

  const PixelBox& Box() const { return box; }
  // The bytes the kept samples take, shared ones included.
  size_t Bytes() const;

 private:
  bool Fits(const CImageRecord& record) const;
  // Keeps the box of record, where inner keeps its own samples taking those of inner.
  bool Gather(const CImageRecord& record, const PixelBox& kept, const CKeptRegion* inner,
              const std::function<void()>& betweenColumns = {});
  // Whether inner keeps samples of column x.
  static bool Covers(const CKeptRegion* inner, int32_t x);
  // Plane plane's column x over the rows of from, column being the plane's own column x,
  // overlaid by inner's samples.
  static void Column(const float* column, size_t plane, int32_t x, const PixelBox& from, const CKeptRegion* inner,
                     float* out);
  // The samples of the planes one after the other, each column by column, in one of three
  // packings; the other two are null.
  struct Samples {
    std::unique_ptr<uint8_t[]> levels;
    std::unique_ptr<uint16_t[]> deepLevels;  // when a sample is not a whole byte level
    std::unique_ptr<float[]> floats;         // when a sample is not a whole level of either
    size_t count = 0;
    // The n samples from the k-th, as floats.
    void Unpack(size_t k, size_t n, float* out) const;
  };
  PixelBox box;
  bool colour = false;
  bool alpha = false;  // whether the opacity was kept after the colours
  std::shared_ptr<const Samples> kept;
};

}  // namespace image
