#include "decoder/Picture.h"

#include <new>
#include <utility>

namespace decoder {

bool Picture::Allocate(uint32_t newWidth, uint32_t newHeight, bool withAlpha) {
  try {
    const size_t pixels = size_t(newWidth) * newHeight;
    bgr.assign(pixels * 3, 0);
    alpha.assign(withAlpha ? pixels : 0, 0);
    deep.clear();
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = newWidth;
  height = newHeight;
  return true;
}

bool Picture::AllocateDeep() {
  try {
    deep.assign(size_t(width) * height * DeepChannels(), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  sourceBitsPerChannel = 16;
  return true;
}

bool Orient(Picture& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return true;
  const size_t w = picture.width, h = picture.height;
  const bool turned = orientation >= 5;
  Picture upright;
  if (!upright.Allocate(uint32_t(turned ? h : w), uint32_t(turned ? w : h), !picture.alpha.empty())) return false;
  if (!picture.deep.empty() && !upright.AllocateDeep()) return false;
  upright.sourceBitsPerChannel = picture.sourceBitsPerChannel;
  const size_t deepChannels = picture.deep.empty() ? 0 : picture.DeepChannels();
  upright.firstFrameOnly = picture.firstFrameOnly;
  // For each pixel (x, y) of the upright picture, the stored pixel it shows.
  const auto source = [&](size_t x, size_t y) -> std::pair<size_t, size_t> {
    switch (orientation) {
      case 2: return {w - 1 - x, y};          // mirrored left to right
      case 3: return {w - 1 - x, h - 1 - y};  // turned half round
      case 4: return {x, h - 1 - y};          // mirrored top to bottom
      case 5: return {y, x};                  // mirrored along the main diagonal
      case 6: return {y, h - 1 - x};          // to be turned a quarter clockwise
      case 7: return {w - 1 - y, h - 1 - x};  // mirrored along the other diagonal
      default: return {w - 1 - y, x};         // 8: to be turned a quarter anticlockwise
    }
  };
  for (size_t y = 0; y < upright.height; ++y) {
    for (size_t x = 0; x < upright.width; ++x) {
      const auto [sx, sy] = source(x, y);
      const size_t from = sy * w + sx, to = y * upright.width + x;
      for (size_t c = 0; c < 3; ++c) upright.bgr[to * 3 + c] = picture.bgr[from * 3 + c];
      if (!upright.alpha.empty()) upright.alpha[to] = picture.alpha[from];
      for (size_t c = 0; c < deepChannels; ++c) upright.deep[to * deepChannels + c] = picture.deep[from * deepChannels + c];
    }
  }
  picture = std::move(upright);
  return true;
}

}  // namespace decoder
