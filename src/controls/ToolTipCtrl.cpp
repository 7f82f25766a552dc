/*
 * Shows one tooltip window for one registered tool. A relayed mouse move starts a single-shot
 * initial timer, and its timeout calls Show, which measures the text, sizes and places the label,
 * then starts a single-shot pop timer whose timeout hides it. Colours and margins are kept in
 * members and written into a style sheet on every change, and the style sheet is written again
 * when the window is created, so setters called before Create still take effect. Both timers live
 * as long as the object, so DestroyWindow stops them before it drops the window.
 */
#include "controls/ToolTipCtrl.h"

#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "controls/StaticControl.h"

namespace controls {

namespace {

QString ColourName(platform::ColorRef c) {
  // Gives the #rrggbb form that the style sheet accepts.
  return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)).name();
}

}  // namespace

CToolTipCtrl::CToolTipCtrl() {
  initialTimer = std::make_unique<QTimer>();
  initialTimer->setSingleShot(true);
  // The timers call back into this object, so they must stop before it goes; the destructor's
  // DestroyWindow stops them.
  QObject::connect(initialTimer.get(), &QTimer::timeout, [this] { Show(); });
  popTimer = std::make_unique<QTimer>();
  popTimer->setSingleShot(true);
  QObject::connect(popTimer.get(), &QTimer::timeout, [this] { Pop(); });
}

CToolTipCtrl::~CToolTipCtrl() { DestroyWindow(); }

bool CToolTipCtrl::Create(CStatic& owner, unsigned) {
  if (window || !owner.Exists()) return false;
  // A tip shows whether or not its owner's window is active, so TTS_ALWAYSTIP is how it
  // always behaves here.
  window = new QLabel(owner.Widget(), Qt::ToolTip | Qt::FramelessWindowHint);
  // The style sheet selects on this object name, so its rules reach only this label.
  window->setObjectName("linkTip");
  window->setAccessibleName("tooltip");
  window->setTextFormat(Qt::PlainText);
  window->hide();
  Restyle();
  return true;
}

void CToolTipCtrl::DestroyWindow() {
  initialTimer->stop();
  popTimer->stop();
  tool = nullptr;
  text.clear();
  // The QPointer may already be null if the owner's window took the label with it.
  delete window.data();
  window = nullptr;
}

void CToolTipCtrl::SetMargin(const platform::Rect& margins) {
  margin = margins;
  Restyle();
}

void CToolTipCtrl::SetTipBkColor(platform::ColorRef colour) {
  back = colour;
  Restyle();
}

void CToolTipCtrl::SetTipTextColor(platform::ColorRef colour) {
  fore = colour;
  Restyle();
}

// A value of 0 or less means no wrapping width in Show; -1 is the starting value.
int CToolTipCtrl::SetMaxTipWidth(int width) {
  const int previous = maxTipWidth;
  maxTipWidth = width;
  return previous;
}

void CToolTipCtrl::SetDelayTime(unsigned kind, int milliseconds) {
  switch (kind) {
    case TTDT_INITIAL: initialDelay = milliseconds; break;
    case TTDT_AUTOPOP: autoPopDelay = milliseconds; break;
    case TTDT_RESHOW: reshowDelay = milliseconds; break;
    default:
      initialDelay = milliseconds;
      // For example, 500 gives an initial delay of 500, an auto-pop delay of 5000 and a reshow
      // delay of 100.
      autoPopDelay = milliseconds * 10;
      reshowDelay = milliseconds / 5;
      break;
  }
}

int CToolTipCtrl::GetDelayTime(unsigned kind) const {
  switch (kind) {
    case TTDT_INITIAL: return initialDelay;
    case TTDT_AUTOPOP: return autoPopDelay;
    case TTDT_RESHOW: return reshowDelay;
    // Any other kind, including TTDT_AUTOMATIC, reports the initial delay.
    default: return initialDelay;
  }
}

