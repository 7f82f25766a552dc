// The editor's load step, Undo and Reset Image.

#include <utility>

#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"
#include "viewer/Resources.h"

namespace editor {

void CWarpEditorDlg::OnLoad() {
  if (ImagesInUse()) return;
  CViewerDlg::OnLoad();
  if (!displayImage.valid) return;
  const int w = displayImage.width, h = displayImage.height;
  // A load smaller than 40 pixels either way (say 39×500) is undone: the bitmap and planes are
  // released, the size is zeroed and valid is cleared, so commands that check valid do nothing
  // until another picture is loaded.
  if (w < 40 || h < 40) {
    displayImage.raster.ReleaseBitmap();
    displayImage.ReleasePlanes();
    displayImage.width = displayImage.height = 0;
    displayImage.valid = false;
    statusBar.SetPaneText(0, "");
    Invalidate(true);
    platform::Services().MessageBox(kTooSmallMessage, "");
    return;
  }
  SetCommandStyle(viewer::ID_FINALIZE, platform::TBBS_DISABLED);
  SetCommandStyle(viewer::ID_UNDO, platform::TBBS_DISABLED);
  SetCommandStyle(viewer::ID_RESET_IMAGE, platform::TBBS_DISABLED);
  latticeVisible = true;
  SetCommandStyle(viewer::ID_SHOW_HIDE_LATTICE, platform::TBBS_CHECKBOX | platform::TBBS_CHECKED);
  // The lattice is inset by a fifth on each side; for 500×300 that gives {100, 60, 399, 239}, the
  // −1 keeping right and bottom on the last pixel inside the inset.
  latticeRect = {w / 5, h / 5, w - w / 5 - 1, h - h / 5 - 1};
  LayLattice();
  finalized = false;
  modified = false;
  DrawCentredMessage(kBackupNotice, nullptr);
  // The loaded picture becomes the starting one that Reset Image copies back into the display.
  image::CopyRecord(sourceImage, displayImage);
  Invalidate(true);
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
  DrawCentredMessage(kUndoNotice, nullptr);
  // Both bitmaps are let go before their planes are exchanged; RenderView below builds the shown
  // one from the exchanged planes.
  displayImage.raster.ReleaseBitmap();
  undoImage.raster.ReleaseBitmap();
  std::swap(displayImage.red.data, undoImage.red.data);
  std::swap(displayImage.green.data, undoImage.green.data);
  std::swap(displayImage.blue.data, undoImage.blue.data);
  std::swap(displayImage.grey.data, undoImage.grey.data);
  if (nodes) {
    // Nodes run from 1 to the point counts inclusive; swapping positions with bases, like the
    // planes above, means a second Undo brings back what the first took away.
    for (int i = 1; i <= PointsX(); ++i) {
      for (int j = 1; j <= PointsY(); ++j) {
        LatticeNode& n = nodes[i][j];
        n.moved = false;
        std::swap(n.x, n.baseX);
        std::swap(n.y, n.baseY);
      }
    }
  }
  RenderView(nullptr);
  Invalidate(false);
}

void CWarpEditorDlg::OnResetImage() {
  if (ImagesInUse() || !displayImage.valid || !nodes) return;
  // Finalize and Undo have nothing to act on once the lattice is laid flat again and the picture
  // is the starting one.
  SetCommandStyle(viewer::ID_FINALIZE, platform::TBBS_DISABLED);
  SetCommandStyle(viewer::ID_UNDO, platform::TBBS_DISABLED);
  LayLattice();
  image::CopyRecord(displayImage, sourceImage);
  RenderView(nullptr);
  modified = false;
  Invalidate(false);
}

}  // namespace editor
