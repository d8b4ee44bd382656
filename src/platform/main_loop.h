// The main loop port: the seam through which the main scheduler runs on the GUI thread, and
// the headless loop that stands in for the GUI in tools and tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/adaptive_spin.h"
#include "platform/event.h"

namespace tolvek {

// Runs an idle handler on the main thread whenever there is work, and sleeps when there is none.
// The handler sets `done` to false while it has more work; the loop then calls it again without
// waiting. Once it reports done, the loop sleeps until Wake is called (from any thread).
class TMainLoop {
public:
  using TIdleHandler = std::function<void(bool& done)>;

  virtual ~TMainLoop() = default;
  // Installs the handler (an empty one removes it). Called on the main thread.
  virtual void SetIdleHandler(TIdleHandler handler) = 0;
  // Makes the loop call the idle handler again soon; cheap, and safe from any thread.
  virtual void Wake() = 0;
  // Calls `ready` on the main thread whenever `fd` polls readable, between calls of the idle
  // handler, until UnhostDescriptor; one descriptor at a time. `ready` must consume what made
  // the descriptor ready, or it is called again. Answers false when this loop cannot serve a
  // descriptor (or serves one already): the caller serves it elsewhere then. On the main thread.
  virtual bool HostDescriptor(int fd, std::function<void()> ready) {
    (void)fd;
    (void)ready;
    return false;
  }
  // Once this returns `ready` is not called again. On the main thread.
  virtual void UnhostDescriptor() {}
};

// The loop of a program without windows: Run on the main thread until Quit.
class THeadlessMainLoop : public TMainLoop {
public:
  void SetIdleHandler(TIdleHandler handler) override;
  void Wake() override;
  // While a descriptor is hosted the loop sleeps in poll() on it and on an eventfd that Wake
  // sets, looks at it every few microseconds of its spin, and between calls of a busy handler.
  bool HostDescriptor(int fd, std::function<void()> ready) override;
  void UnhostDescriptor() override;

  // Serves the idle handler until Quit; sleeps without using the processor while it is done.
  void Run();
  // Makes Run return (from any thread); the next Run starts afresh.
  void Quit();
  // Calls the idle handler until it is done, without sleeping.
  void ProcessPending();
  // Serves the idle handler until `condition` holds or `timeoutMs` passed; answers the
  // condition. The condition is checked after every call of the handler, on every Wake and, so
  // that it may also watch other threads, at least every 10 ms.
  bool RunUntil(const std::function<bool()>& condition, int64_t timeoutMs);

private:
  bool CallHandler();
  // Clears the wake flag before the handler runs: a Wake from here on is seen by the next wait.
  void TakeWake() { woken_.exchange(false, std::memory_order_acq_rel); }
  // Watches for a Wake for a moment, then sleeps until one comes (or a Quit, for Run) or `until`
  // passes (time_point::max(): no end).
  template <typename TimePoint>
  void AwaitWake(TimePoint until, bool quitEnds);
  // The sleep of AwaitWake while a descriptor is hosted; serves it when it is ready.
  template <typename TimePoint>
  void PollWake(TimePoint until, bool quitEnds);
  bool HostedReady() const;
  // Serves the hosted descriptor if it is ready (between calls of a busy handler).
  void ServeHosted();

  TIdleHandler handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Set by Wake (under mutex_, so that a sleeper's check cannot miss it); also read without it
  // by the spin before the loop sleeps.
  std::atomic<bool> woken_{false};
  // The loop waits on wake_ (or, polling_, in poll()): only then is a notification worth its
  // call. Under mutex_.
  bool sleeping_ = false;
  bool polling_ = false;
  // The hosted descriptor (-1: none) and its callback; main thread only. The eventfd lives
  // while one is hosted.
  int hostedFd_ = -1;
  std::function<void()> hostedReady_;
  std::unique_ptr<TEventFd> pollWake_;
  TAdaptiveSpin spin_;
  bool quit_ = false;
};

}  // namespace tolvek
