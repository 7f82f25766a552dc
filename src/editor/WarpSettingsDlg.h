#pragma once
// The "Warp settings" dialog: the number of lattice points along X and Y, the falloff of a
// drag (localness), its gain (speed), the hidden constant localness2 and the filter Finalize
// redraws moved cells with. The editor owns one
// and reads the members directly; every field is read back and validated whenever an edit
// loses the focus, and Cancel restores the values the dialog opened with.

#include <cstdint>
#include <string>
#include <vector>

#include "deform/FinalizeFilter.h"
#include "deform/Lattice.h"
#include "editor/DataExchange.h"
#include "platform/qt/FormDialog.h"

namespace editor {

enum : unsigned {
  IDD_WARP_SETTINGS = 137,
  IDC_CELLS_X = 1015,
  IDC_CELLS_Y = 1016,
  IDC_LOCALNESS = 1017,
  IDC_SPEED = 1018,
  IDC_LOCALNESS2 = 1019,
  IDC_FINALIZE_FILTER = 1020,
  IDC_PULL_IN_IMAGE_PIXELS = 1021,
  IDC_FOLLOW_POINTER = 1022,
};

// The list's texts, which are also how the choice is kept between runs.
inline const std::vector<std::string> kFinalizeFilterNames = {"Sharpening", "Smooth"};
inline constexpr const char* kFinalizeFilterSetting = "finalizeFilter";
// How the other choices of the dialog, and the toolbar's cell mode, are kept between runs.
inline constexpr const char* kPointsXSetting = "latticePointsX";
inline constexpr const char* kPointsYSetting = "latticePointsY";
inline constexpr const char* kLocalnessSetting = "localness";
inline constexpr const char* kSpeedSetting = "speed";
inline constexpr const char* kCellModeSetting = "cellMode";
inline constexpr const char* kPullInImagePixelsSetting = "pullInImagePixels";
inline constexpr const char* kFollowPointerSetting = "followPointer";
// The Lattice menu's brush (by its name, "Pull", "Twirl", ...) and Mirror Drags.
inline constexpr const char* kBrushModeSetting = "brushMode";
inline constexpr const char* kMirrorDragsSetting = "mirrorDrags";

platform::FormTemplate WarpSettingsTemplate();

class CWarpSettingsDlg : public platform::CFormDialog, public CExchangeTarget {
 public:
  CWarpSettingsDlg();

  // Fields in template order: the point counts, localness, speed, localness2, the filter.
  void DoDataExchange(CDataExchange& dx);
  // Controls to members (save) or members to controls; false when a field was refused.
  bool UpdateData(bool save);

  int OnCreate() override;
  bool OnInitDialog() override;
  void OnKillFocus(unsigned id) override;
  void OnOK() override;
  void OnCancel() override;

  std::string GetItemText(unsigned id) const override { return CFormDialog::GetItemText(id); }
  void SetItemText(unsigned id, const std::string& text) override { CFormDialog::SetItemText(id, text); }
  void GotoItem(unsigned id) override { CFormDialog::GotoItem(id); }

  uint32_t cellsX = 32;
  uint32_t cellsY = 32;
  double localness = 0.0004;
  double speed = 2.0;
  double localness2 = 1.0;
  int finalizeFilter = deform::kSharpeningFilter;
  // Localness and the drag's displacement measured in image pixels rather than client pixels,
  // so that a drag does the same to the picture at every zoom.
  bool pullInImagePixels = false;
  // The drag measured in image pixels and scaled so that the picture point pressed stays under
  // the pointer; the reach is then in image pixels too.
  bool followPointer = false;
  uint32_t savedCellsX = 32;
  uint32_t savedCellsY = 32;
  double savedLocalness = 0.0004;
  double savedLocalness2 = 1.0;
  double savedSpeed = 2.0;
  int savedFinalizeFilter = deform::kSharpeningFilter;
  bool savedPullInImagePixels = false;
  bool savedFollowPointer = false;
};

}  // namespace editor
