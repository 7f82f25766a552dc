#pragma once
// The tooltip of a link label: pale yellow with black text, no margins, at most 250 pixels
// wide, shown 40 milliseconds after the hover starts and for at most six seconds. The label
// shows and hides it explicitly; the tip never watches the mouse itself.

#include <cstdint>

#include "controls/ToolTipCtrl.h"

namespace controls {

class CLinkTip : public CToolTipCtrl {
 public:
  // Sets the tip's text for the tool window, making the tip window on first use; empty or
  // absent text removes the tip window. False only when the tool window does not exist.
  bool SetTip(const char* text, CStatic* toolWindow);
  void ShowTip(bool show);

  WindowMessage relayMessage;
  uint32_t initialDelay = 40;
  uint32_t autoPopDelay = 6000;
  platform::ColorRef textColour = 0x00000000;
  platform::ColorRef backColour = 0x00E1FFFF;
  uint32_t maxWidth = 250;
};

}  // namespace controls
