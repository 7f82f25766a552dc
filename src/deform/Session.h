#pragma once
// One picture under deformation: the starting picture the passes map from, the lattice and the
// pull of the drag under way, the resampling engine, the picture Undo returns to and the
// history. The picture shown, the preview, is the caller's record: the session writes it, by
// the live pass during a pull and by the finalize. The window turns its input into the
// session's operations and draws what they report; it keeps the flags and texts of its
// commands.

#include <cstdint>
#include <functional>
#include <vector>

#include "deform/CellMode.h"
#include "deform/History.h"
#include "deform/Lattice.h"
#include "deform/Marks.h"
#include "deform/Passes.h"
#include "deform/Pull.h"
#include "image/ImageRecord.h"
#include "image/KeptRegion.h"
#include "warp/ResampleEngine.h"

namespace deform {

// The picture Undo returns to, of the size and layout it names. Outside kept's box it is the
// preview: a pull writes inside the lattice rectangle, which a press keeps, and every command
// that writes the preview elsewhere first widens the box over what it changes.
struct CUndoPicture {
  bool valid = false;
  int32_t width = 0;
  int32_t height = 0;
  bool colour = false;
  image::CKeptRegion kept;
};

// What the window shows of the preview during a drag: all a screen pass computes.
struct CDragView {
  // The preview's pixels the view shows; empty stands for the whole picture.
  image::PixelBox visible;
  // The view drawn from a reduced copy of the preview whose pixel (i, j) stands for the block
  // of block by block preview pixels from (i block, j block), block at least 2: that copy.
  // Null when the view reads the preview itself.
  image::CImageRecord* level = nullptr;
  int block = 1;
  // The committed picture's copy of the same blocks, each pixel the mean of its block; with it
  // the cells are mapped from the means, so the view shows what the picture's own means would
  // be, as it does outside the drag, rather than one pixel of each block. Null: from the
  // committed picture itself.
  const image::CImageRecord* committedLevel = nullptr;
};

class CSession {
 public:
  explicit CSession(image::CImageRecord& preview) : preview(preview) {}
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;

  // Before the preview changes inside box: the undo picture keeps its own samples there. False,
  // and no undo picture, when they cannot be kept.
  bool KeepUndoOver(const image::PixelBox& box);
  // The whole undo picture, as Undo would show it; false when there is none.
  bool ComposeUndoPicture(image::CImageRecord& whole) const;

  // ---- the pull
  // The press at (x, y) in the pull's pixels (CPull::Begin). reach is the box the pull may
  // write. The undo picture starts anew, keeping nothing yet (the old one goes first): outside
  // its box the preview is still what it was at the press, so each live pass keeps the samples
  // it is about to write over, and the press costs nothing whatever the picture's size.
  // Every brush (settings.mode) and the mirror are driven so; pressInImage as for CPull::Begin.
  void BeginPull(CellMode mode, int x, int y, const CPullSettings& settings, const CPull::ToPullPixels& toPull,
                 const image::PixelBox& reach, std::optional<ImagePoint> pressInImage = std::nullopt);
  // A pointer move of (dx, dy) pull pixels from the press (CPull::Move, held inside the
  // preview or rect): whether any node now counts as moved.
  bool MovePull(double dx, double dy, const CPullSettings& settings, const LatticeRect& rect);

  // ---- the selection drag, driven as the pull is and followed by LivePass the same way
  // The press at image point (x, y) with a selection (CSelectionDrag::Begin); reach and the
  // undo picture as for BeginPull. False, and nothing begun, without a selection.
  bool BeginSelectionDrag(double x, double y, const image::PixelBox& reach);
  // The pointer (dx, dy) image pixels from the press: whether any node now counts as moved.
  bool MoveSelectionDrag(SelectionDragKind kind, double dx, double dy, bool borderMovable, const LatticeRect& rect);
  // The live pass of the lattice as it stands: the cells with a moved node mapped over the
  // preview by the nearest pixel, after the undo picture has kept what they write over.
  // corners becomes the whole-pixel box of their corners, empty when no cell was mapped. False,
  // mapping nothing, when the undo samples cannot be kept.
  bool LivePass(CellMode mode, image::PixelBox& corners);

