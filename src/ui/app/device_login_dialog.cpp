// The device login window.
#include "ui/app/device_login_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/device_login.h"
#include "ui/qt_text.h"

namespace tolvek {

// The dialog edits the fields of logic_, which keeps them between logins; every widget is owned by
// the dialog. Captions are limited to 31 characters by setMaxLength.
TQtDeviceLoginDialog::TQtDeviceLoginDialog(TDeviceLoginDialog& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  setWindowTitle(QStringLiteral("Device Login"));
  caption_ = new QLineEdit(this);
  caption_->setMaxLength(31);
  profiles_ = new QComboBox(this);
  ports_ = new QComboBox(this);
  types_ = new QComboBox(this);
  user_ = new QLineEdit(this);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  hint_ = new QLabel(this);
  // The hint uses the muted placeholder colour and stays empty until accept refuses.
  hint_->setForegroundRole(QPalette::PlaceholderText);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Device &Caption:"), caption_);
  form->addRow(QStringLiteral("Device &Profile:"), profiles_);
  form->addRow(QStringLiteral("Device P&ort:"), ports_);
  form->addRow(QStringLiteral("Device &Type:"), types_);
  form->addRow(QStringLiteral("&User Name:"), user_);
  form->addRow(QStringLiteral("Pass&word:"), password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(hint_);
  layout->addWidget(buttons);
  setMinimumWidth(360);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // finished fires for Ok, Cancel and closing alike, so Finished is the one place that reports
  // back to the caller.
  connect(this, &QDialog::finished, this, [this](int result) { Finished(result); });
  // filling_ guards each handler: clearing and refilling a combo box emits currentIndexChanged,
  // and without the guard those programmatic indexes would be pushed back into the logic.
  connect(profiles_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_) return;
    // Choosing a profile can change whether the port and type lists apply, so the enabling is
    // refreshed.
    logic_.SelectProfile(index);
    ApplyEnabling();
  });
  connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_) logic_.SelectPort(index);
  });
  connect(types_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_) logic_.SelectType(index);
  });
}

void TQtDeviceLoginDialog::FillLists() {
  filling_ = true;
  // Generic, so the same filler serves all three lists. Each item shows the object's caption and
  // carries its name as item data.
  auto fill = [](QComboBox* list, const auto& objects, int selected) {
    list->clear();
    for (const TLoginObject& object : objects) list->addItem(ToQt(object.Caption), ToQt(object.Name));
    list->setCurrentIndex(selected);
  };
  fill(profiles_, logic_.Profiles(), logic_.ProfileIndex());
  fill(ports_, logic_.Ports(), logic_.PortIndex());
  fill(types_, logic_.Types(), logic_.TypeIndex());
  filling_ = false;
}

void TQtDeviceLoginDialog::ApplyEnabling() {
  ports_->setEnabled(logic_.PortListEnabled());
  types_->setEnabled(logic_.TypeListEnabled());
  hint_->clear();
}

void TQtDeviceLoginDialog::Open(std::function<void(bool ok)> done) {
  // Stored until Finished hands it the outcome.
  done_ = std::move(done);
  // The lists and the last selections live in the logic, which keeps them between logins.
  FillLists();
  caption_->setText(ToQt(logic_.DeviceCaption));
  user_->setText(ToQt(logic_.UserName));
  password_->setText(ToQt(logic_.Password));
  ApplyEnabling();
  // open() shows the dialog window-modal and returns at once; the answer arrives later through
  // done.
  open();
  caption_->setFocus();
  caption_->selectAll();
}

void TQtDeviceLoginDialog::accept() {
  logic_.DeviceCaption = FromQt(caption_->text());
  logic_.UserName = FromQt(user_->text());
  logic_.Password = FromQt(password_->text());
  // The logic decides whether the entries suffice. On refusal, the first missing choice is sought
  // in profile, port, type order, and a port counts as missing only while its list is enabled.
  if (!logic_.Accept()) {
    // Say what is missing and stay open.
    QComboBox* missing = logic_.ProfileIndex() < 0                           ? profiles_
                         : logic_.PortListEnabled() && logic_.PortIndex() < 0 ? ports_
                                                                              : types_;
    hint_->setText(missing == profiles_ ? QStringLiteral("Choose a device profile.")
                   : missing == ports_  ? QStringLiteral("Choose a device port.")
                                        : QStringLiteral("Choose a device type."));
    missing->setFocus();
    return;
  }
  QDialog::accept();
}

void TQtDeviceLoginDialog::Finished(int result) {
  // done_ is moved out and cleared before the call, so the callback runs once, and a reopening
  // from inside it can store a new one.
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(result == QDialog::Accepted);
}

}  // namespace tolvek
