/*
 * Paints the owner-drawn pane as a solid fill in the colour its item data holds.
 */
#include "viewer/ViewerStatusBar.h"

namespace viewer {

void CViewerStatusBar::DrawItem(platform::CDrawContext& dc, const platform::Rect& rect, uintptr_t itemData) {
  dc.FillSolidRect(rect, platform::ColorRef(itemData));
}

}  // namespace viewer
