/*
 * Wraps Qt widgets as control bars that a CDialog lays out: a toolbar of QActions, a status bar
 * painted by hand from a list of panes, and a progress control and push button placed on a bar.
 * Button clicks become WM_COMMAND messages posted to the owning dialog, and toolbar tooltips are
 * asked of the dialog through WM_NOTIFY. Each bar registers with its dialog in Create and
 * unregisters in Destroy, which Create also calls first. The accessibility factory is installed
 * once, the first time any bar is created.
 */
#include "platform/qt/ControlBars.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "platform/qt/Dialog.h"

namespace platform {

namespace {

// Rect keeps right and bottom edges, while QRect keeps a width and height; FromQRect computes
// right as left plus width, so the two conversions round-trip.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
Rect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Asks the dialog for a button's tooltip text when the toolkit wants to show it.
class CToolTipFilter : public QObject {
 public:
  // Parented to the button it watches, so it is deleted together with that button.
  CToolTipFilter(CDialog& dialog, unsigned command, QObject* parent) : QObject(parent), dialog(dialog), command(command) {}

 protected:
  // Returns true for every tooltip event, so the action's own tooltip is never shown. A tip
  // appears only when the WM_NOTIFY handling has set answered and given non-empty text; otherwise
  // any tip showing is hidden.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    ToolTipRequest request;
    request.id = command;
    dialog.SendMessage(WM_NOTIFY, command, reinterpret_cast<intptr_t>(&request));
    const auto* help = static_cast<QHelpEvent*>(event);
    if (request.answered && !request.text.empty()) {
      QToolTip::showText(help->globalPos(), QString::fromStdString(request.text), qobject_cast<QWidget*>(watched));
    } else {
      QToolTip::hideText();
    }
    return true;
  }

 private:
  CDialog& dialog;
  unsigned command;
};

class CStatusWidget : public QWidget {
 public:
  CStatusWidget(CStatusBar& owner, QWidget* parent) : QWidget(parent), owner(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override { owner.Paint(*this); }
  // A pane too narrow for its text shows it cut short with an ellipsis; its tooltip shows it whole.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event position is in widget coordinates, the same coordinates PaneRect works in.
    const std::string text = owner.CutTextAt(help->pos().x(), help->pos().y());
    if (text.empty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
    }
    return true;
  }

