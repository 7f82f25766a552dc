#pragma once
// The program's main window: the viewer extended with the deformation lattice, the source and
// undo pictures, the warp settings and the resampling engine, and the commands that drag,
// undo, reset, finalize and save.

#include <cstdint>
#include <optional>
#include <vector>

#include "deform/Brush.h"
#include "deform/Deformation.h"
#include "deform/History.h"
#include "deform/Lattice.h"
#include "deform/LatticeNode.h"
#include "deform/Marks.h"
#include "deform/Picture.h"
#include "deform/Pull.h"
#include "deform/Session.h"
#include "editor/AnimationDlg.h"
#include "editor/EditorState.h"
#include "editor/WarpSettingsDlg.h"
#include "image/ImageRecord.h"
#include "image/KeptRegion.h"
#include "platform/DrawContext.h"
#include "viewer/ViewerDlg.h"
#include "warp/ResampleEngine.h"

namespace editor {

// The texts the editor shows.
inline constexpr const char* kWelcomeNotice = "Load an image and have fun with Meshmorph!";
// The line under the welcome notice: how to open a photo.
inline constexpr const char* kOpenPhotoHint = "Open a photo with File \u2192 Load (Ctrl+O), or drop one here.";
inline constexpr const char* kBackupNotice = "Backuping image, wait...";
inline constexpr const char* kUndoNotice = "Undoing, wait...";
inline constexpr const char* kFinalizeNotice = "Finalizing, wait...";
inline constexpr const char* kTooSmallMessage = "Image too small!";
inline constexpr const char* kLoadHelpMessage =
    "You can deform the image now with rightbutton-dragging.\r\n\r\nIf you finished, you have to press the 'F' "
    "toolbar-button to finalize\r\nthe transformation and to prepare the deformed image form saving.\r\n\r\nYou can "
    "move/size the lattice with the arrows/shift+arrows.";
inline constexpr const char* kFinalizedMessage = "Now you can save the deformed image in File/Save!";
inline constexpr const char* kFinalizeFirstMessage =
    "         The deformed image must be finalized by the 'F' button!\r\nFinalizing is an important method to get a "
    "high-quality deformed image.";
inline constexpr const char* kNoFilterMessage =
    "The image cannot be finalized: the interpolation filter could not be prepared (not enough memory).\r\nThe "
    "picture is left as it is.";
inline constexpr const char* kDiscardQuestion = "The deformed image has not been saved.\r\nQuit and discard it?";
inline constexpr const char* kOpenDiscardQuestion =
    "The deformed image has not been saved.\r\nOpen another picture and discard it?";
// The status bar's answers of Edit/Undo and Edit/Redo that did nothing.
inline constexpr const char* kNothingToUndo = "Nothing to undo";
inline constexpr const char* kNothingToRedo = "Nothing to redo";
// The status bar's note after Shift+Ctrl+click, followed by the column's number.
inline constexpr const char* kMirrorAxisNotice = "Mirror axis on lattice column ";
inline constexpr const char* kStopFinalizeQuestion = "The image is being finalized.\r\nStop finalizing and close?";
inline constexpr const char* kLoadImageFirstMessage = "Load an image first: a deformation is laid onto the picture shown.";
inline constexpr const char* kDeformationFilter = "Meshmorph deformations (*.mmwarp)|*.mmwarp|all files|*||";

// The pull's reach is where a point's weight has fallen to this share of the weight under the
// pointer; [ and ] multiply or divide Localness by the step, within the range the settings
// accept (with a floor above 0, where the reach would have no end).
inline constexpr double kReachWeight = 0.1;
inline constexpr double kLocalnessStep = 1.25;
inline constexpr double kSmallestSteppedLocalness = 1e-6;
inline constexpr double kLargestLocalness = 1.0;
// An outline larger than this many client pixels could not be seen whole and is not drawn.
inline constexpr double kLargestOutline = 20000.0;
inline constexpr platform::ColorRef kOutlineDark = platform::MakeRgb(0, 0, 0);
inline constexpr platform::ColorRef kOutlineLight = platform::MakeRgb(255, 255, 255);
// The marks of pinned and selected nodes, the mirror axis and the selection rectangle: dark
// and light together, so that they show on any picture.
inline constexpr platform::ColorRef kMarkDark = platform::MakeRgb(0, 0, 0);
inline constexpr platform::ColorRef kMarkLight = platform::MakeRgb(255, 255, 255);
inline constexpr platform::ColorRef kSelectedColour = platform::MakeRgb(0, 102, 255);
// A click picks the node within this many screen points of it (times the screen's device
// pixels per point); a Shift-drag shorter than this along both axes is a click.
inline constexpr int kPickReach = 8;
inline constexpr int kLeastBand = 3;
// One arrow press moves the selected nodes this many image pixels, with Shift the second.
inline constexpr int kSelectionStep = 1;
inline constexpr int kSelectionShiftStep = 10;

// The distance from the pointer, in the pull's own pixels, at which the weight has fallen to
// kReachWeight of its value under the pointer; unbounded for a localness of 0.
double PullReach(double localness);
// Localness one step of [ (more local) or ] (less local) from the value.
double SteppedLocalness(double localness, bool moreLocal);

class CWarpEditorDlg : public viewer::CViewerDlg {
 public:
  explicit CWarpEditorDlg(platform::CDialog* parent = nullptr);
  ~CWarpEditorDlg() override;

