// The desktop window of "Form" script objects.
#include "ui/scripthost/qt_script_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QGuiApplication>

#include "ui/qt_text.h"

namespace tolvek {

// The top-level window: reports its closing, clicks on it and the loss of the focus.
class TQtFormWidget : public QWidget {
public:
  // detached is set by the owning form before deletion. After that, close, click and focus events
  // are no longer passed to the form.
  explicit TQtFormWidget(TScriptFormWindow& form) : form_(form) {}
  bool detached = false;

protected:
  void closeEvent(QCloseEvent* event) override {
    // Closing is always allowed; the form hears of it first.
    event->accept();
    if (!detached) form_.UserCloses();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (!detached) form_.UserClicks();
    QWidget::mousePressEvent(event);
  }
  void changeEvent(QEvent* event) override {
    // Only an activation change that leaves the window inactive counts as losing the focus;
    // gaining it is not reported.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !detached) form_.UserDeactivates();
    QWidget::changeEvent(event);
  }

private:
  TScriptFormWindow& form_;
};

// Places a scroll area over the whole window. The content widget inside it keeps the form's size,
// so only the vertical bar scrolls it.
TQtScriptForm::TQtScriptForm(const std::string& caption, int width, int height)
    : TScriptFormWindow(caption, width, height) {
  window_ = new TQtFormWidget(*this);
  window_->setObjectName(QStringLiteral("ScriptForm"));
  window_->setWindowTitle(ToQt(caption));
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(window_);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  content_ = new QWidget;
  scroll->setWidget(content_);
  // Without resizing, the content stays width×height even when the window is resized, and controls
  // keep their absolute coordinates.
  scroll->setWidgetResizable(false);
  layout->addWidget(scroll);
  window_->resize(width, height);
  content_->resize(width, height);
  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // For example, an available area of 1920×1040 at 0,0 has its centre at (959,519), so a 400×300
    // form is moved to (759,369). SetPosition records this position in the base so that Left() and
    // Top() agree with the window.
    window_->move(area.center() - QPoint(width / 2, height / 2));
    SetPosition(window_->x(), window_->y());
  }
}

TQtScriptForm::~TQtScriptForm() {
  // Set before the delete, so events raised while the window is torn down do not reach a form that
  // is being destroyed.
  window_->detached = true;
  delete window_;
}

QWidget& TQtScriptForm::Window() const { return *window_; }

// widgets_ runs parallel to Controls(), because Added appends one widget per control in order.
// With duplicate names, the first match wins.
QWidget* TQtScriptForm::ControlWidget(const std::string& name) const {
  for (size_t i = 0; i < Controls().size(); ++i)
    if (Controls()[i].Name == name) return widgets_[i];
  return nullptr;
}

void TQtScriptForm::ShowModal() {
  // Modality is set before the window is shown, as Qt applies it to a window only when it appears.
  // The call returns at once, without waiting for the form to close.
  window_->setWindowModality(Qt::ApplicationModal);
  SetVisible(true);
}

void TQtScriptForm::Changed(TPart part, int control) {
  switch (part) {
    case fpCaption:
      window_->setWindowTitle(ToQt(Caption()));
      break;
    case fpGeometry:
      window_->setGeometry(Left(), Top(), Width(), Height());
      break;
    case fpBorder:
      // A non-sizeable border pins the window to its current size.
      if (BorderStyle() != bsSizeable) window_->setFixedSize(window_->size());
      break;
    case fpVisible:
      if (Visible()) window_->show();
      else {
        // Hiding also clears the modality, so a later plain show is not modal.
        window_->hide();
        window_->setWindowModality(Qt::NonModal);
      }
      break;
    case fpControl:
      // A negative control index carries no control to apply.
      if (control >= 0) Apply(control);
      break;
  }
}

