#pragma once
// A tooltip window as the window system offers it: created for an owner window, with
// margins, colours, a maximum width and three delays; tools are windows registered with a
// text; mouse messages relayed to it start the initial delay, after which the tip shows under
// the pointer until the pop-up delay runs out or it is popped.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DrawContext.h"

#include <QLabel>
class QTimer;
class QWidget;

namespace controls {

class CStatic;

// Tooltip styles and delay kinds.
enum : unsigned { TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02 };
enum : unsigned { TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3 };

// A window message as it is handed on to a tooltip.
struct WindowMessage {
  CStatic* window = nullptr;
  unsigned message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;
  platform::Point pt;
};

class CToolTipCtrl {
 public:
  CToolTipCtrl();
  virtual ~CToolTipCtrl();
  CToolTipCtrl(const CToolTipCtrl&) = delete;
  CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

  // Makes the tip window, hidden, owned by the owner's window (it goes when that goes).
  bool Create(CStatic& owner, unsigned style);
  bool Exists() const { return window != nullptr; }
  void DestroyWindow();

  void SetMargin(const platform::Rect& margins);
  void SetTipBkColor(platform::ColorRef colour);
  void SetTipTextColor(platform::ColorRef colour);
  int SetMaxTipWidth(int width);
  void SetDelayTime(unsigned kind, int milliseconds);
  int GetDelayTime(unsigned kind) const;

  // Registers a tool window with its text; without a rectangle the whole window is the tool.
  bool AddTool(CStatic& tool, const std::string& text, const platform::Rect* rect, unsigned toolId);
  void UpdateTipText(const std::string& text, CStatic& tool, unsigned toolId);
  void DelTool(CStatic& tool, unsigned toolId);
  // A mouse move over a registered tool starts the initial delay unless the tip shows.
  void RelayEvent(const WindowMessage& message);
  // Hides the tip at once and forgets any delay that was running (TTM_POP).
  void Pop();

  // What the user sees: whether the tip window is up, its text, the window itself.
  bool Showing() const;
  std::string TipText() const { return text; }
  QLabel* Window() const { return window; }
  platform::ColorRef TipBkColor() const { return back; }
  platform::ColorRef TipTextColor() const { return fore; }
  int MaxTipWidth() const { return maxTipWidth; }
  platform::Rect Margin() const { return margin; }

 private:
  void Show();
  void Restyle();

  QPointer<QLabel> window;
  std::unique_ptr<QTimer> initialTimer;
  std::unique_ptr<QTimer> popTimer;
  CStatic* tool = nullptr;
  std::string text;
  platform::Rect margin;
  platform::ColorRef back = 0x00E1FFFF;
  platform::ColorRef fore = 0;
  int maxTipWidth = -1;
  int initialDelay = 500;
  int autoPopDelay = 5000;
  int reshowDelay = 100;
};

}  // namespace controls
