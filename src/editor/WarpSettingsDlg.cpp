/*
 * Builds the Warp settings form and moves its values between the controls and the dialog's public
 * members. OnCreate snapshots every member before the form shows, and OnInitDialog writes the
 * members into the controls. Each focus loss, and OK, reads every field back through
 * DoDataExchange, which checks each one against its range. OK closes only when no field was
 * refused, while Cancel puts the snapshot back and so undoes whatever focus changes had already
 * stored.
 */
#include "editor/WarpSettingsDlg.h"

#include "platform/Messages.h"

namespace editor {

// Each control is given as id, kind, x, y, width, height and text, in dialog units. Labels carry
// id 0. The choice lists the same two items, in the same order, as kFinalizeFilterNames.
platform::FormTemplate WarpSettingsTemplate() {
  using Kind = platform::FormControl::Kind;
  platform::FormTemplate t;
  t.id = IDD_WARP_SETTINGS;
  t.caption = "Warp settings";
  t.widthUnits = 289;
  t.heightUnits = 117;
  t.controls = {
      {IDC_CELLS_X, Kind::edit, 66, 3, 40, 14, "", false, false},
      {IDC_CELLS_Y, Kind::edit, 66, 18, 40, 14, "", false, false},
      {IDC_LOCALNESS, Kind::edit, 66, 37, 40, 14, "", false, false},
      {IDC_LOCALNESS2, Kind::edit, 177, 30, 40, 14, "", true, true},
      {IDC_SPEED, Kind::edit, 66, 53, 40, 14, "", false, false},
      {platform::IDOK, Kind::defaultButton, 256, 0, 33, 14, "OK", false, false},
      {platform::IDCANCEL, Kind::button, 256, 15, 33, 14, "Cancel", false, false},
      {0, Kind::label, 7, 5, 39, 8, "N of cells X:", false, false},
      {0, Kind::label, 7, 20, 39, 8, "N of cells Y:", false, false},
      {0, Kind::label, 7, 39, 55, 8, "Localness: (>0)", false, false},
      {0, Kind::label, 7, 54, 38, 8, "Speed: (>0)", false, false},
      {0, Kind::label, 119, 33, 55, 8, "Localness 2: (>0)", true, true},
      {0, Kind::label, 115, 40, 168, 11, "increase this value to make deformation more local", false, false},
      {0, Kind::label, 115, 55, 163, 11, "increase this value to enlarge deformation speed", false, false},
      {0, Kind::label, 115, 4, 76, 11, "number of cells along X", false, false},
      {0, Kind::label, 115, 19, 76, 11, "number of cells along Y", false, false},
      {IDC_FINALIZE_FILTER, Kind::choice, 66, 71, 44, 14, "Sharpening|Smooth", false, false},
      {0, Kind::label, 7, 73, 55, 8, "Finalize filter:", false, false},
      {0, Kind::label, 115, 73, 168, 11, "Smooth leaves no seams where redrawn cells meet the rest", false, false},
      {IDC_PULL_IN_IMAGE_PIXELS, Kind::check, 7, 89, 200, 12, "Pull radius in image pixels", false, false},
      {IDC_FOLLOW_POINTER, Kind::check, 7, 102, 200, 12, "The picture under the pointer follows it", false, false},
  };
  // The labels' X and Y are the picture's axes; the counts are of the lattice's points.
  t.tips = {{IDC_CELLS_X, "Lattice points across the picture, from left to right (X)"},
            {IDC_CELLS_Y, "Lattice points down the picture, from top to bottom (Y)"}};
  return t;
}

CWarpSettingsDlg::CWarpSettingsDlg() : CFormDialog(WarpSettingsTemplate()) {}

void CWarpSettingsDlg::DoDataExchange(CDataExchange& dx) {
  ExchangeText(dx, IDC_CELLS_X, cellsX);
  // Each field is checked right after it is read, so a refusal marks dx as failed and UpdateData
  // reports it. The point counts must lie between deform's lattice limits.
  ValidateRange(dx, cellsX, deform::kMinLatticePoints, deform::kMaxLatticePoints);
  ExchangeText(dx, IDC_CELLS_Y, cellsY);
  ValidateRange(dx, cellsY, deform::kMinLatticePoints, deform::kMaxLatticePoints);
  ExchangeText(dx, IDC_LOCALNESS, localness);
  ValidateRange(dx, localness, 0.0, 1.0);
  ExchangeText(dx, IDC_SPEED, speed);
  ValidateRange(dx, speed, 0.0, 100.0);
  ExchangeText(dx, IDC_LOCALNESS2, localness2);
  ValidateRange(dx, localness2, 0.0, 100.0);
  // finalizeFilter is exchanged as a position in kFinalizeFilterNames, so the template's list must
  // keep that order.
  ExchangeChoice(dx, IDC_FINALIZE_FILTER, finalizeFilter, kFinalizeFilterNames);
  ExchangeCheck(dx, IDC_PULL_IN_IMAGE_PIXELS, pullInImagePixels);
  ExchangeCheck(dx, IDC_FOLLOW_POINTER, followPointer);
}

// With save true the controls are read into the members; with false the members are written into
// the controls. One CDataExchange spans all fields, so one refused field makes the whole call
// return false.
bool CWarpSettingsDlg::UpdateData(bool save) {
  CDataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.failed;
}

// Runs before the controls exist, so the snapshot holds the values the owner set, and Cancel
// restores those.
int CWarpSettingsDlg::OnCreate() {
  savedCellsX = cellsX;
  savedCellsY = cellsY;
  savedLocalness = localness;
  savedLocalness2 = localness2;
  savedSpeed = speed;
  savedFinalizeFilter = finalizeFilter;
  savedPullInImagePixels = pullInImagePixels;
  savedFollowPointer = followPointer;
  return 0;
}

bool CWarpSettingsDlg::OnInitDialog() {
  UpdateData(false);
  GotoItem(IDC_CELLS_X);
  return true;
}

// Reads every field back, not only the one losing focus, so the members track the form while it is
// open.
void CWarpSettingsDlg::OnKillFocus(unsigned) { UpdateData(true); }

void CWarpSettingsDlg::OnOK() {
  // A refused field keeps the dialog open.
  if (UpdateData(true)) EndDialog(platform::IDOK);
}

void CWarpSettingsDlg::OnCancel() {
  // Needed because focus changes may already have stored edited values in the members.
  cellsX = savedCellsX;
  cellsY = savedCellsY;
  localness = savedLocalness;
  localness2 = savedLocalness2;
  speed = savedSpeed;
  finalizeFilter = savedFinalizeFilter;
  pullInImagePixels = savedPullInImagePixels;
  followPointer = savedFollowPointer;
  EndDialog(platform::IDCANCEL);
}

}  // namespace editor