void TQtScriptForm::Added(int index) {
  const TFormControl& c = Controls()[static_cast<size_t>(index)];
  QWidget* parent = content_;
  // The parent is found by name. The last control with that name wins, and a name that is not
  // found leaves the control on the content widget, so a parent must be added before its children.
  if (!c.Parent.empty())
    for (size_t i = 0; i < Controls().size(); ++i)
      if (Controls()[i].Name == c.Parent) parent = widgets_[i];
  QWidget* widget = nullptr;
  const std::string name = c.Name;
  switch (c.Kind) {
    case TFormControlKind::fcLabel:
      widget = new QLabel(parent);
      break;
    case TFormControlKind::fcEdit: {
      auto* edit = new QLineEdit(parent);
      // The handlers capture the control's name, not its index. textEdited fires only for the
      // user's typing, so Apply's setText is not echoed back.
      QObject::connect(edit, &QLineEdit::textEdited, edit, [this, name](const QString& text) {
        UserEdits(name, FromQt(text));
      });
      widget = edit;
      break;
    }
    case TFormControlKind::fcButton: {
      auto* button = new QPushButton(parent);
      // A ModalResult of 1 makes this the default button, which Enter presses.
      button->setDefault(c.ModalResult == 1);
      QObject::connect(button, &QPushButton::clicked, button, [this, name] { UserClicksButton(name); });
      widget = button;
      break;
    }
    case TFormControlKind::fcCheck: {
      auto* box = new QCheckBox(parent);
      QObject::connect(box, &QCheckBox::toggled, box, [this, name](bool on) {
        // Apply's setChecked also emits toggled; applying_ keeps that programmatic change from
        // being reported as the user's tick.
        if (!applying_) UserChecks(name, on);
      });
      widget = box;
      break;
    }
    case TFormControlKind::fcRadio: {
      auto* radio = new QRadioButton(parent);
      QObject::connect(radio, &QRadioButton::toggled, radio, [this, name](bool on) {
        if (!applying_) UserChecks(name, on);
      });
      widget = radio;
      break;
    }
    case TFormControlKind::fcCombo: {
      auto* combo = new QComboBox(parent);
      // activated fires only for the user's choice, not for Apply's setCurrentIndex.
      QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo,
                       [this, name](int index) { UserSelects(name, index); });
      widget = combo;
      break;
    }
    case TFormControlKind::fcGroup:
      widget = new QGroupBox(parent);
      break;
  }
  widget->setObjectName(ToQt(name));
  widgets_.push_back(widget);
  // Geometry, text and state are applied before the widget is shown.
  Apply(index);
  widget->show();
}

void TQtScriptForm::Apply(int index) {
  const TFormControl& c = Controls()[static_cast<size_t>(index)];
  QWidget* widget = widgets_[static_cast<size_t>(index)];
  applying_ = true;
  const QString text = ToQt(c.Text);
  // Without a positive width and height, only the position is set. A label then sizes itself to
  // its text through adjustSize.
  if (c.Width > 0 && c.Height > 0) widget->setGeometry(c.Left, c.Top, c.Width, c.Height);
  else widget->move(c.Left, c.Top);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
    if (c.Width <= 0) label->adjustSize();
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Text equal to the widget's own text is left alone, so an edit the form writes back does not
    // reset the user's cursor.
    if (edit->text() != text) edit->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
    if (button->isCheckable()) button->setChecked(c.Checked);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // The items are rebuilt only when their count differs from the control's list.
    if (combo->count() != static_cast<int>(c.Items.size())) {
      combo->clear();
      for (const std::string& item : c.Items) combo->addItem(ToQt(item));
    }
    // A Selected of -1 leaves the combo box with no current item.
    combo->setCurrentIndex(c.Selected);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  }
  widget->setEnabled(c.Enabled);
  widget->setVisible(c.Visible);
  applying_ = false;
}

std::unique_ptr<TScriptFormWindow> NewQtScriptForm(const std::string& caption, int width, int height) {
  return std::make_unique<TQtScriptForm>(caption, width, height);
}

}  // namespace tolvek
