// Processor time of the desktop program while it waits: the demo installation with its tree
// window, the drive logged in at start on the simulated drive, selected in the tree window and
// its status polled twice a second. Measured with getrusage over 10 s of Qt's own event loop
// (the simulator is another process and not counted) and reported as a share of one core.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "../../tests/support/drivesim_process.h"
#include "../../tests/support/scratch_installation.h"
#include "app/main_form.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/user_interface.h"
#include "ui/app/qt_main_window_host.h"
#include "ui/app/tree_app_form.h"
#include "ui/devices/qt_tree_view.h"
#include "ui/devices/qt_view_host.h"
#include "ui/platform/qt_user_interface.h"
#include "ui/qt_hosted_window.h"

namespace {

using namespace tolvek;

double ProcessCpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool ServeUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Serves the event loop for `ms` ms the way the program does, in exec().
void Serve(int ms) {
  QTimer::singleShot(ms, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  constexpr int kMeasureMs = 10000;

  namespace fs = std::filesystem;
  testing::TScratchInstallation installation("tolvek_gui_idle", true);
  for (const char* entry : {"Archives", "ParTrees", "PackInst", "ViewConfig.ini"})
    fs::copy(fs::path(TOLVEK_BIN_DIR) / entry, fs::path(installation.Root()) / entry, fs::copy_options::recursive);
  testing::TSimProcess sim({});
  ::setenv("TOLVEK_PORT_COM1", sim.Device().c_str(), 1);

  int status = 0;
  {
    TQtMainWindowHost host;
    TQtUserInterface ui;
    SetUserInterface(&ui);
    TQtViewHost viewHost;
    SetViewHost(&viewHost);
    // The demo configuration logs "Box1" in on COM1 at start.
    auto form = std::make_unique<TMainForm>(std::vector<std::string>{"-NoAuto"}, host);
    viewHost.SetForm(form.get());
    host.SetForm(form.get());
    TDeviceManager& devices = form->DeviceManager();
    const bool started = ServeUntil(
        [&] { return devices.DeviceExists("Box1") && devices.GetDevice("Box1").DeviceState() == dsStarted; }, 60000);
    TTreeNode* node = nullptr;
    if (started && ServeUntil([&] { return !viewHost.TreeWindows().empty(); }, 10000)) {
      auto* window = static_cast<TTreeAppForm*>(viewHost.TreeWindows().front()->Widget());
      ServeUntil([&] {
        TTreeNode* root = window->TreeView().Root();
        node = root && root->Count() > 0 ? root->Item(0) : nullptr;
        return node != nullptr;
      }, 10000);
      if (node) window->TreeView().Select(node);
      ServeUntil([&] { return window->StatusClient().Connected() && window->Action("Start")->isEnabled(); }, 10000);
    }
    if (!started || !node) {
      std::fprintf(stderr, "gui_idle_bench: the drive did not log in\n");
      status = 1;
    } else {
      Serve(2000);  // settles
      const long callsBefore = host.Loop().HandlerCalls();
      const double cpuBefore = ProcessCpuSeconds();
      const auto wallBefore = std::chrono::steady_clock::now();
      Serve(kMeasureMs);
      const double cpu = ProcessCpuSeconds() - cpuBefore;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
      const long calls = host.Loop().HandlerCalls() - callsBefore;
      std::printf("gui idle with one polled drive: %.2f %% of a core (%.0f ms CPU in %.1f s; %.1f scheduler "
                  "calls/s; goal < 2 %%)\n",
                  100.0 * cpu / wall, cpu * 1000.0, wall, calls / wall);
    }
    viewHost.DestroyWindows();
    host.SetForm(nullptr);
    form.reset();
    SetViewHost(nullptr);
    SetUserInterface(nullptr);
  }
  return status;
}