 private:
  CStatusBar& owner;
};

// The toolkit describes our painted status bar as a plain client area and a toolbar's
// separator as a generic widget, so assistive technology reads them as nameless controls.
// This gives both the roles a screen reader expects.
QAccessibleInterface* BarPartAccessible(const QString& className, QObject* object) {
  // Returns nullptr for every other object, so Qt keeps its own interfaces for them.
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (dynamic_cast<CStatusWidget*>(widget)) return new QAccessibleWidget(widget, QAccessible::StatusBar);
  if (className == QLatin1String("QToolBarSeparator")) return new QAccessibleWidget(widget, QAccessible::Separator);
  return nullptr;
}

void InstallBarAccessibility() {
  // A function-local static runs its initializer once, so later bars do not add the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(BarPartAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace

// ---- control bars

CControlBar::~CControlBar() { Destroy(); }

// Unregisters from the owner before deleting the widget, then clears both members. Because Create
// calls this first, recreating a bar never leaves the old widget registered.
void CControlBar::Destroy() {
  if (owner) owner->RemoveControlBar(this);
  delete widget.data();
  widget = nullptr;
  owner = nullptr;
}

// Widget geometry is in toolkit pixels; each edge is converted to the owner's client pixels. A bar
// without an owner returns the raw geometry.
Rect CControlBar::GetWindowRect() const {
  if (!widget) return {};
  const Rect r = FromQRect(widget->geometry());
  if (!owner) return r;
  return {owner->ToClientPixels(r.left), owner->ToClientPixels(r.top), owner->ToClientPixels(r.right),
          owner->ToClientPixels(r.bottom)};
}

// The larger of the size hint and the minimum height, or 0 without a widget.
int CControlBar::PreferredHeight() const {
  return widget ? std::max(widget->sizeHint().height(), widget->minimumHeight()) : 0;
}

void CControlBar::SetGeometry(const Rect& rect) {
  if (widget) widget->setGeometry(ToQRect(rect));
}

// ---- toolbar

CToolBar::~CToolBar() = default;

// The cast holds because Create only ever stores a QToolBar in widget.
QToolBar* CToolBar::bar() const { return static_cast<QToolBar*>(widget.data()); }

// Without a client widget it fails and leaves any existing bar untouched.
bool CToolBar::Create(CDialog& parent) {
  if (!parent.ClientWidget()) return false;
  Destroy();
  InstallBarAccessibility();
  auto* toolBar = new QToolBar(parent.ClientWidget());
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar->setContentsMargins(0, 0, 0, 0);
  toolBar->setFocusPolicy(Qt::NoFocus);
  toolBar->setAccessibleName("toolbar");
  widget = toolBar;
  owner = &parent;
  side = Side::top;
  parent.AddControlBar(this);
  toolBar->show();
  return true;
}

// Replaces every button: clears the actions and the button list, then makes one action per command
// in order. The picture and text callbacks are optional; without text a button gets an empty name
// and tooltip.
bool CToolBar::LoadToolBar(const ToolBarResource& loaded) {
  if (!bar()) return false;
  bar()->clear();
  buttons.clear();
  resource = loaded;
  bar()->setIconSize(QSize(resource.buttonWidth, resource.buttonHeight));
  for (size_t i = 0; i < resource.commands.size(); ++i) {
    const unsigned command = resource.commands[i];
    auto* action = new QAction(bar());
    if (resource.picture) action->setIcon(resource.picture(int(i), command));
    const QString text = QString::fromStdString(resource.text ? resource.text(command) : std::string());
    action->setText(text);
    action->setToolTip(text);
    action->setData(command);
    const int index = int(i);
    // The index is captured by value. The connection's context is the toolbar, so the connection
    // ends when the toolbar is deleted.
    QObject::connect(action, &QAction::triggered, bar(), [this, index] { Clicked(index); });
    bar()->addAction(action);
    buttons.push_back({command, TBBS_BUTTON, action});
    NameButton(index);
  }
  return true;
}

void CToolBar::NameButton(int index) {
  QAction* action = buttons[size_t(index)].action;
  // widgetForAction is null until the toolbar has made a widget for the action. The property stops
  // a second filter from being installed when SetButtonStyle calls this again.
  QWidget* button = bar()->widgetForAction(action);
  if (!button) return;
  button->setAccessibleName(action->isSeparator() ? QString() : action->toolTip());
  button->setFocusPolicy(Qt::NoFocus);
  if (owner && !action->isSeparator() && !button->property("meshmorphTip").toBool()) {
    button->installEventFilter(new CToolTipFilter(*owner, buttons[size_t(index)].command, button));
    button->setProperty("meshmorphTip", true);
  }
}

// Linear search; the first match wins among duplicates; -1 when the command is absent.
int CToolBar::CommandToIndex(unsigned command) const {
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].command == command) return int(i);
  }
  return -1;
}

unsigned CToolBar::GetItemID(int index) const {
  if (index < 0 || index >= ButtonCount()) return 0;
  return buttons[size_t(index)].command;
}

unsigned CToolBar::GetButtonStyle(int index) const {
  if (index < 0 || index >= ButtonCount()) return 0;
  const Button& button = buttons[size_t(index)];
  // The checked bit comes from the action's live state, because check-group clicks change the
  // actions without touching the stored style.
  unsigned style = button.style & ~TBBS_CHECKED;
  if (button.action->isChecked()) style |= TBBS_CHECKED;
  return style;
}

void CToolBar::SetButtonStyle(int index, unsigned style) {
  if (index < 0 || index >= ButtonCount() || !bar()) return;
  Button& button = buttons[size_t(index)];
  QAction* action = button.action;
  const bool separator = (style & TBBS_SEPARATOR) != 0;
  if (separator != action->isSeparator()) {
    // The toolbar makes its widget for an action when the action is added, so a change
    // between button and separator takes the action out and puts it back.
    QAction* before = index + 1 < ButtonCount() ? buttons[size_t(index) + 1].action : nullptr;
    bar()->removeAction(action);
    action->setSeparator(separator);
    if (before) bar()->insertAction(before, action);
    else bar()->addAction(action);
  }
  // Stores the whole style, then makes the action's checkable, checked and enabled states mirror
  // it.
  button.style = style;
  action->setCheckable((style & TBBS_CHECKBOX) != 0);
  action->setChecked((style & TBBS_CHECKED) != 0);
  action->setEnabled((style & TBBS_DISABLED) == 0);
  NameButton(index);
}

