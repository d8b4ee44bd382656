// Work handed between threads: a waiter spins for a moment before it sleeps, and a waker skips
// the notification while nobody sleeps. These tests hammer the moment in between, where a wake
// that lands as the waiter decides to sleep would be lost and the exchange would stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/queue.h"
#include "kernel/task_control.h"
#include "kernel_test_support.h"
#include "platform/adaptive_spin.h"
#include "platform/event.h"

namespace tolvek {
namespace {

using testing::kEventually;
using testing::TReportedErrors;

// Pauses that straddle the spin's moment, its end and the point where a late wake still
// counts as near, so that wakes land before, during and after the waiter's decision to sleep;
// most are none at all, where the answer comes as the waiter finishes its slice.
constexpr int kPausesUs[] = {0, 0, 0, 0, 0, 1, 2, 4, 20, 45, 55, 120, 300};

void BusyPause(int round, int phase) {
  const int us = kPausesUs[(round * 5 + phase) % std::size(kPausesUs)];
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// How the token travels between the two ends.
enum class TVia { Queue, Signal };

// One end of the exchange: a task that waits for the token, pauses, and passes it on.
struct TEnd {
  std::unique_ptr<TMxTask> task;
  TMxQueue queue;
  TMxSignal signal;
  TEnd* peer = nullptr;
  int received = 0;
  bool inOrder = true;
};

void PassOn(TEnd& from, TVia via, int number) {
  if (via == TVia::Signal) {
    from.peer->signal.SetSignal(true);
    return;
  }
  TMxMessage* message = NewMessage();
  message->SetReceiver(from.peer->queue.Node()->Number(), 0, 1);
  message->SetString(std::to_string(number));
  from.queue.SendMessage(message);
}

// Takes the token if it is there; answers whether it was.
bool Take(TEnd& end, TVia via) {
  if (via == TVia::Signal) {
    if (!end.signal.Signalled()) return false;
    end.signal.SetSignal(false);
  } else {
    TMxMessage* message = end.queue.GetMessage();
    if (!message) return false;
    end.inOrder = end.inOrder && message->AsString() == std::to_string(end.received);
    FreeMessage(message);
  }
  ++end.received;
  return true;
}

void WaitForToken(TMxTask& task, TEnd& end, TVia via) {
  if (via == TVia::Signal)
    task.WaitFor(end.signal, kMxInfinite);
  else
    task.WaitFor(end.queue, kMxInfinite);
}

// A serves, B answers; the round ends when A has the token back `rounds` times.
TEST(Handoff, ExchangeWithPausesAroundTheSpinLosesNoWake) {
  struct Case {
    const char* what;
    bool servedFromMain;  // A on the main scheduler, driven by a loop that only sleeps and wakes
    TVia via;
  };
  const Case cases[] = {
      {"main and named scheduler through queues", true, TVia::Queue},
      {"main and named scheduler through signals", true, TVia::Signal},
      {"two named schedulers through queues", false, TVia::Queue},
      {"two named schedulers through signals", false, TVia::Signal},
  };
  constexpr int kRounds = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReportedErrors errors;
    THeadlessMainLoop loop;
    TMxScheduler mainScheduler(&loop);
    TMxScheduler servingScheduler("HandoffA");
    TMxScheduler answeringScheduler("HandoffB");
    TEnd a, b;
    a.peer = &b;
    b.peer = &a;
    a.queue.LogOn();
    b.queue.LogOn();
    std::atomic<bool> done{false};
    TEvent finished(true);
    a.task = std::make_unique<TMxTask>(c.servedFromMain ? mainScheduler : servingScheduler);
    b.task = std::make_unique<TMxTask>(answeringScheduler);
    const TVia via = c.via;
    b.task->OnExecute = [&](TMxTask& t) {
      while (Take(b, via)) {
        BusyPause(b.received, 3);
        PassOn(b, via, b.received);
      }
      WaitForToken(t, b, via);
    };
    a.task->OnExecute = [&](TMxTask& t) {
      while (Take(a, via)) {
        if (a.received == kRounds) {
          t.Terminate();
          done = true;
          finished.SetEvent();
          loop.Quit();
          return;
        }
        BusyPause(a.received, 0);
        PassOn(a, via, a.received - 1);
      }
      WaitForToken(t, a, via);
    };
    b.task->Start();
    a.task->Start();
    // The first token comes from outside, like a message from another thread.
    if (via == TVia::Signal) {
      a.signal.SetSignal(true);
    } else {
      TMxMessage* first = NewMessage();
      first->SetReceiver(a.queue.Node()->Number(), 0, 1);
      first->SetString("0");
      b.queue.SendMessage(first);
    }
    if (c.servedFromMain) {
      // Run sleeps until woken and never looks on its own: a lost wake stops the exchange, and
      // only this watchdog ends the loop then.
      std::thread watchdog([&] {
        finished.WaitFor(kEventually);
        loop.Quit();
      });
      loop.Run();
      finished.SetEvent();
      watchdog.join();
    } else {
      finished.WaitFor(kEventually);
    }
    answeringScheduler.StopThread();
    servingScheduler.StopThread();
    EXPECT_TRUE(done.load()) << "the exchange stopped after " << a.received << " rounds";
    EXPECT_EQ(a.received, kRounds);
    EXPECT_EQ(b.received, kRounds - 1);  // the first token came from outside
    EXPECT_TRUE(a.inOrder);
    EXPECT_TRUE(b.inOrder);
    EXPECT_TRUE(errors.Reports().empty());
  }
}

// Several plain threads put messages into one queue, each at its own pace, while a task on a
// named scheduler drains it and waits again: every message is taken, none strands in the queue
// with its task asleep.
TEST(Handoff, ManyWakersOneWaiter) {
  TReportedErrors errors;
  TMxScheduler scheduler("HandoffSink");
  TMxQueue queue;
  queue.LogOn();
  constexpr int kSenders = 3, kPerSender = 2000;
  std::atomic<int> taken{0};
  TEvent all(true);
  TMxTask sink(scheduler);
  sink.OnExecute = [&](TMxTask& t) {
    while (TMxMessage* message = queue.GetMessage()) {
      FreeMessage(message);
      if (++taken == kSenders * kPerSender) all.SetEvent();
    }
    t.WaitFor(queue, kMxInfinite);
  };
  sink.Start();
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        BusyPause(i, s);
        TMxMessage* message = NewMessage();
        message->AppendByte(static_cast<uint8_t>(s));
        queue.PutMessage(message);
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_TRUE(all.WaitFor(kEventually)) << taken.load() << " of " << kSenders * kPerSender << " taken";
  scheduler.StopThread();
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_TRUE(errors.Reports().empty());
}

// A kernel operation hands its wakes out only once it has left its locks. Each case makes tasks
// on sleeping named schedulers ready inside such an operation and then does what could strand
// or outlive a deferred wake: more schedulers than a thread keeps, a scope the test holds open
// around it, the scheduler destroyed by the very thread that holds its wake or by another one
// meanwhile (AddressSanitizer sees a wake delivered to a scheduler already freed).
TEST(Handoff, DeferredWakesReachEverySchedulerAndNeverOutliveIt) {
  enum class TEnd { LeaveScope, DestroyInScope, DestroyFromOtherThread };
  struct Case {
    const char* what;
    int schedulers;
    bool outerScope;  // the test holds a scope open around the release
    TEnd end;
  };
  const Case cases[] = {
      {"one operation wakes more schedulers than a thread keeps", 7, false, TEnd::LeaveScope},
      {"wakes wait for the outermost of nested scopes", 3, true, TEnd::LeaveScope},
      {"the thread holding the wake destroys the scheduler", 2, true, TEnd::DestroyInScope},
      {"another thread destroys the scheduler while the wake is held", 1, false, TEnd::DestroyFromOtherThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReportedErrors errors;
    TMxSignal go;
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<TMxScheduler>> schedulers;
    std::vector<std::unique_ptr<TMxTask>> tasks;
    std::atomic<int> waiting{0};
    for (int i = 0; i < c.schedulers; ++i) {
      schedulers.push_back(std::make_unique<TMxScheduler>("Deferred" + std::to_string(i)));
      tasks.push_back(std::make_unique<TMxTask>(*schedulers.back()));
      tasks.back()->OnExecute = [&, first = true](TMxTask& t) mutable {
        if (first) {
          first = false;
          t.WaitFor(go, kMxInfinite);
          ++waiting;
          return;
        }
        ++ran;
        t.Terminate();
      };
      tasks.back()->Start();
    }
    ASSERT_TRUE(testing::Eventually([&] { return waiting.load() == c.schedulers; }));
    // Past the spin before sleeping, so that the release finds the threads asleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto destroyAll = [&] {
      tasks.clear();
      schedulers.clear();
    };
    switch (c.end) {
      case TEnd::LeaveScope: {
        {
          std::optional<TMxDeferredWakes> outer;
          if (c.outerScope) outer.emplace();
          go.SetSignal(true);
        }
        EXPECT_TRUE(testing::Eventually([&] { return ran.load() == c.schedulers; }))
            << ran.load() << " of " << c.schedulers << " tasks ran";
        destroyAll();
        break;
      }
      case TEnd::DestroyInScope: {
        TMxDeferredWakes outer;
        go.SetSignal(true);
        destroyAll();  // must not wait for the wake this thread itself holds
        break;
      }
      case TEnd::DestroyFromOtherThread: {
        TEvent released(true);
        std::thread holder([&] {
          TMxDeferredWakes outer;
          go.SetSignal(true);
          released.SetEvent();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        ASSERT_TRUE(released.WaitFor(kEventually));
        destroyAll();
        holder.join();
        break;
      }
    }
    EXPECT_TRUE(errors.Reports().empty());
  }
}

// The spin's own rules, driven without a partner thread.
TEST(AdaptiveSpin, SpinsOnlyWhileItPays) {
  int looks = 0;
  auto nothing = [&] {
    ++looks;
    return false;
  };
  auto spinLooks = [&](TAdaptiveSpin& spin) {
    looks = 0;
    spin.SpinUntil(nothing);
    return looks;
  };

  // Waits that end long after they began (an idle thread) stop the spin, and then a wait looks
  // once and sleeps.
  TAdaptiveSpin idle;
  for (int i = 0; i < 8; ++i) {
    idle.SpinUntil(nothing);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    idle.Woken();
  }
  EXPECT_EQ(idle.BudgetMicroseconds(), 0);
  EXPECT_EQ(spinLooks(idle), 1);

  // A wait that ends soon after it began shows that the partner was asleep: the full spin comes
  // back, so two threads that both fell asleep start watching for each other again. (Tried a few
  // times: a wait counts as soon only if this thread was not preempted in between.)
  bool restored = false;
  for (int i = 0; i < 100 && !restored; ++i) {
    idle.SpinUntil(nothing);
    idle.Woken();
    restored = idle.BudgetMicroseconds() == TAdaptiveSpin::kMaxMicroseconds;
  }
  EXPECT_TRUE(restored);

  // Full spins that keep finding nothing give up spinning for a while, then try again.
  TAdaptiveSpin futile;
  for (int i = 0; i < TAdaptiveSpin::kStrikes; ++i) EXPECT_GT(spinLooks(futile), 1);
  EXPECT_EQ(futile.BudgetMicroseconds(), 0);
  for (int i = 0; i < TAdaptiveSpin::kCooldown; ++i) ASSERT_EQ(spinLooks(futile), 1) << i;
  EXPECT_EQ(futile.BudgetMicroseconds(), TAdaptiveSpin::kMaxMicroseconds);
  EXPECT_GT(spinLooks(futile), 1);

  // Work found while spinning ends the spin at once.
  TAdaptiveSpin busy;
  looks = 0;
  EXPECT_TRUE(busy.SpinUntil([&] { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
}

}  // namespace
}  // namespace tolvek
