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
  }
  return "";
}

void CEditHistory::Clear() {
  steps.clear();
  position = 0;
  bytes = 0;
}

void CEditHistory::Record(CHistoryStep step) {
  while (CanRedo()) {
    bytes -= steps.back().Bytes();
    steps.pop_back();
  }
  bytes += step.Bytes();
  steps.push_back(std::move(step));
  while (steps.size() > 1 && (steps.size() > depth + 1 || bytes > budget)) {
    bytes -= steps.front().Bytes();
    steps.pop_front();
    // The oldest step left is where Undo stops: its samples of the step before are not needed.
    CHistoryStep& first = steps.front();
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
