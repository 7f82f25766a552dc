#pragma once
// What the editor tracks beside the flags its commands are built on (dragging, modified,
// finalized, and the viewer's busy and panning): whether a finalize pass runs or was just
// cancelled, whether the finalize filter's bank is being built, whether the picture holds work
// no file has, and whether the screen still shows what the last drag step drew.

namespace editor {

class CEditorState {
 public:
  // ---- the finalize pass
  bool Finalizing() const { return finalize == Finalize::running; }
  bool FinalizeCancelled() const { return finalize == Finalize::cancelled; }
  // Any warp pass starts clean: a cancel reported by an earlier pass no longer applies.
  void PassBegins() { finalize = Finalize::idle; }
  // From here until FinalizeEnded, messages dispatched inside the pass must not release or
  // replace the pictures or the lattice it works on.
  void FinalizeStarted() { finalize = Finalize::running; }
  // The pass ran to its end, or the user cancelled it and the lattice was put back as it was;
  // the caller then restores what it changed before the pass.
  void FinalizeEnded(bool cancelled) { finalize = cancelled ? Finalize::cancelled : Finalize::idle; }

  // ---- the kernel bank
  // Building the bank dispatches messages; until it ends no finalize may read the half-built
  // bank, and nothing may replace what a finalize would use.
  bool BuildingBank() const { return buildingBank; }
  void BankBuildStarted() { buildingBank = true; }
  void BankBuildEnded() { buildingBank = false; }

  // ---- work not in a file
  bool UnsavedWork() const { return unsaved; }
  // A drag or a finalize changed the picture.
  void PictureChanged() { unsaved = true; }
  // The picture was loaded from a file or written to one.
  void PictureStored() { unsaved = false; }

  // ---- the last drag step's overlay
  bool OverlayOnScreen() const { return overlayShown; }
  // A drag step drew image and overlay; the next step may redraw only what changed.
  void OverlayDrawn() { overlayShown = true; }
  // A new drag begins, so the next step draws everything.
  void OverlayForgotten() { overlayShown = false; }

 private:
  enum class Finalize { idle, running, cancelled };
  Finalize finalize = Finalize::idle;
  bool buildingBank = false;
  bool unsaved = false;
  bool overlayShown = false;
};

}  // namespace editor
