// The editor's choices kept between runs: the lattice's point counts, localness, speed, how the
// pull's radius is measured, the cell mode, the brush, Mirror Drags and the finalize filter. A
// kept value out of the dialog's range is ignored.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/KeptSettings.h"
#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"

namespace editor {

namespace {

// Seventeen significant digits let from_chars read the same double back, so 0.1 is kept as
// 0.10000000000000001.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

void CWarpEditorDlg::ReadKeptSettings() {
  // Each number that is missing, malformed or out of range leaves its current value in place.
  ReadKept(kPointsXSetting, deform::kMinLatticePoints, deform::kMaxLatticePoints, settings.cellsX);
  ReadKept(kPointsYSetting, deform::kMinLatticePoints, deform::kMaxLatticePoints, settings.cellsY);
  ReadKept(kLocalnessSetting, 0.0, 1.0, settings.localness);
  ReadKept(kSpeedSetting, 0.0, 100.0, settings.speed);
  // The saved copies start equal to what was just read.
  settings.savedCellsX = settings.cellsX;
  settings.savedCellsY = settings.cellsY;
  settings.savedLocalness = settings.localness;
  settings.savedSpeed = settings.speed;
  // Only the exact text "true" turns a switch on; a missing key or any other text leaves it off.
  settings.pullInImagePixels = platform::Services().ReadSetting(kPullInImagePixelsSetting, "") == "true";
  settings.savedPullInImagePixels = settings.pullInImagePixels;
  settings.followPointer = platform::Services().ReadSetting(kFollowPointerSetting, "") == "true";
  settings.savedFollowPointer = settings.followPointer;
  const std::string brush = platform::Services().ReadSetting(kBrushModeSetting, "");
  // A name that matches no brush leaves brushMode unchanged.
  for (int k = 0; k < deform::kBrushModes; ++k) {
    if (brush == deform::BrushName(deform::BrushMode(k))) brushMode = deform::BrushMode(k);
  }
  mirrorDrags = platform::Services().ReadSetting(kMirrorDragsSetting, "") == "true";
  // An unknown or missing cell mode name falls back to quad.
  cellMode = deform::CellModeNamed(platform::Services().ReadSetting(kCellModeSetting, "")).value_or(deform::CellMode::quad);
  // A missing key reads as the first filter's name, so the filter index becomes 0. A name that
  // matches nothing leaves finalizeFilter as it was.
  const std::string filter = platform::Services().ReadSetting(kFinalizeFilterSetting, kFinalizeFilterNames[0]);
  for (size_t i = 0; i < kFinalizeFilterNames.size(); ++i) {
    if (kFinalizeFilterNames[i] == filter) settings.finalizeFilter = int(i);
  }
}

// Values are written in the forms ReadKeptSettings accepts: whole numbers, exact doubles and
// "true" or "false".
void CWarpEditorDlg::KeepWarpSettings() {
  platform::CServices& services = platform::Services();
  services.WriteSetting(kPointsXSetting, std::to_string(settings.cellsX));
  services.WriteSetting(kPointsYSetting, std::to_string(settings.cellsY));
  services.WriteSetting(kLocalnessSetting, Exact(settings.localness));
  services.WriteSetting(kSpeedSetting, Exact(settings.speed));
  services.WriteSetting(kPullInImagePixelsSetting, settings.pullInImagePixels ? "true" : "false");
  services.WriteSetting(kFollowPointerSetting, settings.followPointer ? "true" : "false");
}

void CWarpEditorDlg::KeepBrush() {
  // The brush is stored by the same name that ReadKeptSettings compares against.
  platform::Services().WriteSetting(kBrushModeSetting, deform::BrushName(brushMode));
  platform::Services().WriteSetting(kMirrorDragsSetting, mirrorDrags ? "true" : "false");
}

void CWarpEditorDlg::KeepCellMode() {
  // Written as the name that CellModeNamed reads back.
  platform::Services().WriteSetting(kCellModeSetting, deform::CellModeName(cellMode));
}

}  // namespace editor
