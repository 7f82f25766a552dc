#pragma once
// The sampling of one cell operation, column by column. It gives exactly the results of
// SampleAt followed by StoreSample, faster: for kernel sampling it first copies the source
// pixels the cell can reach, mirrored at the image edges, into a tile of interleaved
// red, green, blue and opacity samples converted to double, so that the 25 taps of a pixel are
// 5 runs of consecutive memory and the four channels are summed side by side, each in the order
// SampleAt takes. Opacity, when both records have it, is sampled at the same positions with
// the same kernels and stored by the same rules as a colour.

#include <cstdint>

#include "warp/ResampleEngine.h"

namespace warp {

// Lends a cell operation the engine's scratch, or, when it was started from a message handler
// while another cell operation runs, scratch of its own.
class CCellCallScope {
 public:
  explicit CCellCallScope(CResampleEngine& engine)
      : engine(engine), scratch(engine.runningCalls++ ? own : engine.scratch) {}
  ~CCellCallScope() { --engine.runningCalls; }
  CCellCallScope(const CCellCallScope&) = delete;
  CCellCallScope& operator=(const CCellCallScope&) = delete;

  CResampleEngine& engine;
  CResampleEngine::CScratch own;
  CResampleEngine::CScratch& scratch;
};

class CCellSampler {
 public:
  // The source positions of the cell lie within minX..maxX by minY..maxY (the rest corners'
  // box); positions outside it are still sampled correctly, on the slow path. Every sample is
  // taken and stored as sampling says.
  CCellSampler(CResampleEngine& engine, CResampleEngine::CScratch& scratch, const image::CImageRecord& source,
               image::CImageRecord& destination, Sampling sampling, double minX, double maxX, double minY,
               double maxY);

  // Whether both records hold the planes their layouts need and, with a kernel, the engine has
  // a bank. Nothing may be sampled otherwise.
  bool Ready() const { return ready; }

  // Samples (sx[i], sy[i]) and stores it at (x, firstY + i) for every i below count whose
  // inside[i] is set.
  void SampleColumn(int32_t x, int32_t firstY, int32_t count, const double* sx, const double* sy,
                    const uint8_t* inside);

 private:
  void SamplePixel(int32_t x, int32_t y, double sx, double sy);
  // The tiled kernel path for colour into colour: results go to red[i], green[i], blue[i]
  // and, unless it is none, alpha[i]; the rows it could not take are listed in missed. False
  // when the path does not apply.
  bool SampleColumnFast(int32_t count, const double* sx, const double* sy, const uint8_t* inside, float* red,
                        float* green, float* blue, float* alpha, int32_t*& missed, int32_t& missedCount);
  // Stores red, green, blue (or grey) and, when it is mapped, the opacity in values[3].
  void Store(int32_t x, int32_t y, const double values[4]);
  void FillTile(int64_t fromX, int64_t toX, int64_t fromY, int64_t toY);

  CResampleEngine& engine;
  CResampleEngine::CScratch& scratch;
  const image::CImageRecord& source;
  image::CImageRecord& destination;
  bool ready = false;
  const Sampling sampling;
  bool fastStore = false;  // colour into colour, stored by any rule straight to the planes
  // The colour planes (grey alone in the first), then the opacity when it is mapped.
  float* const* sourcePlanes[4] = {};
  float** destinationPlanes[4] = {};

  // Kernel sampling through the tile: tile pixel (tx, ty) holds red, green, blue and opacity
  // (or 0) of source pixel (tileX + tx, tileY + ty) mirrored once, at tile[4 (tx tileH + ty)].
  bool useTile = false;
  const double* tile = nullptr;
  int64_t tileX = 0, tileY = 0, tileW = 0, tileH = 0;
  const double* kernels = nullptr;  // packed 5 by 5 kernels, [p][q][m][n]
  int phaseCountX = 1, phaseCountY = 1, kernelRow = 1;
};

}  // namespace warp
