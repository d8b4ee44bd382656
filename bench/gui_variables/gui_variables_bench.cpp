// Processor time of the desktop program while a variable list reads cyclically: the demo
// installation with its tree window, the drive logged in at start on the simulated drive, its
// "Monitor" section (16 live signals) plus four user variables shown and read with "Read All
// Variables Cyclically". Measured with getrusage over 10 s of Qt's own event loop (the
// simulator is another process and not counted) and reported as a share of one core, with the
// reads done meanwhile.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "../desktop_bench.h"
#include "devices/entry_manager.h"
#include "devices/model_item.h"
#include "ui/devices/qt_tree_view.h"
#include "ui/variables/var_app_view_form.h"
#include "ui/variables/var_view_factory.h"
#include "variables/var_dir.h"
#include "variables/variable_service.h"

namespace {

using namespace tolvek;
using namespace tolvek::bench;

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
  ChooseOffscreen();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  constexpr int kMeasureMs = 10000;

  int status = 0;
  {
    TDesktopRun run("tolvek_gui_variables");
    TRecordingListFactory listViews;
    TVarDirViewFactory sectionViews;
    run.Open();
    const bool started = run.DriveStarted(60000);
    TVarAppViewForm* list = nullptr;
    if (TTreeAppForm* window = started ? run.TreeWindow(10000) : nullptr) {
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
    // The windows go while the view factories that made their views are still there.
    run.Close();
  }
  return status;
}
