#pragma once
// The editor's history: one step per drag, lattice move, reset, finalize and the like since the
// load. A step keeps the editor's state as the step left it (the lattice, the flags) and, for
// the pictures it changed, the samples they held before inside the box it wrote. Undo exchanges
// those samples with the pictures' and puts back the state of the step before; the exchange
// leaves the step holding the samples it wrote, so that Redo is the same exchange again.
//
// The live drag maps only the cells its nodes moved, each step over what earlier ones left, so
// the shown picture is not a function of the lattice alone: the history keeps the samples
// instead, packed one byte a sample as the kept undo region does.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "deform/Lattice.h"
#include "deform/LatticeNode.h"
#include "image/KeptRegion.h"

namespace deform {

// How many steps the history holds beyond the load, and the bytes its steps may take; past
// either, the oldest go first.
inline constexpr size_t kHistorySteps = 100;
inline constexpr size_t kHistoryBytes = size_t(256) << 20;

enum class StepKind { load, drag, move, reset, finalize, toggle, settings, deformation, pin, unpinAll, selectionMove,
                      mirrorAxis };
// The word the status bar uses for a step ("drag", "finalize", ...).
const char* StepName(StepKind kind);

// The editor's state as a step left it.
struct CEditorSnapshot {
  LatticeRect rect;
  int pointsX = 0;
  int pointsY = 0;
  struct Node {
    double x, y, baseX, baseY, restX, restY;
    bool pinned = false;
    bool selected = false;
  };
  std::vector<Node> nodes;  // (i - 1) * pointsY + (j - 1)
  // The mirror axis, when one was set (CLattice::SetMirrorAxis).
  bool mirrorAxisSet = false;
  double mirrorAxis = 0.0;
  image::PixelBox unlikeSource;
  bool modified = false;
  bool finalized = false;
  bool latticeVisible = true;
  bool undoAllowed = false;
  bool resetAllowed = false;
  bool finalizeAllowed = false;
  // The editor's numbers of the shown and the starting picture, which tell unsaved work apart.
  unsigned long long shownNumber = 0;
  unsigned long long sourceNumber = 0;

  size_t Bytes() const { return sizeof(*this) + nodes.size() * sizeof(Node); }
};

// The lattice's part of a snapshot: its counts, every node's positions and marks, and the mirror
// axis (the rectangle and the flags are the window's).
void SnapshotLattice(const CLattice& lattice, CEditorSnapshot& snapshot);
// Puts the snapshot's lattice back: allocates it anew when the counts differ, then sets every
// node as it was (weight 0, not moved) and the axis. False, leaving no lattice, when it cannot
// be allocated.
bool RestoreLattice(const CEditorSnapshot& snapshot, CLattice& lattice);

struct CHistoryStep {
  StepKind kind = StepKind::load;
  // The shown and the starting picture's samples inside the boxes the step wrote: those before
  // the step while it is done, those it wrote while it is undone. Empty boxes for a picture the
  // step left alone.
  image::CKeptRegion shown;
  image::CKeptRegion source;
  CEditorSnapshot after;

  size_t Bytes() const { return shown.Bytes() + source.Bytes() + after.Bytes(); }
};

class CEditHistory {
 public:
  // Forgets every step.
  void Clear();
  // Appends a step after the current one, dropping the steps that could have been redone, then
  // the oldest past the depth or the byte budget (the newest always stays).
  void Record(CHistoryStep step);
  // The current step takes the new state instead and keeps its samples (a lattice move that
  // goes on).
  void ReplaceCurrentState(CEditorSnapshot after);
  bool Empty() const { return steps.empty(); }
  bool CanUndo() const { return !steps.empty() && position > 0; }
  bool CanRedo() const { return position + 1 < steps.size(); }
  size_t Position() const { return position; }
  size_t Count() const { return steps.size(); }
  CHistoryStep& At(size_t index) { return steps[index]; }
  const CHistoryStep& At(size_t index) const { return steps[index]; }
  void MoveTo(size_t index) { position = index; }
  size_t Bytes() const { return bytes; }

  size_t depth = kHistorySteps;
  size_t budget = kHistoryBytes;

 private:
  std::deque<CHistoryStep> steps;
  size_t position = 0;
  size_t bytes = 0;
};

}  // namespace deform
