/*
 * Connects Qt widgets to message-style handlers. SubclassDlgItem binds a dialog's widget and
 * installs an event filter. The filter turns mouse, leave and paint events into messages, which go
 * through Deliver to the virtual WindowProc. Whether the handler calls Default() decides if the
 * widget goes on with its own handling. A file-wide pointer marks the widget being painted, so
 * CPaintDC draws only then. DestroyWindow sends WM_DESTROY while the widget still exists, then
 * lets go of it.
 */
#include "controls/StaticControl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace controls {

namespace {

// Saved and restored around each paint, so a paint nested inside another leaves the outer widget
// marked afterwards.
const QWidget* paintingWidget = nullptr;

// For example, a drag with the left button and Shift held gives MK_LBUTTON | MK_SHIFT.
unsigned MouseFlags(const QMouseEvent* event) {
  unsigned flags = 0;
  if (event->buttons() & Qt::LeftButton) flags |= platform::MK_LBUTTON;
  if (event->buttons() & Qt::RightButton) flags |= platform::MK_RBUTTON;
  if (event->buttons() & Qt::MiddleButton) flags |= platform::MK_MBUTTON;
  if (event->modifiers() & Qt::ShiftModifier) flags |= platform::MK_SHIFT;
  if (event->modifiers() & Qt::ControlModifier) flags |= platform::MK_CONTROL;
  return flags;
}

QColor ColourOf(platform::ColorRef c) { return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)); }

// Turns the attached widget's events into the object's messages.
class CSubclassFilter : public QObject {
 public:
  explicit CSubclassFilter(CStatic& owner) : owner(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != owner.Widget()) return false;
    platform::Message message;
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves pass with any buttons held; presses and releases pass only for the left button,
        // and the widget handles the others itself.
        if (event->type() == QEvent::MouseMove) message.message = platform::WM_MOUSEMOVE;
        else if (mouse->button() != Qt::LeftButton) return false;
        else message.message = event->type() == QEvent::MouseButtonPress ? platform::WM_LBUTTONDOWN : platform::WM_LBUTTONUP;
        // The position is relative to the widget and is packed so that the handler can unpack it
        // with SignedLow and SignedHigh.
        const QPoint at = mouse->position().toPoint();
        message.wParam = MouseFlags(mouse);
        message.lParam = platform::MakeLParam(at.x(), at.y());
        break;
      }
      case QEvent::Leave:
        // Only a window that asked to be told hears of the pointer leaving, and once.
        if (!owner.LeaveTracked()) return false;
        message.message = platform::WM_MOUSELEAVE;
        break;
      case QEvent::Paint: {
        message.message = platform::WM_PAINT;
        const QWidget* outer = paintingWidget;
        paintingWidget = owner.Widget();
        const bool goOn = owner.Deliver(message);
        paintingWidget = outer;
        // Returning true stops Qt's own painting. A handler that never calls Default(), as the
        // link label's OnPaint does not, therefore replaces the widget's drawing entirely.
        return !goOn;
      }
      default: return false;
    }
    return !owner.Deliver(message);
  }

 private:
  CStatic& owner;
};

}  // namespace

bool IsPainting(const QWidget* widget) { return widget && widget == paintingWidget; }

LogFont DescribeFont(const QFont& font) {
  LogFont description;
  description.faceName = font.family().toStdString();
  // pixelSize is -1 for a font sized in points, so the line height from the metrics stands in for
  // it.
  description.pixelHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
  description.bold = font.bold();
  description.italic = font.italic();
  description.underline = font.underline();
  return description;
}

bool CFont::CreateFontIndirect(const LogFont& description) {
  // A zero or negative height is refused and any earlier font is kept.
  if (description.pixelHeight <= 0) return false;
  auto made = std::make_unique<QFont>(QString::fromStdString(description.faceName));
  made->setPixelSize(description.pixelHeight);
  made->setBold(description.bold);
  made->setItalic(description.italic);
  made->setUnderline(description.underline);
  font = std::move(made);
  return true;
}

CStatic::~CStatic() {
  // A derived class has already let go of its window in its own destructor when it has one;
  // what is left here only drops the hooks.
  if (parent) parent->Detach(*this);
  if (widget && filter) widget->removeEventFilter(filter);
  delete filter;
}