QAction* CToolBar::Action(int index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return buttons[size_t(index)].action;
}

void CToolBar::Show(bool visible) {
  if (widget) widget->setVisible(visible);
}

void CToolBar::Clicked(int index) {
  Button& button = buttons[size_t(index)];
  // All bits of TBBS_CHECKGROUP must be set. Example: buttons 2 to 4 are in a group and 3 is
  // clicked, so first is 2, last is 4, and only 3 ends up checked.
  if ((button.style & TBBS_CHECKGROUP) == TBBS_CHECKGROUP) {
    // A radio group is the run of neighbouring check-group buttons; the clicked one is checked.
    int first = index, last = index;
    auto inGroup = [&](int i) { return (buttons[size_t(i)].style & TBBS_CHECKGROUP) == TBBS_CHECKGROUP; };
    while (first > 0 && inGroup(first - 1)) --first;
    while (last + 1 < ButtonCount() && inGroup(last + 1)) ++last;
    for (int i = first; i <= last; ++i) buttons[size_t(i)].action->setChecked(i == index);
  }
  if (owner) owner->PostMessage(WM_COMMAND, button.command);
}

// ---- status bar

CStatusBar::~CStatusBar() = default;

// Uses an 11-pixel font, and the bar's height is fixed at one text line plus 8 pixels.
bool CStatusBar::Create(CDialog& parent) {
  if (!parent.ClientWidget()) return false;
  Destroy();
  InstallBarAccessibility();
  auto* status = new CStatusWidget(*this, parent.ClientWidget());
  status->setAccessibleName("status bar");
  QFont font = status->font();
  font.setPixelSize(11);  // the pane widths are in pixels, made for a small GUI font
  status->setFont(font);
  const int height = status->fontMetrics().height() + 8;
  status->setFixedHeight(height);
  widget = status;
  owner = &parent;
  side = Side::bottom;
  parent.AddControlBar(this);
  status->show();
  return true;
}

// Resets every pane and numbers the ids 0 to count minus 1. A negative count is refused.
bool CStatusBar::SetIndicators(int count) {
  if (count < 0) return false;
  panes.assign(size_t(count), Pane());
  for (int i = 0; i < count; ++i) panes[size_t(i)].id = unsigned(i);
  if (widget) widget->update();
  return true;
}

void CStatusBar::SetPaneInfo(int index, unsigned id, unsigned style, int width) {
  if (index < 0 || index >= PaneCount()) return;
  Pane& pane = panes[size_t(index)];
  pane.id = id;
  pane.style = style;
  pane.width = width;
  if (widget) widget->update();
}

void CStatusBar::GetPaneInfo(int index, unsigned& id, unsigned& style, int& width) const {
  if (index < 0 || index >= PaneCount()) return;
  const Pane& pane = panes[size_t(index)];
  id = pane.id;
  style = pane.style;
  width = pane.width;
}

void CStatusBar::SetPaneText(int index, const std::string& text) {
  if (index < 0 || index >= PaneCount()) return;
  panes[size_t(index)].text = text;
  // Setting text turns owner drawing off and SetPaneOwnerDraw turns it on. Paint draws the owner
  // path only when both this flag and SBPS_OWNERDRAW are set.
  panes[size_t(index)].ownerDrawn = false;
  if (widget) widget->update();
}

void CStatusBar::SetPaneOwnerDraw(int index, uintptr_t itemData) {
  if (index < 0 || index >= PaneCount()) return;
  panes[size_t(index)].itemData = itemData;
  panes[size_t(index)].ownerDrawn = true;
  if (widget) widget->update();
}

std::string CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= PaneCount()) return {};
  return panes[size_t(index)].text;
}

