// Processor time of the desktop program while it waits: the demo installation with its tree
// window, the drive logged in at start on the simulated drive, selected in the tree window and
// its status polled twice a second. Measured with getrusage over 10 s of Qt's own event loop
// (the simulator is another process and not counted) and reported as a share of one core.
#include <QApplication>
#include <chrono>
#include <cstdio>

#include "../desktop_bench.h"
#include "ui/devices/qt_tree_view.h"

using namespace tolvek;
using namespace tolvek::bench;

int main(int argc, char** argv) {
  ChooseOffscreen();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  constexpr int kMeasureMs = 10000;

  int status = 0;
  {
    TDesktopRun run("tolvek_gui_idle");
    // The demo configuration logs "Box1" in on COM1 at start.
    run.Open();
    const bool started = run.DriveStarted(60000);
    TTreeNode* node = nullptr;
    if (TTreeAppForm* window = started ? run.TreeWindow(10000) : nullptr) {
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
      const long callsBefore = run.Host.Loop().HandlerCalls();
      const double cpuBefore = ProcessCpuSeconds();
      const auto wallBefore = std::chrono::steady_clock::now();
      Serve(kMeasureMs);
      const double cpu = ProcessCpuSeconds() - cpuBefore;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
      const long calls = run.Host.Loop().HandlerCalls() - callsBefore;
      std::printf("gui idle with one polled drive: %.2f %% of a core (%.0f ms CPU in %.1f s; %.1f scheduler "
                  "calls/s; goal < 2 %%)\n",
                  100.0 * cpu / wall, cpu * 1000.0, wall, calls / wall);
    }
  }
  return status;
}
