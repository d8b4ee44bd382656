/*
 * Keeps the log windows that are open, each made by the factory the manager was built with, and
 * reports each opening and closing through the two callbacks. Lines reach a window only while the
 * manager still holds it. Closing removes the window from the list before the callback and Close
 * run, so a callback that writes to it or closes it again finds nothing. The headless window
 * ignores its abort callback and sends each line to the debug log.
 */
#include "devices/log_window_manager.h"

#include <algorithm>

#include "platform/debug_log.h"

namespace tolvek {

namespace {

class THeadlessLogWindow : public TLogWindow {
public:
  explicit THeadlessLogWindow(std::string caption) : caption_(std::move(caption)) {}
  std::string Caption() const override { return caption_; }
  void Show() override {}
  void AddLine(const std::string& text) override { DebugInfo(caption_ + ": " + text); }
  void Close() override {}

private:
  std::string caption_;
};

}  // namespace

// The abort callback is dropped, because a headless window has no button to run it.
std::unique_ptr<TLogWindow> NewHeadlessLogWindow(const std::string& caption, std::function<void()>) {
  return std::make_unique<THeadlessLogWindow>(caption);
}

TLogWindowManager::TLogWindowManager(TLogWindowFactory factory) : factory_(std::move(factory)) {}

// Closes from the back, so each removal leaves the remaining windows in place, and every close is
// reported through OnWindowClosed.
TLogWindowManager::~TLogWindowManager() {
  while (!windows_.empty()) CloseLogWindow(windows_.back().get());
}

TLogWindow* TLogWindowManager::OpenLogWindow(const std::string& caption,
                                             std::function<void()> onAbort) {
  windows_.push_back(factory_(caption, std::move(onAbort)));
  TLogWindow* window = windows_.back().get();
  if (OnWindowOpened) OnWindowOpened(window);
  return window;
}

void TLogWindowManager::AddLine(TLogWindow* window, const std::string& text) {
  for (const auto& open : windows_)
    if (open.get() == window) {
      window->AddLine(text);
      return;
    }
}

void TLogWindowManager::CloseLogWindow(TLogWindow* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const auto& open) { return open.get() == window; });
  if (it == windows_.end()) return;
  // The window leaves the list before the callback and Close run, and is destroyed when `closing`
  // goes out of scope, after Close.
  std::unique_ptr<TLogWindow> closing = std::move(*it);
  windows_.erase(it);
  if (OnWindowClosed) OnWindowClosed(closing.get());
  closing->Close();
}

}  // namespace tolvek
