// The viewer's commands: Load, Save, the zooms, Exit, the cancel button and the centred notice.

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "image/Paths.h"
#include "platform/Services.h"
#include "viewer/Renderer.h"
#include "viewer/Resources.h"
#include "viewer/ViewerDlg.h"

namespace viewer {

namespace {

// Bytes as a person reads them: "12.3 MB".
std::string Amount(uint64_t bytes) {
  char text[32];
  if (bytes >= 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%u bytes", unsigned(bytes));
  }
  return text;
}

// The file name's extension in small letters, without its dot; empty when it has none.
std::string ExtensionOf(const char* path) {
  std::string extension = std::filesystem::path(path ? path : "").extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

void CViewerDlg::ReportFileProblem(const char* what, const char* path, const std::string& cause) {
  std::string text = std::string(what) + "\n" + (path ? path : "");
  if (!cause.empty()) text += "\n" + cause;
  platform::Services().MessageBox(text, "");
}

void CViewerDlg::ShowProgress(bool on) {
  progressCtrl.SetPos(0);
  progressCtrl.Show(on);
  cancelButton.Show(on);
}

bool CViewerDlg::WaitingForFile() {
  if (!fileBusy) {
    fileBusy = true;
    busy = true;
    // No share of the work is known, so the control only shows that something runs.
    progressCtrl.SetRange(0, 0);
    ShowProgress(true);
  }
  // Paints, input and the cancel button's command all arrive here; a bounded number per slice
  // keeps a flood of messages from holding up the file.
  for (int i = 0; i < 64 && platform::Services().PumpOneMessage(); ++i) {
  }
  return busy;
}

void CViewerDlg::EndWaitingForFile() {
  if (!fileBusy) return;
  ShowProgress(false);
  progressCtrl.SetRange(0, 10);
  busy = false;
  fileBusy = false;
}

void CViewerDlg::OnLoad() {
  if (ImagesInUse()) return;
  CompletePicture();
  image::CRasterImage& raster = displayImage.raster;
  const image::CGrowString shownName = raster.fileName, shownDirectory = raster.directory;
  // The dialog's answer, or the path given, names the file being read; unless the picture
  // comes in, the caption and the next Save go on naming the one shown.
  const auto keepShownName = [&] {
    raster.fileName = shownName;
    raster.directory = shownDirectory;
  };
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
    // The window keeps painting and taking input while the helper decodes; Cancel stops it.
    bool cancelled = false;
    raster.decodeLimits.whileWaiting = [this, &cancelled] {
      cancelled = !WaitingForFile();
      return !cancelled;
    };
    // A picture that would take more than half the memory the machine has left is opened only
    // when the person says so; one that would take more is refused with the figures.
    raster.decodeLimits.confirmLargeImage = [](uint64_t needed, uint64_t available) {
      return platform::Services().AskYesNo(image::LargeImageQuestion(needed, available), "");
    };
    loaded = raster.LoadFile(loadPath.c_str(), window.get());
    raster.decodeLimits.whileWaiting = nullptr;
    raster.decodeLimits.confirmLargeImage = nullptr;
    EndWaitingForFile();
    if (cancelled) {
      keepShownName();
      return;
    }
  }
  if (!loaded || !raster.valid) {
    // A cancelled dialog chose nothing and stays silent; a file that was chosen but could not
    // be read is named with the cause, and the picture on screen stays as it was.
    // A large picture the person chose not to open leaves no cause either.
    if (!loaded && raster.chosenFiles.count > 0 && !raster.problem.empty()) {
      ReportFileProblem("Could not read the image file", raster.fileName.text, raster.problem);
    }
    keepShownName();
    return;
  }
  if (!AcceptsImage(raster.width, raster.height)) {
    // The decoder replaced only the raster; the planes still hold the picture shown before,
    // and the screen bitmap is drawn from them again at the same view.
    keepShownName();
    if (displayImage.valid) {
      RenderView(nullptr);
    } else {
      raster.ReleaseBitmap();
    }
    Invalidate(false);
    ImageRefused();
    return;
  }
  // A new picture: nothing reduced from the one before may be shown.
  reducedLevels.Clear();
  switch (image::RasterToRecord(displayImage, colourMode)) {
    case image::RasterToRecordResult::kFilled:
      break;
    case image::RasterToRecordResult::kNoPlaneMemory: {
      const uint64_t planeBytes =
          uint64_t(raster.width) * uint64_t(raster.height) * sizeof(float) * (colourMode ? 3 : 1);
      ReportFileProblem("Not enough memory to show the image file", raster.fileName.text,
                        "The planes of " + std::to_string(raster.width) + " \u00d7 " + std::to_string(raster.height) +
                            " pixels need " + Amount(planeBytes) + ", which could not be had.");
      return;
    }
    case image::RasterToRecordResult::kNotConverted:
      ReportFileProblem("Could not read the image file", raster.fileName.text,
                        "The decoded picture could not be copied into the planes.");
      return;
    case image::RasterToRecordResult::kNoOpacityMemory:
      ReportFileProblem("Not enough memory to show the image file", raster.fileName.text,
                        "The transparency of " + std::to_string(raster.width) + " \u00d7 " +
                            std::to_string(raster.height) + " pixels could not be kept.");
      return;
  }
  const bool withAlpha = displayImage.HasAlpha();
  eightBitNoticeDue = raster.sourceBitsPerChannel > 8;
  sourceExtension = ExtensionOf(raster.fileName.text);
  // The read-out described the picture before.
  lastPixel = {-1, -1};
  for (int pane : {kPixelXPane, kPixelYPane, kColourPane, kSwatchPane}) statusBar.SetPaneText(pane, "");
  ResetView();
  // A photo larger than the view opens whole, drawn anew; otherwise the loaded bitmap is shown
  // as it is, unless it holds a picture with opacity, which is shown over the checkerboard.
  if (!WholeImageVisible()) {
    FitToWindow();
  } else if (withAlpha) {
    RenderView(nullptr);
  }
  UpdateCommandStyles();
  ShowFilePath();
  RememberFile(raster.fileName.text);
  ImageLoaded();
}

void CViewerDlg::ShowFilePath() {
  const image::CRasterImage& raster = displayImage.raster;
  statusBar.SetPaneText(kPathPane, std::string(raster.fileName.text ? raster.fileName.text : "") +
                                       (raster.firstFrameOnly ? kFirstFrameNotice : "") +
                                       (raster.metadataLeftOut ? "; " + std::string(image::kMetadataDamagedNote) : ""));
}

void CViewerDlg::OnSave() {
  if (!displayImage.valid) {
    platform::Services().MessageBox("Nothing to save!", "");
    return;
  }
  if (ImagesInUse()) return;
  if (!ImageShown()) {
    platform::Services().Beep(3333, 33);
    return;
  }
  CompletePicture();
  image::CRasterImage& raster = displayImage.raster;
  if (!raster.valid) return;
  // The file gets the whole picture at its full size, drawn from the planes as zoom 1 draws it,
  // into a bitmap of its own: the view stays as the user left it.
  image::CRasterImage whole;
  {
    const auto window = GetDC();
    const int w = displayImage.width, h = displayImage.height;
    if (!viewer::RenderRegion(displayImage, whole, window.get(), w, h, 0, 0, w - 1, h - 1, 0, 0, w - 1, h - 1)) {
      ReportFileProblem("Could not write the image file", raster.fileName.text,
                        "There is not enough memory to encode the picture.");
      return;
    }
  }
  const image::CGrowString shownName = raster.fileName, shownDirectory = raster.directory;
  raster.saveBitmap = whole.bitmap.get();
  raster.offeredExtension = !lastSavedExtension.empty() ? lastSavedExtension : sourceExtension;
  // The bitmap shows a picture with opacity over a checkerboard; the file gets its own pixels.
  raster.savePixels = ColoursWithOpacity(displayImage);
  // A picture of 16 bits goes to PNG and TIFF with all of them.
  raster.saveDeep = image::DeepSamples(displayImage);
  // The encoder and the disk work on a thread of their own; the window goes on painting.
  raster.whileWriting = [this] { WaitingForFile(); };
  const bool saved = raster.SaveFile("", jpegQuality);
  raster.whileWriting = nullptr;
  raster.saveBitmap = nullptr;
  std::vector<uint8_t>().swap(raster.savePixels);
  std::vector<uint16_t>().swap(raster.saveDeep);
  EndWaitingForFile();
  if (!saved) {
    // Only a cancelled dialog leaves no chosen file behind.
    if (raster.chosenFiles.count > 0) {
      ReportFileProblem("Could not write the image file", raster.fileName.text, raster.problem);
    }
    // No file holds the picture under the name chosen: the caption and the next Save go on
    // naming the file shown.
    raster.fileName = shownName;
    raster.directory = shownDirectory;
    return;
  }
  lastSavedExtension = ExtensionOf(raster.fileName.text);
  std::string said = "saved " + std::string(raster.fileName.text ? raster.fileName.text : "") + " (" +
                     Amount(raster.savedBytes) + ")";
  if (raster.savedFlattened) said += kFlattenedNotice;
  if (!raster.savedLeftOut.empty()) said += "; " + raster.savedLeftOut;
  // Said with the first save of such a picture into a format of 8 bits; the later ones are the
  // same.
  if (raster.savedEightBits && std::exchange(eightBitNoticeDue, false)) said += kEightBitNotice;
  statusBar.SetPaneText(kPathPane, said);
  RememberFile(raster.fileName.text);
  ImageSaved();
}

void CViewerDlg::OnZoomIn() { ZoomIn(); }

void CViewerDlg::OnZoomOut() { ZoomOut(); }

void CViewerDlg::OnFitToWindow() { FitToWindow(); }

void CViewerDlg::OnMouseWheel(unsigned, int delta, int x, int y) {
  wheelRemainder += delta;
  while (wheelRemainder >= platform::WHEEL_DELTA) {
    wheelRemainder -= platform::WHEEL_DELTA;
    ZoomAt(true, x, y);
  }
  while (wheelRemainder <= -platform::WHEEL_DELTA) {
    wheelRemainder += platform::WHEEL_DELTA;
    ZoomAt(false, x, y);
  }
}

void CViewerDlg::OnZoom1x() {
  if (!ImageShown()) {
    platform::Services().Beep(3333, 33);
    return;
  }
  ResetView();
  RenderView(nullptr);
  Invalidate(true);
}

void CViewerDlg::OnExit() {
  // The load or save on the stack below still uses the window.
  if (ImagesInUse()) return;
  RememberPlacement();
  EndDialog(0);
}

void CViewerDlg::OnCancel() {
  RememberPlacement();
  platform::CDialog::OnCancel();
}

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
