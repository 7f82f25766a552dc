/*
 * Sets up the viewer window's frame and routes its messages. The constructor reads the kept
 * settings, OnInitDialog then builds the status bar and toolbar, places the window and queues any
 * command-line file. After the base class handles each message, WindowProc resets the caption.
 * OnWndMsg turns raw messages into calls to the handlers, and OnCommand turns command ids into the
 * command methods. PreTranslateMessage sees key presses before the dialog does, so it tracks Shift
 * and Ctrl, toggles full screen and zooms. SetFullScreen and SetClientSize share the fullScreen
 * flag and savedPlacement.
 */
#include "viewer/ViewerDlg.h"

#include <algorithm>
#include <filesystem>

#include "viewer/ButtonPictures.h"
#include "viewer/Resources.h"

namespace viewer {

using platform::Message;

// The dialog is built from the template that templateId finds, with the toolbar and icon ids kept
// for OnInitDialog and CreateToolBar.
CViewerDlg::CViewerDlg(platform::CDialog* parent, unsigned templateId, unsigned toolbarId, unsigned iconId)
    : platform::CDialog(FindDialogTemplate(templateId), parent),
      iconId(iconId),
      toolbarId(toolbarId),
      displayImage(false, 0, 0) {
  // The display image's decode limits take the viewer's per-pixel byte counts before any load is
  // measured against them.
  displayImage.raster.decodeLimits.bytesPerPixel = kViewerBytesPerPixel;
  displayImage.raster.decodeLimits.opacityBytesPerPixel = kViewerOpacityBytesPerPixel;
  const platform::Point screen = platform::ScreenSize();
  // SetClientSize clamps to this outside full screen; a 1920 x 1080 screen gives 1912 x 1034.
  maxClientSize = {screen.x - 8, screen.y - 46};
  // Settings are read here, before OnInitDialog, so smoothView is known when its menu check is set
  // and recentFiles when the submenu is first filled.
  ReadViewerSettings();
  // The picture is shown dot for dot on a screen of any pixel density.
  UseDevicePixels(true);
}

CViewerDlg::~CViewerDlg() = default;

bool CViewerDlg::OnInitDialog() {
  platform::CDialog::OnInitDialog();
  // Any other icon id leaves the template's own icon.
  if (iconId == IDI_MAIN_ICON) SetIcon(WindowIcon());
  CreateStatusBar();
  CreateToolBar();
  CenterWindow();
  // CenterWindow runs first, so a window without a usable remembered place starts centred;
  // TakeFirstSize centres it again if it grows.
  if (!RestorePlacement()) TakeFirstSize();
  UpdateZoomText();
  UpdateRecentMenu();
  CheckMenuItem(ID_SMOOTH_VIEW, smoothView);
  DragAcceptFiles(true);
  // The command line's file arrives as if dropped, once the window is on the screen.
  if (!openAtStart.empty()) PostDroppedFilesWhenShown({openAtStart});
  return true;
}

bool CViewerDlg::CreateStatusBar() {
  if (!Exists()) return false;
  statusBar.Create(*this);
  statusBar.SetIndicators(kPaneCount);
  // Before a load the panes that describe the picture are empty; each is at least wide enough
  // for the longest text it shows in the status bar's font.
  struct PaneSetting {
    unsigned style;
    int width;
    const char* text;
    const char* longest;
  };
  // Each pane's final width is the larger of its fixed minimum and the width of its sample text,
  // so pane 1 with a minimum of 25 and "-88888" measuring 38 gets 38.
  static const PaneSetting panes[kPaneCount] = {
      {platform::SBPS_STRETCH, 0, "", ""},
      {platform::SBPS_NORMAL, 25, "", "-88888"},
      {platform::SBPS_NORMAL, 25, "", "-88888"},
      {platform::SBPS_NORMAL, 60, "", "255,255,255"},
      {platform::SBPS_OWNERDRAW, 12, "", ""},
      {platform::SBPS_NORMAL, 50, "", "zm:1/888"},
      {platform::SBPS_NORMAL, 0, "", "localness 0.000888, reach 8888 image px"},
      {platform::SBPS_NORMAL, 50, "written by", "written by"},
      {platform::SBPS_NORMAL, 35, "orvik", "orvik"},
  };
  for (int i = 0; i < kPaneCount; ++i) {
    const int width = std::max(panes[i].width, statusBar.TextWidth(panes[i].longest));
    statusBar.SetPaneInfo(i, unsigned(i), panes[i].style, width);
    // Owner-drawn panes get no text; their colour comes from SetPaneOwnerDraw.
    if (!(panes[i].style & platform::SBPS_OWNERDRAW)) statusBar.SetPaneText(i, panes[i].text);
  }
  // The bars are laid out before GetItemRect is read, so the progress control and cancel button
  // sit in the panes' final rectangles.
  RepositionBars();
  progressCtrl.Create(statusBar, statusBar.GetItemRect(kProgressPane), true);
  // The progress control runs from 0 to 10 in steps of 1.
  progressCtrl.SetRange(0, 10);
  progressCtrl.SetPos(0);
  progressCtrl.SetStep(1);
  cancelButton.Create("cancel", statusBar, *this, statusBar.GetItemRect(kCancelPane), IDC_CANCEL_BUTTON);
  return true;
}

bool CViewerDlg::CreateToolBar() {
  if (!Exists()) return false;
  toolBar.Create(*this);
  toolBar.LoadToolBar(FindToolBarResource(toolbarId));
  // The viewer keeps the resource's separator places as separators; the other styles are the
  // derived window's to set.
  for (int i = 0; i < toolBar.ButtonCount(); ++i) {
    // Only separator places change here; every other button keeps its resource style until
    // UpdateCommandStyles.
    if (IsSeparatorCommand(toolBar.GetItemID(i))) toolBar.SetButtonStyle(i, platform::TBBS_SEPARATOR);
  }
  UpdateCommandStyles();
  toolBar.Show(true);
  RepositionBars();
  return true;
}

void CViewerDlg::UpdateCommandStyles() {
  // Style 0 enables the zoom buttons only when both the record and its raster are valid; setting 0
  // also drops any other style those three buttons had.
  const unsigned zoom = displayImage.valid && displayImage.raster.valid ? 0u : unsigned(platform::TBBS_DISABLED);
  for (unsigned command : {ID_ZOOM_IN, ID_ZOOM_1X, ID_ZOOM_OUT}) {
    toolBar.SetButtonStyle(toolBar.CommandToIndex(command), zoom);
  }
}

void CViewerDlg::OnSize(unsigned, int cx, int cy) { Layout(cx, cy); }

void CViewerDlg::OnGetMinMaxInfo(platform::MinMaxInfo& info) {
  // Outside full screen the toolkit's limits stand; in full screen the window may grow past the
  // screen, which it must do for the client area alone to fill it.
  if (!fullScreen) return;
  const platform::Point screen = platform::ScreenSize();
  info.maxSize = {screen.x + 200, screen.y + 140};
  info.maxTrackSize = info.maxSize;
  info.maxPosition = {0, 0};
}

bool CViewerDlg::SetFullScreen(bool on) {
  if (!Exists()) return false;
  if (on) {
    // The window is made normal before its placement is saved, so leaving full screen returns to a
    // normal window; fullScreen is set before SetClientSize so the size is not clamped.
    ShowNormal();
    savedPlacement = GetWindowPlacement();
    fullScreen = true;
    const platform::Point screen = platform::ScreenSize();
    SetClientSize(ToClientPixels(screen.x), ToClientPixels(screen.y));
    MoveWindowTo(-4, -42);
    BringToTop();
  } else {
    fullScreen = false;
    SetWindowPlacement(savedPlacement);
  }
  return true;
}

bool CViewerDlg::SetClientSize(int cx, int cy) {
  if (!Exists()) return false;
  // The limits and the frame are in the toolkit's pixels, the client area in client pixels.
  if (!fullScreen) {
    cx = std::min(std::max(cx, ToClientPixels(minClientSize.x)), ToClientPixels(maxClientSize.x));
    cy = std::min(std::max(cy, ToClientPixels(minClientSize.y)), ToClientPixels(maxClientSize.y));
  }
  // Each pass grows the window by what the client area still lacks, converted to toolkit pixels.
  // For a target of 800 and a client of 780, the window grows by the toolkit width of 20, and once
  // the target is met the later passes add nothing.
  for (int i = 0; i < 3; ++i) {
    const platform::Rect window = GetWindowRect(), client = GetClientRect();
    SetWindowSize(window.Width() + ToToolkitPixels(cx - client.Width()),
                  window.Height() + ToToolkitPixels(cy - client.Height()));
  }
  UpdateViewArea(0, 0);
  return true;
}

bool CViewerDlg::PreTranslateMessage(const Message& message) {
  if (message.message == platform::WM_KEYUP) {
    // Releases clear the modifier flags; presses set them below and still reach the base class.
    if (message.wParam == platform::VK_SHIFT) shiftHeld = false;
    if (message.wParam == platform::VK_CONTROL) ctrlHeld = false;
  } else if (message.message == platform::WM_KEYDOWN) {
    switch (message.wParam) {
      case platform::VK_RETURN:
      // Return and F11 toggle full screen and are consumed here.
      case platform::VK_F11: return SetFullScreen(!fullScreen);
      case platform::VK_SHIFT: shiftHeld = true; break;
      case platform::VK_CONTROL: ctrlHeld = true; break;
      // The zoom keys return the zoom's own result without reaching the base class, so a zoom that
      // does nothing returns false.
      case platform::VK_ADD: return ZoomIn();
      case platform::VK_SUBTRACT: return ZoomOut();
      // The main keyboard's + and - (also with Ctrl, and = as unshifted +) zoom as the keypad's do.
      case platform::VK_OEM_PLUS: return ZoomIn();
      case platform::VK_OEM_MINUS: return ZoomOut();
      default: break;
    }
  }
  return platform::CDialog::PreTranslateMessage(message);
}

bool CViewerDlg::WindowProc(const Message& message) {
  const bool handled = platform::CDialog::WindowProc(message);
  // Resetting the caption after every message shows a new file or a change in unsaved state
  // without the handlers having to set it.
  SetWindowText(Caption());
  return handled;
}

std::string CViewerDlg::Caption() const {
  const std::string& caption = Template().caption;
  const char* path = displayImage.raster.fileName.text;
  // With no valid image or no path, the caption is the template's alone; otherwise "/pics/a.png"
  // with unsaved work gives "*a.png — " followed by the template caption.
  if (!displayImage.valid || !path || !*path) return caption;
  const std::string name = std::filesystem::path(path).filename().string();
  return (PictureUnsaved() ? "*" : "") + name + " \u2014 " + caption;
}

bool CViewerDlg::OnToolTipText(platform::ToolTipRequest& request) {
  std::string text;
  // Id 0 gives an empty tip; a longer string is cut to 255, then to 79 below.
  if (request.id != 0) text = LoadString(request.id).substr(0, 255);
  // The request's buffer holds 80 characters with the terminator.
  request.text = text.substr(0, 79);
  request.answered = true;
  return true;
}

bool CViewerDlg::OnWndMsg(const Message& message) {
  // Coordinates are read as signed words, so points left of or above the client area stay
  // negative.
  const int x = platform::SignedLow(message.lParam), y = platform::SignedHigh(message.lParam);
  const unsigned flags = unsigned(message.wParam);
  switch (message.message) {
    case platform::WM_GETMINMAXINFO:
      // A null lParam is skipped, but the message still counts as handled.
      if (message.lParam) OnGetMinMaxInfo(*reinterpret_cast<platform::MinMaxInfo*>(message.lParam));
      return true;
    case platform::WM_PAINT: OnPaint(); return true;
    case platform::WM_SIZE:
      OnSize(unsigned(message.wParam), platform::LowWord(message.lParam), platform::HighWord(message.lParam));
      return true;
    case platform::WM_LBUTTONDOWN: OnLButtonDown(flags, x, y); return true;
    case platform::WM_LBUTTONUP: OnLButtonUp(flags, x, y); return true;
    case platform::WM_MOUSEMOVE: OnMouseMove(flags, x, y); return true;
    case platform::WM_MOUSEWHEEL:
      // The wheel's flags and its signed delta both come from wParam.
      OnMouseWheel(unsigned(platform::LowWord(intptr_t(message.wParam))),
                   platform::SignedHigh(intptr_t(message.wParam)), x, y);
      return true;
    case platform::WM_COMMAND: return OnCommand(unsigned(platform::LowWord(intptr_t(message.wParam))));
    case platform::WM_DROPFILES: OnDropFiles(TakeDroppedFiles()); return true;
    case platform::WM_INITMENUPOPUP:
      // Only the recent-files submenu is refreshed on opening, so files removed since the last
      // fill show greyed.
      if (message.wParam == ID_FILE_RECENT) UpdateRecentMenu();
      return true;
    case platform::WM_NOTIFY: {
      // Only the two need-text tooltip codes are answered; every other notification returns false.
      auto* request = reinterpret_cast<platform::ToolTipRequest*>(message.lParam);
      if (request && (request->code == platform::TTN_NEEDTEXTA || request->code == platform::TTN_NEEDTEXTW)) {
        return OnToolTipText(*request);
      }
      return false;
    }
    default: return false;
  }
}

bool CViewerDlg::OnCommand(unsigned command) {
  switch (command) {
    case ID_FILE_LOAD: OnLoad(); return true;
    case ID_FILE_SAVE: OnSave(); return true;
    case ID_ZOOM_IN: OnZoomIn(); return true;
    case ID_ZOOM_1X: OnZoom1x(); return true;
    case ID_ZOOM_OUT: OnZoomOut(); return true;
    case ID_FIT_TO_WINDOW: OnFitToWindow(); return true;
    case ID_FULL_SCREEN: SetFullScreen(!fullScreen); return true;
    case ID_SMOOTH_VIEW: SetSmoothView(!smoothView); return true;
    case ID_FILE_EXIT: OnExit(); return true;
    case IDC_CANCEL_BUTTON: OnCancelButton(); return true;
    case ID_JPEG_QUALITY: OnJpegQuality(); return true;
    default:
      // Ids from ID_FILE_RECENT_FIRST up to kLimit entries map to list indexes, so
      // ID_FILE_RECENT_FIRST + 2 opens entry 2. Other unknown ids return false.
      if (command >= ID_FILE_RECENT_FIRST && command < ID_FILE_RECENT_FIRST + CRecentFiles::kLimit) {
        OnOpenRecent(command - ID_FILE_RECENT_FIRST);
        return true;
      }
      return false;
  }
}

}  // namespace viewer