// Example: text 50 pixels wide gives 54.
int CStatusBar::TextWidth(const std::string& text) const {
  if (!widget || text.empty()) return 0;
  // A pane's width is its text area, which Paint indents by 2 pixels; 2 more keep it off the border.
  return widget->fontMetrics().horizontalAdvance(QString::fromStdString(text)) + 4;
}

uintptr_t CStatusBar::GetPaneItemData(int index) const {
  if (index < 0 || index >= PaneCount()) return 0;
  return panes[size_t(index)].itemData;
}

// Panes sit side by side with a gap of 2 pixels; each has its width plus 2 pixels of border on
// either side, and the stretching pane takes what the others leave.
Rect CStatusBar::PaneRect(int index, int barWidth, int barHeight) const {
  // Example with a 100-pixel pane and a stretching pane on a 300-pixel bar: fixed is 104 plus 3
  // gaps, 110, and stretch is 190. Pane 0 spans 2 to 106 and pane 1 spans 108 to 298. Each
  // stretching pane gets the whole remainder.
  constexpr int gap = 2, border = 2;
  int fixed = 0;
  for (const Pane& pane : panes) {
    if (!(pane.style & SBPS_STRETCH)) fixed += pane.width + 2 * border;
  }
  fixed += gap * (PaneCount() + 1);
  const int stretch = std::max(0, barWidth - fixed);
  int x = gap;
  for (int i = 0; i < PaneCount(); ++i) {
    const Pane& pane = panes[size_t(i)];
    const int width = (pane.style & SBPS_STRETCH) ? stretch : pane.width + 2 * border;
    if (i == index) return {x, 2, x + width, barHeight - 1};
    x += width + gap;
  }
  // An index past the last pane gives an empty rect.
  return {};
}

Rect CStatusBar::GetItemRect(int index) const {
  if (!widget || index < 0 || index >= PaneCount()) return {};
  return PaneRect(index, widget->width(), widget->height());
}

// Draws nothing here; Paint has already filled the pane with the window colour.
void CStatusBar::DrawItem(CDrawContext&, const Rect&, uintptr_t) {}

void CStatusBar::Paint(QWidget& target) {
  QPainter painter(&target);
  const QPalette& palette = target.palette();
  painter.fillRect(target.rect(), palette.color(QPalette::Window));
  painter.setPen(palette.color(QPalette::Mid));
  painter.drawLine(0, 0, target.width(), 0);
  for (int i = 0; i < PaneCount(); ++i) {
    const Pane& pane = panes[size_t(i)];
    const Rect r = PaneRect(i, target.width(), target.height());
    if (r.IsEmpty()) continue;
    const QRect box = ToQRect(r);
    // A sunken frame: the Mid colour on the top and left edges, the Light colour on the bottom and
    // right.
    if (!(pane.style & SBPS_NOBORDERS)) {
      painter.setPen(palette.color(QPalette::Mid));
      painter.drawLine(box.topLeft(), box.topRight());
      painter.drawLine(box.topLeft(), box.bottomLeft());
      painter.setPen(palette.color(QPalette::Light));
      painter.drawLine(box.bottomLeft(), box.bottomRight());
      painter.drawLine(box.topRight(), box.bottomRight());
    }
    const QRect inside = box.adjusted(1, 1, -1, -1);
    if (inside.isEmpty()) continue;
    if (pane.style & SBPS_OWNERDRAW) {
      if (!pane.ownerDrawn) continue;
      // The owner paints into the pane's own pixels through a drawing context.
      auto pixels = CDib::Create(MakeHeader24(inside.width(), -inside.height()));
      if (!pixels) continue;
      CDrawContext dc(pixels.get());
      const QColor face = palette.color(QPalette::Window);
      dc.FillSolidRect({0, 0, inside.width(), inside.height()}, MakeRgb(face.red(), face.green(), face.blue()));
      DrawItem(dc, {0, 0, inside.width(), inside.height()}, pane.itemData);
      // The QImage reads the pixel buffer in place, using RowLength as its stride, and is drawn
      // before that buffer goes out of scope.
      const QImage image(pixels->Row(0), pixels->Width(), pixels->Height(), int(pixels->RowLength()),
                         QImage::Format_BGR888);
      painter.drawImage(inside.topLeft(), image);
      continue;
    }
    painter.setPen(palette.color(QPalette::WindowText));
    // A long path keeps its start and its end, where the file name and any notice about the
    // picture are.
    const QRect textBox = ToQRect(TextRect(r));
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(pane.text), Qt::ElideMiddle,
                                                          textBox.width());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
}

