/*
 * Manages one tooltip per link label, registered as tool 0 over the label's whole window. ShowTip
 * makes it appear by passing on a made-up mouse move rather than letting the tip follow the
 * pointer.
 */
#include "controls/LinkTip.h"

#include "controls/StaticControl.h"

namespace controls {

bool CLinkTip::SetTip(const char* text, CStatic* toolWindow) {
  if (!toolWindow || !toolWindow->Exists()) return false;
  if (text && *text) {
    if (Exists()) {
      UpdateTipText(text, *toolWindow, 0);
      return true;
    }
    // Kept so that the move passed on by ShowTip names the label as its window.
    relayMessage.window = toolWindow;
    Create(*toolWindow, TTS_ALWAYSTIP);
    SetMargin({0, 0, 0, 0});
    SetTipBkColor(backColour);
    SetTipTextColor(textColour);
    SetMaxTipWidth(int(maxWidth));
    SetDelayTime(TTDT_INITIAL, int(initialDelay));
    SetDelayTime(TTDT_AUTOPOP, int(autoPopDelay));
    SetDelayTime(TTDT_RESHOW, 0);
    AddTool(*toolWindow, text, nullptr, 0);
    return true;
  }
  if (Exists()) {
    Pop();
    DelTool(*toolWindow, 0);
    DestroyWindow();
  }
  return true;
}

void CLinkTip::ShowTip(bool show) {
  if (!Exists()) return;
  if (show) {
    relayMessage.message = platform::WM_MOUSEMOVE;
    RelayEvent(relayMessage);
  } else {
    Pop();
  }
}

}  // namespace controls
