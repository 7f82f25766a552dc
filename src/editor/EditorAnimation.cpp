// File/Export Animation: the deformation played over the starting picture, written as an
// animated WebP or GIF.

#include <filesystem>
#include <optional>
#include <string>

#include "deform/AnimationExport.h"
#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"

namespace editor {

namespace {

// The file dialog's only type for the format, and the extension it gives a typed name.
const char* AnimationFilter(image::AnimationFormat format) {
  return format == image::AnimationFormat::kGif ? "GIF animations|*.gif||" : "WebP animations|*.webp||";
}
const char* AnimationExtension(image::AnimationFormat format) {
  return format == image::AnimationFormat::kGif ? "gif" : "webp";
}

}  // namespace

void CWarpEditorDlg::OnExportAnimation() {
  if (ImagesInUse()) return;
  if (!displayImage.valid || !sourceImage.valid || !nodes) {
    platform::Services().MessageBox(kLoadImageFirstMessage, "");
    return;
  }
  // Every frame goes through the finalize's filter.
  if (!engine.CanFilter()) {
    platform::Services().MessageBox(kNoFilterMessage, "");
    return;
  }
  EndDragStep();
  if (animationDialog.DoModal() != platform::IDOK) return;
  animationDialog.KeepChoices();
  const deform::CAnimationChoice choice = animationDialog.Choice();

  const image::CRasterImage& raster = displayImage.raster;
  platform::FileDialogRequest request;
  request.open = false;
  request.filter = AnimationFilter(choice.format);
  request.defaultExtension = AnimationExtension(choice.format);
  request.initialDirectory = raster.directory.text ? raster.directory.text : "";
  if (raster.fileName.text) {
    request.initialFileName =
        std::filesystem::path(raster.fileName.text).stem().string() + "." + AnimationExtension(choice.format);
  }
  const auto paths = platform::Services().RunFileDialog(request);
  if (!paths || paths->empty()) return;
  const std::string& path = paths->front();

  image::AnimationOptions options;
  options.framesPerSecond = choice.framesPerSecond;
  options.quality = jpegQuality;
  options.metadata = raster.metadata;
  // The frames come from the starting picture and the lattice as they stand; the commands that
  // would change either wait until the file is written or the export is cancelled.
  exportingAnimation = true;
  busy = true;
  ShowProgress(true);
  std::string problem;
  const bool written =
      deform::ExportAnimation(engine, CurrentDeformation(), settings.finalizeFilter, sourceImage, path, choice,
                              options, [this](double done) {
                                platform::Services().PumpOneMessage();
                                progressCtrl.SetPos(int(done * 10));
                                return busy;
                              },
                              problem);
  ShowProgress(false);
  busy = false;
  exportingAnimation = false;
  if (written) {
    statusBar.SetPaneText(viewer::kPathPane, "exported " + std::filesystem::path(path).filename().string());
  } else if (!problem.empty()) {
    ReportFileProblem("Could not write the animation", path.c_str(), problem);
  }
}

}  // namespace editor
