// The main-window port on Qt: the Qt main loop the main scheduler runs on, the hidden main
// window (shown only in server mode), the one login window of the process, the application
// icon, the end of the event loop and the log windows.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "app/main_window_host.h"
#include "ui/app/device_login_dialog.h"
#include "ui/platform/qt_main_loop.h"

class QLabel;

namespace tolvek {

class TMainForm;


// The hidden main window. Closing it when shown (server mode) ends the program the way the
// main task would.
class TQtMainWindow : public QMainWindow {
  Q_OBJECT
public:
  TQtMainWindow();
  std::function<void()> OnClose;

protected:
  void closeEvent(QCloseEvent* event) override;
};

class TQtMainWindowHost : public TMainWindowHost {
public:
  TQtMainWindowHost();
  ~TQtMainWindowHost() override;

  // The main window the host works for (set once it is built).
  void SetForm(TMainForm* form);

  TMainLoop& MainLoop() override { return loop_; }
  void ShowMainWindow(const std::string& caption) override;
  void ShowLoginDialog(TDeviceLoginDialog& dialog, std::function<void(bool ok)> done) override;
  void SetApplicationIcon(const std::string& fileName) override;
  void EndMainLoop() override;
  TLogWindowFactory LogWindowFactory() override;

  TQtMainLoop& Loop() { return loop_; }
  // Whether EndMainLoop was called (also before the event loop ran).
  bool Ended() const { return ended_; }
  TQtMainWindow& MainWindow() { return *mainWindow_; }
  // The login window, once it was first shown.
  TQtDeviceLoginDialog* LoginWindow() const { return loginWindow_; }

private:
  TQtMainLoop loop_;
  std::unique_ptr<TQtMainWindow> mainWindow_;
  QPointer<TQtDeviceLoginDialog> loginWindow_;
  TMainForm* form_ = nullptr;
  bool ended_ = false;
};

}  // namespace tolvek
