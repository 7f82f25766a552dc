#pragma once
// The controls of a dialog on Qt: a toolbar and a status bar that lie inside the dialog's
// client area, a progress control and a push button. Buttons are found by command number;
// the toolbar keeps the button styles as values and shows them through Qt actions.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "platform/DrawContext.h"

class QAction;
class QIcon;
class QProgressBar;
class QPushButton;
class QToolBar;
class QWidget;

namespace platform {

class CDialog;

// Toolbar button styles.
enum : unsigned {
  TBBS_BUTTON = 0x0000,
  TBBS_SEPARATOR = 0x0001,
  TBBS_CHECKBOX = 0x0002,
  TBBS_GROUP = 0x0004,
  TBBS_CHECKGROUP = TBBS_GROUP | TBBS_CHECKBOX,
  TBBS_CHECKED = 0x0100,
  TBBS_INDETERMINATE = 0x0200,
  TBBS_DISABLED = 0x0400,
  TBBS_PRESSED = 0x0800,
};

// Status bar pane styles.
enum : unsigned { SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_OWNERDRAW = 0x1000,
                  SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000 };

// Notifications a control sends to its dialog (WM_NOTIFY, lParam points to the record).
enum : unsigned { TTN_NEEDTEXTA = 0xFFFFFDF0u, TTN_NEEDTEXTW = 0xFFFFFDDFu };
struct ToolTipRequest {
  unsigned code = TTN_NEEDTEXTW;
  unsigned id = 0;           // the command the tip is for
  std::string text;          // filled in by the handler
  bool answered = false;
};

class CControlBar {
 public:
  enum class Side { top, bottom };
  virtual ~CControlBar();
  bool Exists() const { return widget != nullptr; }
  // The bar's rectangle in its dialog's client coordinates; empty when it does not exist.
  // The bar's place in the client area, in client pixels.
  Rect GetWindowRect() const;
  Side Placement() const { return side; }
  int PreferredHeight() const;
  void SetGeometry(const Rect& rect);
  QWidget* Widget() const { return widget; }
  void Destroy();

 protected:
  CDialog* owner = nullptr;
  QPointer<QWidget> widget;
  Side side = Side::top;
};

struct ToolBarResource {
  unsigned id = 0;
  int buttonWidth = 16;
  int buttonHeight = 15;
  std::vector<unsigned> commands;  // one per button, in order
  // The picture of the button at a position, drawn for the toolbar.
  std::function<QIcon(int position, unsigned command)> picture;
  // The string table's text for a command; empty when it has none.
  std::function<std::string(unsigned command)> text;
};

class CToolBar : public CControlBar {
 public:
  ~CToolBar() override;
  bool Create(CDialog& parent);
  // Makes one button per command of the resource, all plain push buttons, with their
  // pictures, tooltips and accessible names.
  bool LoadToolBar(const ToolBarResource& resource);
  int ButtonCount() const { return int(buttons.size()); }
  // Position of the button with the command, or -1.
  int CommandToIndex(unsigned command) const;
  unsigned GetItemID(int index) const;
  unsigned GetButtonStyle(int index) const;
  void SetButtonStyle(int index, unsigned style);
  QAction* Action(int index) const;
  void Show(bool visible);

 private:
  struct Button {
    unsigned command = 0;
    unsigned style = 0;
    QAction* action = nullptr;
  };
  void Clicked(int index);
  void NameButton(int index);
  QToolBar* bar() const;
  ToolBarResource resource;
  std::vector<Button> buttons;
};

class CStatusBar : public CControlBar {
 public:
  ~CStatusBar() override;
  bool Create(CDialog& parent);
  bool SetIndicators(int count);
  void SetPaneInfo(int index, unsigned id, unsigned style, int width);
  void GetPaneInfo(int index, unsigned& id, unsigned& style, int& width) const;
  void SetPaneText(int index, const std::string& text);
  // An owner-drawn pane gets item data in place of text (a colour for a swatch).
  void SetPaneOwnerDraw(int index, uintptr_t itemData);
  std::string GetPaneText(int index) const;
  // The width in pixels a pane's text takes in the bar's font, its margins included.
  int TextWidth(const std::string& text) const;
  uintptr_t GetPaneItemData(int index) const;
  int PaneCount() const { return int(panes.size()); }
  // The pane's rectangle in the status bar's own coordinates.
  Rect GetItemRect(int index) const;
  // Paints an owner-drawn pane; dc draws into the pane's pixels, rect is the item's rectangle
  // within dc.
  virtual void DrawItem(CDrawContext& dc, const Rect& rect, uintptr_t itemData);

  // Used by the toolkit side.
  void Paint(QWidget& target);
  // The whole text of the pane under the point when the pane is too narrow to show it all;
  // empty otherwise.
  std::string CutTextAt(int x, int y) const;

 private:
  Rect PaneRect(int index, int barWidth, int barHeight) const;
  // Where a pane's text goes inside its rectangle r.
  static Rect TextRect(const Rect& r);
  struct Pane {
    unsigned id = 0;
    unsigned style = 0;
    int width = 0;
    std::string text;
    uintptr_t itemData = 0;
    bool ownerDrawn = false;
  };
  std::vector<Pane> panes;
};

class CProgressCtrl {
 public:
  ~CProgressCtrl();
  // A progress control inside a control bar, at rect in the bar's coordinates, hidden.
  bool Create(CControlBar& parent, const Rect& rect, bool smooth);
  bool Exists() const { return widget != nullptr; }
  void SetRange(int low, int high);
  void SetPos(int position);
  void SetStep(int step);
  int StepIt();
  int GetPos() const;
  void MoveWindow(const Rect& rect);
  void Show(bool visible);
  bool IsVisible() const;
  Rect GetRect() const;
  QProgressBar* Widget() const { return widget; }

 private:
  QPointer<QProgressBar> widget;
  int step = 10;
};

class CPushButton {
 public:
  ~CPushButton();
  // A push button inside a control bar, hidden; a click sends command to the dialog.
  bool Create(const std::string& text, CControlBar& parent, CDialog& dialog, const Rect& rect, unsigned command);
  bool Exists() const { return widget != nullptr; }
  void MoveWindow(const Rect& rect);
  void Show(bool visible);
  bool IsVisible() const;
  Rect GetRect() const;
  QPushButton* Widget() const { return widget; }

 private:
  QPointer<QPushButton> widget;
};

}  // namespace platform
