#include "platform/qt/FormDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <map>

#include "platform/Messages.h"
#include "platform/qt/Dialog.h"

namespace platform {

namespace {

// A field is read out by the label on its row to its left, as a sighted user reads the form:
// "Localness: (>0)" names its edit "Localness", with the whole label as its description.
const FormControl* LabelOf(const FormTemplate& form, const FormControl& field) {
  const FormControl* best = nullptr;
  for (const FormControl& c : form.controls) {
    if (c.kind != FormControl::Kind::label || c.x + c.width > field.x) continue;
    if (c.y >= field.y + field.height || c.y + c.height <= field.y) continue;
    if (!best || c.x + c.width > best->x + best->width) best = &c;
  }
  return best;
}

QString FieldName(const FormTemplate& form, const FormControl& field) {
  const FormControl* label = LabelOf(form, field);
  if (!label) return QString::fromStdString(field.text);
  QString name = QString::fromStdString(label->text).remove(QLatin1Char('&'));
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  if (colon >= 0) name.truncate(colon);
  return name.trimmed();
}

// The template's rows and columns: controls whose vertical middles lie within this many dialog
// units of a row's first one share it, and so do left edges for a column.
constexpr int kRowTolerance = 6;
constexpr int kColumnTolerance = 4;

struct GridPlace {
  int row = 0, column = 0, columnSpan = 1;
};

// Where each shown control goes in a grid that keeps the template's arrangement: the rows top to
// bottom, the columns left to right, a control spanning the columns whose left edges it covers.
std::map<const FormControl*, GridPlace> GridOf(const FormTemplate& form, int& rows, int& columns) {
  std::vector<const FormControl*> shown;
  for (const FormControl& c : form.controls) {
    if (!c.hidden) shown.push_back(&c);
  }
  std::map<const FormControl*, GridPlace> places;
  const auto middle = [](const FormControl* c) { return 2 * c->y + c->height; };
  std::vector<const FormControl*> byMiddle = shown;
  std::stable_sort(byMiddle.begin(), byMiddle.end(), [&](auto* a, auto* b) { return middle(a) < middle(b); });
  rows = 0;
  int rowFirst = 0;
  for (const FormControl* c : byMiddle) {
    if (rows == 0 || middle(c) > rowFirst + 2 * kRowTolerance) {
      ++rows;
      rowFirst = middle(c);
    }
    places[c].row = rows - 1;
  }
  std::vector<int> lefts;
  for (const FormControl* c : shown) lefts.push_back(c->x);
  std::sort(lefts.begin(), lefts.end());
  std::vector<int> starts;
  for (int x : lefts) {
    if (starts.empty() || x > starts.back() + kColumnTolerance) starts.push_back(x);
  }
  columns = int(starts.size());
  for (const FormControl* c : shown) {
    GridPlace& place = places[c];
    place.column = int(std::upper_bound(starts.begin(), starts.end(), c->x + kColumnTolerance) - starts.begin()) - 1;
    place.columnSpan = 1;
    while (place.column + place.columnSpan < columns && starts[size_t(place.column + place.columnSpan)] < c->x + c->width) {
      ++place.columnSpan;
    }
  }
  return places;
}

// The column that takes a wider window's extra width: of those holding only labels, the one
// with the widest label, so that fields and buttons keep their size and texts get the room.
int StretchColumn(const std::map<const FormControl*, GridPlace>& places, int columns) {
  std::vector<int> widest(size_t(columns), 0);
  std::vector<bool> labelsOnly(size_t(columns), true);
  for (const auto& [c, place] : places) {
    if (place.columnSpan != 1) continue;
    if (c->kind != FormControl::Kind::label) labelsOnly[size_t(place.column)] = false;
    widest[size_t(place.column)] = std::max(widest[size_t(place.column)], c->width);
  }
  int best = columns - 1;
  for (int k = 0; k < columns; ++k) {
    if (labelsOnly[size_t(k)] && (!labelsOnly[size_t(best)] || widest[size_t(k)] > widest[size_t(best)])) best = k;
  }
  return best;
}

}  // namespace

class CFormWidget : public QDialog {
 public:
  explicit CFormWidget(CFormDialog& owner) : owner(owner) {
    const FormTemplate& t = owner.formTemplate;
    setWindowTitle(QString::fromStdString(t.caption));
    setAccessibleName(QString::fromStdString(t.caption));
    int rows = 0, columns = 0;
    const std::map<const FormControl*, GridPlace> places = GridOf(t, rows, columns);
    // A grid rather than the template's fixed places: every text gets the room its font needs,
    // and the window can be made larger.
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    QWidget* previous = nullptr;
    std::map<const FormControl*, QWidget*> madeFor;
    for (const FormControl& c : t.controls) {
      QWidget* made = nullptr;
      const QString text = QString::fromStdString(c.text);
      switch (c.kind) {
        case FormControl::Kind::edit: {
          auto* edit = new QLineEdit(this);
          edit->installEventFilter(this);
          made = edit;
          break;
        }
        case FormControl::Kind::label: made = new QLabel(text, this); break;
        case FormControl::Kind::button:
        case FormControl::Kind::defaultButton: {
          auto* button = new QPushButton(text, this);
          button->setDefault(c.kind == FormControl::Kind::defaultButton);
          button->setAutoDefault(false);
          // A click must not move the focus: a refused field keeps it, and its prompt comes once.
          button->setFocusPolicy(Qt::NoFocus);
          const unsigned id = c.id;
          QObject::connect(button, &QPushButton::clicked, this, [this, id] {
            if (id == IDOK) this->owner.OnOK();
            else if (id == IDCANCEL) this->owner.OnCancel();
          });
          made = button;
          break;
        }
        case FormControl::Kind::choice: {
          auto* list = new QComboBox(this);
          list->addItems(text.split(QLatin1Char('|')));
          list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
          made = list;
          break;
        }
        case FormControl::Kind::check: made = new QCheckBox(text, this); break;
      }
      if (const auto place = places.find(&c); place != places.end()) {
        // An edit is never narrower than the template made it; the others are as wide as their texts.
        if (c.kind == FormControl::Kind::edit) made->setMinimumWidth(DialogUnitsToPixels(c.width, 0).x);
        const Qt::Alignment align = c.kind == FormControl::Kind::button || c.kind == FormControl::Kind::defaultButton
                                        ? Qt::AlignTop
                                        : Qt::Alignment();
        grid->addWidget(made, place->second.row, place->second.column, 1, place->second.columnSpan, align);
      }
      if (c.kind != FormControl::Kind::label) made->setAccessibleName(QString::fromStdString(c.text));
      made->setVisible(!c.hidden);
      made->setEnabled(!c.disabled);
      madeFor[&c] = made;
      if (c.id) controls[c.id] = made;
      if (c.kind == FormControl::Kind::edit || c.kind == FormControl::Kind::choice || c.kind == FormControl::Kind::check) {
        made->setObjectName(QString::number(c.id));
        made->setAccessibleName(FieldName(t, c));
        if (previous) QWidget::setTabOrder(previous, made);
        previous = made;
      }
    }
    if (columns > 0) grid->setColumnStretch(StretchColumn(places, columns), 1);
    // Extra height goes below the controls.
    grid->setRowStretch(rows, 1);
    const Point size = DialogUnitsToPixels(t.widthUnits, t.heightUnits);
    const QSize wanted = grid->sizeHint();
    resize(std::max(size.x, wanted.width()), std::max(size.y, wanted.height()));
    setSizeGripEnabled(true);
    // The label also becomes the field's buddy, which assistive technology on Linux reports
    // as a "labelled by" relation; a list box is named by that relation rather than by its
    // own name, which is its current entry.
    for (const FormControl& c : t.controls) {
      if (c.kind != FormControl::Kind::edit && c.kind != FormControl::Kind::choice) continue;
      if (const FormControl* label = LabelOf(t, c)) static_cast<QLabel*>(madeFor[label])->setBuddy(madeFor[&c]);
    }
    for (const FormControl& c : t.controls) {
      const auto tip = t.tips.find(c.id);
      if (!c.id || tip == t.tips.end()) continue;
      const QString text = QString::fromStdString(tip->second);
      madeFor[&c]->setToolTip(text);
      if (const FormControl* label = LabelOf(t, c)) madeFor[label]->setToolTip(text);
    }
  }

