#pragma once
// The viewer dialog: a resizable window with a toolbar along the top, an eight-pane status bar
// along the bottom and between them the display image at a zoom. It owns the display image,
// the zoom and pan state, and the commands Load, Save, the zooms and Exit. The editor derives
// from it: it replaces CreateToolBar, extends PreTranslateMessage and puts its own handlers in
// front of these through OnWndMsg and OnCommand.

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageRecord.h"
#include "platform/qt/ControlBars.h"
#include "platform/qt/Dialog.h"
#include "viewer/RecentFiles.h"
#include "viewer/Renderer.h"
#include "viewer/ViewRect.h"
#include "viewer/ViewerStatusBar.h"

namespace viewer {

// Added to the status bar's "saved ..." when a save changed what the picture holds.
inline constexpr const char* kFlattenedNotice = "; transparency flattened onto white";
inline constexpr const char* kEightBitNotice = "; written with 8 bits per channel";
// Added to the loaded file's name when the file is an animation.
inline constexpr const char* kFirstFrameNotice = "; only the first frame was loaded";
// How the viewer's choices are kept between runs.
inline constexpr const char* kJpegQualitySetting = "jpegQuality";
inline constexpr const char* kLastFolderSetting = "lastFolder";
inline constexpr const char* kWindowSetting = "window";
inline constexpr const char* kRecentFilesSetting = "recentFiles";
inline constexpr const char* kSmoothViewSetting = "smoothZoomedOutView";
// The quality JPEG files are saved with until the user picks another.
inline constexpr int kDefaultJpegQuality = 80;
inline constexpr const char* kJpegQualityLabel = "Quality of saved JPEG files (1 to 100):";

// What a loaded picture holds for each pixel in the viewer: a loaded record's own share.
inline constexpr uint64_t kViewerBytesPerPixel = image::kRecordBytesPerPixel;
inline constexpr uint64_t kViewerOpacityBytesPerPixel = image::kRecordOpacityBytesPerPixel;

class CViewerDlg : public platform::CDialog {
 public:
  CViewerDlg(platform::CDialog* parent, unsigned templateId, unsigned toolbarId, unsigned iconId);
  ~CViewerDlg() override;

  // ---- frame
  bool PreTranslateMessage(const platform::Message& message) override;
  bool OnInitDialog() override;
  virtual void DoDataExchange() {}
  virtual bool CreateToolBar();
  // Sets the toolbar's buttons from the window's state: the zooms work while an image is shown.
  virtual void UpdateCommandStyles();
  virtual bool CreateStatusBar();
  bool SetFullScreen(bool on);
  bool SetClientSize(int cx, int cy);
  virtual void OnGetMinMaxInfo(platform::MinMaxInfo& info);
  virtual void OnSize(unsigned type, int cx, int cy);
  // Supplies a tooltip's text from the string table; true when it did.
  virtual bool OnToolTipText(platform::ToolTipRequest& request);

  // ---- view
  bool UpdateViewArea(int cx, int cy);
  int VisibleSourceCount(int viewPixels, int imagePixels) const;
  int ScaledLength(int n) const;
  void Layout(int cx, int cy);
  void UpdateZoomText();
  bool ResetView();
  bool ZoomIn();
  bool ZoomOut();
  // One zoom step that keeps the image pixel under the client point (x, y) under it, as far
  // as the image's edges allow; a point outside the view zooms about the view's centre.
  bool ZoomAt(bool in, int x, int y);
  // The largest zoom level that shows the whole image, the image centred; false without one.
  bool FitToWindow();
  // The whole image lies inside the view at the present zoom.
  bool WholeImageVisible() const;
  bool ScreenToImage(const CViewRect& src, const CViewRect& screen, int x, int y, int& ix, int& iy) const;
  bool ImageToScreen(const CViewRect& src, const CViewRect& screen, int ix, int iy, int& x, int& y) const;
  bool ClipToVisible(platform::CDrawContext* dc) const;
  bool PaintImage(platform::CDrawContext* dc);
  virtual void OnPaint();
  // An image is shown: the raster has a bitmap.
  bool ImageShown() const;
  // The planes the screen bitmap is rendered from: the display image, unless a derived window
  // shows another picture of the same size in its place for a while.
  virtual image::CImageRecord& ShownPicture() { return displayImage; }
  // Called before the display picture is read whole (a full render, a pan, Save, Load): a
  // derived window that computes only what the view shows of it completes it here.
  virtual void CompletePicture() {}
  // View/Smooth Zoomed-Out View: below zoom 1 each screen pixel shows the average of the image
  // pixels under it (on), or the one image pixel at its centre (off). The view is drawn anew
  // and the choice kept for the next run.
  void SetSmoothView(bool on);
  // The view is drawn from area averages now: the smooth view is on and the zoom below 1.
  bool SmoothlyZoomedOut() const;

