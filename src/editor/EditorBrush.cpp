// The pull's reach: its outline under the pointer, the [ and ] keys that step Localness, and
// the status bar pane that shows both.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/WarpEditorDlg.h"

namespace editor {

using viewer::Nearest;

// Solves localness·d² = ln(1/kReachWeight) for d, so quartering localness doubles the reach.
double PullReach(double localness) {
  // Zero, negative and NaN localness all fail this test and give an unbounded reach.
  if (!(localness > 0)) return HUGE_VAL;
  return std::sqrt(std::log(1.0 / kReachWeight) / localness);
}

double SteppedLocalness(double localness, bool moreLocal) {
  // Stepping more local multiplies from at least the smallest stepped value, so a localness of
  // zero can still rise; the result always stays between the two limits.
  const double stepped = moreLocal ? std::max(localness, kSmallestSteppedLocalness) * kLocalnessStep
                                   : localness / kLocalnessStep;
  return std::clamp(stepped, kSmallestSteppedLocalness, kLargestLocalness);
}

double CWarpEditorDlg::PullReachOnScreen() const {
  const double reach = PullReach(settings.localness);
  // A reach measured in image pixels is scaled to client pixels: 50 at zoom 2 covers 100.
  return PullInImagePixels() ? reach * zoomFactor : reach;
}

void CWarpEditorDlg::StepLocalness(bool moreLocal) {
  settings.localness = SteppedLocalness(settings.localness, moreLocal);
  ShowPullReach();
  MoveBrushOutline(brushOver, brushAt.x, brushAt.y);
}

void CWarpEditorDlg::ShowPullReach() {
  char text[64];
  const double reach = PullReach(settings.localness);
  const char* unit = PullInImagePixels() ? "image px" : "px";
  // Reaches of a million or more, HUGE_VAL included, are shown as reaching everything.
  if (reach < 1e6) {
    std::snprintf(text, sizeof text, "localness %.3g, reach %d %s", settings.localness, Nearest(reach), unit);
  } else {
    std::snprintf(text, sizeof text, "localness %.3g, reach all", settings.localness);
  }
  statusBar.SetPaneText(viewer::kBrushPane, text);
}

platform::Rect CWarpEditorDlg::BrushOutlineBox() const {
  if (!brushOver) return {};
  const double reach = PullReachOnScreen();
  // No outline is drawn for a NaN reach, one under a screen pixel, or one too large to draw.
  if (!(reach >= 1) || reach > kLargestOutline) return {};
  // The extra pixel makes room for the outer ring at r + 1, and right and bottom are exclusive:
  // reach 9.6 at (100, 100) gives r = 11 and {89, 89, 112, 112}.
  const int r = Nearest(reach) + 1;
  return {brushAt.x - r, brushAt.y - r, brushAt.x + r + 1, brushAt.y + r + 1};
}

void CWarpEditorDlg::DrawBrushOutline(platform::CDrawContext* dc) {
  const platform::Rect box = BrushOutlineBox();
  if (!dc || box.IsEmpty()) return;
  // A dark ring inside a light one shows on any picture.
  const int r = Nearest(PullReachOnScreen());
  const platform::Pen previous = dc->SelectPen({kOutlineDark, 1});
  dc->CircleOutline(brushAt.x, brushAt.y, r);
  dc->SelectPen({kOutlineLight, 1});
  dc->CircleOutline(brushAt.x, brushAt.y, r + 1);
  dc->SelectPen(previous);
}

void CWarpEditorDlg::MoveBrushOutline(bool over, int x, int y) {
  int ix = 0, iy = 0;
  // The outline is hidden while the original is shown, outside the view area, and off the image.
  over = over && !showingOriginal && ImageShown() && displayImage.valid && x >= viewArea.left && x <= viewArea.right &&
         y >= viewArea.top && y <= viewArea.bottom && ScreenToImage(sourceRect, screenRect, x, y, ix, iy);
  const platform::Rect old = brushDrawn;
  brushOver = over;
  brushAt = {x, y};
  const platform::Rect now = BrushOutlineBox();
  if (old.IsEmpty() && now.IsEmpty()) return;
  // Only the union of the old and new boxes is repainted, which both erases the old ring and draws
  // the new one.
  platform::Rect region = old.IsEmpty() ? now : old;
  if (!now.IsEmpty()) {
    region = {std::min(region.left, now.left), std::min(region.top, now.top), std::max(region.right, now.right),
              std::max(region.bottom, now.bottom)};
  }
  const auto dc = GetDC();
  if (!dc) return;
  ClipToVisible(dc.get());
  dc->IntersectClipRect(region);
  // What lay under the old outline comes back: the picture and the lattice over it.
  PaintImage(dc.get());
  if (latticeVisible && nodes && !showingOriginal) DrawLattice(dc.get());
  DrawBrushOutline(dc.get());
  // Kept so the next move knows which area to erase.
  brushDrawn = now;
}

}  // namespace editor
