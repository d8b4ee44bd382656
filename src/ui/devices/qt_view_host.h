// The view host of the desktop: opens device tree windows and the debug windows for the core,
// and owns them until they close or the program ends.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "devices/view_host.h"

namespace tolvek {

class TMainForm;
class TQtHostedWindow;

class TQtViewHost : public TViewHost {
public:
  TQtViewHost() = default;
  // Frees the windows still there.
  ~TQtViewHost() override;
  TQtViewHost(const TQtViewHost&) = delete;
  TQtViewHost& operator=(const TQtViewHost&) = delete;

  // The main window the windows work for; nothing opens without it.
  void SetForm(TMainForm* form) { form_ = form; }

  THostedWindow* OpenDeviceTreeWindow(TModelManager& model) override;
  THostedWindow* OpenWindow(const std::string& kind) override;

  // Frees every window without the "closed" reports (the main window is going).
  void DestroyWindows();
  // The tree windows still open, oldest first.
  std::vector<TQtHostedWindow*> TreeWindows() const;

private:
  TMainForm* form_ = nullptr;
  std::vector<QPointer<TQtHostedWindow>> treeWindows_;
  std::vector<std::unique_ptr<THostedWindow>> debugWindows_;
};

}  // namespace tolvek