  void DoDataExchange() override;
  bool PreTranslateMessage(const platform::Message& message) override;
  bool CreateToolBar() override;
  bool OnWndMsg(const platform::Message& message) override;
  bool OnCommand(unsigned command) override;
  // True while the finalize pass runs, or the kernel bank it reads is being rebuilt: commands
  // dispatched from inside either must not release or replace the pictures or the lattice, nor
  // finalize through a half-built bank.
  bool ImagesInUse() const override {
    return state.Finalizing() || state.BuildingBank() || engine.Busy() || exportingAnimation || completingDrag ||
           CViewerDlg::ImagesInUse();
  }

  // ---- lattice
  // Lays the lattice flat over latticeRect with the settings' point counts; false, leaving no
  // lattice, when the counts are out of range or the lattice cannot be allocated. With the
  // same counts as before and keepMarks, the pins and the selection stay on their nodes and a
  // set mirror axis keeps its place within the rectangle: they belong to the picture, which a
  // move of the whole lattice does not change.
  bool LayLattice(bool keepMarks = true);
  // Points along X and Y of the lattice as laid (0 without one).
  int PointsX() const { return nodes.PointsX(); }
  int PointsY() const { return nodes.PointsY(); }
  deform::LatticeNode& Node(int i, int j) { return nodes.Node(i, j); }

  // ---- drag and keys
  void OnRButtonDown(unsigned flags, int x, int y);
  void OnRButtonUp(unsigned flags, int x, int y);
  void OnMouseMove(unsigned flags, int x, int y) override;
  void OnLButtonUp(unsigned flags, int x, int y) override;
  // Ctrl pins or unpins the node under the pointer, Shift+Ctrl puts the mirror axis on its
  // column, Shift begins a selection rectangle; without either the view pans.
  void OnLButtonDown(unsigned flags, int x, int y) override;
  bool BeginDrag();
  // The box a drag may write: the lattice rectangle with a pixel around it, or the whole
  // picture when the border moves.
  image::PixelBox DragReach() const;
  bool MoveLattice(int dx, int dy, int dw, int dh);

  // ---- warp pass: live (moved cells, nearest pixel, dirty box re-rendered) or finalize
  // (every displaced cell through the kernel bank, whole view re-rendered). False when there is
  // no lattice or no undo picture, and when a finalize was cancelled.
  bool WarpPass(deform::CellMode mode, bool finalize);

