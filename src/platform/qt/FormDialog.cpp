#include "platform/qt/FormDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

}  // namespace

class CFormWidget : public QDialog {
 public:
  explicit CFormWidget(CFormDialog& owner) : owner(owner) {
    const FormTemplate& t = owner.formTemplate;
    setWindowTitle(QString::fromStdString(t.caption));
    setAccessibleName(QString::fromStdString(t.caption));
    const Point size = DialogUnitsToPixels(t.widthUnits, t.heightUnits);
    setFixedSize(size.x, size.y);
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
          made = list;
          break;
        }
        case FormControl::Kind::check: made = new QCheckBox(text, this); break;
      }
      const Point at = DialogUnitsToPixels(c.x, c.y), extent = DialogUnitsToPixels(c.width, c.height);
      made->setGeometry(at.x, at.y, extent.x, extent.y);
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
    // The label also becomes the field's buddy, which assistive technology on Linux reports
    // as a "labelled by" relation; a list box is named by that relation rather than by its
    // own name, which is its current entry.
    for (const FormControl& c : t.controls) {
      if (c.kind != FormControl::Kind::edit && c.kind != FormControl::Kind::choice) continue;
      if (const FormControl* label = LabelOf(t, c)) static_cast<QLabel*>(madeFor[label])->setBuddy(madeFor[&c]);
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
