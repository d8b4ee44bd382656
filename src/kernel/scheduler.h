// Schedulers: the main scheduler, run by the main loop on the GUI thread, and schedulers with
// a thread of their own. Each keeps its ready tasks in five rings, one per priority.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/our_thread.h"
#include "kernel/task.h"
#include "platform/adaptive_spin.h"

namespace tolvek {

class TMainLoop;
class TMxScheduler;
class TThreadManager;
class TEventFd;

// Wakes that a kernel operation decides on while it holds its locks are delivered once the
// thread has left the outermost operation: a thread woken under the lock would, on a second
// processor, run straight into that lock and sleep again, and on the same processor preempt its
// waker while it still holds it. Every kernel operation that can make a task ready opens one of
// these before it takes a lock (they nest; the outermost delivers). A wake decided outside any
// such scope, or beyond the few kept per thread, is delivered at once, as before. A scheduler
// with a wake pending on some thread is kept alive until it is delivered (its destructor waits).
class TMxDeferredWakes {
public:
  TMxDeferredWakes() { ++depth_; }
  ~TMxDeferredWakes() {
    if (--depth_ == 0 && count_ > 0) Deliver();
  }
  TMxDeferredWakes(const TMxDeferredWakes&) = delete;
  TMxDeferredWakes& operator=(const TMxDeferredWakes&) = delete;

private:
  friend class TMxScheduler;
  static constexpr int kKept = 4;

  // With the scheduler's lock held: keeps the wake for later; false when it must be delivered
  // now (no scope open, or no room left).
  static bool Defer(TMxScheduler& scheduler);
  static void Deliver();
  // Wakes `scheduler` and lets its destructor go on.
  static void Hand(TMxScheduler& scheduler);
  // Delivers this thread's pending wake of `scheduler`, if any (its destructor on this thread).
  static void DeliverOwn(TMxScheduler& scheduler);

  static thread_local int depth_;
  static thread_local int count_;
  static thread_local TMxScheduler* pending_[kKept];
};

// The thread of a named scheduler: Step, yield, until terminated.
class TMxSchedulerThread : public TOurThread {
public:
  explicit TMxSchedulerThread(TMxScheduler& scheduler);
  ~TMxSchedulerThread() override;
  void Terminate() override;

protected:
  void Execute() override;

private:
  TMxScheduler& scheduler_;
};

// Runs the slices of its ready tasks: the first task of the highest non-empty priority ring,
// whose head then moves on, so tasks of one priority take turns and lower priorities run only
// while the higher rings are empty.
class TMxScheduler {
public:
  // The main scheduler: no thread of its own; `mainLoop` (may be empty, then the owner calls
  // Step) calls IdleHandler and is woken when a task becomes ready. The first one alive is the
  // process's main scheduler, the default of TMxTask.
  explicit TMxScheduler(TMainLoop* mainLoop = nullptr);
  // A scheduler with its own thread of this name, one step below normal priority.
  explicit TMxScheduler(const std::string& name);
  // The same, whose thread also serves the clients of `host`, a hosted manager that outlives
  // the scheduler: while no task is ready the thread waits on their descriptors too, and it
  // looks at them between slices, so that their input reaches this scheduler's tasks without a
  // hand-over between threads.
  TMxScheduler(const std::string& name, TThreadManager& host);
  // Stops and joins its thread. Its tasks must be gone by then.
  ~TMxScheduler();
  TMxScheduler(const TMxScheduler&) = delete;
  TMxScheduler& operator=(const TMxScheduler&) = delete;

  // Runs one slice; does nothing when called from inside a slice. A scheduler with its own
  // thread waits there, without using the processor, while no task is ready, and runs the
  // slice of the task that woke it. Answers whether a slice ran.
  bool Step();
  // The main loop's idle handler: one Step if a task is ready; `done` when none is.
  void IdleHandler(bool& done);
  uint32_t ReadyCount() const { return readyCount_.load(std::memory_order_acquire); }
  bool OwnThread() const { return thread_ != nullptr; }
  // Terminates and joins the own thread (the destructor and the program's exit do it too).
  void StopThread();

  // The process's main scheduler, or nullptr.
  static TMxScheduler* Main();

private:
  friend class TMxTask;
  friend class TMxSchedulerThread;
  friend class TMxDeferredWakes;

  TMxScheduler(const std::string& name, TThreadManager* host);

  // With lock_ held. Entering wakes the scheduler's thread or main loop when the rings were
  // empty (once the waker has left its kernel locks, see TMxDeferredWakes); a task already (or
  // not) in its ring is left as it is.
  void EnterReadyLocked(TMxTask& task);
  void LeaveReadyLocked(TMxTask& task);
  // The head of the highest non-empty ring, whose head then moves on; with lock_ held.
  TMxTask* TakeLocked();
  // Wakes the own thread or the main loop; without lock_ (or with it, for a wake not deferred).
  void WakeNow();
  // A task is ready, or the own thread is to stop.
  bool HasWork() const;
  // One round of the host's wait on this thread (see TThreadManager::PollOnce).
  bool ServeHost(int timeoutMs, int wakeFd);
  // The own thread's wait while no task is ready; with lock_ held (it lets it go meanwhile).
  void AwaitWork(std::unique_lock<std::mutex>& lock);
  // The same for a scheduler that hosts a thread manager.
  void AwaitWorkHosting(std::unique_lock<std::mutex>& lock);
  // Until every wake deferred on some thread has been delivered.
  void AwaitPendingWakes();

  std::mutex lock_;
  std::condition_variable wake_;
  // Signalled when a slice that a task's destructor waits for has ended.
  std::condition_variable sliceEnded_;
  TMxTask* rings_[kMxPriorityCount] = {};
  std::atomic<uint32_t> readyCount_{0};
  bool busy_ = false;
  bool sleeping_ = false;  // the own thread waits on wake_ (or its host); under lock_
  // Wakes decided under lock_ and not yet delivered by the threads that keep them.
  std::atomic<int> pendingWakes_{0};
  TMainLoop* mainLoop_ = nullptr;
  // A hosted thread manager, and the event that wakes the thread from its wait on them (before
  // the thread, which uses them until it is joined).
  TThreadManager* host_ = nullptr;
  std::unique_ptr<TEventFd> hostWake_;
  std::unique_ptr<TMxSchedulerThread> thread_;
  // Only the own thread: whether the host's clients were looked at since the last slice.
  bool hostPolled_ = false;
  // The scheduler whose thread is serving its host's clients on this thread: it needs no wake.
  static thread_local TMxScheduler* serving_;
  struct TServing {
    explicit TServing(TMxScheduler& scheduler) : outer(serving_) { serving_ = &scheduler; }
    ~TServing() { serving_ = outer; }
    TServing(const TServing&) = delete;
    TServing& operator=(const TServing&) = delete;
    TMxScheduler* outer;
  };
  TAdaptiveSpin spin_;  // used by the own thread only
  // The task whose slice runs on this thread.
  static thread_local TMxTask* currentTask_;
};

}  // namespace tolvek
