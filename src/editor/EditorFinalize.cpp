// Finalize and the save gate.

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
  DrawCentredMessage(kFinalizeNotice, nullptr);
  const unsigned showStyle = CommandStyle(viewer::ID_SHOW_HIDE_LATTICE);
  const bool wasVisible = latticeVisible;
  SetCommandStyle(viewer::ID_SHOW_HIDE_LATTICE, showStyle & ~platform::TBBS_CHECKED);
  latticeVisible = false;

  const bool succeeded = WarpPass(triangleMode, true);
  if (finalizeCancelled) {
    SetCommandStyle(viewer::ID_SHOW_HIDE_LATTICE, showStyle);
    latticeVisible = wasVisible;
    Invalidate(false);
    return;
  }
  if (succeeded) {
    finalized = true;
    unsavedWork = true;
    image::CopyRecord(sourceImage, displayImage);
  }
  SetCommandStyle(viewer::ID_FINALIZE, platform::TBBS_DISABLED);
  SetCommandStyle(viewer::ID_UNDO, platform::TBBS_DISABLED);
  SetCommandStyle(viewer::ID_RESET_IMAGE, platform::TBBS_DISABLED);
  LayLattice();
  Invalidate(false);
  platform::Services().MessageBox(kFinalizedMessage, "");
}

void CWarpEditorDlg::OnSave() {
  if (!Exists() || !displayImage.valid || ImagesInUse()) return;
  if (finalized) {
    CViewerDlg::OnSave();
    return;
  }
  platform::Services().MessageBox(kFinalizeFirstMessage, "");
}

}  // namespace editor
