// Deformation files in the editor: saving the lattice, and laying a saved one onto the
// picture shown.

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <thread>

#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"
#include "viewer/Resources.h"

namespace editor {

namespace {

// The path the user chose in the deformation file dialog; none when cancelled.
std::optional<std::string> ChooseDeformationFile(bool open, const image::CRasterImage& raster) {
  platform::FileDialogRequest request;
  request.open = open;
  request.defaultExtension = deform::kDeformationExtension;
  request.filter = kDeformationFilter;
  request.initialDirectory = raster.directory.text ? raster.directory.text : "";
  const auto paths = platform::Services().RunFileDialog(request);
  if (!paths || paths->empty()) return std::nullopt;
  return paths->front();
}

}  // namespace

deform::CDeformation CWarpEditorDlg::CurrentDeformation() const {
  return deform::CaptureDeformation(nodes, latticeRect, displayImage.width, displayImage.height, cellMode,
                            settings.finalizeFilter);
}

void CWarpEditorDlg::OnSaveDeformation() {
  if (ImagesInUse()) return;
  CompletePicture();
  if (!displayImage.valid || !nodes) {
    platform::Services().MessageBox(kLoadImageFirstMessage, "");
    return;
  }
  const auto path = ChooseDeformationFile(false, displayImage.raster);
  if (!path) return;
  std::string problem;
  if (!deform::SaveDeformationFile(*path, CurrentDeformation(), problem)) {
    ReportFileProblem("Could not write the deformation file", path->c_str(), problem);
  }
}

void CWarpEditorDlg::OnLoadDeformation() {
  if (ImagesInUse()) return;
  if (!displayImage.valid || !nodes) {
    platform::Services().MessageBox(kLoadImageFirstMessage, "");
    return;
  }
  const auto path = ChooseDeformationFile(true, displayImage.raster);
  if (!path) return;
  // The file is read on a thread of its own while the window goes on painting and taking input,
  // with the busy progress and its Cancel shown once the read takes longer than a glance.
  deform::CDeformation deformation;
  std::string problem;
  bool loaded = false;
  std::atomic<bool> done{false}, cancel{false};
  std::thread reader([&] {
    try {
      loaded = deform::LoadDeformationFile(*path, deformation, problem, &cancel);
    } catch (const std::bad_alloc&) {
      problem = "There is not enough memory to read the file.";
    }
    done.store(true, std::memory_order_release);
  });
  const auto busyFrom = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!done.load(std::memory_order_acquire)) {
    if (!cancel.load() && std::chrono::steady_clock::now() >= busyFrom && !WaitingForFile()) cancel.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  EndWaitingForFile();
  if (cancel.load()) return;
  if (!loaded) {
    ReportFileProblem("Could not read the deformation file", path->c_str(), problem);
    return;
  }
  LoadDeformation(deformation);
}

bool CWarpEditorDlg::LoadDeformation(const deform::CDeformation& deformation) {
  if (ImagesInUse() || !displayImage.valid || !sourceImage.valid || !nodes) return false;
  deform::CLattice laid;
  deform::LatticeRect rect;
  if (!deform::LayDeformation(deformation, displayImage.width, displayImage.height, 1.0, laid, rect)) return false;

  EndDragStep();
  const image::PixelBox unlikeBefore = unlikeSource;
  DrawCentredMessage(kBackupNotice, nullptr);
  // The load may change the shown picture anywhere, so Undo keeps all of it.
  undoImage.kept.Release();
  undoImage.valid = undoImage.kept.Keep(displayImage, {0, 0, displayImage.width - 1, displayImage.height - 1});
  undoImage.width = displayImage.width;
  undoImage.height = displayImage.height;
  undoImage.colour = displayImage.colour;
  state.UndoTaken();
  nodes.Release();
  nodes.Allocate(deformation.pointsX, deformation.pointsY);
  laid.ForEachNode([this](int i, int j, const deform::LatticeNode& n) { nodes.Node(i, j) = n; });
  latticeRect = rect;
  // The counts and filter are this picture's; the next one opened starts with the session's.
  if (!choicesBeforeDeformation) {
    choicesBeforeDeformation = SessionChoices{settings.cellsX, settings.cellsY, settings.finalizeFilter};
  }
  settings.cellsX = settings.savedCellsX = uint32_t(deformation.pointsX);
  settings.cellsY = settings.savedCellsY = uint32_t(deformation.pointsY);
  cellMode = deformation.cellMode;
  if (settings.finalizeFilter != deformation.finalizeFilter) {
    settings.finalizeFilter = settings.savedFinalizeFilter = deformation.finalizeFilter;
    BuildFinalizeBank();
  }

  // The picture is the starting one with the displaced cells mapped, as a drag from the
  // lattice laid flat would have left it.
  image::CopyRecord(displayImage, sourceImage);
  unlikeSource = {};
  bool moved = false;
  nodes.ForEachNode([&moved](int, int, const deform::LatticeNode& n) { moved = moved || n.moved; });
  dragWritten = {};
  WarpPass(cellMode, false);
  RenderView(nullptr);
  modified = moved;
  if (moved) {
    state.PictureDeformed();
  } else {
    state.PictureReset();
  }
  allowed = {true, moved, moved};
  UpdateCommandStyles();
  // The picture changed where it was unlike the source before and where the pass wrote.
  image::CKeptRegion before;
  const bool kept = undoImage.valid && before.KeepBeneath(displayImage, unlikeBefore.Union(dragWritten), undoImage.kept);
  RecordStep(deform::StepKind::deformation, std::move(before), {}, kept);
  Invalidate(false);
  return true;
}

}  // namespace editor