  // ---- rendering
  // Full render (old none), or after a pan from the old source rectangle: the bitmap's
  // contents move and only the uncovered strips are rendered. A full render takes the picture
  // to have changed: the reduced levels of the smooth view are made from it again.
  bool RenderView(const CViewRect* old);
  // A full render after a change of the view alone (zoom, fit, the smooth setting), the
  // picture as it was at the last render: the reduced levels are kept.
  bool RedrawView();
  // Renders the image pixels [sL..sR] x [sT..sB] into the bitmap pixels [dL..dR] x [dT..dB],
  // the picture having changed there. While the view is drawn from area averages, the reduced
  // levels are brought up to date over the source rectangle and the bitmap pixels follow from
  // the view's own mapping: every one whose area covers a changed level pixel is drawn again,
  // so that redrawing the image pixels a pass changed gives what a whole render gives.
  bool RenderRegion(const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT, int sR,
                    int sB, int dL, int dT, int dR, int dB);
  // The drawing of RenderView and RenderRegion, the picture taken as it was at the last render.
  bool DrawView(const CViewRect* old);
  bool DrawRegion(const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT, int sR,
                  int sB, int dL, int dT, int dR, int dB);

  // ---- commands
  virtual void OnLoad();
  virtual void OnSave();
  virtual void OnZoomIn();
  virtual void OnZoom1x();
  virtual void OnZoomOut();
  virtual void OnFitToWindow();
  // The wheel zooms about the pointer, one level a notch (120), whatever modifier is held.
  virtual void OnMouseWheel(unsigned flags, int delta, int x, int y);
  virtual void OnExit();
  void OnCancel() override;
  virtual void OnCancelButton();
  // File/JPEG Quality: asks for the quality Save writes JPEG files with, and keeps it.
  void OnJpegQuality();
  // File/Open Recent: opens the entry through Load; the submenu greys the files gone missing.
  void OnOpenRecent(size_t index);
  void UpdateRecentMenu();
  // Loads the file through the same Load command the menu runs (the derived window's), with
  // the path in place of the Open dialog's answer: a file given on the command line or
  // dropped on the window.
  void OpenFile(const std::string& path);
  // Files dropped on the window: the first is opened.
  virtual void OnDropFiles(const std::vector<std::string>& paths);
  // Pane 0 names the file shown, as after its load.
  void ShowFilePath();
  // Writes a notice over the middle of the client area, black on white, lines centred.
  void DrawCentredMessage(const char* text, platform::CDrawContext* dc);

  // ---- panning and read-out
  bool PanBy(int dx, int dy);
  virtual void OnLButtonDown(unsigned flags, int x, int y);
  virtual void OnMouseMove(unsigned flags, int x, int y);
  virtual void OnLButtonUp(unsigned flags, int x, int y);

  // The caption after every message: the file's name, marked when its work is unsaved, before
  // the template's caption.
  bool WindowProc(const platform::Message& message) override;
  std::string Caption() const;
  // Whether the picture shown holds work no file has (the editor's answer).
  virtual bool PictureUnsaved() const { return false; }

