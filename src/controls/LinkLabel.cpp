/*
 * Gives the link label its behaviour through messages. Attaching makes an underlined copy of the
 * parent's font and records the caption. WindowProc sends each message to its handler, the hover
 * and visited flags pick the colour it paints in, and releasing the left button opens the link.
 * The label takes down its own window in its destructor.
 */
#include "controls/LinkLabel.h"

#include "platform/Services.h"

namespace controls {

CLinkLabel::~CLinkLabel() {
  // The destroy handling needs this class's handlers, which are gone once the base runs.
  DestroyWindow();
  // Also frees the font when there was no window for OnDestroy to run on.
  font.DeleteObject();
}

bool CLinkLabel::SetLink(const char* text) {
  if (!text) return false;
  link = text;
  return true;
}

void CLinkLabel::SetTipText(const char* text) {
  if (Exists()) tip.SetTip(text, this);
}

void CLinkLabel::PreSubclassWindow() {
  // Without SS_NOTIFY the widget ignores the mouse, so the label could neither hover nor be
  // clicked.
  ModifyStyle(0, SS_NOTIFY);
  LogFont description = DescribeFont(GetParentFont());
  description.underline = true;
  // A description with no pixel height makes no font, and painting then falls back to the widget's
  // own font.
  font.CreateFontIndirect(description);
  caption = GetWindowText();
  hover = visited = false;
}

void CLinkLabel::WindowProc(const platform::Message& message) {
  const int x = platform::SignedLow(message.lParam), y = platform::SignedHigh(message.lParam);
  const unsigned flags = unsigned(message.wParam);
  switch (message.message) {
    case platform::WM_MOUSEMOVE: OnMouseMove(flags, x, y); break;
    case platform::WM_MOUSELEAVE: OnMouseLeave(message.wParam, message.lParam); break;
    case platform::WM_LBUTTONDOWN: OnLButtonDown(flags, x, y); break;
    case platform::WM_LBUTTONUP: OnLButtonUp(flags, x, y); break;
    case platform::WM_PAINT: OnPaint(); break;
    case WM_DESTROY: OnDestroy(); break;
    default: CStatic::WindowProc(message); break;
  }
}

void CLinkLabel::OnMouseMove(unsigned, int, int) {
  // Only the first move after the pointer enters asks for the single leave message; hover stays
  // true until that message arrives.
  if (!hover) {
    TrackMouseLeave();
    hover = true;
    Invalidate(false);
    tip.ShowTip(true);
  }
  Default();
}

long CLinkLabel::OnMouseLeave(uintptr_t, intptr_t) {
  hover = false;
  Invalidate(false);
  tip.ShowTip(false);
  return 0;
}

void CLinkLabel::OnLButtonDown(unsigned, int, int) {
  Invalidate(false);
  Default();
}

void CLinkLabel::OnLButtonUp(unsigned, int, int) {
  if (!link.empty()) {
    // The desktop's opener, never a shell: the link is a document or address, not a command.
    platform::Services().OpenWithDesktop(link);
    visited = true;
    Invalidate(false);
  }
  Default();
}

void CLinkLabel::OnPaint() {
  CPaintDC dc(*this);
  const CFont* previous = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(CurrentColour());
  dc.TextOut(0, 0, caption);
  dc.SelectObject(previous);
}

void CLinkLabel::OnDestroy() {
  Default();
  font.DeleteObject();
  tip.DestroyWindow();
}

}  // namespace controls
