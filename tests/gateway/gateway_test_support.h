// Shared pieces of the gateway tests: a debug log that records lines from any thread, and
// a few helpers around message queues.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../kernel/kernel_test_support.h"
#include "kernel/message.h"
#include "kernel/queue.h"
#include "platform/debug_log.h"

namespace tolvek::testing {

// Installed while it lives; the gateway writes from its socket and scheduler threads.
class TLockedLog : public TDebugLog {
public:
  TLockedLog() { SetDebugLog(this); }
  ~TLockedLog() override { SetDebugLog(nullptr); }

  void Subscribe(int, TDebugSubscription, const void*) override {}
  void Unsubscribe(const void*) override {}
  void EnableChannel(int) override {}
  bool ChannelEnabled(int) const override { return false; }
  void Output(int, uint16_t, const std::string& text) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
  }

  // Whether a line holding every one of `parts` has been written.
  bool Has(const std::vector<std::string>& parts) const {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  bool Eventually(const std::vector<std::string>& parts) const {
    return testing::Eventually([&] { return Has(parts); });
  }
  std::string Text() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline void SendTo(TMxQueue& from, uint16_t node, uint8_t domain, uint8_t kind, const std::string& body) {
  TMxMessage* message = NewMessage();
  message->SetReceiver(node, domain, kind);
  message->SetString(body);
  from.SendMessage(message);
}

// The next message of `queue`, waited for; nullptr after kEventually.
inline TMxMessage* Arrival(TMxQueue& queue) {
  TMxMessage* message = nullptr;
  Eventually([&] { return (message = queue.GetMessage()) != nullptr; });
  return message;
}

}  // namespace tolvek::testing
