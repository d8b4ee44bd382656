// The headless main loop.
#include "platform/main_loop.h"

#include <poll.h>

#include <chrono>

namespace tolvek {

void THeadlessMainLoop::SetIdleHandler(TIdleHandler handler) { handler_ = std::move(handler); }

// The notification comes after the lock is released, so the woken loop does not find the lock
// still held and sleep again. The loop outlives every waker (the main scheduler, which wakes it,
// is destroyed first and waits for the wakes it has handed out).
void THeadlessMainLoop::Wake() {
  bool sleeping, polling;
  {
    std::lock_guard lock(mutex_);
    woken_.store(true, std::memory_order_release);
    sleeping = sleeping_;
    polling = polling_;
    // Set under the lock: the loop closes the eventfd only after it has left poll() under it.
    if (polling) pollWake_->SetEvent();
  }
  if (sleeping && !polling) wake_.notify_one();
}

void THeadlessMainLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    if (polling_) pollWake_->SetEvent();
  }
  wake_.notify_one();
}

bool THeadlessMainLoop::HostDescriptor(int fd, std::function<void()> ready) {
  if (hostedFd_ >= 0 || fd < 0) return false;
  auto wake = std::make_unique<TEventFd>();
  std::lock_guard lock(mutex_);
  pollWake_ = std::move(wake);
  hostedFd_ = fd;
  hostedReady_ = std::move(ready);
  return true;
}

void THeadlessMainLoop::UnhostDescriptor() {
  std::lock_guard lock(mutex_);
  hostedFd_ = -1;
  hostedReady_ = nullptr;
  pollWake_.reset();
}

bool THeadlessMainLoop::HostedReady() const {
  pollfd hosted{hostedFd_, POLLIN, 0};
  return ::poll(&hosted, 1, 0) > 0;
}

void THeadlessMainLoop::ServeHosted() {
  if (hostedFd_ >= 0 && HostedReady()) hostedReady_();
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
  if (hostedFd_ >= 0) {
    // The spin watches the descriptor too.
    bool ready = false;
    if (spin_.SpinUntilOrLook([this] { return woken_.load(std::memory_order_acquire); },
                              [&] { return ready = HostedReady(); })) {
      if (ready) hostedReady_();
      return;
    }
    PollWake(until, quitEnds);
    return;
  }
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

template <typename TimePoint>
void THeadlessMainLoop::PollWake(TimePoint until, bool quitEnds) {
  {
    std::lock_guard lock(mutex_);
    if (woken_.load(std::memory_order_acquire) || (quitEnds && quit_)) {
      spin_.Woken();
      return;
    }
    sleeping_ = polling_ = true;
  }
  int timeoutMs = -1;
  if (until != TimePoint::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TimePoint::clock::now()).count();
    timeoutMs = left < 0 ? 0 : static_cast<int>(left);
  }
  pollfd fds[2] = {{pollWake_->Handle(), POLLIN, 0}, {hostedFd_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeoutMs);
  {
    std::lock_guard lock(mutex_);
    sleeping_ = polling_ = false;
    if (ready > 0 && fds[0].revents) pollWake_->ResetEvent();
  }
  if (ready > 0 && fds[1].revents) hostedReady_();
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
    if (!CallHandler()) {
      ServeHosted();
      continue;
    }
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
    } else {
      ServeHosted();
    }
  }
}

}  // namespace tolvek
