// Ready rings, the scheduler step and the scheduler thread.
#include "kernel/scheduler.h"

#include <thread>

#include "kernel/thread_manager.h"
#include "kernel/timer_queue.h"
#include "platform/event.h"
#include "platform/main_loop.h"

namespace tolvek {

namespace {
std::atomic<TMxScheduler*> gMainScheduler{nullptr};
}

thread_local TMxTask* TMxScheduler::currentTask_ = nullptr;
thread_local TMxScheduler* TMxScheduler::serving_ = nullptr;
thread_local int TMxDeferredWakes::depth_ = 0;
thread_local int TMxDeferredWakes::count_ = 0;
thread_local TMxScheduler* TMxDeferredWakes::pending_[TMxDeferredWakes::kKept] = {};

bool TMxDeferredWakes::Defer(TMxScheduler& scheduler) {
  if (depth_ == 0) return false;
  for (int i = 0; i < count_; ++i)
    if (pending_[i] == &scheduler) return true;
  if (count_ == kKept) return false;
  pending_[count_++] = &scheduler;
  scheduler.pendingWakes_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void TMxDeferredWakes::Hand(TMxScheduler& scheduler) {
  scheduler.WakeNow();
  // The scheduler may be gone the moment the count drops.
  scheduler.pendingWakes_.fetch_sub(1, std::memory_order_release);
}

void TMxDeferredWakes::Deliver() {
  while (count_ > 0) Hand(*pending_[--count_]);
}

void TMxDeferredWakes::DeliverOwn(TMxScheduler& scheduler) {
  for (int i = 0; i < count_; ++i) {
    if (pending_[i] != &scheduler) continue;
    pending_[i] = pending_[--count_];
    Hand(scheduler);
    return;
  }
}

TMxSchedulerThread::TMxSchedulerThread(TMxScheduler& scheduler)
    : TOurThread("MxSchedulerThread"), scheduler_(scheduler) {
  SetPriorityBelowNormal();
}

TMxSchedulerThread::~TMxSchedulerThread() { Stop(); }

void TMxSchedulerThread::Terminate() {
  {
    // Under the scheduler's lock, so that a Step about to wait sees the flag.
    std::lock_guard lock(scheduler_.lock_);
    TOurThread::Terminate();
  }
  scheduler_.wake_.notify_all();
  if (scheduler_.hostWake_) scheduler_.hostWake_->SetEvent();
}

void TMxSchedulerThread::Execute() {
  while (!Terminated()) {
    // Yield between slices while tasks stay ready, so a busy scheduler shares the processor;
    // after a wake-up the next slice runs at once.
    if (scheduler_.Step() && scheduler_.ReadyCount() > 0) std::this_thread::yield();
  }
}

TMxScheduler::TMxScheduler(TMainLoop* mainLoop) : mainLoop_(mainLoop) {
  // The timer thread starts before any task can need it, never under a kernel lock.
  TMxTimerQueue::Instance();
  TMxScheduler* none = nullptr;
  gMainScheduler.compare_exchange_strong(none, this);
  if (mainLoop_) mainLoop_->SetIdleHandler([this](bool& done) { IdleHandler(done); });
}

TMxScheduler::TMxScheduler(const std::string& name) : TMxScheduler(name, nullptr) {}

TMxScheduler::TMxScheduler(const std::string& name, TThreadManager& host) : TMxScheduler(name, &host) {}

TMxScheduler::TMxScheduler(const std::string& name, TThreadManager* host)
    : host_(host), hostWake_(host ? std::make_unique<TEventFd>() : nullptr) {
  TMxTimerQueue::Instance();
  thread_ = std::make_unique<TMxSchedulerThread>(*this);
  thread_->SetName(name);
  thread_->Start();
}

TMxScheduler::~TMxScheduler() {
  AwaitPendingWakes();
  StopThread();
  if (mainLoop_) mainLoop_->SetIdleHandler(nullptr);
  TMxScheduler* self = this;
  gMainScheduler.compare_exchange_strong(self, nullptr);
}

TMxScheduler* TMxScheduler::Main() { return gMainScheduler.load(); }

void TMxScheduler::StopThread() {
  AwaitPendingWakes();
  if (thread_) thread_->Stop();
}

void TMxScheduler::AwaitPendingWakes() {
  TMxDeferredWakes::DeliverOwn(*this);
  // Another thread delivers as soon as it leaves the kernel operation it is in.
  while (pendingWakes_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
}

void TMxScheduler::WakeNow() {
  if (hostWake_) {
    // Made ready by a client it serves: the thread looks at its rings before it waits again.
    if (serving_ != this) hostWake_->SetEvent();
  } else if (thread_)
    wake_.notify_one();
  else if (mainLoop_)
    mainLoop_->Wake();
}

TMxTask* TMxScheduler::TakeLocked() {
  for (TMxTask*& head : rings_) {
    if (head) {
      TMxTask* task = head;
      head = task->next_;
      // A task being destroyed on another thread is about to leave its ring.
      if (task->dying_) return nullptr;
      // Marked under the lock, so that a destructor on another thread sees it.
      task->running_.store(1, std::memory_order_relaxed);
      return task;
    }
  }
  return nullptr;
}

bool TMxScheduler::Step() {
  if (busy_) return false;
  busy_ = true;
  TMxTask* task = nullptr;
  {
    std::unique_lock lock(lock_);
    if (host_ && thread_ && !hostPolled_) {
      // Input that came while the tasks ran goes first, and so on between slices: a busy
      // scheduler must not keep its clients waiting.
      hostPolled_ = true;
      lock.unlock();
      ServeHost(0, -1);
      lock.lock();
    }
    task = TakeLocked();
    if (!task && thread_) {
      if (host_)
        AwaitWorkHosting(lock);
      else
        AwaitWork(lock);
      task = TakeLocked();
    }
  }
  if (task) {
    TMxTask* outer = currentTask_;
    currentTask_ = task;
    task->Execute();
    currentTask_ = outer;
    hostPolled_ = false;
    // Under the lock: a destructor waiting for this slice may free the task the moment it can
    // take the lock, so nothing here may touch the task after it is released.
    std::lock_guard lock(lock_);
    task->running_.store(0, std::memory_order_relaxed);
    if (task->sliceAwaited_) {
      task->sliceAwaited_ = false;
      sliceEnded_.notify_all();
    }
  }
  busy_ = false;
  return task != nullptr;
}

bool TMxScheduler::HasWork() const {
  return readyCount_.load(std::memory_order_relaxed) > 0 || thread_->Terminated();
}

bool TMxScheduler::ServeHost(int timeoutMs, int wakeFd) {
  TServing serving(*this);
  return host_->PollOnce(timeoutMs, wakeFd);
}

void TMxScheduler::AwaitWork(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const bool spunIn = spin_.SpinUntil([this] { return HasWork(); });
  lock.lock();
  if (spunIn) return;
  // Only a thread that sleeps is worth a notification: a waker sees this flag under the lock
  // and spares itself the call while the thread spins or runs.
  sleeping_ = true;
  wake_.wait(lock, [this] { return HasWork(); });
  sleeping_ = false;
  spin_.Woken();
}

void TMxScheduler::AwaitWorkHosting(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  // The spin watches the clients' descriptors too.
  bool spunIn = spin_.SpinUntilOrLook([this] { return HasWork(); }, [this] { return host_->InputWaiting(); });
  lock.lock();
  bool slept = false;
  while (!HasWork()) {
    // Input found while spinning is served here, without waiting.
    const int timeoutMs = spunIn ? 0 : -1;
    spunIn = false;
    slept = timeoutMs != 0;
    sleeping_ = true;
    lock.unlock();
    if (ServeHost(timeoutMs, hostWake_->Handle())) hostWake_->ResetEvent();
    lock.lock();
    sleeping_ = false;
    hostPolled_ = true;
  }
  if (slept) spin_.Woken();
}

void TMxScheduler::IdleHandler(bool& done) {
  if (ReadyCount() > 0) Step();
  done = ReadyCount() == 0;
}

void TMxScheduler::EnterReadyLocked(TMxTask& task) {
  if (task.inRing_) return;
  task.inRing_ = true;
  TMxTask*& head = rings_[task.priority_];
  if (!head) {
    head = task.prev_ = task.next_ = &task;
  } else {
    // In front of the head is the ring's tail.
    TMxTask* tail = head->prev_;
    task.prev_ = tail;
    task.next_ = head;
    tail->next_ = &task;
    head->prev_ = &task;
  }
  // Only a thread that sleeps is worth a wake; the main loop keeps its own account.
  if (readyCount_.fetch_add(1, std::memory_order_release) == 0 && (sleeping_ || !thread_)) {
    if (!TMxDeferredWakes::Defer(*this)) WakeNow();
  }
}

void TMxScheduler::LeaveReadyLocked(TMxTask& task) {
  if (!task.inRing_) return;
  task.inRing_ = false;
  TMxTask*& head = rings_[task.priority_];
  if (task.next_ == &task) {
    head = nullptr;
  } else {
    task.prev_->next_ = task.next_;
    task.next_->prev_ = task.prev_;
    if (head == &task) head = task.next_;
  }
  task.prev_ = task.next_ = nullptr;
  readyCount_.fetch_sub(1, std::memory_order_release);
}

}  // namespace tolvek
