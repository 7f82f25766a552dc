// The editor's load step, Undo and Reset Image.

#include <utility>

#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"
#include "viewer/Resources.h"

namespace editor {

void CWarpEditorDlg::OnLoad() {
  if (ImagesInUse() || !MayDiscardWork(kOpenDiscardQuestion)) return;
  // A load that fails, is cancelled or is refused leaves everything as it was; ImageLoaded
  // sets the editor up for a picture that was taken.
  CViewerDlg::OnLoad();
}

bool CWarpEditorDlg::AcceptsImage(int width, int height) const {
  return width >= deform::kSmallestImageSide && height >= deform::kSmallestImageSide;
}

void CWarpEditorDlg::ImageRefused() { platform::Services().MessageBox(kTooSmallMessage, ""); }

void CWarpEditorDlg::ImageLoaded() {
  // A new picture: nothing of a drag on the old one is waiting.
  session.ForgetDragView();
  const int w = displayImage.width, h = displayImage.height;
  allowed = {};
  latticeVisible = true;
  UpdateCommandStyles();
  latticeRect = {w / 5, h / 5, w - w / 5 - 1, h - h / 5 - 1};
  // A deformation loaded onto the picture before brought its own counts and filter, which were
  // that picture's.
  if (const auto session = std::exchange(choicesBeforeDeformation, std::nullopt)) {
    settings.cellsX = settings.savedCellsX = session->pointsX;
    settings.cellsY = settings.savedCellsY = session->pointsY;
    if (settings.finalizeFilter != session->finalizeFilter) {
      settings.finalizeFilter = settings.savedFinalizeFilter = session->finalizeFilter;
      BuildFinalizeBank();
    }
  }
  // A new picture starts without pins, selection or a set axis.
  LayLattice(false);
  finalized = false;
  modified = false;
  DrawCentredMessage(kBackupNotice, nullptr);
  image::CopyRecord(sourceImage, displayImage);
  committedLevels.Clear();
  unlikeSource = {};
  // The undo picture was of the picture this one replaces.
  undoImage.kept.Release();
  undoImage.valid = false;
  state.PictureLoaded();
  ShowPullReach();
  history.Clear();
  dragDeformed = false;
  RecordStep(deform::StepKind::load);
  Invalidate(true);
  // The picture is on the screen before the note about it holds the user.
  UpdateWindow();
  platform::Services().MessageBox(kLoadHelpMessage, "");
}

void CWarpEditorDlg::OnUndo() {
  if (ImagesInUse()) return;
  // After a load refused as too small the display holds nothing, and the undo picture may be
  // of another image: exchanging planes of different sizes would corrupt both.
  if (!displayImage.valid || !undoImage.valid || displayImage.width != undoImage.width ||
      displayImage.height != undoImage.height || displayImage.colour != undoImage.colour) {
    return;
  }
  EndDragStep();
  DrawCentredMessage(kUndoNotice, nullptr);
  if (!undoImage.kept.Exchange(displayImage)) return;
  displayImage.raster.ReleaseBitmap();
  unlikeSource = unlikeSource.Union(undoImage.kept.Box());
  state.UndoExchanged();
  nodes.ForEachNode([](int, int, deform::LatticeNode& n) {
    n.moved = false;
    std::swap(n.x, n.baseX);
    std::swap(n.y, n.baseY);
  });
  // The exchange left the undo picture holding what was shown before, which is all the step
  // needs to be taken back.
  RecordStep(deform::StepKind::toggle, undoImage.kept);
  RenderView(nullptr);
  Invalidate(false);
}

void CWarpEditorDlg::OnResetImage() {
  if (ImagesInUse() || !displayImage.valid || !nodes) return;
  EndDragStep();
  image::CKeptRegion before;
  const bool kept = before.Keep(displayImage, unlikeSource);
  allowed.finalize = allowed.undo = false;
  UpdateCommandStyles();
  LayLattice();
  KeepUndoOver(unlikeSource);
  image::CopyRecord(displayImage, sourceImage);
  unlikeSource = {};
  state.PictureReset();
  RenderView(nullptr);
  modified = false;
  RecordStep(deform::StepKind::reset, std::move(before), {}, kept);
  Invalidate(false);
}

}  // namespace editor
