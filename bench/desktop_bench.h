// What the desktop program's benchmarks share: the program's processor time, Qt's event loop
// served until a condition holds or for a while (as exec() serves it), and the program itself
// on a scratch copy of the demo installation with the simulated drive on COM1: main window
// host, Qt user interface and view host, and the main form, whose demo configuration logs
// "Box1" in at start. GUI thread only; a QApplication must exist first.
#pragma once

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/drivesim_process.h"
#include "../tests/support/scratch_installation.h"
#include "app/main_form.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/user_interface.h"
#include "ui/app/qt_main_window_host.h"
#include "ui/app/tree_app_form.h"
#include "ui/devices/qt_view_host.h"
#include "ui/platform/qt_user_interface.h"
#include "ui/qt_hosted_window.h"

namespace tolvek::bench {

inline double ProcessCpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Serves Qt's events until `condition` holds; false when `timeoutMs` passed first.
inline bool ServeUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Serves the event loop for `ms` ms the way the program does, in exec().
inline void Serve(int ms) {
  QTimer::singleShot(ms, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

// The offscreen platform unless a platform or a display is there.
inline void ChooseOffscreen() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

class TDesktopRun {
public:
  // The scratch installation (named after `prefix`) entered, the simulator started on COM1 and
  // the program's ports set; the form comes with Open, after the benchmark's view factories.
  explicit TDesktopRun(const std::string& prefix) : installation_(prefix, true) {
    namespace fs = std::filesystem;
    for (const char* entry : {"Archives", "ParTrees", "PackInst", "ViewConfig.ini"})
      fs::copy(fs::path(TOLVEK_BIN_DIR) / entry, fs::path(installation_.Root()) / entry, fs::copy_options::recursive);
    sim_ = std::make_unique<testing::TSimProcess>(std::vector<std::string>{});
    ::setenv("TOLVEK_PORT_COM1", sim_->Device().c_str(), 1);
    SetUserInterface(&ui_);
    SetViewHost(&ViewHost);
  }
  ~TDesktopRun() { Close(); }
  TDesktopRun(const TDesktopRun&) = delete;
  TDesktopRun& operator=(const TDesktopRun&) = delete;

  // The main form of the program run without its automatic start script.
  TMainForm& Open() {
    form_ = std::make_unique<TMainForm>(std::vector<std::string>{"-NoAuto"}, Host);
    ViewHost.SetForm(form_.get());
    Host.SetForm(form_.get());
    return *form_;
  }

  // Serves until the demo configuration's "Box1" is logged in.
  bool DriveStarted(int timeoutMs) {
    TDeviceManager& devices = form_->DeviceManager();
    return ServeUntil(
        [&] { return devices.DeviceExists("Box1") && devices.GetDevice("Box1").DeviceState() == dsStarted; }, timeoutMs);
  }

  // The first tree window, once it is open, or null.
  TTreeAppForm* TreeWindow(int timeoutMs) {
    if (!ServeUntil([&] { return !ViewHost.TreeWindows().empty(); }, timeoutMs)) return nullptr;
    return static_cast<TTreeAppForm*>(ViewHost.TreeWindows().front()->Widget());
  }

  // Closes the windows and ends the form; the ports are unset. Called before the benchmark's
  // view factories go.
  void Close() {
    if (closed_) return;
    closed_ = true;
    ViewHost.DestroyWindows();
    Host.SetForm(nullptr);
    form_.reset();
    SetViewHost(nullptr);
    SetUserInterface(nullptr);
  }

private:
  testing::TScratchInstallation installation_;
  std::unique_ptr<testing::TSimProcess> sim_;

public:
  TQtMainWindowHost Host;

private:
  TQtUserInterface ui_;

public:
  TQtViewHost ViewHost;

private:
  std::unique_ptr<TMainForm> form_;
  bool closed_ = false;
};

}  // namespace tolvek::bench
