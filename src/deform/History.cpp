/*
 * Maps step kinds to status-bar words, copies a lattice into an editor snapshot and back, and
 * keeps the history list with its running byte count. SnapshotLattice and RestoreLattice both walk
 * nodes with ForEachNode (i outer, j inner), so the snapshot's flat node list lines up with the
 * lattice by position alone. Record drops the redo branch, appends, then evicts the oldest steps
 * until depth and budget hold. Every change keeps bytes equal to the sum of the held steps'
 * Bytes().
 */
#include "deform/History.h"

#include <utility>

namespace deform {

const char* StepName(StepKind kind) {
  switch (kind) {
    case StepKind::load: return "load";
    case StepKind::drag: return "drag";
    case StepKind::move: return "lattice move";
    case StepKind::reset: return "reset";
    case StepKind::finalize: return "finalize";
    case StepKind::toggle: return "toolbar undo";
    case StepKind::settings: return "new lattice";
    case StepKind::deformation: return "loaded deformation";
    case StepKind::pin: return "pin";
    case StepKind::unpinAll: return "unpin all";
    case StepKind::selectionMove: return "selection move";
    case StepKind::mirrorAxis: return "mirror axis";
  }
  return "";
}

void SnapshotLattice(const CLattice& lattice, CEditorSnapshot& snapshot) {
  snapshot.pointsX = lattice.PointsX();
  snapshot.pointsY = lattice.PointsY();
  snapshot.nodes.clear();
  snapshot.nodes.reserve(size_t(snapshot.pointsX) * size_t(snapshot.pointsY));
  lattice.ForEachNode([&snapshot](int, int, const LatticeNode& n) {
    snapshot.nodes.push_back({n.x, n.y, n.baseX, n.baseY, n.restX, n.restY, n.pinned, n.selected});
  });
  snapshot.mirrorAxisSet = lattice.MirrorAxisSet();
  // With no axis set this asks the default over an empty rectangle, (0 + 0) / 2 = 0.
  // RestoreLattice then clears the axis rather than using that value.
  snapshot.mirrorAxis = lattice.MirrorAxis({});
}

bool RestoreLattice(const CEditorSnapshot& snapshot, CLattice& lattice) {
  // A node list that does not match its counts is refused before anything is written. This keeps
  // the walk below from reading past the list.
  if (snapshot.nodes.size() != size_t(snapshot.pointsX) * size_t(snapshot.pointsY)) {
    lattice.Release();
    return false;
  }
  // The lattice is allocated anew only when the shape differs or there is none. Allocate also
  // clears the axis, which is set again below.
  if (snapshot.pointsX != lattice.PointsX() || snapshot.pointsY != lattice.PointsY() || !lattice) {
    lattice.Release();
    if (!lattice.Allocate(snapshot.pointsX, snapshot.pointsY)) return false;
  }
  size_t k = 0;
  lattice.ForEachNode([&](int, int, LatticeNode& n) {
    const CEditorSnapshot::Node& kept = snapshot.nodes[k++];
    // Starting from a default node drops weight, moved, mirrorWeight and screen position, so the
    // restored lattice has no drag in progress.
    n = LatticeNode{};
    n.x = kept.x;
    n.y = kept.y;
    n.baseX = kept.baseX;
    n.baseY = kept.baseY;
    n.restX = kept.restX;
    n.restY = kept.restY;
    n.pinned = kept.pinned;
    n.selected = kept.selected;
  });
  if (snapshot.mirrorAxisSet) {
    lattice.SetMirrorAxis(snapshot.mirrorAxis);
  } else {
    lattice.ClearMirrorAxis();
  }
  return true;
}

void CEditHistory::Clear() {
  steps.clear();
  position = 0;
  bytes = 0;
}

void CEditHistory::Record(CHistoryStep step) {
  // Steps after position form the redo branch. Recording a new step discards them and subtracts
  // their bytes.
  while (CanRedo()) {
    bytes -= steps.back().Bytes();
    steps.pop_back();
  }
  bytes += step.Bytes();
  steps.push_back(std::move(step));
  // The newest step is never evicted, even when it alone passes the budget. With depth 100, up to
  // 101 steps stay: the load plus 100.
  while (steps.size() > 1 && (steps.size() > depth + 1 || bytes > budget)) {
    bytes -= steps.front().Bytes();
    steps.pop_front();
    // The oldest step left is where Undo stops: its samples of the step before are not needed.
    CHistoryStep& first = steps.front();
    // The new first step is counted out and back in around the release, so bytes stays the sum of
    // the held steps.
    bytes -= first.Bytes();
    first.shown.Release();
    first.source.Release();
    bytes += first.Bytes();
  }
  position = steps.size() - 1;
}

void CEditHistory::ReplaceCurrentState(CEditorSnapshot after) {
  CHistoryStep& current = steps[position];
  bytes -= current.after.Bytes();
  current.after = std::move(after);
  bytes += current.after.Bytes();
}

}  // namespace deform