  // ---- the finalize
  // Runs the planned finalize (PlanFinalize) of the filter in the preview, over the starting
  // picture: only
  // the plan's box changes before the pass is through, so the preview's own samples there wait
  // beside it, a cancelled pass (betweenSlices answering false) puts them back and returns
  // false, and a full-size picture beside the preview is never needed.
  bool FinalizePreview(CPassPlan plan, int finalizeFilter, const std::function<bool(double done)>& betweenSlices);

  // ---- the drag that computes what the view shows (SessionDragView.cpp)
  // A drag computes only what the view shows; before anything else reads the preview the drag
  // is completed. A cell is touched by the drag when one of its nodes has counted as moved at
  // any of its passes (on the nodes' moved flags alone, whatever moved them).
  //
  // The screen pass of the lattice as it stands: the cells with a moved node, by the nearest
  // pixel from the committed picture, but
  // - with view.level: into the level only, level pixel (i, j) becoming what the live pass
  //   gives preview pixel (i b + b / 2, j b + b / 2) (b the block), for the level pixels the
  //   cells cover and inside view.visible; the preview is not written. With
  //   view.committedLevel as well, the cells are mapped from it instead, both their rest and
  //   current corners taken onto the blocks (block pixel (i, j) standing at the centre of its
  //   block, (i b + (b - 1) / 2, j b + (b - 1) / 2)): each level pixel becomes the block mean of
  //   the committed picture nearest to where the cells take it from;
  // - otherwise into the preview inside view.visible only, each pixel there what LivePass gives
  //   it, after the undo picture has kept what it writes over.
  // corners as for LivePass. False, mapping nothing, when the undo samples cannot be kept.
  bool ScreenPass(CellMode mode, const CDragView& view, image::PixelBox& corners);
  // Whether the drag has passes the preview does not hold in full yet.
  bool DragPending() const { return dragPending; }
  // Completes the preview: every cell the drag touched mapped from the committed picture by
  // the nearest pixel with the lattice as it stands, over the preview (one LivePass with the
  // touched cells counted as moved), after the undo picture has kept what it writes over.
  // written becomes the box of preview pixels that may have changed since the press (level
  // pixels written by screen passes included). betweenSlices, when given, is called between
  // slices of about 10 ms (a window lets its messages through there; the preview, the
  // committed picture and the lattice must not change meanwhile). False when the undo samples
  // could not be kept (there is no undo picture then); the preview is completed either way.
  bool CompleteDrag(CellMode mode, image::PixelBox& written, const std::function<void()>& betweenSlices = {});
  // Forgets the touched cells: a new pull starts (BeginPull calls it).
  void ForgetDragView();

  image::CImageRecord& preview;
  // The picture as loaded or last finalized; the passes map from it.
  image::CImageRecord committed;
  CLattice nodes;
  CPull pull;
  CSelectionDrag selectionDrag;
  warp::CResampleEngine engine;
  CUndoPicture undo;
  CEditHistory history;
  // Where the preview may differ from the committed picture: the boxes pulls and Undo wrote
  // since the two were last made equal.
  image::PixelBox unlikeCommitted;
  // The box the pull under way has written, and the box it may write.
  image::PixelBox pullWritten;
  image::PixelBox pullReach;

 private:
  // A drag's press after its nodes took their bases: the written box and the reach, and the
  // undo picture started anew.
  void BeginDrag(const image::PixelBox& reach);
  // Counts the moved nodes as touched.
  void MarkTouched();
  // One flag a node, i outer, j inner, of the lattice the drag runs on.
  std::vector<uint8_t> touchedNodes;
  bool dragPending = false;
  // The preview pixels the screen passes since the last completion stand for.
  image::PixelBox pendingBox;
};

}  // namespace deform
