#pragma once
// Where each destination pixel of a pass takes its sample from: the source point the cell
// operations compute for it, by the very column loops MapQuad and MapTriangle run, so that a
// deformation can leave the program as a map (a compositor's "STMap") that samples exactly
// the points the finalize samples.

#include <cstdint>
#include <functional>
#include <vector>

#include "warp/ResampleEngine.h"

namespace warp {

// Told the source positions of the rows firstY .. firstY + count - 1 of destination column x,
// and which of them the cell covers (inside[i] non-zero); the others must be ignored.
using SourceColumn = std::function<void(int32_t x, int32_t firstY, int32_t count, const double* sx,
                                        const double* sy, const uint8_t* inside)>;

// The source positions of every column of the cell's destination box (clipped to width by
// height), in the order the cell operations map them; nothing for an empty box.
void QuadSourceColumns(const CQuad& rest, const CQuad& current, int32_t width, int32_t height,
                       const SourceColumn& column);
void TriangleSourceColumns(const CTriangle& rest, const CTriangle& current, int32_t width, int32_t height,
                           const SourceColumn& column);

// The source point of every pixel of a width by height destination, in image pixels (pixel
// centres on whole numbers, x right, y down), rows top to bottom: point (x, y) at
// [y * width + x]. Kept in single precision, as a map file holds it.
struct CSourceMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> x, y;
};

// The map of a pass over the cells, in their order, onto a destination of width by height: a
// later cell overwrites what an earlier one gave, as MapCells does; a pixel no cell covers keeps
// its own position (the finalize leaves it as the source has it). False, map emptied, when the
// size is below 1 by 1 or the map cannot be allocated.
bool BuildSourceMap(const std::vector<CCellMapping>& cells, int32_t width, int32_t height, CSourceMap& map);

}  // namespace warp
