// The warp pass in the window: the session maps the lattice cells that have a moved corner from
// sourceImage into the display, live during a drag or at full quality when finalizing, and the
// window shows what changed.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "deform/Passes.h"
#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"

namespace editor {

using viewer::Nearest;
using viewer::Truncate;

bool CWarpEditorDlg::WarpPass(deform::CellMode mode, bool finalize) {
  state.PassBegins();
  if (!nodes || !undoImage.valid) return false;
  if (finalize) return FinalizePass(mode);

  image::PixelBox box;
  liveDirty = {};
  const deform::CDragView view = DragView();
  if (!session.ScreenPass(mode, view, box)) return false;
  // A step that moved no node past the threshold maps nothing and shows nothing new.
  if (box.Empty()) return true;
  ShowChangedBox(box, view.level != nullptr);
  return true;
}

bool CWarpEditorDlg::FinalizePass(deform::CellMode mode) {
  const auto dc = GetDC();
  ClipToVisible(dc.get());

  // A cancelled pass puts the lattice back as it found it, flags and screen positions included.
  std::vector<deform::LatticeNode> before;
  before.reserve(size_t(PointsX()) * size_t(PointsY()));
  nodes.ForEachNode([&before](int, int, const deform::LatticeNode& node) { before.push_back(node); });
  deform::CPassPlan plan = deform::PlanFinalize(nodes, mode, displayImage.width, displayImage.height);
  DrawLattice(dc.get());

  // The pass changes the shown picture inside its box and, where it is unlike the source,
  // outside it; the history keeps what it writes over.
  KeepUndoOver(unlikeSource.Union(plan.box));
  finalizeWritten = unlikeSource.Union(plan.box).Clipped(displayImage.width, displayImage.height);
  finalizeKept = finalizeBefore.Keep(displayImage, finalizeWritten);
  state.FinalizeStarted();
  busy = true;
  ShowProgress(true);
  // Between slices of the pass: one waiting message (paints, the cancel button, Escape), then
  // the progress; the engine counts as busy meanwhile, so the commands that would release or
  // replace what the pass reads are refused.
  const bool cancelled = !session.FinalizePreview(std::move(plan), settings.finalizeFilter, [this](double done) {
    platform::Services().PumpOneMessage();
    progressCtrl.SetPos(int(done * 10));
    return busy;
  });
  ShowProgress(false);
  busy = false;

  if (cancelled) {
    size_t k = 0;
    nodes.ForEachNode([&](int, int, deform::LatticeNode& node) { node = before[k++]; });
    state.FinalizeEnded(true);
    return false;
  }
  state.FinalizeEnded(false);
  RenderView(nullptr);
  return true;
}

}  // namespace editor