  // The message table: a derived class checks its own entries first and passes the rest on.
  bool OnWndMsg(const platform::Message& message) override;
  // Commands by number; true when handled.
  virtual bool OnCommand(unsigned command);

  // Whether a running operation uses the image records, so that a message dispatched from
  // inside it must not release or replace them. The viewer has no such operation; the editor
  // answers for its long passes.
  virtual bool ImagesInUse() const { return fileBusy; }
  // Told when Load has put a new file's picture into displayImage, and when Save has written
  // one, so that a derived window can tell whether its work is saved.
  virtual void ImageLoaded() {}
  virtual void ImageSaved() {}
  // Whether a derived window takes a decoded picture of this size; a refused one leaves the
  // picture shown before exactly as it was, and ImageRefused tells the user.
  virtual bool AcceptsImage(int, int) const { return true; }
  virtual void ImageRefused() {}

  unsigned iconId;
  unsigned toolbarId;
  platform::CToolBar toolBar;
  CViewerStatusBar statusBar;
  platform::CProgressCtrl progressCtrl;
  platform::CPushButton cancelButton;
  platform::Point minClientSize{250, 180};
  platform::Point maxClientSize;
  bool panning = false;
  platform::Point lastMouse;
  platform::Point lastPixel{-1, -1};
  CViewRect imageBounds;
  CViewRect sourceRect;
  CViewRect screenRect;
  CViewRect viewArea;
  double zoomStep = 1.333;
  double zoomValue = 1.0;
  int zoomLevel = 1;
  double zoomFactor = 1.0;
  bool fullScreen = false;
  platform::WindowPlacement savedPlacement;
  // Wheel turns not yet worth a whole notch (fine-grained wheels and touchpads send parts).
  int wheelRemainder = 0;
  bool shiftHeld = false;
  bool ctrlHeld = false;
  bool busy = false;
  // A Load waits for the decode helper, or a Save for its writer thread, while the window goes
  // on dispatching messages; the picture must not change meanwhile.
  bool fileBusy = false;
  // The picture came from a file of more than 8 bits per channel and has not been saved yet:
  // the first save says that it wrote 8.
  bool eightBitNoticeDue = false;
  image::CImageRecord displayImage;
  bool colourMode = true;
  // A file to open as soon as the window is shown (the command line's); empty for none.
  std::string openAtStart;
  int jpegQuality = kDefaultJpegQuality;
  bool smoothView = true;
  // The shown picture's reduced levels the smooth view draws far zoomed-out views from.
  CReducedLevels reducedLevels;
  // The extensions of the file the picture shown was loaded from and of the last file saved
  // in this run; Save offers the format of the latter, else of the former.
  std::string sourceExtension;
  std::string lastSavedExtension;
  CRecentFiles recentFiles;

 protected:
  bool ZoomStep(bool in);
  bool Magnified() const { return zoomFactor > 1.0001; }
  // The message box of a failed file operation: what failed, the file and, when known, why.
  void ReportFileProblem(const char* what, const char* path, const std::string& cause = {});
  // Shows or hides the status bar's progress control (at 0) and its cancel button.
  void ShowProgress(bool on);
  // One slice of waiting for a Load or Save: the first one shows the progress control busy and
  // the cancel button; every one dispatches the window's waiting messages. False once the
  // cancel button was pressed.
  bool WaitingForFile();
  // Ends what the first WaitingForFile showed.
  void EndWaitingForFile();
  // The path Load reads instead of asking the Open dialog; empty asks.
  std::string loadPath;
  // A file was loaded or saved: it heads File/Open Recent and its folder is the dialogs' next.
  void RememberFile(const char* path);
  // Keeps the window's size and place (as it is when not full screen) for the next run.
  void RememberPlacement();
  // Takes the window's remembered size and place; false, leaving it as it is, when none is
  // remembered or the remembered one lies off the screen.
  bool RestorePlacement();
  // Without a remembered size, the window opens at two thirds of the screen, centred, unless its
  // designed size is larger.
  void TakeFirstSize();
  void ReadViewerSettings();
};

}  // namespace viewer
