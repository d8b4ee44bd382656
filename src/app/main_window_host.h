// The port through which the program's life cycle reaches the window system: the main loop
// the main scheduler runs on, the hidden main window (shown only in server mode), the login
// dialog, the application icon and the end of the main loop. The desktop build implements it
// with Qt; a run without windows (-NoForm) uses THeadlessMainWindowHost.
#pragma once

#include <functional>
#include <string>

#include "devices/log_window_manager.h"
#include "platform/main_loop.h"

namespace tolvek {

class TDeviceLoginDialog;

class TMainWindowHost {
public:
  virtual ~TMainWindowHost() = default;

  // The loop the main scheduler runs on.
  virtual TMainLoop& MainLoop() = 0;
  // Shows the main window with `caption` (server mode).
  virtual void ShowMainWindow(const std::string& caption) = 0;
  // Shows the prepared login dialog without blocking the caller; `done` is called once with
  // whether it closed with OK (the dialog's Accept answered true).
  virtual void ShowLoginDialog(TDeviceLoginDialog& dialog, std::function<void(bool ok)> done) = 0;
  // Makes the icon in `fileName` the application's icon.
  virtual void SetApplicationIcon(const std::string& fileName) = 0;
  // Ends the main loop after the current slice; the program then ends.
  virtual void EndMainLoop() = 0;
  // Makes the windows long operations write their progress into.
  virtual TLogWindowFactory LogWindowFactory() = 0;
};

// Without windows: the headless main loop; there is nobody to ask, so the login dialog closes
// with Cancel at once; the main window and the icon have nothing to show.
class THeadlessMainWindowHost : public TMainWindowHost {
public:
  TMainLoop& MainLoop() override { return loop_; }
  void ShowMainWindow(const std::string& caption) override;
  void ShowLoginDialog(TDeviceLoginDialog& dialog, std::function<void(bool ok)> done) override;
  void SetApplicationIcon(const std::string&) override {}
  void EndMainLoop() override { loop_.Quit(); }
  TLogWindowFactory LogWindowFactory() override { return NewHeadlessLogWindow; }

  // Serves the main loop until EndMainLoop.
  void Run() { loop_.Run(); }
  THeadlessMainLoop& Loop() { return loop_; }

private:
  THeadlessMainLoop loop_;
};

}  // namespace tolvek
