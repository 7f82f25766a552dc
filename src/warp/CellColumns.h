#pragma once
// The column loops of the cell sampler, shared between the portable file and the one per
// instruction set: what a loop needs of a cell, the tile test and the kernel index, so that
// every path finds the same taps and the same kernel.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "warp/CpuFeatures.h"
#include "warp/ResampleEngine.h"

namespace warp {

// What the column loops need of a cell: the tile, the packed kernels and where to store. The
// outputs are indexed by row within the column run (0 = firstY); alpha is none when the
// opacity is not mapped.
struct KernelColumn {
  const double* tile;
  int64_t tileX, tileY, tileW, tileH;
  const double* kernels;
  int phaseCountX, phaseCountY, kernelRow;
  Storing store;
  float* red;
  float* green;
  float* blue;
  float* alpha;
  KernelTaps* pending;  // scratch of count entries
};

// The bits of a group of four rows that lie before the end of a column run, left rows from
// the group's first one.
inline int RowsBefore(int32_t left) { return left >= 4 ? 15 : (1 << left) - 1; }

// The inside flags of four rows, a byte each (0 or 1), as the bits of a mask (row k in bit k),
// and back.
inline int FlagsOfFour(const uint8_t* inside) {
  uint32_t bytes;
  std::memcpy(&bytes, inside, sizeof bytes);
  // Each byte's bit lands in bit 24 + its row, apart from every other product.
  return int((bytes * 0x01020408u) >> 24);
}
inline void SetFlagsOfFour(uint8_t* inside, int mask) {
  const uint32_t bytes = uint32_t(mask & 1) | uint32_t(mask & 2) << 7 | uint32_t(mask & 4) << 14 |
                         uint32_t(mask & 8) << 21;
  std::memcpy(inside, &bytes, sizeof bytes);
}

// Whether the 5 by 5 taps whose first one is tile pixel (tx, ty) all lie in a tile of
// tileW by tileH pixels.
inline bool TapsInTile(int64_t tx, int64_t ty, int64_t tileW, int64_t tileH) {
  return tx >= 0 && ty >= 0 && tx + 4 < tileW && ty + 4 < tileH;
}

// Where tile pixel (tx, ty) starts: red, green, blue and opacity (0 when it is not mapped) of
// each pixel, column by column.
inline int64_t TileOffset(int64_t tx, int64_t ty, int64_t tileH) { return (tx * tileH + ty) * 4; }

// Where the packed 5 by 5 kernel of phases (p, q) starts.
inline size_t KernelIndex(int p, int q, int kernelRow) { return (size_t(p) * size_t(kernelRow) + size_t(q)) * 25; }

// Lists in job.pending, after the found entries already there, the taps and kernel of every
// inside row from `from` on whose taps lie in the tile, and the other inside rows in missed
// (counted by missedCount). Returns the new count found.
int32_t FindTaps(const KernelColumn& job, int32_t from, int32_t count, const double* sx, const double* sy,
                 const uint8_t* inside, int32_t* missed, int32_t& missedCount, int32_t found);

// Samples the inside rows of a column whose source and destination are both colour; the rows
// whose taps leave the tile are handed back in missed. Returns how many.
int32_t KernelColumnPortable(const KernelColumn& job, int32_t count, const double* sx, const double* sy,
                             const uint8_t* inside, int32_t* missed);

// Red, green and blue runs of count floats into count groups of four doubles (the fourth 0).
void Interleave3Portable(const float* red, const float* green, const float* blue, int64_t count, double* out);

#if MESHMORPH_X86
// The wide twins, in CellColumnsAvx2.cpp: each gives exactly the results of its portable loop.
// They may only be called where HasAvx2() holds.
int32_t KernelColumnAvx2(const KernelColumn& job, int32_t count, const double* sx, const double* sy,
                         const uint8_t* inside, int32_t* missed);
void Interleave3Avx2(const float* red, const float* green, const float* blue, int64_t count, double* out);
// The nearest samples of a colour column into colour, and of the opacity when from[3] is not
// none, four rows at a time. The buffers hold count rounded up to a multiple of four, as the
// wide position loops leave them; the rows past count are never sampled. The positions of
// inside rows lie in the image, whose columns hold sourceHeight samples.
void NearestColumnAvx2(float* const* const from[4], float* const to[4], int32_t count, int32_t sourceHeight,
                       const double* sx, const double* sy, const uint8_t* inside);
#else
// Without the wide instructions HasAvx2() is false and only the portable loops run.
constexpr auto KernelColumnAvx2 = KernelColumnPortable;
constexpr auto Interleave3Avx2 = Interleave3Portable;
#endif

}  // namespace warp