  // ---- the drag that computes what the view shows (EditorDragView.cpp)
  // During a drag the passes compute only what the view shows (deform::CSession::ScreenPass):
  // at a zoom drawn from a reduced level, the level's pixels; otherwise the shown part of the
  // picture. The picture is completed on release and before anything else reads it.
  // What the view shows now, for a screen pass.
  deform::CDragView DragView();
  // Completes the picture the drag left (CSession::CompleteDrag), brings the reduced levels
  // back to it and redraws what changed. With letMessagesThrough one waiting message is let
  // through between slices of about 10 ms, every command that would read or change the
  // pictures being refused meanwhile; a view changed meanwhile is drawn anew at the end.
  void CompleteDrag(bool letMessagesThrough);
  void CompletePicture() override { CompleteDrag(false); }
  // Renders the bitmap pixels that show the image pixels of box (clipped to the view), from the
  // kept level as it stands when fromLevel, the picture having changed there otherwise.
  void ShowChangedBox(image::PixelBox box, bool fromLevel);
  bool completingDrag = false;
  bool viewChangedWhileCompleting = false;
  // Block means of the starting picture, which a drag far out maps its cells from; forgotten
  // whenever the starting picture changes (load, finalize, a step of the history over it).
  viewer::CReducedLevels committedLevels;
  // The last pass was a finalize the user cancelled; it left everything as it was.
  bool FinalizeCancelled() const { return state.FinalizeCancelled(); }

  // ---- backups, undo, reset, finalize, save
  void OnLoad() override;
  void OnUndo();
  void OnResetImage();
  void OnFinalize();
  void OnSave() override;

  // ---- deformation files
  // File/Load Deformation...: asks for a .mmwarp file and lays it onto the picture; a file that
  // cannot be read or is not a valid deformation is named with the reason, and nothing changes.
  void OnLoadDeformation();
  // File/Save Deformation...: writes the lattice as it stands (counts, rectangle, rest and
  // current positions relative to the picture's size, cell mode, finalize filter).
  void OnSaveDeformation();
  // Lays a deformation onto the shown picture as one step: the display is kept for Undo, the
  // lattice is laid as the deformation gives it (scaled to this picture, bases at rest, so
  // that Undo brings back the picture before with the lattice flat), the mode and finalize
  // filter are taken over, and the displaced cells are shown live, ready to finalize. False,
  // changing nothing, without a picture or while a pass uses the pictures.
  bool LoadDeformation(const deform::CDeformation& deformation);
  // The lattice as it stands, as a deformation of the shown picture.
  deform::CDeformation CurrentDeformation() const;
  // File/Export Animation...: asks for the frames, their rate, there and back and the format,
  // then for the file, and writes the deformation played over the starting picture, frame by
  // frame with the busy progress and its Cancel; the picture and the lattice stay as they are.
  void OnExportAnimation();

  // ---- history (Edit menu): every drag, lattice move, reset and finalize since the load
  void OnHistoryUndo();
  void OnHistoryRedo();
  const deform::CEditHistory& History() const { return history; }
  // The byte budget of the samples and states the history keeps.
  void SetHistoryBudget(size_t bytes) { history.budget = bytes; }

  // ---- simple commands, settings, closing
  void OnQuadMode();
  void OnTriangleMode();
  void OnSmoothMode();
  // The toolbar's toggle of the setting that keeps the pressed picture point under the pointer.
  void OnFollowPointer();
  void OnShowHideLattice();
  void OnBorderToggle();
  // The Lattice menu's brushes, Mirror Drags and Unpin All.
  void OnBrush(deform::BrushMode mode);
  void OnMirrorDrags();
  void OnUnpinAll();
  void OnConfiguration();
  // Help/About: the About box, run modally.
  void OnAbout();
  void OnExit() override;
  void OnCancel() override;
  // The load step: lattice, buttons and the starting picture for the file just loaded.
  void ImageLoaded() override;
  void ImageSaved() override { state.PictureSaved(); }
  bool AcceptsImage(int width, int height) const override;
  void ImageRefused() override;
  // The picture holds a deformation or a finalize not yet written to a file.
  bool UnsavedWork() const { return state.UnsavedWork(); }
  bool PictureUnsaved() const override { return state.UnsavedWork(); }

  // ---- before and after
  // Shows the starting picture (as loaded or last finalized) in place of the deformed one, or
  // the deformed one again; the lattice and the outline are hidden meanwhile. Refused while a
  // drag or a long operation uses the pictures.
  void ShowOriginal(bool on);
  image::CImageRecord& ShownPicture() override { return showingOriginal ? sourceImage : displayImage; }
  bool showingOriginal = false;

