// The timer list and the timer thread.
#include "kernel/timer_queue.h"

#include <chrono>

#include "kernel/error_report.h"
#include "platform/tick_count.h"

namespace tolvek {

// A timer whose sequence_ is still 0 has never been set or stopped, so it was never in the list;
// returning here avoids calling Instance(), which would create and start the timer thread.
// Otherwise StopTimer takes it out of the list so it cannot be picked again, and WaitWhileFiring
// blocks until a callback already under way for it has returned.
TMxTimer::~TMxTimer() {
  if (sequence_ == 0) return;  // never used: no need to start the timer thread for it
  StopTimer();
  TMxTimerQueue::Instance().WaitWhileFiring(this);
}

// Everything runs under the queue's lock_, so the timer thread never sees a half-changed timer. An
// active timer is unlinked first so that it is re-inserted at its new due tick. The sequence_ bump
// makes FiringIsCurrent false for a firing taken out before this call.
void TMxTimer::SetTimer(uint32_t interval, bool periodic, bool start) {
  TMxTimerQueue& queue = TMxTimerQueue::Instance();
  std::lock_guard lock(queue.lock_);
  if (active_) queue.RemoveLocked(this);
  ++sequence_;
  // For example, 0xFFFFFFFF becomes 0x7FFFFFFF.
  interval_ = interval > kMaxInterval ? kMaxInterval : interval;
  // A periodic timer of 0 ms would keep the timer thread busy for ever.
  if (periodic && interval_ == 0) interval_ = 1;
  periodic_ = periodic;
  // With start false the timer keeps its new interval and kind but stays inactive.
  if (start) queue.InsertLocked(this, GetTickCount());
}

void TMxTimer::StopTimer() {
  TMxTimerQueue& queue = TMxTimerQueue::Instance();
  std::lock_guard lock(queue.lock_);
  // The sequence is bumped even for an inactive timer, so a callback running right now sees its
  // firing as overtaken.
  ++sequence_;
  if (active_) queue.RemoveLocked(this);
}

bool TMxTimer::Active() const {
  std::lock_guard lock(TMxTimerQueue::Instance().lock_);
  return active_;
}

uint32_t TMxTimer::DueTick() const {
  std::lock_guard lock(TMxTimerQueue::Instance().lock_);
  return dueTick_;
}

bool TMxTimer::FiringIsCurrent() const {
  std::lock_guard lock(TMxTimerQueue::Instance().lock_);
  return firedSequence_ == sequence_;
}

// The lambda runs once, on the first call, so the thread is started before any timer can be
// inserted.
TMxTimerQueue& TMxTimerQueue::Instance() {
  // Never destroyed: timers owned by static objects may still be stopped during static
  // destruction, after the exit handler has stopped the thread.
  static TMxTimerQueue* instance = [] {
    auto* queue = new TMxTimerQueue;
    queue->Start();
    return queue;
  }();
  return *instance;
}

TMxTimerQueue::TMxTimerQueue() : TOurThread("MxTimerQueue") {}

TMxTimerQueue::~TMxTimerQueue() { Stop(); }

// Execute checks Terminated() under lock_ before it waits. Changing it under the same lock means
// the change cannot fall between that check and the wait, so the notify below is not lost.
void TMxTimerQueue::Terminate() {
  {
    std::lock_guard lock(lock_);
    TOurThread::Terminate();
  }
  wake_.notify_all();
}

void TMxTimerQueue::InsertLocked(TMxTimer* timer, uint32_t now) {
  timer->dueTick_ = now + timer->interval_;
  timer->active_ = true;
  TMxTimer* before = nullptr;
  TMxTimer* after = head_;
  // This walks past every timer due at or before the new one. For example, with due ticks 100,
  // 200, 200, a new timer due at 200 goes after both 200s.
  while (after && TickReached(timer->dueTick_, after->dueTick_)) {
    before = after;
    after = after->next_;
  }
  timer->prev_ = before;
  timer->next_ = after;
  if (after) after->prev_ = timer;
  if (before) {
    before->next_ = timer;
  } else {
    head_ = timer;
    // The thread is woken only when the new head is due before the tick it sleeps towards, or when
    // the list was empty. Clearing sleeping_ keeps later inserts from notifying again before it
    // has re-read the list.
    if (sleeping_ && (sleepingForever_ || !TickReached(timer->dueTick_, sleepingUntil_))) {
      // Woken once: it re-reads the list and sleeps towards the new head.
      sleeping_ = false;
      wake_.notify_one();
    }
  }
}

// The timer must be in the list: callers check active_ first, and Execute passes the head.
void TMxTimerQueue::RemoveLocked(TMxTimer* timer) {
  if (timer->prev_)
    timer->prev_->next_ = timer->next_;
  else
    head_ = timer->next_;
  if (timer->next_) timer->next_->prev_ = timer->prev_;
  timer->prev_ = timer->next_ = nullptr;
  timer->active_ = false;
}

void TMxTimerQueue::WaitWhileFiring(const TMxTimer* timer) {
  // On the timer thread, a timer destroyed inside its own OnTimer would otherwise wait for itself
  // for ever.
  if (IsTimerThread()) return;
  while (firing_.load() == timer) firing_.wait(timer);
}

void TMxTimerQueue::Execute() {
  std::unique_lock lock(lock_);
  while (!Terminated()) {
    TMxTimer* timer = head_;
    if (!timer) {
      sleeping_ = sleepingForever_ = true;
      wake_.wait(lock);
      sleeping_ = false;
      continue;
    }
    const uint32_t now = GetTickCount();
    const uint32_t remaining = TickRemaining(now, timer->dueTick_);
    if (remaining > 0) {
      sleeping_ = true;
      sleepingForever_ = false;
      sleepingUntil_ = timer->dueTick_;
      // Whether it times out, is notified or wakes spuriously, the loop re-reads the head and the
      // time, so a stopped head timer is simply not found.
      wake_.wait_for(lock, std::chrono::milliseconds(remaining));
      sleeping_ = false;
      continue;
    }
    RemoveLocked(timer);
    timer->firedSequence_ = timer->sequence_;
    // The next due tick counts from `now`. For example, with an interval of 100, due at 1000 and
    // fired at 1003, it is next due at 1103.
    if (timer->periodic_) InsertLocked(timer, now);
    // This is set while lock_ is still held, so a destructor that takes the lock after this point
    // sees the timer as firing.
    firing_.store(timer);
    // OnTimer runs without lock_, so it can call SetTimer or StopTimer, which take lock_.
    lock.unlock();
    try {
      if (timer->OnTimer) timer->OnTimer();
    } catch (const std::exception& e) {
      // The exception is reported and swallowed, so one failing callback does not end the timer
      // thread.
      MxReportError(Name(), e.what());
    } catch (...) {
      MxReportError(Name(), "unknown exception in a timer");
    }
    // Waiters in WaitWhileFiring wake here, before the lock is taken again.
    firing_.store(nullptr);
    firing_.notify_all();
    lock.lock();
  }
}

}  // namespace tolvek
