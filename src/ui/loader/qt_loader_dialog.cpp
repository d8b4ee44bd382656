// The Qt progress dialog of the loader service.
#include "ui/loader/qt_loader_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace tolvek {

// The widgets are created unparented; adding them to the layout installed on the form gives them
// the form as parent.
TLoaderDialogForm::TLoaderDialogForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  action_ = new QLineEdit(QStringLiteral("Loading ..."));
  action_->setReadOnly(true);
  progress_ = new QProgressBar();
  progress_->setRange(0, 100);
  progress_->setValue(0);
  log_ = new QListWidget();
  button_ = new QPushButton(QStringLiteral("Abort"));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(button_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(action_);
  layout->addWidget(progress_);
  layout->addWidget(log_, 1);
  layout->addLayout(buttons);
  resize(420, 300);
  // A click is re-emitted as the form's ButtonPressed signal, which TQtLoaderDialog forwards.
  connect(button_, &QPushButton::clicked, this, &TLoaderDialogForm::ButtonPressed);
}

// The form has no parent and is freed by this object; the lambda has no context object, so it
// lives until the form is deleted, and it calls OnButton only when a handler is set.
TQtLoaderDialog::TQtLoaderDialog() : form_(new TLoaderDialogForm()) {
  QObject::connect(form_.data(), &TLoaderDialogForm::ButtonPressed, [this] {
    if (OnButton) OnButton();
  });
}

// If the form was already deleted, data() is null and the delete does nothing.
TQtLoaderDialog::~TQtLoaderDialog() { delete form_.data(); }

// Each showing clears the previous load's action line, progress, log and button caption.
void TQtLoaderDialog::ShowForClient(const std::string& caption) {
  if (!form_) return;
  form_->setWindowTitle(ToQt(caption));
  form_->ActionLine()->clear();
  form_->ProgressBar()->setValue(0);
  form_->LogList()->clear();
  // The button caption returns to "Abort", whatever SetButtonCaption last set.
  form_->Button()->setText(QStringLiteral("Abort"));
  form_->show();
  form_->raise();
}

void TQtLoaderDialog::SetActionText(const std::string& text) {
  if (form_) form_->ActionLine()->setText(ToQt(text));
}

void TQtLoaderDialog::SetProgress(int percent) {
  if (form_) form_->ProgressBar()->setValue(percent);
}

void TQtLoaderDialog::AddLogText(const std::string& text) {
  if (!form_) return;
  form_->LogList()->addItem(ToQt(text));
  // The list scrolls so the newest line stays in view.
  form_->LogList()->scrollToBottom();
}

void TQtLoaderDialog::SetButtonCaption(const std::string& caption) {
  if (form_) form_->Button()->setText(ToQt(caption));
}

void TQtLoaderDialog::Hide() {
  if (form_) form_->hide();
}

// Creates the Qt implementation of the loader dialog.
std::unique_ptr<TLoaderDialog> NewQtLoaderDialog() { return std::make_unique<TQtLoaderDialog>(); }

}  // namespace tolvek
