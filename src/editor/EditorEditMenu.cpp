// Edit/Undo and Edit/Redo: the editor's side of the history, recording a step after every
// command that changes the picture or the lattice, and going back and forth between them.

#include <string>
#include <utility>

#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"
#include "viewer/Resources.h"

namespace editor {

deform::CEditorSnapshot CWarpEditorDlg::TakeSnapshot() const {
  deform::CEditorSnapshot snapshot;
  snapshot.rect = latticeRect;
  // The nodes with their pins and selection, and the mirror axis.
  deform::SnapshotLattice(nodes, snapshot);
  snapshot.unlikeSource = unlikeSource;
  snapshot.modified = modified;
  snapshot.finalized = finalized;
  snapshot.latticeVisible = latticeVisible;
  snapshot.undoAllowed = allowed.undo;
  snapshot.resetAllowed = allowed.reset;
  snapshot.finalizeAllowed = allowed.finalize;
  snapshot.shownNumber = state.ShownNumber();
  snapshot.sourceNumber = state.SourceNumber();
  return snapshot;
}

void CWarpEditorDlg::RestoreSnapshot(const deform::CEditorSnapshot& snapshot) {
  latticeRect = snapshot.rect;
  if (!deform::RestoreLattice(snapshot, nodes)) return;
  settings.cellsX = settings.savedCellsX = uint32_t(snapshot.pointsX);
  settings.cellsY = settings.savedCellsY = uint32_t(snapshot.pointsY);
  unlikeSource = snapshot.unlikeSource;
  modified = snapshot.modified;
  finalized = snapshot.finalized;
  latticeVisible = snapshot.latticeVisible;
  allowed = {snapshot.undoAllowed, snapshot.resetAllowed, snapshot.finalizeAllowed};
  state.PicturesRestored(snapshot.shownNumber, snapshot.sourceNumber);
}

void CWarpEditorDlg::RecordStep(deform::StepKind kind, image::CKeptRegion shownBefore, image::CKeptRegion sourceBefore,
                                bool kept) {
  if (!kept) {
    history.Clear();
    RecordStep(deform::StepKind::load);
    return;
  }
  // A new step leaves what Undo or Redo last did behind: the pane names the file again.
  if (std::exchange(historyNoticeShown, false)) ShowFilePath();
  deform::CHistoryStep step;
  step.kind = kind;
  step.shown = std::move(shownBefore);
  step.source = std::move(sourceBefore);
  step.after = TakeSnapshot();
  history.Record(std::move(step));
}

void CWarpEditorDlg::EndDragStep(bool letMessagesThrough) {
  CompleteDrag(letMessagesThrough);
  if (!std::exchange(dragDeformed, false)) return;
  // The toolbar's undo picture is the one the press kept, and the drag wrote only inside
  // dragWritten, which it holds; without it the step before cannot be had.
  image::CKeptRegion before;
  std::function<void()> between;
  if (letMessagesThrough) between = [] { platform::Services().PumpOneMessage(); };
  completingDrag = true;
  const bool kept = undoImage.valid && undoImage.kept.Box().Contains(dragWritten) &&
                    before.KeepBeneath(displayImage, dragWritten, undoImage.kept, between);
  completingDrag = false;
  RecordStep(dragKind, std::move(before), {}, kept);
}

void CWarpEditorDlg::OnHistoryUndo() {
  if (ImagesInUse() || !displayImage.valid) return;
  EndDragStep();
  if (!history.CanUndo()) {
    statusBar.SetPaneText(viewer::kPathPane, kNothingToUndo);
    historyNoticeShown = true;
    return;
  }
  StepTo(history.Position() - 1, true);
}

void CWarpEditorDlg::OnHistoryRedo() {
  if (ImagesInUse() || !displayImage.valid) return;
  EndDragStep();
  if (!history.CanRedo()) {
    statusBar.SetPaneText(viewer::kPathPane, kNothingToRedo);
    historyNoticeShown = true;
    return;
  }
  StepTo(history.Position() + 1, false);
}

void CWarpEditorDlg::StepTo(size_t index, bool undoing) {
  // Undo takes back the current step; Redo brings back the next.
  deform::CHistoryStep& step = history.At(undoing ? history.Position() : index);
  dragging = false;
  DrawCentredMessage(kUndoNotice, nullptr);
  // The exchanges leave the step holding what it wrote, ready for the way back; one that
  // cannot be made (no memory) changes nothing.
  const bool shownChanges = !step.shown.Box().Empty(), sourceChanges = !step.source.Box().Empty();
  if (shownChanges && !step.shown.Exchange(displayImage)) return;
  if (sourceChanges && !step.source.Exchange(sourceImage)) {
    step.shown.Exchange(displayImage);
    return;
  }
  if (sourceChanges) committedLevels.Clear();
  const deform::CEditorSnapshot& to = history.At(index).after;
  std::vector<std::pair<double, double>> was;
  nodes.ForEachNode([&was](int, int, const deform::LatticeNode& n) { was.emplace_back(n.x, n.y); });
  const bool sameLattice = to.pointsX == PointsX() && to.pointsY == PointsY() && to.rect.left == latticeRect.left &&
                           to.rect.top == latticeRect.top && to.rect.right == latticeRect.right &&
                           to.rect.bottom == latticeRect.bottom;
  state.UndoTaken();
  RestoreSnapshot(to);
  history.MoveTo(index);
  // The toolbar's Undo toggles the last change of the shown picture, which is now this one:
  // its undo picture becomes the one shown before (outside the step's box the two are alike),
  // and the nodes' bases where the nodes were. A change of the starting picture or of the
  // lattice's layout it cannot toggle.
  allowed.undo = false;
  if (shownChanges) {
    undoImage.kept = step.shown;
    undoImage.valid = true;
    undoImage.width = displayImage.width;
    undoImage.height = displayImage.height;
    undoImage.colour = displayImage.colour;
    allowed.undo = !sourceChanges && sameLattice;
  }
  if (sameLattice) {
    size_t k = 0;
    nodes.ForEachNode([&](int, int, deform::LatticeNode& n) {
      n.baseX = was[k].first;
      n.baseY = was[k].second;
      ++k;
    });
  }
  displayImage.raster.ReleaseBitmap();
  RenderView(nullptr);
  UpdateCommandStyles();
  Invalidate(false);
  statusBar.SetPaneText(viewer::kPathPane,
                        std::string(undoing ? "Undone: " : "Redone: ") + deform::StepName(step.kind));
  historyNoticeShown = true;
}

}  // namespace editor
