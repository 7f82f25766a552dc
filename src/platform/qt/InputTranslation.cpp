// Qt's keys and mouse buttons as the virtual-key codes and mouse flags of window messages.

#include <Qt>

#include "platform/Messages.h"
#include "platform/qt/QtWindows.h"

namespace platform {

// The third argument is not read; keys without a mapping give 0.
unsigned VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers, quint32) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  // Qt numbers letter keys consecutively, and a letter's virtual-key code is its capital letter,
  // so Key_C gives 'C'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
  // Qt's digit codes are the ASCII digits, which are also the main row's virtual-key codes; the
  // keypad's 7 gives VK_NUMPAD0 + 7.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? VK_NUMPAD0 + unsigned(key - Qt::Key_0) : unsigned(key);
  // F1 to F24 are consecutive in both numberings: Key_F5 gives VK_F1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + unsigned(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    // The main Return key and the keypad's Enter both give VK_RETURN.
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    // The key that gives + with Shift.
    case Qt::Key_Equal: return keypad ? 0u : unsigned(VK_OEM_PLUS);
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_Backslash: return VK_OEM_5;
    case Qt::Key_BracketRight: return VK_OEM_6;
    // Asterisk, slash and period have codes only on the keypad; from the main keys they give 0.
    case Qt::Key_Asterisk: return keypad ? unsigned(VK_MULTIPLY) : 0u;
    case Qt::Key_Slash: return keypad ? unsigned(VK_DIVIDE) : 0u;
    case Qt::Key_Period: return keypad ? unsigned(VK_DECIMAL) : 0u;
    default: return 0;
  }
}

// Alt has no flag here, so it is not reported with mouse input.
unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

}  // namespace platform
