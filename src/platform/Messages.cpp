#include "Messages.h"

#include <algorithm>

namespace platform {

CWindow::~CWindow() { MessageQueue().Discard(this); }

CMessageQueue& MessageQueue() {
  static CMessageQueue queue;
  return queue;
}

bool CMessageQueue::Dispatch(const Message& message, bool preTranslate) {
  if (!message.window) return false;
  ++depth;
  bool handled = preTranslate && message.window->PreTranslateMessage(message);
  if (!handled) handled = message.window->WindowProc(message);
  --depth;
  // Messages that arrived while a handler ran outside the modal loop's own draining wait for
  // the toolkit's loop to come back.
  if (depth == 0 && holds == 0 && !draining && !waiting.empty() && onLeftWaiting) onLeftWaiting();
  return handled;
}

void CMessageQueue::Post(const Message& message) {
  waiting.push_back(message);
  DispatchWaiting();
}

bool CMessageQueue::Send(const Message& message) { return Dispatch(message, false); }

bool CMessageQueue::DispatchOne() {
  if (waiting.empty()) return false;
  const Message message = waiting.front();
  waiting.pop_front();
  Dispatch(message, false);
  return true;
}

void CMessageQueue::DispatchWaiting() {
  // A handler that is running finishes first; its own pumping may take some of these.
  if (depth > 0 || holds > 0 || draining) return;
  draining = true;
  while (!waiting.empty() && depth == 0 && holds == 0) {
    const Message message = waiting.front();
    waiting.pop_front();
    Dispatch(message, true);
  }
  draining = false;
}

void CMessageQueue::Release() {
  if (holds > 0) --holds;
  if (holds == 0 && depth == 0 && !waiting.empty() && onLeftWaiting) onLeftWaiting();
}

void CMessageQueue::Discard(const CWindow* window) {
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [&](const Message& m) { return m.window == window; }),
                waiting.end());
}

bool CMessageQueue::HasWaiting(const CWindow* window, unsigned message) const {
  return std::any_of(waiting.begin(), waiting.end(),
                     [&](const Message& m) { return m.window == window && m.message == message; });
}

}  // namespace platform
