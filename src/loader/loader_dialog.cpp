// The dialog factory and the headless dialog.
#include "loader/loader_dialog.h"

#include "platform/debug_log.h"

namespace tolvek {

namespace {

// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; an empty function means no factory is installed.
TLoaderDialogFactory& Factory() {
  static TLoaderDialogFactory factory;
  return factory;
}

}  // namespace

void SetLoaderDialogFactory(TLoaderDialogFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TLoaderDialog> NewLoaderDialog() {
  if (Factory()) {
    // An installed factory that answers nullptr still yields the headless dialog, so callers never
    // receive a null dialog.
    if (std::unique_ptr<TLoaderDialog> dialog = Factory()()) return dialog;
  }
  return std::make_unique<THeadlessLoaderDialog>();
}

void THeadlessLoaderDialog::ShowForClient(const std::string& caption) {
  Caption = caption;
  ActionText.clear();
  Progress = 0;
  Log.clear();
  ButtonCaption = "Abort";
  Visible = true;
}

void THeadlessLoaderDialog::AddLogText(const std::string& text) {
  Log += text;
  Log += '\n';
  // Before the first ShowForClient the caption is empty, so the line goes to the debug log on its
  // own.
  DebugInfo(Caption.empty() ? text : Caption + ": " + text);
}

}  // namespace tolvek
