#pragma once
// A dialog window on Qt: a frame with its menu, and a client area whose pixels live in a
// persistent 24-bit surface. Every client drawing context draws into the surface; the toolkit
// only copies it to the screen. Qt's events become window messages (Messages.h) for the
// handlers of the derived class.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/Messages.h"

class QAction;
class QEventLoop;
class QIcon;
class QMainWindow;
class QMenu;
class QWidget;

namespace platform {

class CControlBar;
class CDialog;

struct MinMaxInfo {
  Point maxSize;
  Point maxPosition;
  Point minTrackSize;
  Point maxTrackSize;
};

struct WindowPlacement {
  Rect normal;  // the restored window's frame, screen coordinates
  bool maximized = false;
};

struct MenuItem {
  std::string text;
  unsigned command = 0;  // 0: a separator line
  // The key after the tab is only shown: the window handles it (a key held down, say).
  bool keyShownOnly = false;
  // A submenu, named by the command, whose entries the window sets (SetSubmenu).
  bool submenu = false;
  // A key that runs the entry only while the client area has the focus (a plain letter, which
  // a text field elsewhere must keep); the menu shows it in place of the keys after the tab,
  // which work in the whole window.
  std::string viewKey;
  // An entry that shows a check mark, set by CheckMenuItem; choosing it toggles the mark and
  // sends its command.
  bool checkable = false;
};
// One entry of a submenu the window fills in; a disabled one is shown greyed.
struct MenuEntry {
  std::string text;
  unsigned command = 0;
  bool enabled = true;
};
struct MenuPopup {
  std::string text;
  std::vector<MenuItem> items;
};

struct DialogTemplate {
  unsigned id = 0;
  std::string caption;
  int widthUnits = 0;  // client size in dialog units
  int heightUnits = 0;
  bool resizable = true;
  std::vector<MenuPopup> menu;
};

// Dialog units to pixels. The templates' font, "Small Fonts" at 7 points, has base units of
// 5 by 10 pixels at 96 dots per inch; a unit is a quarter of the base width and an eighth of
// the base height, so 1.25 pixels either way.
Point DialogUnitsToPixels(int x, int y);

// The screen's size in pixels (the primary screen).
Point ScreenSize();

// A client drawing context: draws into the window's surface, and shows what it drew once it
// is released (only the part it drew, so that a small change costs the screen a small copy).
class CClientDC : public CDrawContext {
 public:
  explicit CClientDC(CDialog& window);
  ~CClientDC() override;

 protected:
  CDialog& window;
};

// The context of a paint handler: the part waiting to be painted is erased first when asked
// for, and is clipped to; releasing it marks the window painted.
class CPaintDC : public CClientDC {
 public:
  explicit CPaintDC(CDialog& window);
  ~CPaintDC() override;
};

class CDialog : public CWindow {
 public:
  CDialog(const DialogTemplate& dialogTemplate, CDialog* parent);
  ~CDialog() override;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Creates and shows the window and runs it until EndDialog; returns the result.
  int DoModal();
  // Creates the window, runs OnInitDialog and shows it, without waiting.
  bool Create();
  void EndDialog(int result);
  bool Ended() const { return ended; }
  int Result() const { return result; }
  bool Exists() const { return frame != nullptr; }
  void DestroyWindow();

  // Client rectangle (0, 0, width, height) and frame rectangle in screen coordinates.
  Rect GetClientRect() const;
  Rect GetWindowRect() const;
  // Resizes the frame keeping its position; moves it keeping its size.
  bool SetWindowSize(int width, int height);
  bool MoveWindowTo(int x, int y);
  void ShowNormal();
  void ShowMaximized();
  bool IsMaximized() const;
  void BringToTop();
  WindowPlacement GetWindowPlacement() const;
  bool SetWindowPlacement(const WindowPlacement& placement);
  // Centres the window over its parent, or on the screen without one.
  void CenterWindow();
  void SetIcon(const QIcon& icon);
  // The frame's caption; the toolkit adds nothing to it.
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  // Files dropped on the window arrive as WM_DROPFILES once the window accepts them;
  // TakeDroppedFiles hands over their paths, in the order dropped.
  void DragAcceptFiles(bool accept);
  void PostDroppedFiles(const std::vector<std::string>& paths);
  std::vector<std::string> TakeDroppedFiles();
  // The same once the client area has first been painted on the screen, so that the long load
  // they may start does not keep the window from showing.
  void PostDroppedFilesWhenShown(const std::vector<std::string>& paths);