  // ---- the pull's reach
  // The drag and its reach are measured in image pixels: by the setting, or because the
  // picture follows the pointer.
  bool PullInImagePixels() const { return settings.pullInImagePixels || settings.followPointer; }
  // The pull's falloff and gain, from the settings and the border button.
  deform::CPullSettings PullSettings() const;
  // In client pixels: the reach as the settings measure it, scaled by the zoom when they
  // measure in image pixels.
  double PullReachOnScreen() const;
  // [ and ]: one Localness step, shown in the status bar and by the outline.
  void StepLocalness(bool moreLocal);
  // The status bar's pane of Localness and the reach.
  void ShowPullReach();
  // Draws the outline at the pointer when it is over the picture, and puts back what lay
  // under the one drawn before.
  void MoveBrushOutline(bool over, int x, int y);
  void DrawBrushOutline(platform::CDrawContext* dc);
  platform::Rect BrushOutlineBox() const;
  bool brushOver = false;
  platform::Point brushAt;

  // ---- overlay
  bool DrawLattice(platform::CDrawContext* dc);
  // Shows a drag step: the image and the overlay, only where either changed when the screen
  // still holds what the previous step left there, all of the view otherwise.
  void PaintDragStep(platform::CDrawContext* dc);
  void DrawLine(platform::CDrawContext* dc, int x1, int y1, int x2, int y2);
  // The marks of pinned and selected nodes at their places of the last DrawLattice, and the
  // mirror axis while mirroring is on.
  void DrawMarks(platform::CDrawContext* dc);
  // The Shift-drag's rectangle while it is drawn.
  void DrawSelectionBand(platform::CDrawContext* dc);
  void OnPaint() override;

  // Builds the kernel bank of the finalize filter the settings name.
  void BuildFinalizeBank();

  // Toolbar styles by command.
  unsigned CommandStyle(unsigned command) const;
  // Sets every toolbar button from the editor's state: the zooms from the shown image, the
  // check boxes and the mode group from their flags, Undo, Reset Image and Finalize from what
  // the last command allowed. The menu's entries are always available.
  void UpdateCommandStyles() override;

  // The picture under deformation: the starting picture, the lattice, the pull, the engine, the
  // undo picture and the history; the members below of the same names are its parts.
  deform::CSession session{displayImage};
  image::CImageRecord& sourceImage = session.committed;
  deform::CUndoPicture& undoImage = session.undo;
  // The whole undo picture, as Undo would show it; false when there is none.
  bool ComposeUndoPicture(image::CImageRecord& whole) const { return session.ComposeUndoPicture(whole); }
  CWarpSettingsDlg settings;
  CAnimationDlg animationDialog;
  warp::CResampleEngine& engine = session.engine;
  bool latticeVisible = true;
  bool borderMovable = false;
  bool dragging = false;
  platform::Point pressPoint;
  bool shiftDown = false;
  double arrowStep = 1.0;
  platform::ColorRef handleColour = 0x0000FF;
  platform::ColorRef latticeColour = 0x808080;
  deform::CellMode cellMode = deform::CellMode::quad;
  deform::CLattice& nodes = session.nodes;
  deform::LatticeRect latticeRect;
  bool finalized = false;
  bool modified = false;
  // What the right-button drag does, and whether it acts also mirrored about the axis.
  deform::BrushMode brushMode = deform::BrushMode::pull;
  bool mirrorDrags = false;
  // The drag under way moves the selection (a right-button press with nodes selected).
  bool selectionDragging = false;
  // R and S held turn the selection drag into a rotation or a scaling.
  bool rotateHeld = false;
  bool scaleHeld = false;
  // The Shift-drag's rectangle, from its press to the pointer, in client pixels.
  bool selecting = false;
  platform::Point bandFrom, bandTo;

  // ---- pins, the mirror axis and the selection, at a client point
  // The node nearest the client point within the pick reach; false when none is.
  bool NodeAt(int x, int y, int& i, int& j) const;
  void TogglePinAt(int x, int y);
  void SetMirrorAxisAt(int x, int y);
  // Ends the Shift-drag: a short one toggles the node under the pointer, a longer one adds the
  // nodes inside its rectangle to the selection.
  void EndSelectionBand(int x, int y);
  // Escape: the selection is dropped; false when there was none.
  bool ClearNodeSelection();
  // The arrow keys with a selection: the selected nodes move by (dx, dy) image pixels, as one
  // step.
  void MoveSelection(int dx, int dy);
  // Device pixels per screen point, whole, at least 1: the size of a mark's unit.
  int MarkScale() const;

