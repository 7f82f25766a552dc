/*
 * Builds a per-pixel map of source sample points for one pass over the cells. Every pixel first
 * gets its own position. Then each cell's column loop overwrites the pixels that cell covers.
 * Cells run in list order, so a later cell wins where cells overlap.
 */
#include "warp/SourceMap.h"

#include <new>

namespace warp {

bool BuildSourceMap(const std::vector<CCellMapping>& cells, int32_t width, int32_t height, CSourceMap& map) {
  // The map is reset before anything else, so every false return leaves it empty.
  map = CSourceMap();
  if (width < 1 || height < 1) return false;
  // Both factors are widened to size_t before multiplying, so large sizes do not overflow int
  // arithmetic.
  const size_t count = size_t(width) * size_t(height);
  try {
    map.x.resize(count);
    map.y.resize(count);
  } catch (const std::bad_alloc&) {
    // A failed second resize would leave x allocated, so the map is reset again here.
    map = CSourceMap();
    return false;
  }
  map.width = width;
  map.height = height;
  for (int32_t y = 0; y < height; ++y) {
    float* rowX = map.x.data() + size_t(y) * size_t(width);
    float* rowY = map.y.data() + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      // The identity position is the default: a pixel no cell reaches samples itself. For example,
      // the pixel at (3, 1) keeps (3.0, 1.0).
      rowX[x] = float(x);
      rowY[x] = float(y);
    }
  }
  // Receives one column span from a cell. It writes only the entries flagged inside, at row-major
  // index (firstY + i) * width + x. With width 4, column 1 and row 2, that is index 9.
  const SourceColumn store = [&map, width](int32_t x, int32_t firstY, int32_t rows, const double* sx, const double* sy,
                                           const uint8_t* inside) {
    for (int32_t i = 0; i < rows; ++i) {
      if (!inside[i]) continue;
      const size_t at = size_t(firstY + i) * size_t(width) + size_t(x);
      // Narrowed to float here, the precision the map keeps.
      map.x[at] = float(sx[i]);
      map.y[at] = float(sy[i]);
    }
  };
  for (const CCellMapping& cell : cells) {
    if (cell.triangle) {
      TriangleSourceColumns(cell.restTriangle, cell.currentTriangle, width, height, store);
    } else {
      QuadSourceColumns(cell.restQuad, cell.currentQuad, width, height, store);
    }
  }
  return true;
}

}  // namespace warp
