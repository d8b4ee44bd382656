// The desktop's log windows: the progress windows long operations (saving or loading a drive
// configuration) write into, with an "&Abort" button that calls the owner's abort callback.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "devices/log_window_manager.h"

namespace tolvek {

// A new top-level log window with `caption`, already shown; its "&Abort" button calls
// `onAbort`. Matches TLogWindowFactory, so the main-window host hands it to the log window
// manager.
std::unique_ptr<TLogWindow> NewQtLogWindow(const std::string& caption, std::function<void()> onAbort);

}  // namespace tolvek
