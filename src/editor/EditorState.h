#pragma once

#include <utility>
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
  // Each picture the editor makes gets a number; copies and exchanges carry the numbers with
  // them, so the shown picture is unsaved exactly when its number is not that of the picture
  // last loaded or saved (a Reset, or an Undo back to that picture, is not unsaved work).
  bool UnsavedWork() const { return shown != stored; }
  // A file's picture is shown and is the starting picture.
  void PictureLoaded() { stored = shown = source = ++made; }
  // The shown picture was written to a file.
  void PictureSaved() { stored = shown; }
  // A drag step warped the shown picture.
  void PictureDeformed() { shown = ++made; }
  // A finalize made a new picture and the starting picture a copy of it.
  void PictureFinalized() { source = shown = ++made; }
  // The shown picture became a copy of the starting picture (Reset Image, an arrow-key move).
  void PictureReset() { shown = source; }
  // A right-button press copied the shown picture for Undo.
  void UndoTaken() { undo = shown; }
  // Undo exchanged the shown picture with the one kept for it.
  void UndoExchanged() { std::swap(shown, undo); }
  // The numbers of the shown and the starting picture, which a history step keeps and gives
  // back when the editor returns to it.
  unsigned long long ShownNumber() const { return shown; }
  unsigned long long SourceNumber() const { return source; }
  void PicturesRestored(unsigned long long shownNumber, unsigned long long sourceNumber) {
    shown = shownNumber;
    source = sourceNumber;
  }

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
  unsigned long long made = 0, shown = 0, source = 0, undo = 0, stored = 0;
  bool overlayShown = false;
};

}  // namespace editor