  QWidget* Control(unsigned id) const {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : found->second;
  }

  unsigned IdOf(const QWidget* widget) const {
    for (const auto& [id, control] : controls) {
      if (control == widget) return id;
    }
    return 0;
  }

  // Escape and the close box come here.
  void reject() override { owner.OnCancel(); }
  // Enter presses the default button, which is OK.
  void accept() override { owner.OnOK(); }

  void Finish(int result) { QDialog::done(result); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && !inKillFocus) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // The focus leaving because another window (a prompt) came up is not the user leaving
      // the field.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        if (const unsigned id = IdOf(static_cast<QWidget*>(watched))) {
          inKillFocus = true;
          owner.OnKillFocus(id);
          inKillFocus = false;
        }
      }
    }
    return QDialog::eventFilter(watched, event);
  }

 private:
  CFormDialog& owner;
  std::map<unsigned, QWidget*> controls;
  bool inKillFocus = false;
};

CFormDialog::CFormDialog(FormTemplate formTemplate) : formTemplate(std::move(formTemplate)) {}

CFormDialog::~CFormDialog() { delete widget; }

bool CFormDialog::Exists() const { return widget != nullptr; }

QDialog* CFormDialog::Widget() const { return widget; }

int CFormDialog::DoModal() {
  if (widget) return -1;
  widget = new CFormWidget(*this);
  if (OnCreate() == -1) {
    delete widget;
    widget = nullptr;
    return -1;
  }
  OnInitDialog();
  widget->setModal(true);
  const int result = widget->exec();
  CFormWidget* done = widget;
  widget = nullptr;
  delete done;
  return result;
}

