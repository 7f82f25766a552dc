#pragma once
// The "Export Animation" dialog: how many frames the deformation is played in, their rate,
// whether it goes there and back, and the format of the file. Each field is read back and
// validated when it loses the focus and on OK; Cancel leaves the values as they were. The
// choices are kept between runs.

#include <cstdint>
#include <string>
#include <vector>

#include "deform/AnimationExport.h"
#include "editor/DataExchange.h"
#include "platform/qt/FormDialog.h"

namespace editor {

enum : unsigned {
  IDD_EXPORT_ANIMATION = 144,
  IDC_ANIMATION_FRAMES = 1030,
  IDC_ANIMATION_RATE = 1031,
  IDC_ANIMATION_BOUNCE = 1032,
  IDC_ANIMATION_FORMAT = 1033,
};

// The format list's texts, which are also how the choice is kept between runs, in the order of
// image::AnimationFormat.
inline const std::vector<std::string> kAnimationFormatNames = {"WebP", "GIF"};

platform::FormTemplate AnimationTemplate();

class CAnimationDlg : public platform::CFormDialog, public CExchangeTarget {
 public:
  CAnimationDlg();

  // The choices of an earlier run, those out of range ignored; and keeping the current ones.
  void ReadKeptChoices();
  void KeepChoices() const;
  bool UpdateData(bool save);

  bool OnInitDialog() override;
  void OnKillFocus(unsigned id) override;
  void OnOK() override;
  void OnCancel() override;

  std::string GetItemText(unsigned id) const override { return CFormDialog::GetItemText(id); }
  void SetItemText(unsigned id, const std::string& text) override { CFormDialog::SetItemText(id, text); }
  void GotoItem(unsigned id) override { CFormDialog::GotoItem(id); }

  // The choice made, as the export takes it.
  deform::CAnimationChoice Choice() const;

  uint32_t frames = 12;
  uint32_t framesPerSecond = 12;
  bool bounce = false;
  int format = 0;  // index into kAnimationFormatNames

 private:
  void DoDataExchange(CDataExchange& dx);

  uint32_t openedFrames = 12;
  uint32_t openedFramesPerSecond = 12;
  bool openedBounce = false;
  int openedFormat = 0;
};

}  // namespace editor
