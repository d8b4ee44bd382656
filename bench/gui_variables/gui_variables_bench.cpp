// Processor time of the desktop program while a variable list reads cyclically: the demo
// installation with its tree window, the drive logged in at start on the simulated drive, its
// "Monitor" section (16 live signals) plus four user variables shown and read with "Read All
// Variables Cyclically". Measured with getrusage over 10 s of Qt's own event loop (the
// simulator is another process and not counted) and reported as a share of one core, with the
// reads done meanwhile.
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
#include "devices/entry_manager.h"
#include "devices/model_item.h"
#include "platform/user_interface.h"
#include "ui/app/qt_main_window_host.h"
#include "ui/app/tree_app_form.h"
#include "ui/devices/qt_tree_view.h"
#include "ui/devices/qt_view_host.h"
#include "ui/platform/qt_user_interface.h"
#include "ui/qt_hosted_window.h"
#include "ui/variables/var_app_view_form.h"
#include "ui/variables/var_view_factory.h"
#include "variables/var_dir.h"
#include "variables/variable_service.h"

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

void Serve(int ms) {
  QTimer::singleShot(ms, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

// Remembers the list views it makes, so the bench can reach the one the tree window shows.
class TRecordingListFactory : public TVarListViewFactory {
public:
  TVarAppViewForm* Last = nullptr;

protected:
  std::unique_ptr<TApplicationView> CreateView() override {
    auto view = TVarListViewFactory::CreateView();
    Last = dynamic_cast<TVarAppViewForm*>(view.get());
    return view;
  }
};

TTreeNode* FindNode(TTreeNode* node, const std::string& caption) {
  for (int i = 0; node && i < node->Count(); ++i) {
    TTreeNode* child = node->Item(i);
    if (child->Data() && child->Data()->Item().Caption() == caption) return child;
    child->Expand();
    QCoreApplication::processEvents();
    if (TTreeNode* found = FindNode(child, caption)) return found;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  constexpr int kMeasureMs = 10000;

  namespace fs = std::filesystem;
  testing::TScratchInstallation installation("tolvek_gui_variables", true);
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
    TRecordingListFactory listViews;
    TVarDirViewFactory sectionViews;
    auto form = std::make_unique<TMainForm>(std::vector<std::string>{"-NoAuto"}, host);
    viewHost.SetForm(form.get());
    host.SetForm(form.get());
    TDeviceManager& devices = form->DeviceManager();
    const bool started = ServeUntil(
        [&] { return devices.DeviceExists("Box1") && devices.GetDevice("Box1").DeviceState() == dsStarted; }, 60000);
    TVarAppViewForm* list = nullptr;
    if (started && ServeUntil([&] { return !viewHost.TreeWindows().empty(); }, 10000)) {
      auto* window = static_cast<TTreeAppForm*>(viewHost.TreeWindows().front()->Widget());
      TTreeNode* monitor = nullptr;
      ServeUntil([&] {
        TTreeNode* root = window->TreeView().Root();
        if (root) root->Expand();
        // The parameter tree has a "Monitor" directory too: the section lies under "Variables".
        TTreeNode* variables = FindNode(root, "Variables");
        if (variables) variables->Expand();
        QCoreApplication::processEvents();
        monitor = variables ? FindNode(variables, "Monitor") : nullptr;
        return monitor != nullptr;
      }, 20000);
      if (monitor) window->TreeView().Select(monitor);
      ServeUntil([&] { return listViews.Last && listViews.Last->Connected(); }, 10000);
      list = listViews.Last;
    }
    if (!list) {
      std::fprintf(stderr, "gui_variables_bench: the monitor section was not shown\n");
      status = 1;
    } else {
      for (int i = 0; i < 4; ++i) list->NewVariable("UInt16");
      ServeUntil([&] { return list->ShownRows().size() == 20; }, 10000);
      TVariableService& service = list->Section()->Service();
      list->SetCyclic(true);
      Serve(2000);  // settles
      const uint64_t readsBefore = service.TransferCount();
      const double cpuBefore = ProcessCpuSeconds();
      const auto wallBefore = std::chrono::steady_clock::now();
      Serve(kMeasureMs);
      const double cpu = ProcessCpuSeconds() - cpuBefore;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
      const uint64_t reads = service.TransferCount() - readsBefore;
      std::printf("gui reading %zu variables cyclically: %.2f %% of a core (%.0f ms CPU in %.1f s; %llu transfers; "
                  "goal < 2 %%)\n",
                  list->ShownRows().size(), 100.0 * cpu / wall, cpu * 1000.0, wall,
                  static_cast<unsigned long long>(reads));
      list->SetCyclic(false);
    }
    viewHost.DestroyWindows();
    host.SetForm(nullptr);
    form.reset();
    SetViewHost(nullptr);
    SetUserInterface(nullptr);
  }
  return status;
}
