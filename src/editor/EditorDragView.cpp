// The drag that computes what the view shows: what a screen pass is given of the view, the
// redraw of what it changed, and the completion of the picture on release and before anything
// else reads it.

#include <algorithm>
#include <functional>
#include <utility>

#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"

namespace editor {

using viewer::Nearest;
using viewer::Truncate;

namespace {

// Rows of the picture whose reduced levels are worked out again between two messages.
constexpr int kLevelRefreshRows = 256;

}  // namespace

deform::CDragView CWarpEditorDlg::DragView() {
  deform::CDragView view;
  view.visible = {sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  // The levels are means of the picture as shown over the checkerboard; a picture with
  // opacity is mapped as it is shown instead.
  if (SmoothlyZoomedOut() && !showingOriginal && !displayImage.HasAlpha()) {
    const int sourceWidth = sourceRect.right - sourceRect.left + 1, sourceHeight = sourceRect.bottom - sourceRect.top + 1;
    const int block = viewer::CReducedLevels::BlockFor(sourceWidth, sourceHeight, Truncate(screenRect.width),
                                                       Truncate(screenRect.height));
    if (block >= viewer::CReducedLevels::kSmallestBlock) {
      view.level = reducedLevels.LevelToWrite(displayImage, block);
      view.block = view.level ? block : 1;
      // Until the picture shown differs from the starting one, their means are the same: the
      // starting picture's are copied from the level shown, not worked out again.
      const bool shownIsStart = unlikeSource.Empty() && !session.DragPending();
      if (view.level) {
        view.committedLevel = shownIsStart ? committedLevels.LevelCopiedFrom(sourceImage, block, *view.level)
                                           : committedLevels.Level(sourceImage, block);
      }
    }
  }
  return view;
}

void CWarpEditorDlg::ShowChangedBox(image::PixelBox box, bool fromLevel) {
  box.left = std::max(box.left, sourceRect.left);
  box.top = std::max(box.top, sourceRect.top);
  box.right = std::min(box.right, sourceRect.right);
  box.bottom = std::min(box.bottom, sourceRect.bottom);
  if (box.Empty()) return;

  // The bitmap rectangle of the box: the bitmap holds sourceRect at the zoom, its pixel (0, 0)
  // showing the image pixel at sourceRect's top left.
  const double zoom = zoomFactor;
  const int left = sourceRect.left, top = sourceRect.top;
  int bitmapLeft, bitmapTop, bitmapRight, bitmapBottom;
  if (zoom >= 0.99) {
    bitmapLeft = Nearest((box.left - left) * zoom);
    bitmapTop = Nearest((box.top - top) * zoom);
    bitmapRight = Nearest((box.right - left + 1) * zoom) - 1;
    bitmapBottom = Nearest((box.bottom - top + 1) * zoom) - 1;
  } else {
    const double offsetX = zoom * (0.5 - left) - 0.5, offsetY = zoom * (0.5 - top) - 0.5;
    bitmapLeft = Nearest(box.left * zoom + offsetX);
    bitmapRight = Nearest(box.right * zoom + offsetX);
    bitmapTop = Nearest(box.top * zoom + offsetY);
    bitmapBottom = Nearest(box.bottom * zoom + offsetY);
  }
  // The renderer writes the bitmap's part of that rectangle; a pixel of margin costs little.
  if (bitmapRight >= bitmapLeft && bitmapBottom >= bitmapTop) {
    liveDirty = {screenRect.left + bitmapLeft - 1, screenRect.top + bitmapTop - 1, screenRect.left + bitmapRight + 2,
                 screenRect.top + bitmapBottom + 2};
  }
  const auto dc = GetDC();
  const int width = Truncate(screenRect.width), height = Truncate(screenRect.height);
  if (fromLevel) {
    DrawRegion(dc.get(), width, height, box.left, box.top, box.right, box.bottom, bitmapLeft, bitmapTop, bitmapRight,
               bitmapBottom);
  } else {
    RenderRegion(dc.get(), width, height, box.left, box.top, box.right, box.bottom, bitmapLeft, bitmapTop,
                 bitmapRight, bitmapBottom);
  }
}

void CWarpEditorDlg::CompleteDrag(bool letMessagesThrough) {
  // A view drawn anew from a message let through meanwhile is drawn again at the end.
  if (completingDrag) {
    viewChangedWhileCompleting = true;
    return;
  }
  if (!session.DragPending()) return;
  completingDrag = true;
  viewChangedWhileCompleting = false;
  std::function<void()> between;
  if (letMessagesThrough) between = [] { platform::Services().PumpOneMessage(); };
  image::PixelBox written;
  session.CompleteDrag(cellMode, written, between);
  // The screen passes wrote the level as an estimate; it becomes the picture's means again.
  if (!written.Empty() && &ShownPicture() == &displayImage) {
    for (int top = written.top; top <= written.bottom; top += kLevelRefreshRows) {
      reducedLevels.Refresh(displayImage, written.left, top, written.right,
                            std::min(top + kLevelRefreshRows - 1, written.bottom));
      if (between && top + kLevelRefreshRows <= written.bottom) between();
    }
  }
  completingDrag = false;
  if (std::exchange(viewChangedWhileCompleting, false)) {
    RenderView(nullptr);
    Invalidate(false);
    return;
  }
  if (written.Empty()) return;
  // Zoomed out without the averages, a box is sampled at its own ratio, which need not be the
  // view's; one sample a screen pixel costs little, so the whole view is drawn.
  if (zoomFactor < 0.99 && !SmoothlyZoomedOut()) {
    RedrawView();
    return;
  }
  ShowChangedBox(written, true);
}

}  // namespace editor
