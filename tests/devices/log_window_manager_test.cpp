// The log window manager's bookkeeping: which windows get lines, what the main window's list
// hears, and that nothing stays open when the manager goes.
#include "devices/log_window_manager.h"

#include <gtest/gtest.h>

namespace tolvek {
namespace {

// Shared, ordered log of everything the fake windows and the manager's callbacks report. One
// expected vector then checks the routing, the main-window notifications and the closing together.
struct TRecord {
  std::vector<std::string> events;
};

// Records each line it receives and its own close, prefixed by its caption, so the record shows
// which window got what.
class TFakeWindow : public TLogWindow {
public:
  TFakeWindow(TRecord& record, std::string caption) : record_(record), caption_(std::move(caption)) {}
  std::string Caption() const override { return caption_; }
  void Show() override {}
  void AddLine(const std::string& text) override { record_.events.push_back(caption_ + " " + text); }
  void Close() override { record_.events.push_back(caption_ + " closed"); }

private:
  TRecord& record_;
  std::string caption_;
};

TEST(LogWindowManager, RoutesLinesAndReportsWindowsToTheMainWindow) {
  TRecord record;
  std::function<void()> abortSave;
  int aborted = 0;
  {
    // The factory keeps the Save window's abort callback so the test can fire it later. The
    // manager is scoped so that its destruction, and the close of Load it causes, reach the record
    // before the final checks.
    TLogWindowManager manager([&](const std::string& caption, std::function<void()> onAbort) {
      if (caption == "Save") abortSave = onAbort;
      return std::make_unique<TFakeWindow>(record, caption);
    });
    manager.OnWindowOpened = [&](TLogWindow*) { record.events.push_back("listed"); };
    manager.OnWindowClosed = [&](TLogWindow*) { record.events.push_back("unlisted"); };
    TLogWindow* save = manager.OpenLogWindow("Save", [&] { ++aborted; });
    TLogWindow* load = manager.OpenLogWindow("Load", nullptr);
    manager.AddLine(save, "module A");
    TFakeWindow stranger(record, "stranger");
    // This window was never opened through the manager, so neither its line nor its close leaves a
    // trace in the record.
    manager.AddLine(&stranger, "ignored");
    manager.CloseLogWindow(&stranger);
    manager.CloseLogWindow(save);
    manager.AddLine(save, "after close");  // forgotten: ignored
    // Fired after Save was closed, the abort still reaches the caller's callback, and only once,
    // as the count of 1 checked below shows.
    abortSave();
    EXPECT_EQ(manager.WindowCount(), 1);
    (void)load;
  }
  EXPECT_EQ(aborted, 1);
  // Each window is unlisted before its own close: Save by the explicit close, Load when the
  // manager goes.
  EXPECT_EQ(record.events,
            (std::vector<std::string>{"listed", "listed", "Save module A", "unlisted", "Save closed",
                                      "unlisted", "Load closed"}));
}

}  // namespace
}  // namespace tolvek
