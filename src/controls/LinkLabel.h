#pragma once
// A static text of a dialog made into a hyperlink: drawn underlined in the dialog's font, blue,
// light blue while the pointer is over it and purple once it has been opened, with its own
// tooltip. A click hands the link to the desktop's standard opener.

#include <string>

#include "controls/LinkTip.h"
#include "controls/StaticControl.h"

namespace controls {

class CLinkLabel : public CStatic {
 public:
  CLinkLabel() = default;
  ~CLinkLabel() override;

  // False for an absent text; otherwise the label opens text from now on.
  bool SetLink(const char* text);
  void SetTipText(const char* text);

  void PreSubclassWindow() override;
  void WindowProc(const platform::Message& message) override;
  void OnMouseMove(unsigned flags, int x, int y);
  long OnMouseLeave(uintptr_t wParam, intptr_t lParam);
  void OnLButtonDown(unsigned flags, int x, int y);
  void OnLButtonUp(unsigned flags, int x, int y);
  void OnPaint();
  void OnDestroy();

  // The colour the caption is drawn in now.
  platform::ColorRef CurrentColour() const { return hover ? hoverColour : visited ? visitedColour : normalColour; }

  bool hover = false;
  bool visited = false;
  std::string caption;
  std::string link;
  CFont font;
  CLinkTip tip;
  platform::ColorRef normalColour = 0x00FF0000;
  platform::ColorRef hoverColour = 0x00FFCC00;
  platform::ColorRef visitedColour = 0x008000C0;
};

}  // namespace controls