// Insets 3 pixels on the left and 1 on the other sides. CutTextAt uses the same rect, so a tooltip
// appears exactly when Paint elides the text.
Rect CStatusBar::TextRect(const Rect& r) { return {r.left + 3, r.top + 1, r.right - 1, r.bottom - 1}; }

std::string CStatusBar::CutTextAt(int x, int y) const {
  if (!widget) return {};
  for (int i = 0; i < PaneCount(); ++i) {
    const Pane& pane = panes[size_t(i)];
    const Rect r = PaneRect(i, widget->width(), widget->height());
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if ((pane.style & SBPS_OWNERDRAW) || pane.text.empty()) return {};
    const int room = TextRect(r).right - TextRect(r).left;
    // Returns the text only when it is wider than the pane's text area, which is the case Paint
    // shortens.
    return widget->fontMetrics().horizontalAdvance(QString::fromStdString(pane.text)) > room ? pane.text : std::string();
  }
  return {};
}

// ---- progress control and push button

CProgressCtrl::~CProgressCtrl() { delete widget.data(); }

// Replaces any earlier control. The new control starts hidden until Show is called, and the third
// argument is ignored.
bool CProgressCtrl::Create(CControlBar& parent, const Rect& rect, bool) {
  if (!parent.Widget()) return false;
  delete widget.data();
  widget = new QProgressBar(parent.Widget());
  widget->setTextVisible(false);
  widget->setAccessibleName("progress");
  widget->setGeometry(ToQRect(rect));
  widget->hide();
  return true;
}

void CProgressCtrl::SetRange(int low, int high) {
  if (widget) widget->setRange(low, high);
}

void CProgressCtrl::SetPos(int position) {
  if (widget) widget->setValue(position);
}

void CProgressCtrl::SetStep(int value) { step = value; }

// Example: range 0 to 100, step 10, position 95: next is 105, which wraps to 0 + 5 = 5. The call
// returns the previous position, 95.
int CProgressCtrl::StepIt() {
  if (!widget) return 0;
  const int previous = widget->value();
  int next = previous + step;
  // The position wraps to the start of the range when it passes the end.
  if (next > widget->maximum()) next = widget->minimum() + (next - widget->maximum());
  widget->setValue(next);
  return previous;
}

void CProgressCtrl::MoveWindow(const Rect& rect) {
  if (widget) widget->setGeometry(ToQRect(rect));
}

int CProgressCtrl::GetPos() const { return widget ? widget->value() : 0; }

void CProgressCtrl::Show(bool visible) {
  if (widget) widget->setVisible(visible);
}

bool CProgressCtrl::IsVisible() const { return widget && widget->isVisible(); }

Rect CProgressCtrl::GetRect() const { return widget ? FromQRect(widget->geometry()) : Rect{}; }

CPushButton::~CPushButton() { delete widget.data(); }

// The dialog is captured by reference and must outlive the button. The connection's context is the
// button, so it ends when the button is deleted.
bool CPushButton::Create(const std::string& text, CControlBar& parent, CDialog& dialog, const Rect& rect,
                         unsigned command) {
  if (!parent.Widget()) return false;
  delete widget.data();
  widget = new QPushButton(QString::fromStdString(text), parent.Widget());
  widget->setAccessibleName(QString::fromStdString(text));
  widget->setFocusPolicy(Qt::NoFocus);
  widget->setGeometry(ToQRect(rect));
  widget->hide();
  QObject::connect(widget.data(), &QPushButton::clicked, widget.data(),
                   [&dialog, command] { dialog.PostMessage(WM_COMMAND, command); });
  return true;
}

void CPushButton::MoveWindow(const Rect& rect) {
  if (widget) widget->setGeometry(ToQRect(rect));
}

void CPushButton::Show(bool visible) {
  if (widget) widget->setVisible(visible);
}

bool CPushButton::IsVisible() const { return widget && widget->isVisible(); }

Rect CPushButton::GetRect() const { return widget ? FromQRect(widget->geometry()) : Rect{}; }

}  // namespace platform
