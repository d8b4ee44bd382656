// The port-choice dialog.
#include "ui/app/choose_port_form.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace tolvek {

// ports_ holds its own copy of the list, so PortName keeps working whatever later happens to the
// caller's vector.
TChoosePortForm::TChoosePortForm(const std::vector<TLoginDevicePort>& ports, QWidget* owner)
    : QDialog(owner), ports_(ports) {
  setWindowTitle(QStringLiteral("Port"));
  list_ = new QComboBox(this);
  for (const TLoginDevicePort& port : ports_) list_->addItem(ToQt(port.Caption));
  // With no ports the selection is -1, which PortIndex reports as none.
  list_->setCurrentIndex(ports_.empty() ? -1 : 0);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Com &Port:"), list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(240);
}

int TChoosePortForm::PortIndex() const { return list_->currentIndex(); }

std::string TChoosePortForm::PortName() const {
  const int index = PortIndex();
  // The bounds check turns -1, or any index outside ports_, into an empty name.
  return index >= 0 && index < static_cast<int>(ports_.size()) ? ports_[static_cast<size_t>(index)].Name : "";
}

void TChoosePortForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred after the base showEvent, once frameGeometry includes the frame. The owner's top-level
  // window is the reference even when the owner is a child widget.
  if (QWidget* owner = parentWidget()) {
    QRect frame = frameGeometry();
    frame.moveCenter(owner->window()->frameGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace tolvek