  // Greys the menu entry of the command, and stops its keys, or makes it available again.
  void EnableMenuItem(unsigned command, bool enabled);
  bool MenuItemEnabled(unsigned command) const;
  // Sets or clears the check mark of a checkable entry.
  void CheckMenuItem(unsigned command, bool checked);
  bool MenuItemChecked(unsigned command) const;
  // Puts the entries into the submenu of the command, in place of what it held.
  void SetSubmenu(unsigned command, const std::vector<MenuEntry>& entries);
  QMenu* Submenu(unsigned command) const;

  // Marks the rectangle (the whole client area) to be painted, erased first when asked.
  void Invalidate(bool erase = true);
  void InvalidateRect(const Rect& rect, bool erase);
  // Paints what is invalid now, without waiting for the queue: a handler that is about to
  // hold the user in a message box shows its work behind the box first.
  void UpdateWindow();
  std::unique_ptr<CDrawContext> GetDC();
  CDib* Surface() const { return surface.get(); }
  ColorRef BackgroundColour() const { return background; }

  void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
  bool SendMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);

  // Escape ends the dialog with IDCANCEL, as the platform's dialog pre-translation does.
  bool PreTranslateMessage(const Message& message) override;
  // The derived class's message table (OnWndMsg) first, then the default handling.
  bool WindowProc(const Message& message) override;
  // The message table: true when a handler took the message.
  virtual bool OnWndMsg(const Message& message);
  virtual bool OnInitDialog();
  virtual void OnCancel();

  // Control bars lie inside the client area: toolbars along the top, status bars along the
  // bottom, in the order they were created.
  void AddControlBar(CControlBar* bar);
  void RemoveControlBar(CControlBar* bar);
  void RepositionBars();

  // Client coordinates in the screen's own pixels: the client area's size, the mouse and the
  // control bars' places are told in device pixels, and the surface goes to the screen dot for
  // dot, while the toolkit draws the bars, the menu and other dialogs at its own scale. Set
  // before Create; without it one client pixel is one toolkit pixel.
  void UseDevicePixels(bool on) { devicePixels = on; }
  // Device pixels per toolkit pixel of the client coordinates: 1 unless device pixels are used.
  double ClientScale() const;
  // A client length or position in toolkit pixels as client pixels, and back (rounded down).
  int ToClientPixels(double toolkit) const;
  int ToToolkitPixels(int clientPixels) const;

  QMainWindow* Frame() const { return frame; }
  QWidget* ClientWidget() const { return client; }
  const DialogTemplate& Template() const { return dialogTemplate; }
  CDialog* Parent() const { return parent; }

  // Used by the toolkit side.
  void ToolkitResized(int width, int height);
  void ToolkitClosed();
  // The client widget is being painted on the screen.
  void ClientPainted();
  // A context released after drawing into drawn (empty: it drew nothing).
  void ContextReleased(const Rect& drawn);
  void ContextOpened() { ++openContexts; }
  // How many client contexts have drawn something so far: a window that keeps what it drew
  // can tell whether anyone else has drawn since.
  unsigned long DrawingContextsReleased() const { return drawingContexts; }
  Rect TakeInvalid(bool& erase);

 private:
  void EnsureSurface();
  void ApplyMinMaxInfo();

  DialogTemplate dialogTemplate;
  CDialog* parent;
  QMainWindow* frame = nullptr;
  QWidget* client = nullptr;
  std::unique_ptr<CDib> surface;
  Point surfaceWanted;
  int openContexts = 0;
  unsigned long drawingContexts = 0;
  ColorRef background = MakeRgb(240, 240, 240);
  Rect invalid;
  bool eraseInvalid = false;
  std::vector<CControlBar*> bars;
  bool ended = false;
  int result = 0;
  bool runningModal = false;
  QEventLoop* modalLoop = nullptr;
  std::map<unsigned, QMenu*> submenus;
  // The menu's actions by command, with the view's own key's action beside an entry's.
  std::multimap<unsigned, QAction*> commandActions;
  bool acceptFiles = false;
  bool devicePixels = false;
  std::vector<std::string> droppedFiles;
  bool clientShown = false;
  std::vector<std::string> filesWhenShown;
};

}  // namespace platform
