/*
 * In the headless host the main window only logs its caption, and every login dialog is cancelled
 * immediately.
 */
#include "app/main_window_host.h"

#include "platform/debug_log.h"

namespace tolvek {

void THeadlessMainWindowHost::ShowMainWindow(const std::string& caption) {
  DebugInfo("main window: " + caption);
}

void THeadlessMainWindowHost::ShowLoginDialog(TDeviceLoginDialog&, std::function<void(bool ok)> done) {
  done(false);
}

}  // namespace tolvek
