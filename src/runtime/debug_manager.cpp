/*
 * Routes debug lines from channel writers to the pane and file targets. A line written on the main
 * thread is appended at once, after any lines already waiting. A line from another thread is
 * queued under pendingLock_, and the waker is called when the queue stops being empty.
 * Subscriptions and channel states share subscriptionLock_, and callbacks are called outside it.
 * Construction registers the manager as the debug log, and destruction unregisters it only if it
 * still holds that place.
 */
#include "runtime/debug_manager.h"

#include "kernel/task.h"
#include "platform/text_format.h"

namespace tolvek {

TDebugManager::TDebugManager() : mainThread_(std::this_thread::get_id()) { SetDebugLog(this); }

TDebugManager::~TDebugManager() {
  if (DebugLog() == this) SetDebugLog(nullptr);
  deliveryTask_.reset();
}

void TDebugManager::DeliverOn(TMxScheduler& mainScheduler) {
  deliveryTask_ = std::make_unique<TMxTask>(mainScheduler);
  deliveryTask_->OnExecute = [this](TMxTask& task) {
    // Cleared before delivering: a line written meanwhile sets it again (or is delivered now).
    linesWaiting_.SetSignal(false);
    DeliverPending();
    // The task then sleeps until a writing thread raises the signal again.
    task.WaitFor(linesWaiting_, kMxInfinite);
  };
  // The waker runs on the writing thread; raising the signal wakes the task on the main scheduler.
  SetMainThreadWaker([this] { linesWaiting_.SetSignal(true); });
  deliveryTask_->Start();
}

void TDebugManager::SetOutputTarget(TDebugOutputTarget* target) { target_ = target; }

void TDebugManager::SetMainThreadWaker(std::function<void()> waker) {
  std::lock_guard<std::mutex> guard(pendingLock_);
  waker_ = std::move(waker);
}

std::string TDebugManager::FormatLine(uint16_t code, const std::string& text) {
  return StrFormat("[%.4X] %s", code, text);
}

void TDebugManager::Subscribe(int channel, TDebugSubscription callback, const void* subscriber) {
  if (!ValidChannel(channel)) return;
  bool enabled;
  {
    std::lock_guard<std::mutex> guard(subscriptionLock_);
    subscriptions_.push_back({channel, callback, subscriber});
    enabled = enabled_[channel];
  }
  // The state was read under the lock, but the callback runs after the lock is released so it can
  // write to its channel. A late subscriber to an enabled channel gets its writer at once, just as
  // EnableChannel gave it to earlier ones.
  if (enabled && callback) callback(ChannelWriter(channel));
}

void TDebugManager::Unsubscribe(const void* subscriber) {
  std::lock_guard<std::mutex> guard(subscriptionLock_);
  // Removes every subscription of this subscriber, on all channels.
  std::erase_if(subscriptions_, [&](const TNode& node) { return node.subscriber == subscriber; });
}

void TDebugManager::EnableChannel(int channel) {
  if (!ValidChannel(channel)) return;
  std::vector<TDebugSubscription> callbacks;
  {
    std::lock_guard<std::mutex> guard(subscriptionLock_);
    enabled_[channel] = true;
    for (const TNode& node : subscriptions_)
      if (node.channel == channel && node.callback) callbacks.push_back(node.callback);
  }
  // Outside the lock: a subscriber may write its first line from the callback.
  TDebugWriter writer = ChannelWriter(channel);
  for (const auto& callback : callbacks) callback(writer);
}

bool TDebugManager::ChannelEnabled(int channel) const {
  if (!ValidChannel(channel)) return false;
  std::lock_guard<std::mutex> guard(subscriptionLock_);
  return enabled_[channel];
}

TDebugWriter TDebugManager::ChannelWriter(int channel) {
  // The writer keeps this pointer, so it must not be called after the manager is destroyed.
  return [this, channel](uint16_t code, const std::string& text) { Output(channel, code, text); };
}

void TDebugManager::Output(int /*channel*/, uint16_t code, const std::string& text) {
  if (std::this_thread::get_id() == mainThread_) {
    // Waiting lines are delivered first to keep the written order: lines queued earlier by other
    // threads come before this one.
    DeliverPending();
    Append(code, text);
    return;
  }
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // With 100000 lines already waiting, the next line only increments droppedLines_.
    if (pending_.size() >= kMaxPendingLines) {
      ++droppedLines_;
      return;
    }
    // Only the line that finds the queue empty wakes the main thread; later lines join a queue
    // that delivery takes whole. The waker is copied so it can be called after the lock is
    // released.
    if (pending_.empty()) wake = waker_;
    pending_.push_back({code, text});
  }
  if (wake) wake();
}

void TDebugManager::DeliverPending() {
  std::vector<TPendingLine> lines;
  size_t dropped;
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // Swapping takes the whole queue in one step, so writers can keep adding while these lines are
    // appended without the lock.
    lines.swap(pending_);
    dropped = droppedLines_;
    droppedLines_ = 0;
  }
  for (const TPendingLine& line : lines) Append(line.code, line.text);
  // The drop count is reported after the delivered lines, under code 1, and it shows only if code
  // 1 passes the filters.
  if (dropped > 0)
    Append(1, StrFormat("***WARNING: %d debug lines dropped while the main thread was busy",
                        static_cast<int64_t>(dropped)));
}

void TDebugManager::Append(uint16_t code, const std::string& text) {
  // With neither target set, lines are neither filtered nor formatted.
  if ((!target_ && !fileTarget_) || !filters_.Allows(code)) return;
  const std::string line = FormatLine(code, text);
  // A target that answers full is cleared; the file target still gets the line.
  if (target_ && !target_->AppendLine(line)) target_->Clear();
  if (fileTarget_) fileTarget_->AppendLine(line);
}

}  // namespace tolvek
