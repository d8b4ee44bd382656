// The number dialog of the curve windows.
#include "ui/curves/number_dialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

// Every child widget is owned by the dialog through Qt parenting. The event filter on the spin
// edit sends its Return keys and its loss of focus to eventFilter below, which is where the range
// check on leaving happens.
TBtnRightDlg::TBtnRightDlg(QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  layout->addWidget(label_);
  spin_ = new QSpinBox(this);
  // The range is checked when the edit is left, with a message, not clamped while typing.
  spin_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  spin_->installEventFilter(this);
  layout->addWidget(spin_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // OK closes the dialog only when the value lies in [minimum_, maximum_]. Otherwise CheckRange
    // has already set the bound, shown the message and kept the dialog open.
    if (CheckRange()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(this, &QDialog::finished, this, [this](int result) {
    // The completion is moved out first, so done_ is empty before it runs and it is called at most
    // once for the answer it was given.
    TAnswer done = std::move(done_);
    if (done) done(result == QDialog::Accepted ? std::optional<int>(spin_->value()) : std::nullopt);
  });
}

// The parameters are ordered maximum before minimum.
TBtnRightDlg* TBtnRightDlg::Ask(QWidget* parent, const std::string& caption, const std::string& label, int value,
                                int maximum, int minimum, TAnswer done) {
  auto* dialog = new TBtnRightDlg(parent);
  // open() does not block, and WA_DeleteOnClose frees the dialog once it closes, so the returned
  // pointer is only good until OK or Cancel.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(ToQt(caption));
  dialog->label_->setText(ToQt(label));
  dialog->minimum_ = minimum;
  dialog->maximum_ = maximum;
  dialog->spin_->setValue(value);
  dialog->done_ = std::move(done);
  dialog->open();
  return dialog;
}

// With minimum 1 and maximum 10, a typed 15 becomes 10, the focus goes back to the spin edit,
// "Value is too large. Max value is 10" is shown and the result is false.
bool TBtnRightDlg::CheckRange() {
  const int value = spin_->value();
  if (value > maximum_) {
    spin_->setValue(maximum_);
    spin_->setFocus();
    UserInterface().ShowError("Value is too large. Max value is " + std::to_string(maximum_));
    return false;
  }
  if (value < minimum_) {
    spin_->setValue(minimum_);
    spin_->setFocus();
    UserInterface().ShowError("Value is too small. Min value is " + std::to_string(minimum_));
    return false;
  }
  return true;
}

bool TBtnRightDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == spin_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Consuming Return and Enter here means the spin edit never receives them, so they cannot
      // reach the dialog through it.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the edit with a value out of range resets it to the bound and shows the message.
      // The event still goes on to the base filter below.
      CheckRange();
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tolvek