bool CStatic::SubclassDlgItem(unsigned id, CControlHost& dialog) {
  if (widget) return false;
  QWidget* control = dialog.GetDlgItem(id);
  if (!control) return false;
  widget = control;
  parent = &dialog;
  style = control->property("controlStyle").toUInt();
  // The host is told, and parent is already set, before PreSubclassWindow runs, so GetParentFont
  // works inside it.
  dialog.Attach(*this);
  PreSubclassWindow();
  // The filter is installed only after PreSubclassWindow, so no message can reach the object
  // before that runs.
  filter = new CSubclassFilter(*this);
  control->installEventFilter(filter);
  return true;
}

void CStatic::ModifyStyle(unsigned remove, unsigned add) {
  // For example, style 0x0001 with ModifyStyle(0, SS_NOTIFY) gives 0x0101.
  style = (style & ~remove) | add;
  if (!widget) return;
  widget->setProperty("controlStyle", style);
  // A static control hears the mouse only with SS_NOTIFY; otherwise the pointer is its
  // parent's.
  const bool notify = (style & SS_NOTIFY) != 0;
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
  widget->setMouseTracking(notify);
}

std::string CStatic::GetWindowText() const {
  if (const auto* label = qobject_cast<const QLabel*>(widget.data())) return label->text().toStdString();
  return {};
}

QFont CStatic::GetParentFont() const { return parent ? parent->GetFont() : QFont(); }

bool CStatic::TrackMouseLeave() {
  if (!widget) return false;
  trackingLeave = true;
  return true;
}

void CStatic::Invalidate(bool) {
  if (widget) widget->update();
}

void CStatic::WindowProc(const platform::Message&) { Default(); }

bool CStatic::Deliver(const platform::Message& message) {
  // The flag is cleared before the handler runs, so a handler may ask for the next leave again.
  if (message.message == platform::WM_MOUSELEAVE) trackingLeave = false;
  // A Deliver nested inside another handler keeps the outer call's Default() answer unchanged.
  const bool outer = defaultWanted;
  defaultWanted = false;
  WindowProc(message);
  const bool goOn = defaultWanted;
  defaultWanted = outer;
  return goOn;
}

void CStatic::DestroyWindow() {
  if (!widget && !parent) return;
  if (widget) {
    platform::Message message;
    message.message = WM_DESTROY;
    Deliver(message);
    if (filter) widget->removeEventFilter(filter);
  }
  if (parent) parent->Detach(*this);
  widget = nullptr;
  parent = nullptr;
  trackingLeave = false;
}

CPaintDC::CPaintDC(CStatic& window) : window(window) {
  // Outside a paint no painter is made, and every TextOut call then does nothing.
  if (IsPainting(window.Widget())) {
    painter = std::make_unique<QPainter>(window.Widget());
    painter->setFont(window.Widget()->font());
  }
}

CPaintDC::~CPaintDC() = default;

const CFont* CPaintDC::SelectObject(const CFont* font) {
  const CFont* previous = selected;
  selected = font;
  // A null or empty font selects the widget's own font.
  if (painter) painter->setFont(font && font->Get() ? *font->Get() : window.Widget()->font());
  return previous;
}

int CPaintDC::SetBkMode(int mode) {
  const int previous = bkMode;
  bkMode = mode;
  return previous;
}

platform::ColorRef CPaintDC::SetTextColor(platform::ColorRef colour) {
  const platform::ColorRef previous = textColour;
  textColour = colour;
  return previous;
}

platform::ColorRef CPaintDC::SetBkColor(platform::ColorRef colour) {
  const platform::ColorRef previous = backColour;
  backColour = colour;
  return previous;
}

void CPaintDC::TextOut(int x, int y, const std::string& text) {
  if (!painter) return;
  const QString line = QString::fromStdString(text);
  const QFontMetrics metrics(painter->font());
  // The default OPAQUE mode fills a box as wide as the text and one line high with the background
  // colour; TRANSPARENT skips the fill.
  if (bkMode == OPAQUE) painter->fillRect(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()), ColourOf(backColour));
  painter->setPen(ColourOf(textColour));
  // drawText expects the baseline, so adding the ascent puts the top of the text at y: with an
  // ascent of 12, y = 0 draws on baseline 12.
  painter->drawText(x, y + metrics.ascent(), line);
}

}  // namespace controls
