#pragma once
// The static text control that a dialog's controls are made of, as the link label needs it:
// a dialog control attached to an object by its identifier (subclassing), whose mouse, paint
// and destroy events reach the object's handlers as window messages; a style word with
// SS_NOTIFY; fonts built from a logical description; and a paint context that selects a font,
// sets the text colour and background mode and writes text.

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/DrawContext.h"
#include "platform/Messages.h"

class QPainter;

namespace controls {

class CStatic;

// What an attached control asks of the window that holds its window: the dialog implements it
// and hands itself over as it attaches a control, so a control knows nothing more of dialogs.
// The host keeps its attached controls to tell them that their windows go away while those
// windows still exist (WM_DESTROY), which no toolkit signal does early enough.
class CControlHost {
 public:
  virtual QWidget* GetDlgItem(unsigned id) const = 0;
  // The font the host draws its controls with (WM_GETFONT).
  virtual QFont GetFont() const = 0;
  // A control holds one of the host's windows from Attach until Detach.
  virtual void Attach(CStatic& control) = 0;
  virtual void Detach(CStatic& control) = 0;

 protected:
  ~CControlHost() = default;
};

// Static control styles.
enum : unsigned { SS_LEFT = 0x0000, SS_CENTER = 0x0001, SS_NOTIFY = 0x0100 };

// Messages of a control's life that the dialog machinery does not otherwise carry.
enum : unsigned { WM_DESTROY = 0x0002 };

// Background modes of a paint context.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// A font's logical description.
struct LogFont {
  std::string faceName;
  int pixelHeight = 0;  // character height in pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

LogFont DescribeFont(const QFont& font);

class CFont {
 public:
  bool CreateFontIndirect(const LogFont& description);
  bool Exists() const { return font != nullptr; }
  void DeleteObject() { font.reset(); }
  const QFont* Get() const { return font.get(); }

 private:
  std::unique_ptr<QFont> font;
};

// A window's events as messages; the widget's own handling is what Default() lets through.
// A control finds its window and its font through the host it is attached to.
class CStatic {
 public:
  CStatic() = default;
  virtual ~CStatic();
  CStatic(const CStatic&) = delete;
  CStatic& operator=(const CStatic&) = delete;

  // Attaches the host's control with the identifier to this object: PreSubclassWindow runs,
  // then the control's messages come to WindowProc. False when there is no such control or
  // this object already has a window.
  bool SubclassDlgItem(unsigned id, CControlHost& parent);
  // Runs when a control is attached, before any of its messages arrive.
  virtual void PreSubclassWindow() {}

  bool Exists() const { return widget != nullptr; }
  QWidget* Widget() const { return widget; }
  CControlHost* Parent() const { return parent; }

  unsigned GetStyle() const { return style; }
  void ModifyStyle(unsigned remove, unsigned add);
  std::string GetWindowText() const;
  // The font the parent window draws its controls with (WM_GETFONT).
  QFont GetParentFont() const;
  // Asks for one WM_MOUSELEAVE when the pointer next leaves the window (TME_LEAVE).
  bool TrackMouseLeave();
  bool LeaveTracked() const { return trackingLeave; }
  // Marks the window for repainting; the label never asks for its background to be erased.
  void Invalidate(bool erase = true);

  // Runs the message's handler; the handler calls Default() for the control's own handling.
  virtual void WindowProc(const platform::Message& message);
  void Default() { defaultWanted = true; }

  // Used by the toolkit side: true when the widget should go on with its own handling.
  bool Deliver(const platform::Message& message);
  // The window is going away: WM_DESTROY, then the object lets go of it.
  void DestroyWindow();

 private:
  QPointer<QWidget> widget;
  CControlHost* parent = nullptr;
  QObject* filter = nullptr;
  unsigned style = 0;
  bool trackingLeave = false;
  bool defaultWanted = false;
};

// The paint context of a control's paint handler. It draws only while the toolkit paints the
// control (the handler runs inside that paint), and does nothing otherwise.
class CPaintDC {
 public:
  explicit CPaintDC(CStatic& window);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  // Selects the font and returns the one selected before (nullptr for the control's own).
  const CFont* SelectObject(const CFont* font);
  int SetBkMode(int mode);
  platform::ColorRef SetTextColor(platform::ColorRef colour);
  platform::ColorRef SetBkColor(platform::ColorRef colour);
  // Writes text with its top-left corner at (x, y).
  void TextOut(int x, int y, const std::string& text);

 private:
  CStatic& window;
  std::unique_ptr<QPainter> painter;
  const CFont* selected = nullptr;
  int bkMode = OPAQUE;
  platform::ColorRef textColour = 0;
  platform::ColorRef backColour = 0xFFFFFF;
};

// True while the toolkit paints the widget, so a paint context may draw into it.
bool IsPainting(const QWidget* widget);

}  // namespace controls