bool CToolTipCtrl::AddTool(CStatic& toolWindow, const std::string& toolText, const platform::Rect*, unsigned) {
  if (!window || !toolWindow.Exists()) return false;
  // Only one tool is kept: registering another replaces the first one and its text.
  tool = &toolWindow;
  text = toolText;
  window->setText(QString::fromStdString(text));
  return true;
}

void CToolTipCtrl::UpdateTipText(const std::string& toolText, CStatic& toolWindow, unsigned) {
  if (!window || tool != &toolWindow) return;
  text = toolText;
  window->setText(QString::fromStdString(text));
  // A tip already showing is measured and placed again, and its pop delay starts over.
  if (Showing()) Show();
}

void CToolTipCtrl::DelTool(CStatic& toolWindow, unsigned) {
  if (tool != &toolWindow) return;
  Pop();
  tool = nullptr;
  text.clear();
}

void CToolTipCtrl::RelayEvent(const WindowMessage& message) {
  if (!window || !tool || message.window != tool || message.message != platform::WM_MOUSEMOVE) return;
  // Moves during the wait do not restart it, so the tip appears initialDelay after the first move,
  // not after the pointer comes to rest; negative delays count as zero.
  if (Showing() || initialTimer->isActive()) return;
  initialTimer->start(std::max(initialDelay, 0));
}

void CToolTipCtrl::Pop() {
  initialTimer->stop();
  popTimer->stop();
  if (window) window->hide();
}

bool CToolTipCtrl::Showing() const { return window && window->isVisible(); }

void CToolTipCtrl::Restyle() {
  if (!window) return;
  // The border uses the text colour, and the padding takes the margins in top, right, bottom, left
  // order.
  window->setStyleSheet(QString("QLabel#linkTip { background-color: %1; color: %2; border: 1px solid %2; "
                                "padding: %3px %4px %5px %6px; }")
                            .arg(ColourName(back), ColourName(fore))
                            .arg(margin.top)
                            .arg(margin.right)
                            .arg(margin.bottom)
                            .arg(margin.left));
}

void CToolTipCtrl::Show() {
  // An empty text never shows a tip.
  if (!window || !tool || !tool->Exists() || text.empty()) return;
  // The tip is as wide as its longest line, wrapped at the maximum width when one is set. The
  // font is the one the style sheet gives the window, known once it is polished.
  window->ensurePolished();
  const QFontMetrics metrics(window->font());
  // One pixel of border on each side, from the style sheet.
  const int frame = 2;
  const QString shown = QString::fromStdString(text);
  // For example, a maximum of 200 with left and right margins of 4 wraps the text at 200 − 4 − 4 −
  // 2 = 190 pixels; never below 1.
  const int wrapAt = maxTipWidth > 0 ? std::max(1, maxTipWidth - margin.left - margin.right - frame) : INT_MAX / 2;
  const QRect textBox = metrics.boundingRect(QRect(0, 0, wrapAt, INT_MAX / 2), Qt::TextWordWrap, shown);
  // Word wrap is turned on only when the measured text runs past one line.
  window->setWordWrap(textBox.height() > metrics.height());
  // One pixel of slack, so that the label never wraps a line the measurement let stand.
  window->setFixedSize(textBox.width() + 1 + margin.left + margin.right + frame,
                       textBox.height() + margin.top + margin.bottom + frame);
  // Under the pointer when it is over the tool, otherwise under the tool.
  QWidget* toolWidget = tool->Widget();
  const QRect area(toolWidget->mapToGlobal(QPoint(0, 0)), toolWidget->size());
  QPoint at = QCursor::pos();
  // 20 pixels below the pointer, or 2 pixels below the tool's bottom-left corner.
  at = area.contains(at) ? at + QPoint(0, 20) : area.bottomLeft() + QPoint(0, 2);
  window->move(at);
  window->show();
  window->raise();
  popTimer->start(std::max(autoPopDelay, 0));
}

}  // namespace controls
