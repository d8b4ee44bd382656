// The headless main loop.
#include "platform/main_loop.h"

#include <chrono>

namespace tolvek {

void THeadlessMainLoop::SetIdleHandler(TIdleHandler handler) { handler_ = std::move(handler); }

// The notification comes after the lock is released, so the woken loop does not find the lock
// still held and sleep again. The loop outlives every waker (the main scheduler, which wakes it,
// is destroyed first and waits for the wakes it has handed out).
void THeadlessMainLoop::Wake() {
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    woken_.store(true, std::memory_order_release);
    sleeping = sleeping_;
  }
  if (sleeping) wake_.notify_one();
}

void THeadlessMainLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
}

bool THeadlessMainLoop::CallHandler() {
  bool done = true;
  if (handler_) handler_(done);
  return done;
}

void THeadlessMainLoop::ProcessPending() {
  while (!CallHandler()) {
  }
}

template <typename TimePoint>
void THeadlessMainLoop::AwaitWake(TimePoint until, bool quitEnds) {
  if (spin_.SpinUntil([this] { return woken_.load(std::memory_order_acquire); })) return;
  // A Wake between the handler's last call and here was recorded in woken_, so it is not lost.
  std::unique_lock lock(mutex_);
  sleeping_ = true;
  auto woken = [this, quitEnds] { return woken_.load(std::memory_order_acquire) || (quitEnds && quit_); };
  if (until == TimePoint::max())
    wake_.wait(lock, woken);
  else
    wake_.wait_until(lock, until, woken);
  sleeping_ = false;
  spin_.Woken();
}

void THeadlessMainLoop::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) {
        quit_ = false;
        return;
      }
    }
    TakeWake();
    if (!CallHandler()) continue;
    AwaitWake(std::chrono::steady_clock::time_point::max(), true);
  }
}

bool THeadlessMainLoop::RunUntil(const std::function<bool()>& condition, int64_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    TakeWake();
    const bool done = CallHandler();
    if (condition()) return true;
    if (done) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // The condition may watch other threads: it is looked at again at least every 10 ms.
      AwaitWake(std::min(deadline, now + std::chrono::milliseconds(10)), false);
    } else if (Clock::now() >= deadline) {
      return condition();
    }
  }
}

}  // namespace tolvek