 private:
  void SetCommandStyle(unsigned command, unsigned style);
  bool FinalizePass(deform::CellMode mode);
  void ChooseCellMode(deform::CellMode mode);
  bool KeepUndoOver(const image::PixelBox& box) { return session.KeepUndoOver(box); }
  image::PixelBox& unlikeSource = session.unlikeCommitted;
  // Closing asks before discarding unsaved work; during a finalize it first asks whether to
  // stop it, and closes once the pass has put everything back.
  bool MayClose();
  // Asks the question before unsaved work is thrown away; true when there is none or the user
  // agrees.
  bool MayDiscardWork(const char* question = kDiscardQuestion);
  // A close the user asked for while a finalize ran, carried out when the pass has ended.
  bool closeAfterFinalize = false;
  // An animation is being written from the starting picture and the lattice.
  bool exportingAnimation = false;

  // ---- choices kept between runs
  // A loaded deformation's point counts and finalize filter are its picture's: the session's
  // own wait here until the next picture is opened, unless the settings dialog is accepted
  // meanwhile, which makes the values it shows the session's.
  struct SessionChoices {
    uint32_t pointsX = 0, pointsY = 0;
    int finalizeFilter = 0;
  };
  std::optional<SessionChoices> choicesBeforeDeformation;
  void ReadKeptSettings();
  void KeepWarpSettings();
  void KeepCellMode();
  void KeepBrush();

  // ---- history
  // Records the editor's state as a step after the current one, with the samples the step
  // wrote over in the shown and the starting picture.
  // Without kept (the samples could not be had) the history starts anew from here.
  void RecordStep(deform::StepKind kind, image::CKeptRegion shownBefore = {}, image::CKeptRegion sourceBefore = {},
                  bool kept = true);
  deform::CEditorSnapshot TakeSnapshot() const;
  void RestoreSnapshot(const deform::CEditorSnapshot& snapshot);
  // The status bar's first pane says what Edit/Undo or Edit/Redo did, until the next step.
  bool historyNoticeShown = false;
  // A drag that changed the picture becomes a step when it ends, or when another command
  // comes first.
  // With letMessagesThrough, one waiting message is let through now and then while the step
  // gathers what the drag wrote over.
  void EndDragStep(bool letMessagesThrough = false);
  // Undo (to index, one before the current) or Redo (index one after).
  void StepTo(size_t index, bool undoing);
  deform::CEditHistory& history = session.history;
  // The box the current drag's passes wrote, and whether they wrote at all.
  image::PixelBox& dragWritten = session.pullWritten;
  bool dragDeformed = false;
  // The step the drag under way becomes: a brush's drag or a move of the selection.
  deform::StepKind dragKind = deform::StepKind::drag;
  // The box the last finalize pass wrote, and the shown picture's samples there before it.
  image::CKeptRegion finalizeBefore;
  image::PixelBox finalizeWritten;
  bool finalizeKept = false;

  CEditorState state;
  // Which of Undo, Reset Image and Finalize the last command left available.
  struct CommandsAllowed {
    bool undo = false;
    bool reset = false;
    bool finalize = false;
  } allowed;
  // What the last drag step left on the screen: every node's screen position and whether it
  // had a handle, and the window's count of drawing contexts after it, which tells whether
  // anyone has drawn since.
  struct OverlayMark {
    int x = 0, y = 0;
    bool handle = false;
    bool operator==(const OverlayMark&) const = default;
  };
  std::vector<OverlayMark> dragOverlay;
  unsigned long dragOverlayDrawn = 0;
  // The client rectangle the last live pass rendered anew (empty when none).
  platform::Rect liveDirty;
  // Where the brush outline was last drawn (empty when none is on the screen).
  platform::Rect brushDrawn;
};

}  // namespace editor
