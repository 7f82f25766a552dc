// The viewer's commands: Load, Save, the zooms, Exit, the cancel button and the centred notice.

#include <string>

#include "image/Paths.h"
#include "platform/Services.h"
#include "viewer/Resources.h"
#include "viewer/ViewerDlg.h"

namespace viewer {

void CViewerDlg::ReportFileProblem(const char* what, const char* path) {
  platform::Services().MessageBox(std::string(what) + "\n" + (path ? path : ""), "");
}

void CViewerDlg::OnLoad() {
  if (ImagesInUse()) return;
  image::CRasterImage& raster = displayImage.raster;
  bool loaded;
  {
    const auto window = GetDC();
    if (!loadPath.empty()) {
      // A path given to the window counts as the dialog's answer: it is named in a failure
      // and offered by the next dialog.
      raster.chosenFiles.t_DeleteList();
      raster.chosenFiles.Append(image::CGrowString(loadPath.c_str()));
      raster.fileName.Assign(loadPath.c_str());
      raster.directory = image::DirectoryOf(loadPath.c_str());
    }
    loaded = raster.LoadFile(loadPath.c_str(), window.get());
  }
  if (!loaded || !raster.valid) {
    // A cancelled dialog chose nothing and stays silent; a file that was chosen but could not
    // be read is named, and the picture on screen stays as it was.
    if (!loaded && raster.chosenFiles.count > 0) ReportFileProblem("Could not read the image file", raster.fileName.text);
    return;
  }
  if (!displayImage.AllocatePlanes(raster.width, raster.height, colourMode ? 1 : 0, true)) {
    ReportFileProblem("Not enough memory to show the image file", raster.fileName.text);
    return;
  }
  if (!image::RasterToPlanes(raster.bitmap.get(), displayImage.colour, displayImage.grey.data, displayImage.red.data,
                             displayImage.green.data, displayImage.blue.data, displayImage.weightR,
                             displayImage.weightG, displayImage.weightB, 0, 0, raster.width - 1, raster.height - 1, 0,
                             0, 0, 0, raster.width, raster.height)) {
    return;
  }
  ResetView();
  UpdateCommandStyles();
  statusBar.SetPaneText(kPathPane, raster.fileName.text ? raster.fileName.text : "");
  ImageLoaded();
}

void CViewerDlg::OnSave() {
  if (!displayImage.valid) {
    platform::Services().MessageBox("Nothing to save!", "");
    return;
  }
  if (ImagesInUse()) return;
  OnZoom1x();
  image::CRasterImage& raster = displayImage.raster;
  if (!raster.valid) return;
  if (!raster.SaveFile("", 80)) {
    // Only a cancelled dialog leaves no chosen file behind.
    if (raster.chosenFiles.count > 0) ReportFileProblem("Could not write the image file", raster.fileName.text);
    return;
  }
  ImageSaved();
}

void CViewerDlg::OnZoomIn() { ZoomIn(); }

void CViewerDlg::OnZoomOut() { ZoomOut(); }

void CViewerDlg::OnZoom1x() {
  if (!ImageShown()) {
    platform::Services().Beep(3333, 33);
    return;
  }
  ResetView();
  RenderView(nullptr);
  Invalidate(true);
}

void CViewerDlg::OnExit() { EndDialog(0); }

void CViewerDlg::OpenFile(const std::string& path) {
  if (path.empty()) return;
  loadPath = path;
  OnLoad();
  loadPath.clear();
}

void CViewerDlg::OnDropFiles(const std::vector<std::string>& paths) {
  if (!paths.empty()) OpenFile(paths.front());
}

void CViewerDlg::OnCancelButton() { busy = false; }

void CViewerDlg::DrawCentredMessage(const char* text, platform::CDrawContext* dc) {
  if (!text) return;
  std::unique_ptr<platform::CDrawContext> window;
  if (!dc) window = GetDC();
  // The notice always goes through a fresh client context in its default state.
  const auto draw = GetDC();
  if (!draw) return;
  const platform::Rect client = GetClientRect();
  platform::Rect box;
  draw->DrawText(text, box, platform::DT_CALCRECT);
  const int w = box.Width(), h = box.Height();
  const int x = (client.left + client.right) / 2 - w / 2, y = (client.top + client.bottom) / 2 - h / 2;
  box = {x, y, x + w, y + h};
  draw->DrawText(text, box, platform::DT_CENTER);
}

}  // namespace viewer
