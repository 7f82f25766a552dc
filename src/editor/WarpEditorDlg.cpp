// The editor's construction, toolbar, message table, simple mode commands, lattice layout,
// the Configuration command and closing.

#include "editor/WarpEditorDlg.h"

#include <cmath>
#include <cstdlib>

#include "controls/AboutDlg.h"
#include "deform/LatticeCells.h"
#include "deform/Passes.h"
#include "platform/Services.h"
#include "viewer/Resources.h"

namespace editor {

using namespace viewer;

// Sets the decode limits of the shown picture's raster before anything is loaded into it, then
// reads the kept choices; the kernel bank is built last, from whatever settings.finalizeFilter
// holds once the kept settings have been read.
CWarpEditorDlg::CWarpEditorDlg(platform::CDialog* parent)
    : CViewerDlg(parent, IDD_MAIN_WINDOW, IDR_TOOLBAR, IDI_MAIN_ICON) {
  displayImage.raster.decodeLimits.bytesPerPixel = deform::kEditorBytesPerPixel;
  displayImage.raster.decodeLimits.opacityBytesPerPixel = deform::kEditorOpacityBytesPerPixel;
  ReadKeptSettings();
  animationDialog.ReadKeptChoices();
  BuildFinalizeBank();
}

void CWarpEditorDlg::BuildFinalizeBank() {
  // While the build runs, state reports BuildingBank, so ImagesInUse refuses any command
  // dispatched by the pumped messages until BankBuildEnded.
  state.BankBuildStarted();
  // The window goes on painting between the kernels; the engine counts as busy meanwhile.
  engine.BuildKernelBank(deform::FinalizeBank(settings.finalizeFilter), [] { platform::Services().PumpOneMessage(); });
  state.BankBuildEnded();
}

CWarpEditorDlg::~CWarpEditorDlg() {
  // The lattice is released first; the undo and source pictures go only after the window is
  // destroyed.
  nodes.Release();
  // The window goes before the records it shows, so that nothing paints from them meanwhile.
  DestroyWindow();
  undoImage.kept.Release();
  sourceImage.raster.ReleaseBitmap();
  sourceImage.ReleasePlanes();
}

void CWarpEditorDlg::DoDataExchange() { CViewerDlg::DoDataExchange(); }

unsigned CWarpEditorDlg::CommandStyle(unsigned command) const {
  return toolBar.GetButtonStyle(toolBar.CommandToIndex(command));
}

void CWarpEditorDlg::SetCommandStyle(unsigned command, unsigned style) {
  // A style is written only when it differs, so repeated UpdateCommandStyles calls leave unchanged
  // buttons alone.
  if (CommandStyle(command) != style) toolBar.SetButtonStyle(toolBar.CommandToIndex(command), style);
}

void CWarpEditorDlg::UpdateCommandStyles() {
  CViewerDlg::UpdateCommandStyles();
  // enabled maps false to TBBS_DISABLED and true to 0; checked maps true to TBBS_CHECKED. For
  // example, allowed.undo false disables the Undo button.
  auto enabled = [](bool on) { return on ? 0u : unsigned(platform::TBBS_DISABLED); };
  auto checked = [](bool on) { return on ? unsigned(platform::TBBS_CHECKED) : 0u; };
  SetCommandStyle(ID_UNDO, enabled(allowed.undo));
  SetCommandStyle(ID_SHOW_HIDE_LATTICE, platform::TBBS_CHECKBOX | checked(latticeVisible));
  SetCommandStyle(ID_QUAD_MODE, platform::TBBS_CHECKGROUP | checked(cellMode == deform::CellMode::quad));
  SetCommandStyle(ID_TRIANGLE_MODE, platform::TBBS_CHECKGROUP | checked(cellMode == deform::CellMode::triangle));
  SetCommandStyle(ID_SMOOTH_MODE, platform::TBBS_CHECKGROUP | checked(cellMode == deform::CellMode::smooth));
  SetCommandStyle(ID_RESET_IMAGE, enabled(allowed.reset));
  SetCommandStyle(ID_FINALIZE, enabled(allowed.finalize));
  // Edit/Finalize and its keys are available exactly when the button is.
  EnableMenuItem(ID_FINALIZE, allowed.finalize);
  SetCommandStyle(ID_BORDER_TOGGLE, platform::TBBS_CHECKBOX | checked(borderMovable));
  SetCommandStyle(ID_FOLLOW_POINTER, platform::TBBS_CHECKBOX | checked(settings.followPointer));
  SetCommandStyle(ID_CONFIGURATION, 0);
  // Only the button and menu entry whose index equals brushMode are checked; the rest of the group
  // is cleared.
  for (int k = 0; k < deform::kBrushModes; ++k) {
    const bool on = brushMode == deform::BrushMode(k);
    SetCommandStyle(kBrushCommands[k], platform::TBBS_CHECKGROUP | checked(on));
    CheckMenuItem(kBrushCommands[k], on);
  }
  SetCommandStyle(ID_MIRROR_DRAGS, platform::TBBS_CHECKBOX | checked(mirrorDrags));
  CheckMenuItem(ID_MIRROR_DRAGS, mirrorDrags);
}

bool CWarpEditorDlg::CreateToolBar() {
  if (!Exists()) return false;
  toolBar.Create(*this);
  toolBar.LoadToolBar(FindToolBarResource(toolbarId));
  // The six separator commands get the separator style before the other buttons are set from
  // state.
  for (unsigned separator :
       {ID_SEPARATOR_1, ID_SEPARATOR_2, ID_SEPARATOR_3, ID_SEPARATOR_4, ID_SEPARATOR_5, ID_SEPARATOR_6}) {
    SetCommandStyle(separator, platform::TBBS_SEPARATOR);
  }
  UpdateCommandStyles();
  toolBar.Show(true);
  RepositionBars();
  return true;
}

bool CWarpEditorDlg::OnWndMsg(const platform::Message& message) {
  // The signed halves of lParam give the pointer position, which goes negative left of or above
  // the client area; only the mouse cases use it.
  const int x = platform::SignedLow(message.lParam), y = platform::SignedHigh(message.lParam);
  // Whatever works on the picture works on the deformed one, so the original gives way first.
  if (showingOriginal) {
    switch (message.message) {
      case platform::WM_RBUTTONDOWN:
      case platform::WM_LBUTTONDOWN:
      case platform::WM_KEYDOWN:
      case platform::WM_DROPFILES: ShowOriginal(false); break;
      case platform::WM_COMMAND:
        // Any command but Show Original brings the deformed picture back first; Show Original
        // itself toggles in OnCommand.
        if (platform::LowWord(intptr_t(message.wParam)) != ID_SHOW_ORIGINAL) ShowOriginal(false);
        break;
      default: break;
    }
  }
  switch (message.message) {
    case platform::WM_RBUTTONDOWN: OnRButtonDown(unsigned(message.wParam), x, y); return true;
    case platform::WM_RBUTTONUP: OnRButtonUp(unsigned(message.wParam), x, y); return true;
    // Leaving the window hides the outline, keeping the last pointer position.
    case platform::WM_MOUSELEAVE: MoveBrushOutline(false, brushAt.x, brushAt.y); return true;
    case platform::WM_KEYDOWN:
      // Messages dispatched inside the finalize pass skip pre-translation, where Escape closes
      // the window; during the pass it is honoured here.
      if (state.Finalizing() && message.wParam == platform::VK_ESCAPE) {
        OnCancel();
        return true;
      }
      // Escape stops an export as the cancel button does.
      if (exportingAnimation && message.wParam == platform::VK_ESCAPE) {
        OnCancelButton();
        return true;
      }
      return CViewerDlg::OnWndMsg(message);
    default: return CViewerDlg::OnWndMsg(message);
  }
}

bool CWarpEditorDlg::OnCommand(unsigned command) {
  switch (command) {
    case ID_FILE_LOAD: OnLoad(); return true;
    case ID_FILE_SAVE: OnSave(); return true;
    case ID_CONFIGURATION: OnConfiguration(); return true;
    case ID_QUAD_MODE: OnQuadMode(); return true;
    case ID_TRIANGLE_MODE: OnTriangleMode(); return true;
    case ID_SMOOTH_MODE: OnSmoothMode(); return true;
    case ID_FOLLOW_POINTER: OnFollowPointer(); return true;
    case ID_RESET_IMAGE: OnResetImage(); return true;
    case ID_SHOW_HIDE_LATTICE: OnShowHideLattice(); return true;
    case ID_UNDO: OnUndo(); return true;
    case ID_EDIT_UNDO: OnHistoryUndo(); return true;
    case ID_EDIT_REDO: OnHistoryRedo(); return true;
    case ID_FINALIZE: OnFinalize(); return true;
    case ID_BORDER_TOGGLE: OnBorderToggle(); return true;
    case ID_HELP_ABOUT: OnAbout(); return true;
    case ID_FILE_LOAD_DEFORMATION: OnLoadDeformation(); return true;
    case ID_FILE_SAVE_DEFORMATION: OnSaveDeformation(); return true;
    case ID_FILE_EXPORT_ANIMATION: OnExportAnimation(); return true;
    case ID_SHOW_ORIGINAL: ShowOriginal(!showingOriginal); return true;
    case ID_MIRROR_DRAGS: OnMirrorDrags(); return true;
    case ID_UNPIN_ALL: OnUnpinAll(); return true;
    default:
      // Brush commands are matched last: index k of kBrushCommands selects BrushMode(k).
      for (int k = 0; k < deform::kBrushModes; ++k) {
        if (command == kBrushCommands[k]) {
          OnBrush(deform::BrushMode(k));
          return true;
        }
      }
      return CViewerDlg::OnCommand(command);
  }
}

void CWarpEditorDlg::OnQuadMode() { ChooseCellMode(deform::CellMode::quad); }

void CWarpEditorDlg::OnTriangleMode() { ChooseCellMode(deform::CellMode::triangle); }

void CWarpEditorDlg::OnSmoothMode() { ChooseCellMode(deform::CellMode::smooth); }

void CWarpEditorDlg::OnFollowPointer() {
  // The same setting as the dialog's check box, kept the same way.
  settings.followPointer = !settings.followPointer;
  settings.savedFollowPointer = settings.followPointer;
  KeepWarpSettings();
  UpdateCommandStyles();
  // PullInImagePixels depends on followPointer, so the reach pane and the outline at the last
  // pointer position are refreshed.
  ShowPullReach();
  MoveBrushOutline(brushOver, brushAt.x, brushAt.y);
}

void CWarpEditorDlg::OnBrush(deform::BrushMode mode) {
  // A drag under way keeps the brush it began with.
  brushMode = mode;
  KeepBrush();
  UpdateCommandStyles();
}

void CWarpEditorDlg::OnMirrorDrags() {
  mirrorDrags = !mirrorDrags;
  KeepBrush();
  UpdateCommandStyles();
  // The axis shows while mirroring is on.
  Invalidate(false);
}

void CWarpEditorDlg::OnUnpinAll() {
  // A drag still pending becomes its own step first, so the unpin is recorded separately; if
  // nothing was pinned, no step is recorded and nothing is redrawn.
  if (ImagesInUse() || !nodes) return;
  EndDragStep();
  if (deform::UnpinAll(nodes).Empty()) return;
  // A step is recorded only over a valid picture whose history has begun.
  if (displayImage.valid && !history.Empty()) RecordStep(deform::StepKind::unpinAll);
  Invalidate(false);
}

void CWarpEditorDlg::ChooseCellMode(deform::CellMode mode) {
  cellMode = mode;
  KeepCellMode();
  UpdateCommandStyles();
  Invalidate(false);
}

void CWarpEditorDlg::OnShowHideLattice() {
  // The flag is read from the button's checked style rather than flipped, so it always matches
  // what the button shows.
  latticeVisible = (CommandStyle(ID_SHOW_HIDE_LATTICE) & platform::TBBS_CHECKED) != 0;
  Invalidate(false);
}

void CWarpEditorDlg::ShowOriginal(bool on) {
  if (on == showingOriginal) return;
  // The starting picture is shown in place of the deformed one only when both are valid and alike
  // in size and colour, and nothing else is using the pictures.
  if (on && (ImagesInUse() || dragging || !ImageShown() || !displayImage.valid || !sourceImage.valid ||
             sourceImage.width != displayImage.width || sourceImage.height != displayImage.height ||
             sourceImage.colour != displayImage.colour)) {
    return;
  }
  showingOriginal = on;
  // RenderView draws from ShownPicture, which now follows showingOriginal.
  RenderView(nullptr);
  Invalidate(false);
}

void CWarpEditorDlg::OnAbout() {
  controls::CAboutDlg about(nullptr);
  about.DoModal();
}

void CWarpEditorDlg::OnBorderToggle() { borderMovable = (CommandStyle(ID_BORDER_TOGGLE) & platform::TBBS_CHECKED) != 0; }

bool CWarpEditorDlg::LayLattice(bool keepMarks) {
  struct Marks {
    bool pinned, selected;
  };
  std::vector<Marks> marks;
  const int oldX = PointsX(), oldY = PointsY();
  // Marks are kept only when the point counts have not changed, because they are saved and
  // restored by position in the walk order.
  keepMarks = keepMarks && oldX == int(settings.cellsX) && oldY == int(settings.cellsY);
  const bool axisSet = keepMarks && nodes.MirrorAxisSet();
  double axisShare = 0.0;
  if (keepMarks) {
    nodes.ForEachNode([&marks](int, int, const deform::LatticeNode& n) { marks.push_back({n.pinned, n.selected}); });
    // The axis stands where it stood within the rectangle, which a move may have resized.
    const double left = nodes.Node(1, 1).restX, right = nodes.Node(oldX, 1).restX;
    // Example: rest columns from 100 to 500 with the axis at 200 give a share of 0.25; on a new
    // lattice from 0 to 800 the axis lands at 200. A zero-width lattice puts it in the middle.
    axisShare = right > left ? (nodes.MirrorAxis(latticeRect) - left) / (right - left) : 0.5;
  }
  // The old lattice is released before the range check, so out-of-range counts leave no lattice at
  // all.
  nodes.Release();
  const uint32_t pointsX = settings.cellsX, pointsY = settings.cellsY;
  if (pointsX < deform::kMinLatticePoints || pointsY < deform::kMinLatticePoints || pointsX > deform::kMaxLatticePoints ||
      pointsY > deform::kMaxLatticePoints) {
    return false;
  }
  if (!nodes.Allocate(int(pointsX), int(pointsY))) return false;
  const deform::LatticeRect& r = latticeRect;
  // The step is the rectangle's extent over the gaps between points: for 0..300 with 4 points it
  // is 100, so nodes sit at 0, 100, 200 and 300. abs and min allow a rectangle given with its
  // sides reversed.
  const double stepX = std::abs(r.right - r.left) / double(pointsX - 1);
  const double stepY = std::abs(r.bottom - r.top) / double(pointsY - 1);
  const int left = std::min(r.left, r.right), top = std::min(r.top, r.bottom);
  nodes.ForEachNode([&](int i, int j, deform::LatticeNode& n) {
    // Node indices start at 1; current, base and rest positions are set equal, so the lattice
    // starts flat with nothing moved.
    n.x = n.baseX = n.restX = left + (i - 1) * stepX;
    n.y = n.baseY = n.restY = top + (j - 1) * stepY;
    n.weight = 0.0;
    n.moved = false;
  });
  if (keepMarks) {
    size_t k = 0;
    // The walk visits nodes in the order the marks were saved, and the counts are equal here, so
    // each mark returns to its own node.
    nodes.ForEachNode([&](int, int, deform::LatticeNode& n) {
      n.pinned = marks[k].pinned;
      n.selected = marks[k].selected;
      ++k;
    });
    if (axisSet) {
      const double l = nodes.Node(1, 1).restX, r = nodes.Node(PointsX(), 1).restX;
      nodes.SetMirrorAxis(l + axisShare * (r - l));
    }
  }
  return true;
}

void CWarpEditorDlg::OnConfiguration() {
  // The dialog's fields change the point counts as the focus moves; a running finalize walks
  // the lattice, so the settings wait until it has finished.
  if (ImagesInUse()) return;
  // A pending drag becomes a step before the modal dialog opens, so it is not merged with the
  // settings change.
  EndDragStep();
  const int result = settings.DoModal();
  if (result == platform::IDOK) KeepWarpSettings();
  if (result == platform::IDOK) choicesBeforeDeformation.reset();
  // The lattice is laid again only when the counts differ from the saved ones; with different
  // counts, LayLattice drops the marks.
  if (result == platform::IDOK && (settings.cellsX != settings.savedCellsX || settings.cellsY != settings.savedCellsY)) {
    LayLattice();
    if (displayImage.valid && !history.Empty()) RecordStep(deform::StepKind::settings);
  }
  // The reach pane is refreshed even when the dialog is cancelled.
  ShowPullReach();
  if (result == platform::IDOK && settings.finalizeFilter != settings.savedFinalizeFilter) {
    // The new filter is stored by name, and the bank is rebuilt so that the next finalize uses it.
    platform::Services().WriteSetting(kFinalizeFilterSetting, kFinalizeFilterNames[size_t(settings.finalizeFilter)]);
    BuildFinalizeBank();
  }
  Invalidate(false);
}

bool CWarpEditorDlg::MayDiscardWork(const char* question) {
  // With no unsaved work, this returns true without asking.
  return !state.UnsavedWork() || platform::Services().AskYesNo(question, "");
}

bool CWarpEditorDlg::MayClose() {
  // Both paths return false: the close happens later, after the pass ends and sees
  // closeAfterFinalize.
  if (state.Finalizing()) {
    // This runs inside the pass, which must end before the window can; stopping it is what
    // the cancel button does, and the pass's caller then closes.
    if (platform::Services().AskYesNo(kStopFinalizeQuestion, "")) {
      closeAfterFinalize = true;
      OnCancelButton();
    }
    return false;
  }
  // A kernel-bank build, an export or a drag completion also blocks closing, without any question
  // being asked.
  if (ImagesInUse()) return false;
  return MayDiscardWork();
}

void CWarpEditorDlg::OnExit() {
  if (MayClose()) CViewerDlg::OnExit();
}

void CWarpEditorDlg::OnCancel() {
  if (MayClose()) CViewerDlg::OnCancel();
}

}  // namespace editor
