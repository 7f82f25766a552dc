#pragma once
// The viewer's status bar: its owner-drawn pane is a colour swatch of the pane's item data.

#include "platform/qt/ControlBars.h"

namespace viewer {

// The status bar's nine panes, left to right: the file's path, the pointer's image pixel, its
// colour as numbers and as a swatch, the zoom, the pull's reach (the editor's), and the two
// places the progress control and the cancel button take while a long operation runs.
enum StatusPane : int {
  kPathPane = 0,
  kPixelXPane = 1,
  kPixelYPane = 2,
  kColourPane = 3,
  kSwatchPane = 4,
  kZoomPane = 5,
  kBrushPane = 6,
  kProgressPane = 7,
  kCancelPane = 8,
  kPaneCount = 9
};

class CViewerStatusBar : public platform::CStatusBar {
 public:
  void DrawItem(platform::CDrawContext& dc, const platform::Rect& rect, uintptr_t itemData) override;
};

}  // namespace viewer
