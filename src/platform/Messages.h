#pragma once
// Window messages as the windows' handlers receive them, and the thread's one message queue.
// Toolkit events are translated into these messages and posted; the queue hands them to their
// window, first through the window's pre-translation unless a long operation pumps them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace platform {

// Message numbers and key codes keep the values the handlers were written against.
enum : unsigned {
  WM_SIZE = 0x0005,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_GETMINMAXINFO = 0x0024,
  WM_NOTIFY = 0x004E,
  WM_INITDIALOG = 0x0110,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_COMMAND = 0x0111,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  // wParam: the mouse flags in the low word, the signed turn in the high word (WHEEL_DELTA a
  // notch, positive away from the user); lParam: the pointer in client coordinates.
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSELEAVE = 0x02A3,
  WM_DROPFILES = 0x0233,
  // A submenu is about to open; wParam is its command, so that its owner can fill it in.
  WM_INITMENUPOPUP = 0x0117,
};

enum : unsigned {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F11 = 0x7A,
  VK_OEM_PLUS = 0xBB,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_4 = 0xDB,  // [
  VK_OEM_5 = 0xDC,  // backslash
  VK_OEM_6 = 0xDD,  // ]
};

// Mouse message flags: which buttons and modifier keys are down.
enum : unsigned { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010 };

// One notch of a mouse wheel.
inline constexpr int WHEEL_DELTA = 120;

// WM_SIZE kinds.
enum : unsigned { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Dialog results.
enum : int { IDOK = 1, IDCANCEL = 2 };

class CWindow;

struct Message {
  CWindow* window = nullptr;
  unsigned message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Two signed 16-bit values packed as a message parameter: client positions and sizes.
constexpr intptr_t MakeLParam(int low, int high) {
  return intptr_t(uint32_t(uint16_t(int16_t(low))) | (uint32_t(uint16_t(int16_t(high))) << 16));
}
constexpr int LowWord(intptr_t value) { return int(uint16_t(uintptr_t(value) & 0xFFFF)); }
constexpr int HighWord(intptr_t value) { return int(uint16_t((uintptr_t(value) >> 16) & 0xFFFF)); }
constexpr int SignedLow(intptr_t value) { return int(int16_t(uint16_t(uintptr_t(value) & 0xFFFF))); }
constexpr int SignedHigh(intptr_t value) { return int(int16_t(uint16_t((uintptr_t(value) >> 16) & 0xFFFF))); }

// What the queue needs of a window.
class CWindow {
 public:
  virtual ~CWindow();
  // Sees every message the normal dispatch hands to this window before its handlers; true
  // when it has dealt with the message, which then goes no further.
  virtual bool PreTranslateMessage(const Message& message) = 0;
  // Runs the handler of the message; true when one handled it.
  virtual bool WindowProc(const Message& message) = 0;
};

// The thread's message queue, first in, first out.
class CMessageQueue {
 public:
  // Appends a message. Outside any handler, and unless a pump holds the queue, the waiting
  // messages are then dispatched at once with pre-translation, as the modal loop would.
  void Post(const Message& message);
  // Runs the message's handler now, without queueing or pre-translation.
  bool Send(const Message& message);
  // Takes the first waiting message and hands it to its window without pre-translation;
  // false when none was waiting.
  bool DispatchOne();
  // Dispatches every waiting message with pre-translation, unless a handler is running.
  void DispatchWaiting();

  bool Empty() const { return waiting.empty(); }
  size_t Size() const { return waiting.size(); }
  // Forgets a window's waiting messages (the window is going away).
  void Discard(const CWindow* window);
  // Whether a message of the kind is already waiting for the window.
  bool HasWaiting(const CWindow* window, unsigned message) const;

  // How many handlers are running, one inside another.
  int Depth() const { return depth; }
  // While held, posting does not dispatch: a pump collects the toolkit's events first.
  void Hold() { ++holds; }
  void Release();

  // Called when messages are left waiting while nothing runs, so that the toolkit's loop
  // comes back for them.
  std::function<void()> onLeftWaiting;

 private:
  bool Dispatch(const Message& message, bool preTranslate);
  std::deque<Message> waiting;
  int depth = 0;
  int holds = 0;
  bool draining = false;
};

CMessageQueue& MessageQueue();

}  // namespace platform
