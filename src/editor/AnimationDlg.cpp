/*
 * Defines the animation export dialog: its form, the storing of its four choices in the
 * application's settings, and the exchange of those choices with the controls. OnInitDialog
 * snapshots whatever the members hold so Cancel can restore them, then pushes them into the
 * controls. Losing focus and OK read the controls back under the same range checks that
 * ReadKeptChoices applies to stored values. KeepChoices writes the members back to the settings,
 * and Choice converts them for the deformation code.
 */
#include "editor/AnimationDlg.h"

#include "editor/KeptSettings.h"
#include "image/AnimationWriter.h"
#include "platform/Messages.h"
#include "platform/Services.h"

namespace editor {

namespace {

constexpr const char* kFramesSetting = "animationFrames";
constexpr const char* kRateSetting = "animationFramesPerSecond";
constexpr const char* kBounceSetting = "animationBounce";
constexpr const char* kFormatSetting = "animationFormat";

}  // namespace

platform::FormTemplate AnimationTemplate() {
  using Kind = platform::FormControl::Kind;
  platform::FormTemplate t;
  t.id = IDD_EXPORT_ANIMATION;
  t.caption = "Export Animation";
  t.widthUnits = 190;
  t.heightUnits = 78;
  // Each row gives the control's id, kind, position and size in dialog units, and its text. The
  // choice's items are separated by '|' and ordered WebP then GIF, the order Choice maps index 1
  // to GIF by.
  t.controls = {
      {IDC_ANIMATION_FRAMES, Kind::edit, 80, 3, 40, 14, "", false, false},
      {IDC_ANIMATION_RATE, Kind::edit, 80, 20, 40, 14, "", false, false},
      {IDC_ANIMATION_FORMAT, Kind::choice, 80, 37, 44, 14, "WebP|GIF", false, false},
      {IDC_ANIMATION_BOUNCE, Kind::check, 7, 55, 120, 12, "There and back", false, false},
      {platform::IDOK, Kind::defaultButton, 150, 0, 38, 14, "Export", false, false},
      {platform::IDCANCEL, Kind::button, 150, 15, 38, 14, "Cancel", false, false},
      {0, Kind::label, 7, 5, 70, 8, "Frames:", false, false},
      {0, Kind::label, 7, 22, 70, 8, "Frames per second:", false, false},
      {0, Kind::label, 7, 39, 70, 8, "Format:", false, false},
  };
  t.tips = {{IDC_ANIMATION_FRAMES, "Frames from the picture as it is to the whole deformation"},
            {IDC_ANIMATION_BOUNCE, "The animation plays the deformation and back again, so that it loops smoothly"}};
  return t;
}

CAnimationDlg::CAnimationDlg() : CFormDialog(AnimationTemplate()) {}

void CAnimationDlg::ReadKeptChoices() {
  // The stored frames and rate are read within the same bounds DoDataExchange validates.
  ReadKept(kFramesSetting, uint32_t(deform::kLeastAnimationFrames), uint32_t(deform::kMostAnimationFrames), frames);
  ReadKept(kRateSetting, 1u, uint32_t(image::kMostFramesPerSecond), framesPerSecond);
  // Anything but the exact text "true", including a missing setting, leaves bounce off.
  bounce = platform::Services().ReadSetting(kBounceSetting, "") == "true";
  const std::string kept = platform::Services().ReadSetting(kFormatSetting, kAnimationFormatNames[0]);
  // A stored name that matches no entry leaves format as it was; a missing setting defaults to the
  // first name.
  for (size_t i = 0; i < kAnimationFormatNames.size(); ++i) {
    if (kAnimationFormatNames[i] == kept) format = int(i);
  }
}

void CAnimationDlg::KeepChoices() const {
  platform::CServices& services = platform::Services();
  services.WriteSetting(kFramesSetting, std::to_string(frames));
  services.WriteSetting(kRateSetting, std::to_string(framesPerSecond));
  services.WriteSetting(kBounceSetting, bounce ? "true" : "false");
  // format indexes the names directly, so it must lie within their range.
  services.WriteSetting(kFormatSetting, kAnimationFormatNames[size_t(format)]);
}

void CAnimationDlg::DoDataExchange(CDataExchange& dx) {
  ExchangeText(dx, IDC_ANIMATION_FRAMES, frames);
  // Each value is validated right after its text is exchanged, so a failure names the field just
  // read.
  ValidateRange(dx, frames, deform::kLeastAnimationFrames, deform::kMostAnimationFrames);
  ExchangeText(dx, IDC_ANIMATION_RATE, framesPerSecond);
  ValidateRange(dx, framesPerSecond, 1, image::kMostFramesPerSecond);
  ExchangeChoice(dx, IDC_ANIMATION_FORMAT, format, kAnimationFormatNames);
  ExchangeCheck(dx, IDC_ANIMATION_BOUNCE, bounce);
}

bool CAnimationDlg::UpdateData(bool save) {
  CDataExchange dx(*this, save);
  DoDataExchange(dx);
  // dx.failed is the exchange's record of a failed validation, so false keeps the dialog open.
  return !dx.failed;
}

bool CAnimationDlg::OnInitDialog() {
  // This snapshot is what Cancel restores, since focus changes write the members while the dialog
  // is open.
  openedFrames = frames;
  openedFramesPerSecond = framesPerSecond;
  openedBounce = bounce;
  openedFormat = format;
  UpdateData(false);
  GotoItem(IDC_ANIMATION_FRAMES);
  return true;
}

// Every focus loss reads the controls back, so the members follow the edits before OK is pressed.
void CAnimationDlg::OnKillFocus(unsigned) { UpdateData(true); }

void CAnimationDlg::OnOK() {
  // On a failed validation the dialog stays open.
  if (UpdateData(true)) EndDialog(platform::IDOK);
}

void CAnimationDlg::OnCancel() {
  frames = openedFrames;
  framesPerSecond = openedFramesPerSecond;
  bounce = openedBounce;
  format = openedFormat;
  EndDialog(platform::IDCANCEL);
}

deform::CAnimationChoice CAnimationDlg::Choice() const {
  deform::CAnimationChoice choice;
  choice.frames = int(frames);
  choice.framesPerSecond = int(framesPerSecond);
  choice.bounce = bounce;
  // Any index other than 1 gives WebP.
  choice.format = format == 1 ? image::AnimationFormat::kGif : image::AnimationFormat::kWebp;
  return choice;
}

}  // namespace editor
