// The main-window port on Qt.
#include "ui/app/qt_main_window_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

#include "app/main_form.h"
#include "ui/app/device_login_dialog.h"
#include "ui/app/log_window.h"
#include "ui/icons.h"
#include "ui/qt_text.h"

namespace tolvek {

TQtMainWindow::TQtMainWindow() {
  setWindowIcon(ApplicationIcon());
  auto* text = new QLabel(QStringLiteral("Tolvek lends this computer's serial ports to its clients.\n"
                                         "Close this window to stop serving them."),
                          this);
  text->setMargin(16);
  setCentralWidget(text);
  resize(380, 120);
}

void TQtMainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (OnClose) OnClose();
}

TQtMainWindowHost::TQtMainWindowHost() : mainWindow_(std::make_unique<TQtMainWindow>()) {}

TQtMainWindowHost::~TQtMainWindowHost() { delete loginWindow_.data(); }

void TQtMainWindowHost::SetForm(TMainForm* form) {
  form_ = form;
  mainWindow_->OnClose = [this] {
    // Nothing else ends a server; the close handler saves what changed and ends the loop.
    if (form_ && !form_->Closed()) form_->Close();
  };
}

void TQtMainWindowHost::ShowMainWindow(const std::string& caption) {
  mainWindow_->setWindowTitle(ToQt(caption));
  mainWindow_->show();
}

void TQtMainWindowHost::ShowLoginDialog(TDeviceLoginDialog& dialog, std::function<void(bool ok)> done) {
  // Without an owner: closing a tree window must not take an open login with it.
  if (!loginWindow_) loginWindow_ = new TQtDeviceLoginDialog(dialog);
  loginWindow_->Open(std::move(done));
}

void TQtMainWindowHost::SetApplicationIcon(const std::string& fileName) {
  const QIcon icon(ToQt(fileName));
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void TQtMainWindowHost::EndMainLoop() {
  ended_ = true;
  // Queued, so that the current slice ends first and a call before the loop runs still counts.
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

TLogWindowFactory TQtMainWindowHost::LogWindowFactory() { return NewQtLogWindow; }

}  // namespace tolvek
