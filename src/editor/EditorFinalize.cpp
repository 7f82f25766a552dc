// Finalize and the save gate.

#include <utility>

#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"
#include "viewer/Resources.h"

namespace editor {

void CWarpEditorDlg::OnFinalize() {
  if (!displayImage.valid || !displayImage.raster.bitmap || !nodes) return;
  if (ImagesInUse()) return;
  // Without the kernel bank the pass would map nothing and the picture would silently lose its
  // deformation.
  if (!engine.CanFilter()) {
    platform::Services().MessageBox(kNoFilterMessage, "");
    return;
  }
  EndDragStep();
  DrawCentredMessage(kFinalizeNotice, nullptr);
  const bool wasVisible = latticeVisible;
  latticeVisible = false;
  UpdateCommandStyles();

  // The pass may be cancelled, so the cancel state is checked before its result is used.
  const bool succeeded = WarpPass(cellMode, true);
  if (state.FinalizeCancelled()) {
    // A cancelled pass keeps no step, so the picture kept for one is dropped. If a close waited on
    // the pass, it goes ahead only once discarding work is allowed.
    finalizeBefore.Release();
    latticeVisible = wasVisible;
    UpdateCommandStyles();
    Invalidate(false);
    if (std::exchange(closeAfterFinalize, false) && MayDiscardWork()) CViewerDlg::OnExit();
    return;
  }
  image::CKeptRegion sourceBefore;
  // The starting picture inside finalizeWritten has to be kept before CopyRecord overwrites it, or
  // the step could not give it back.
  const bool sourceKept = succeeded && sourceBefore.Keep(sourceImage, finalizeWritten);
  if (succeeded) {
    finalized = true;
    image::CopyRecord(sourceImage, displayImage);
    committedLevels.Clear();
    unlikeSource = {};
    state.PictureFinalized();
  }
  allowed = {};
  UpdateCommandStyles();
  LayLattice();
  // If either region could not be kept, RecordStep clears the history and starts again from a load
  // step.
  if (succeeded) RecordStep(deform::StepKind::finalize, std::move(finalizeBefore), std::move(sourceBefore), finalizeKept && sourceKept);
  finalizeBefore.Release();
  Invalidate(false);
  platform::Services().MessageBox(kFinalizedMessage, "");
}

// Only a finalized picture reaches the viewer's save; any other gets a note asking for Finalize
// first.
void CWarpEditorDlg::OnSave() {
  if (!Exists() || !displayImage.valid || ImagesInUse()) return;
  if (finalized) {
    CViewerDlg::OnSave();
    return;
  }
  platform::Services().MessageBox(kFinalizeFirstMessage, "");
}

}  // namespace editor