void CFormDialog::EndDialog(int result) {
  if (widget) widget->Finish(result);
}

std::string CFormDialog::GetItemText(unsigned id) const {
  if (!widget) return {};
  QWidget* control = widget->Control(id);
  if (auto* edit = dynamic_cast<QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* label = dynamic_cast<QLabel*>(control)) return label->text().toStdString();
  if (auto* button = dynamic_cast<QPushButton*>(control)) return button->text().toStdString();
  if (auto* list = dynamic_cast<QComboBox*>(control)) return list->currentText().toStdString();
  if (auto* check = dynamic_cast<QCheckBox*>(control)) return check->isChecked() ? "1" : "0";
  return {};
}

void CFormDialog::SetItemText(unsigned id, const std::string& text) {
  if (!widget) return;
  QWidget* control = widget->Control(id);
  if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->setText(QString::fromStdString(text));
  else if (auto* label = dynamic_cast<QLabel*>(control)) label->setText(QString::fromStdString(text));
  else if (auto* list = dynamic_cast<QComboBox*>(control)) list->setCurrentText(QString::fromStdString(text));
  else if (auto* check = dynamic_cast<QCheckBox*>(control)) check->setChecked(text == "1");
}

void CFormDialog::GotoItem(unsigned id) {
  if (!widget) return;
  QWidget* control = widget->Control(id);
  if (!control) return;
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->selectAll();
}

unsigned CFormDialog::FocusedItem() const {
  if (!widget) return 0;
  return widget->IdOf(widget->focusWidget());
}

void CFormDialog::OnOK() { EndDialog(IDOK); }

void CFormDialog::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace platform
