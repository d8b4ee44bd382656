// The desktop's view host.
#include "ui/devices/qt_view_host.h"

#include "ui/app/tree_app_form.h"
#include "ui/debug/debug_windows.h"
#include "ui/qt_hosted_window.h"

namespace tolvek {

TQtViewHost::~TQtViewHost() { DestroyWindows(); }

THostedWindow* TQtViewHost::OpenDeviceTreeWindow(TModelManager& model) {
  if (!form_) return nullptr;
  auto* window = new TQtHostedWindow(new TTreeAppForm(*form_, model), true);
  // Entries whose window has already been deleted (QPointer turned null) are dropped before the
  // new one is added.
  std::erase_if(treeWindows_, [](const QPointer<TQtHostedWindow>& open) { return open.isNull(); });
  treeWindows_.emplace_back(window);
  return window;
}

THostedWindow* TQtViewHost::OpenWindow(const std::string& kind) {
  if (!form_) return nullptr;
  THostedWindow* window = NewDebugWindow(kind, *form_);
  // debugWindows_ owns each debug window through a unique_ptr; a null result is returned without
  // being stored.
  if (window) debugWindows_.emplace_back(window);
  return window;
}

void TQtViewHost::DestroyWindows() {
  for (QPointer<TQtHostedWindow>& window : treeWindows_)
    if (window) {
      // The closed handler is cleared first, so deleting the window does not run it.
      window->OnClosed = nullptr;
      delete window.data();
    }
  treeWindows_.clear();
  // Clearing the unique_ptrs destroys the debug windows.
  debugWindows_.clear();
}

std::vector<TQtHostedWindow*> TQtViewHost::TreeWindows() const {
  std::vector<TQtHostedWindow*> open;
  // Windows already deleted elsewhere are skipped.
  for (const QPointer<TQtHostedWindow>& window : treeWindows_)
    if (window) open.push_back(window.data());
  return open;
}

}  // namespace tolvek
