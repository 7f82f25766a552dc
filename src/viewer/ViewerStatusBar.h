#pragma once
// The viewer's status bar: its owner-drawn pane is a colour swatch of the pane's item data.

#include "platform/qt/ControlBars.h"

namespace viewer {

class CViewerStatusBar : public platform::CStatusBar {
 public:
  void DrawItem(platform::CDrawContext& dc, const platform::Rect& rect, uintptr_t itemData) override;
};

}  // namespace viewer
