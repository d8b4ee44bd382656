// The "&Loader Demo" window.
#include "ui/loader/loader_demo_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/device.h"
#include "devices/device_manager.h"
#include "loader/hex_file_loader.h"
#include "platform/error.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

// Qt::Window makes the form a top-level window even when it has a parent.
TLoaderDemoForm::TLoaderDemoForm(TDeviceManager& devices, QWidget* parent)
    : QWidget(parent, Qt::Window), devices_(devices), loader_(std::make_unique<THexFileLoader>()) {
  setWindowTitle(QStringLiteral("Loader Demo"));
  // The device field starts with the first device's name, or "Device1" when the manager has no
  // devices.
  device_ = new QLineEdit(devices.DeviceCount() > 0 ? ToQt(devices.GetDeviceAtIndex(0).Name()) : QStringLiteral("Device1"));
  connect_ = new QPushButton(QStringLiteral("Connect"));
  file_ = new QLineEdit();
  browse_ = new QPushButton(QStringLiteral("Browse..."));
  load_ = new QPushButton(QStringLiteral("Load"));
  // Load stays disabled until Connect succeeds.
  load_->setEnabled(false);
  line_ = new QLabel();
  progress_ = new QProgressBar();
  progress_->setRange(0, 100);
  progress_->setValue(0);
  log_ = new QListWidget();

  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(QStringLiteral("Device")), 0, 0);
  grid->addWidget(device_, 0, 1);
  grid->addWidget(connect_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Hex-File")), 1, 0);
  grid->addWidget(file_, 1, 1);
  grid->addWidget(browse_, 1, 2);
  // Column 1 takes the spare width, so the text fields grow with the window.
  grid->setColumnStretch(1, 1);
  auto* loadRow = new QHBoxLayout();
  loadRow->addWidget(line_, 1);
  loadRow->addWidget(load_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(loadRow);
  layout->addWidget(progress_);
  layout->addWidget(log_, 1);
  resize(460, 320);

  // With `this` as the context object, these connections end when the form is destroyed.
  connect(connect_, &QPushButton::clicked, this, [this] { Connect(); });
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
  connect(load_, &QPushButton::clicked, this, [this] { Load(); });
  // The loader's callbacks capture `this`; the form owns loader_, so the loader goes with it.
  loader_->OnLog = [this](const std::string& line) { AddLog(ToQt(line)); };
  loader_->OnProgress = [this](const std::string& action, int percent) {
    line_->setText(ToQt(action));
    progress_->setValue(percent);
  };
}

TLoaderDemoForm::~TLoaderDemoForm() = default;

void TLoaderDemoForm::AddLog(const QString& line) {
  log_->addItem(line);
  log_->scrollToBottom();
}

// On failure the error is shown and the fields stay editable; on success the device field and the
// Connect button are locked and Load is enabled, and nothing here enables them again.
void TLoaderDemoForm::Connect() {
  try {
    loader_->Connect(devices_, FromQt(device_->text()));
  } catch (const EError& failure) {
    UserInterface().ShowError(failure.Message());
    return;
  }
  connect_->setEnabled(false);
  device_->setEnabled(false);
  load_->setEnabled(true);
}

void TLoaderDemoForm::Browse() {
  // The dialog's callback may run after the form is gone, so it checks a QPointer rather than
  // using `this`.
  QPointer<TLoaderDemoForm> self(this);
  UserInterface().OpenFileDialog("Hex-File", {{"Hex-File (*.h86)", "*.h86"}, {"all files (*.*)", "*.*"}},
                                 FromQt(file_->text()), [self](std::optional<std::string> file) {
                                   // A cancelled dialog gives no file and leaves the field
                                   // unchanged.
                                   if (self && file) self->file_->setText(ToQt(*file));
                                 });
}

void TLoaderDemoForm::Load() {
  try {
    // Progress and log lines arrive through OnProgress and OnLog while the load runs; a failure is
    // shown as an error.
    loader_->Load(FromQt(file_->text()));
  } catch (const EError& failure) {
    UserInterface().ShowError(failure.Message());
  }
}

}  // namespace tolvek
