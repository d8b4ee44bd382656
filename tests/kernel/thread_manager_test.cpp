// The thread manager: client limit, events and descriptors served on its thread, releases; and a
// manager hosted by a scheduler's thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/message.h"
#include "kernel/queue.h"
#include "kernel/thread_manager.h"
#include "kernel_test_support.h"
#include "platform/event.h"

namespace tolvek {
namespace {

using testing::ExpectError;
using testing::kEventually;
using testing::TReportedErrors;

using testing::Eventually;

TEST(ThreadManager, RefusesTheSeventeenthClientUntilOneIsReleased) {
  TThreadManager manager;
  manager.SetName("CommPortManager");
  // The thread name is polled because the manager applies it on its own thread, so it may not be
  // visible when SetName returns.
  EXPECT_TRUE(Eventually([] { return testing::ThreadNamed("CommPortManager"); }));
  std::vector<TThreadClient*> clients;
  // This fills every slot allowed by kMaxClients, so the next NewThreadClient call is the one that
  // must report the limit error.
  for (size_t i = 0; i < TThreadManager::kMaxClients; ++i) clients.push_back(manager.NewThreadClient());
  ExpectError([&] { manager.NewThreadClient(); }, "TThreadManager.NewThreadClient: maximum of clients reached");
  clients[3]->ReleaseClient();
  // The manager frees a released client on its own thread, so the count is polled until it drops
  // by one before a new client is asked for.
  ASSERT_TRUE(Eventually([&] { return manager.ClientCount() == TThreadManager::kMaxClients - 1; }));
  EXPECT_NE(manager.NewThreadClient(), nullptr);
}

TEST(ThreadManager, CallsEachClientOnItsThreadOncePerEvent) {
  TThreadManager manager;
  manager.SetName("TalkServer");
  std::atomic<int> firstCalls{0}, secondCalls{0};
  std::atomic<bool> onManagerThread{true};
  const auto testThread = std::this_thread::get_id();
  TThreadClient* first = manager.NewThreadClient();
  TThreadClient* second = manager.NewThreadClient();
  first->OnSignal = [&](TThreadClient& c) {
    EXPECT_EQ(&c, first);
    // The flag is ANDed on each call, so it stays true only if every call to the first client ran
    // on a thread other than the test's.
    onManagerThread = onManagerThread && std::this_thread::get_id() != testThread;
    ++firstCalls;
  };
  second->OnSignal = [&](TThreadClient&) { ++secondCalls; };
  for (int i = 1; i <= 5; ++i) {
    first->SetEvent();
    // Each set is awaited before the next one, so five sets must give exactly five calls; sets
    // made before the manager wakes could fold into one.
    ASSERT_TRUE(Eventually([&] { return firstCalls.load() == i; }));
  }
  second->SetEvent();
  ASSERT_TRUE(Eventually([&] { return secondCalls.load() == 1; }));
  // The pause gives any surplus call time to arrive before the counts are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(firstCalls.load(), 5);  // the auto-reset event fired once per set
  EXPECT_TRUE(onManagerThread.load());
}

TEST(ThreadManager, WaitsOnAClientsOwnDescriptor) {
  TThreadManager manager;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::atomic<int> bytes{0};
  TThreadClient* client = manager.NewThreadClient();
  client->OnSignal = [&](TThreadClient&) {
    char buffer[16];
    // The three bytes may come in one read or several, so each read's length is added to the
    // total.
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) bytes += static_cast<int>(n);
  };
  client->SetWaitHandle(pipeFds[0]);
  ASSERT_EQ(write(pipeFds[1], "abc", 3), 3);
  ASSERT_TRUE(Eventually([&] { return bytes.load() == 3; }));
  client->ReleaseClient();
  // The pipe is closed only after the manager has dropped the client, so its wait never covers a
  // closed descriptor.
  ASSERT_TRUE(Eventually([&] { return manager.ClientCount() == 0; }));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(ThreadManager, NoCallbackAfterReleaseReturns) {
  TThreadManager manager;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::atomic<bool> released{false}, calledAfterRelease{false};
  std::atomic<int> calls{0};
  TThreadClient* client = manager.NewThreadClient();
  client->OnSignal = [&](TThreadClient&) {
    // The released flag is set only after ReleaseClient returns, so this flag catches a call that
    // began after the release.
    if (released.load()) calledAfterRelease = true;
    char buffer[64];
    (void)!read(pipeFds[0], buffer, sizeof buffer);
    // The pause keeps each call running a little longer, which makes it likely that a call is in
    // progress when ReleaseClient is made.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++calls;
  };
  client->SetWaitHandle(pipeFds[0]);
  // Nobody reads after the release: a blocking write end would fill the pipe and hang the
  // writer before it sees `stop`.
  ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK), 0);
  std::atomic<bool> stop{false};
  // The writer keeps the read end readable, so the manager always has another call due at the
  // moment of release.
  std::thread writer([&] {
    while (!stop.load()) {
      (void)!write(pipeFds[1], "x", 1);
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(Eventually([&] { return calls.load() > 3; }));
  client->ReleaseClient();
  released = true;
  // For these 20 ms the writer keeps writing, which gives the manager's thread time to call the
  // released client.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  writer.join();
  EXPECT_FALSE(calledAfterRelease.load());
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A pipe whose ends the test closes.
struct TPipe {
  TPipe() { EXPECT_EQ(pipe(fds), 0); }
  ~TPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  // The -1 defaults mean a failed pipe leaves the destructor closing invalid descriptors, which
  // close rejects with an error.
  int fds[2] = {-1, -1};
};

TEST(HostedThreadManager, PollOnceServesTheClientsAndAnswersForTheWakeDescriptor) {
  // A hosted manager runs no thread of its own, so its rounds happen only when PollOnce is called,
  // here from the test.
  TThreadManager manager{TThreadManager::THosted{}};
  TPipe line;
  TEventFd wake;
  int served = 0;
  TThreadClient* client = manager.NewThreadClient();
  client->OnSignal = [&](TThreadClient&) {
    char buffer[16];
    if (read(line.fds[0], buffer, sizeof buffer) > 0) ++served;
  };
  client->SetWaitHandle(line.fds[0]);
  manager.PollOnce(0, wake.Handle());  // takes the list changes in

  struct Case {
    const char* what;
    bool input, wakeSet;
    bool woken;
    int served;
  } cases[] = {
      {"nothing: the round ends at its time-out", false, false, false, 0},
      {"input only", true, false, false, 1},
      {"the wake only", false, true, true, 0},
      {"both in one round", true, true, true, 1},
  };
  for (const Case& c : cases) {
    served = 0;
    if (c.input) {
      ASSERT_EQ(write(line.fds[1], "a", 1), 1);
    }
    if (c.wakeSet) wake.SetEvent();
    // InputWaiting only reports that a client descriptor is readable; it does not call the client.
    EXPECT_EQ(manager.InputWaiting(), c.input) << c.what;
    EXPECT_EQ(served, 0) << c.what << ": looking serves nobody";
    // The call waits without limit (-1) when something is pending, because the pending input or
    // wake ends the round. For "nothing", a time-out of 0 keeps the round from blocking. The
    // result is whether the wake descriptor fired; in "both in one round" one byte is served and
    // the call returns true.
    EXPECT_EQ(manager.PollOnce(c.input || c.wakeSet ? -1 : 0, wake.Handle()), c.woken) << c.what;
    EXPECT_EQ(served, c.served) << c.what;
    // The wake is cleared so it does not carry into the next case.
    wake.ResetEvent();
  }
  // A release shows as a list change; the next round frees the client and calls nobody.
  ASSERT_EQ(write(line.fds[1], "a", 1), 1);
  client->ReleaseClient();
  served = 0;
  // A byte is pending, yet this round only frees the released client: it returns false and the
  // byte stays unread.
  EXPECT_FALSE(manager.PollOnce(-1, wake.Handle()));
  EXPECT_EQ(manager.ClientCount(), 0u);
  // The second round gets a time-out of 0 and calls nobody, although the unread byte is still in
  // the pipe.
  EXPECT_FALSE(manager.PollOnce(0, wake.Handle()));
  EXPECT_EQ(served, 0);
}

// The host's thread serves a descriptor client and runs a task that other threads wake at the
// same time, each at its own pace (now and then slowly, so the thread also falls asleep in its
// wait on the descriptors): nothing is lost, and input and task run on the one thread.
TEST(HostedThreadManager, ClientsAndTasksShareTheHostsThreadWithoutLosingAWake) {
  TReportedErrors errors;
  TThreadManager manager{TThreadManager::THosted{}};
  // The scheduler runs on the hosted manager, so one thread serves both the pipe client and the
  // scheduler's tasks.
  TMxScheduler scheduler("HostScheduler", manager);
  EXPECT_TRUE(testing::Eventually([] { return testing::ThreadNamed("HostScheduler"); }));
  TPipe line;
  // A non-blocking read end makes the drain loop stop when the pipe is empty, instead of blocking
  // the host's thread.
  ASSERT_EQ(fcntl(line.fds[0], F_SETFL, fcntl(line.fds[0], F_GETFL) | O_NONBLOCK), 0);
  TMxQueue queue;
  queue.LogOn();
  constexpr int kBytes = 1500, kSenders = 2, kPerSender = 1500;
  std::atomic<int> bytes{0}, messages{0};
  std::atomic<bool> sameThread{true};
  std::atomic<std::thread::id> hostThread{};
  TEvent all(true);
  auto onHost = [&] {
    std::thread::id expected{};
    const std::thread::id here = std::this_thread::get_id();
    // The first caller stores its thread id. A later caller gets the stored id back in expected
    // when the exchange fails, and a different id clears sameThread.
    if (!hostThread.compare_exchange_strong(expected, here) && expected != here) sameThread = false;
  };
  auto check = [&] {
    // Either callback may finish last, so both check the totals and the last one sets the event.
    if (bytes.load() == kBytes && messages.load() == kSenders * kPerSender) all.SetEvent();
  };
  TThreadClient* client = manager.NewThreadClient();
  client->OnSignal = [&](TThreadClient&) {
    onHost();
    char buffer[64];
    ssize_t n;
    while ((n = read(line.fds[0], buffer, sizeof buffer)) > 0) bytes += static_cast<int>(n);
    check();
  };
  client->SetWaitHandle(line.fds[0]);
  TMxTask sink(scheduler);
  sink.OnExecute = [&](TMxTask& t) {
    onHost();
    while (TMxMessage* message = queue.GetMessage()) {
      FreeMessage(message);
      ++messages;
    }
    check();
    // The task re-arms its wait on the queue on every run, so new messages wake it again.
    t.WaitFor(queue, kMxInfinite);
  };
  sink.Start();
  auto pace = [](int i, int every) {
    // Sleeps happen when i is a multiple of every, including i=0. The writer pauses at 0, 97, 194
    // and so on, and the two senders pause every 89 and 99 items.
    if (i % every == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kBytes; ++i) {
      pace(i, 97);
      ASSERT_EQ(write(line.fds[1], "x", 1), 1);
    }
  });
  for (int s = 0; s < kSenders; ++s) {
    threads.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        pace(i, 89 + 10 * s);
        queue.PutMessage(NewMessage());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(all.WaitFor(kEventually)) << bytes.load() << " bytes, " << messages.load() << " messages";
  EXPECT_TRUE(sameThread.load());
  EXPECT_NE(hostThread.load(), std::this_thread::get_id());
  // The client is released while the scheduler, which hosts the manager, still runs.
  client->ReleaseClient();
  scheduler.StopThread();
  EXPECT_TRUE(errors.Reports().empty());
}

// A task that stays ready keeps the host's thread busy; the clients are still served between
// its slices, which is how this task learns that it may stop.
TEST(HostedThreadManager, ABusyHostStillServesItsClients) {
  TReportedErrors errors;
  TThreadManager manager{TThreadManager::THosted{}};
  TMxScheduler scheduler("HostScheduler", manager);
  std::atomic<bool> signalled{false};
  std::atomic<int> slices{0};
  TEvent stopped(true);
  TThreadClient* client = manager.NewThreadClient();
  client->OnSignal = [&](TThreadClient&) { signalled = true; };
  TMxTask busy(scheduler);
  busy.OnExecute = [&](TMxTask& t) {
    ++slices;
    // Returning without Terminate leaves the task ready, so the host's thread never goes idle.
    if (!signalled.load()) return;  // still ready: it runs again
    t.Terminate();
    stopped.SetEvent();
  };
  busy.Start();
  // More than 100 slices show the host's thread is busy with the task before the client is
  // signalled.
  ASSERT_TRUE(testing::Eventually([&] { return slices.load() > 100; }));
  client->SetEvent();
  EXPECT_TRUE(stopped.WaitFor(kEventually));
  client->ReleaseClient();
  scheduler.StopThread();
  EXPECT_TRUE(errors.Reports().empty());
}

}  // namespace
}  // namespace tolvek
