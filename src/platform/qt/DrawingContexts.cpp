// Client drawing contexts and the invalid area that paint contexts take over.

#include "platform/qt/Dialog.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Marks a context as open before the surface is fetched, so EnsureSurface cannot replace the
// surface while this context draws into it.
CDib* PreparedSurface(CDialog& window) {
  window.ContextOpened();
  return window.Surface();
}

}  // namespace

CClientDC::CClientDC(CDialog& window) : CDrawContext(PreparedSurface(window)), window(window) {}

// Hands the area the context touched back to the window, which repaints it and may apply a resize
// that was held back.
CClientDC::~CClientDC() { window.ContextReleased(Touched()); }

// Takes over and clears the window's pending invalid area. It erases that area when any
// invalidation asked for erasing, then clips all drawing to it.
CPaintDC::CPaintDC(CDialog& window) : CClientDC(window) {
  bool erase = false;
  const Rect area = window.TakeInvalid(erase);
  if (erase) FillSolidRect(area, window.BackgroundColour());
  IntersectClipRect(area);
}

CPaintDC::~CPaintDC() = default;

void CDialog::Invalidate(bool erase) { InvalidateRect(GetClientRect(), erase); }

// Pending areas merge into their bounding box: {0,0,10,10} and {20,5,30,15} give {0,0,30,15}.
// Erasing stays requested once any caller asked, and only one WM_PAINT is posted while one waits.
void CDialog::InvalidateRect(const Rect& rect, bool erase) {
  if (!frame || rect.IsEmpty()) return;
  if (invalid.IsEmpty()) {
    invalid = rect;
  } else {
    invalid = {std::min(invalid.left, rect.left), std::min(invalid.top, rect.top), std::max(invalid.right, rect.right),
               std::max(invalid.bottom, rect.bottom)};
  }
  eraseInvalid = eraseInvalid || erase;
  if (!MessageQueue().HasWaiting(this, WM_PAINT)) PostMessage(WM_PAINT);
}

// Paints at once through Send, and only when something is invalid.
void CDialog::UpdateWindow() {
  if (!frame || invalid.IsEmpty()) return;
  MessageQueue().Send({this, WM_PAINT, 0, 0});
}

Rect CDialog::TakeInvalid(bool& erase) {
  const Rect area = invalid;
  erase = eraseInvalid;
  invalid = {};
  eraseInvalid = false;
  return area;
}

std::unique_ptr<CDrawContext> CDialog::GetDC() {
  if (!frame) return nullptr;
  if (openContexts == 0) EnsureSurface();
  return std::make_unique<CClientDC>(*this);
}

// The client area rounds outward into toolkit pixels, so partly covered ones repaint too. At scale
// 2, drawn {3,3,7,9} gives update(1,1,3,4).
void CDialog::ContextReleased(const Rect& drawn) {
  if (openContexts > 0) --openContexts;
  if (!drawn.IsEmpty()) {
    ++drawingContexts;
    if (client) {
      // The toolkit pixels that show the drawn client pixels.
      const double scale = ClientScale();
      const int left = int(std::floor(drawn.left / scale)), top = int(std::floor(drawn.top / scale));
      const int right = int(std::ceil(drawn.right / scale)), bottom = int(std::ceil(drawn.bottom / scale));
      client->update(left, top, right - left, bottom - top);
    }
  }
  // Once the last context is released, any resize that waited on it is applied.
  if (openContexts == 0) EnsureSurface();
}

}  // namespace platform
