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

class CStaticDialog;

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
// The control and its dialog know each other on purpose: a control finds its window and its
// font in the dialog it is attached to, and the dialog tells its attached controls that their
// windows go away while those windows still exist (WM_DESTROY), which no toolkit signal does
// early enough.
class CStatic {
 public:
  CStatic() = default;
  virtual ~CStatic();
  CStatic(const CStatic&) = delete;
  CStatic& operator=(const CStatic&) = delete;

  // Attaches the dialog's control with the identifier to this object: PreSubclassWindow runs,
  // then the control's messages come to WindowProc. False when there is no such control or
  // this object already has a window.
  bool SubclassDlgItem(unsigned id, CStaticDialog& parent);
  // Runs when a control is attached, before any of its messages arrive.
  virtual void PreSubclassWindow() {}

  bool Exists() const { return widget != nullptr; }
  QWidget* Widget() const { return widget; }
  CStaticDialog* Parent() const { return parent; }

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
  CStaticDialog* parent = nullptr;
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
