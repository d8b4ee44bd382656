// The service provider protocol: turns of clients, pauses, jobs, update passes, the client
// pool, the job ring, the device actor and the execute control.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "comm/client_job_queue.h"
#include "comm/device_actor.h"
#include "comm/execute_control.h"
#include "comm/service_client_pool.h"
#include "comm/service_provider.h"
#include "comm/talk_status.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "talk_test_support.h"
#include "../support/recording_ports.h"

namespace tolvek::testing {
namespace {

// Fixture for the provider tests. Failing steps and jobs show their message through the user
// interface, so `ui` records them in `Boxes` for the tests to compare. `trace` collects the order
// in which handlers ran.
class ServiceProviderTest : public TMainSchedulerFixture {
protected:
  ServiceProviderTest() { SetUserInterface(&ui); }
  // The destructor body runs before any member is destroyed, so the user interface is unset while
  // `ui` still exists.
  ~ServiceProviderTest() override { SetUserInterface(nullptr); }

  TRecordingUserInterface ui;
  std::vector<std::string> trace;
  TServiceProvider provider;
};

// Client a asked first, so it takes the first turn. It runs once per slice: a1, then a2, which
// pauses the turn. While a is paused, b stays queued. After Continue, a3 releases the turn and
// only then does b run, giving the trace a1 a2 a3 b.
TEST_F(ServiceProviderTest, TurnsArePausedContinuedAndReleasedOneClientAtATime) {
  TServiceClient a, b;
  a.Connect(provider);
  b.Connect(provider);
  int aSteps = 0;
  a.OnRequest = [&](TServiceClient& client) {
    trace.push_back("a" + std::to_string(++aSteps));
    // Runs again on every slice until it pauses; the pause ends with Continue.
    if (aSteps == 2) client.Wait(kEventually);
    if (aSteps == 3) client.Release();
  };
  b.OnRequest = [&](TServiceClient& client) {
    trace.push_back("b");
    client.Release();
  };
  a.Request();
  b.Request();
  // A client may have only one request pending; b's first request is still waiting behind a.
  ExpectError([&] { b.Request(); }, "TServiceProvider.ClientRequest: request already pending");
  ASSERT_TRUE(RunUntil([&] { return provider.State() == TServiceProvider::psPaused; }));
  // Running the ready work while paused shows that neither a third step of a nor b's turn starts
  // before Continue.
  RunReady();
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "a2"}));
  // Only the client holding the current turn may continue; b has not had its turn yet.
  ExpectError([&] { b.Continue(); }, "TServiceProvider.ClientContinue: client isn't current client");
  // A client already paused cannot pause again.
  ExpectError([&] { a.Wait(10); }, "TServiceProvider.ClientWait: wrong state for this operation");
  a.Continue();
  // After Continue, the turn is no longer paused, so a second Continue is refused until the next
  // step pauses.
  ExpectError([&] { a.Continue(); }, "TServiceProvider.ClientContinue: wrong state for this operation");
  ASSERT_TRUE(RunUntil([&] { return trace.size() == 4; }));
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "a2", "a3", "b"}));
  EXPECT_FALSE(a.Pending());
  EXPECT_FALSE(b.Pending());
  // Once b releases, the provider goes back to idle after the ready work has run.
  RunReady();
  EXPECT_EQ(provider.State(), TServiceProvider::psIdle);
}

// A pause that nobody continues resumes on its own. With Wait(500), the second step runs about
// half a second after the first; the check uses 490 to leave 10 ms of slack for the clock.
TEST_F(ServiceProviderTest, APauseEndsByItselfAfterItsTime) {
  TServiceClient client;
  client.Connect(provider);
  std::chrono::steady_clock::time_point paused;
  int steps = 0;
  client.OnRequest = [&](TServiceClient& c) {
    if (++steps == 1) {
      paused = std::chrono::steady_clock::now();
      c.Wait(500);
    } else {
      c.Release();
    }
  };
  client.Request();
  ASSERT_TRUE(RunUntil([&] { return steps == 2; }));
  EXPECT_GE(MillisecondsSince(paused), 490);
}

// Every client call is refused before Connect. Once connected, a client that does not hold the
// current turn cannot Wait or ask for an update. An EndOfUpdate needs a matching BeginUpdate.
TEST_F(ServiceProviderTest, ClientMisuseErrors) {
  TServiceClient client;
  ExpectError([&] { client.Request(); }, "TServiceClient.Request: client isn't connected");
  ExpectError([&] { client.Wait(1); }, "TServiceClient.Wait: client isn't connected");
  ExpectError([&] { client.Continue(); }, "TServiceClient.Continue: client isn't connected");
  ExpectError([&] { client.Release(); }, "TServiceClient.Release: client isn't connected");
  ExpectError([&] { client.UpdateRequest(); }, "TServiceClient.UpdateRequest: client isn't connected");
  client.Connect(provider);
  ExpectError([&] { client.Connect(provider); }, "TServiceClient.Connect: client already connected");
  ExpectError([&] { provider.ClientConnect(client); }, "TServiceProvider.ClientConnect: client already connected");
  ExpectError([&] { client.Wait(1); }, "TServiceProvider.ClientWait: client isn't current client");
  ExpectError([&] { client.UpdateRequest(); }, "TServiceProvider.ClientUpdateRequest: client isn't current client");
  ExpectError([&] { provider.EndOfUpdate(); }, "TServiceProvider.EndOfUpdate: missing previous BeginUpdate");
  // Disconnect takes the client off the provider, leaving no clients.
  client.Disconnect();
  EXPECT_EQ(provider.ClientCount(), 0u);
}

TEST_F(ServiceProviderTest, AReleasedRequestNeverRuns) {
  TServiceClient first, second;
  first.Connect(provider);
  second.Connect(provider);
  first.OnRequest = [&](TServiceClient& c) { trace.push_back("first"), c.Release(); };
  second.OnRequest = [&](TServiceClient& c) { trace.push_back("second"), c.Release(); };
  second.Request();
  first.Request();
  // second asked first, but releasing it before its turn drops the request, so only first ever
  // runs.
  second.Release();
  ASSERT_TRUE(RunUntil([&] { return !trace.empty(); }));
  // Running the ready work after first's turn confirms that no turn for second follows.
  RunReady();
  EXPECT_EQ(trace, std::vector<std::string>{"first"});
}

TEST_F(ServiceProviderTest, UpdatePasses) {
  TServiceClient early, late, other;
  early.Connect(provider);
  late.Connect(provider);
  early.OnUpdate = [&](TServiceClient&) { trace.push_back("early"); };
  late.OnUpdate = [&](TServiceClient&) { trace.push_back("late"); };
  provider.OnUpdate = [&](TServiceProvider& p) {
    trace.push_back("provider");
    // Starting a new update bracket from inside the provider's own update handler is refused.
    ExpectError([&] { p.BeginUpdate(); }, "TServiceProvider.BeginUpdate: not allowed during update procedure");
  };
  // Nested brackets: one pass, after the outermost end; clients last connected first.
  provider.BeginUpdate();
  provider.BeginUpdate();
  provider.EndOfUpdate();
  // Closing the inner bracket alone starts no pass; the ready work runs and nothing is traced.
  RunReady();
  EXPECT_TRUE(trace.empty());
  // Closing the outermost bracket starts one pass. Clients are served last-connected first (late,
  // then early) and the provider's handler comes last.
  provider.EndOfUpdate();
  ASSERT_TRUE(RunUntil([&] { return trace.size() == 3; }));
  RunReady();
  EXPECT_EQ(trace, (std::vector<std::string>{"late", "early", "provider"}));

  // An update asked for during a turn runs when the turn is over, before the next request.
  trace.clear();
  // other has no update handler, so the pass adds only late, early and provider to the trace;
  // other appears only through its request.
  other.Connect(provider);
  int steps = 0;
  early.OnRequest = [&](TServiceClient& c) {
    if (++steps == 1) {
      // The update asked for here is held back; pausing the turn shows that nothing of it runs
      // while the turn is still open.
      c.UpdateRequest();
      c.Wait(kEventually);
      return;
    }
    trace.push_back("turn");
    c.Release();
  };
  other.OnRequest = [&](TServiceClient& c) { trace.push_back("other"), c.Release(); };
  early.Request();
  other.Request();
  ASSERT_TRUE(RunUntil([&] { return provider.State() == TServiceProvider::psPaused; }));
  RunReady();
  EXPECT_TRUE(trace.empty());
  // On Continue the turn ends with "turn". The held update pass then runs in full before other's
  // queued request gets its turn.
  early.Continue();
  ASSERT_TRUE(RunUntil([&] { return trace.size() == 5; }));
  EXPECT_EQ(trace, (std::vector<std::string>{"turn", "late", "early", "provider", "other"}));
}

// A job that counts its own deletion.
class TCountedJob : public TServiceJob {
public:
  // The counter is held by reference, so it must outlive the job; the destructor adds one to it.
  explicit TCountedJob(int& deleted) : deleted_(deleted) {}
  ~TCountedJob() override { ++deleted_; }

private:
  int& deleted_;
};

// plain, failing and handled are heap jobs that the provider deletes after running them, which is
// why deleted reaches 3. kept sets free to false, so it is not deleted; it lives on the stack and
// only counts itself when the test ends.
TEST_F(ServiceProviderTest, JobsRunInTurnAndAreFreedUnlessTheyKeepThemselves) {
  int deleted = 0;
  auto* plain = new TCountedJob(deleted);
  plain->OnExecute = [&](TServiceJob&, bool&) { trace.push_back("plain"); };
  TCountedJob kept(deleted);
  kept.OnExecute = [&](TServiceJob&, bool& free) {
    trace.push_back("kept");
    free = false;
  };
  auto* failing = new TCountedJob(deleted);
  // The thrown error is shown as a message box, and the job is still deleted.
  failing->OnExecute = [&](TServiceJob&, bool&) { throw EError("job failed"); };
  auto* handled = new TCountedJob(deleted);
  handled->OnExecute = [&](TServiceJob&, bool&) { trace.push_back("not by itself"); };
  // Setting wasHandled lets the service run the job in its place, so handled's own OnExecute never
  // adds "not by itself".
  provider.OnExecuteJob = [&](TServiceJob& job, bool& wasHandled) {
    if (&job == handled) {
      trace.push_back("by the service");
      wasHandled = true;
    }
  };
  plain->Execute(provider);
  // A job still waiting to run cannot be queued a second time.
  ExpectError([&] { plain->Execute(provider); }, "TServiceProvider.JobExecute: request already pending");
  kept.Execute(provider);
  failing->Execute(provider);
  handled->Execute(provider);
  ASSERT_TRUE(RunUntil([&] { return deleted == 3; }));
  RunReady();
  EXPECT_EQ(trace, (std::vector<std::string>{"plain", "kept", "by the service"}));
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"job failed"});
  EXPECT_FALSE(kept.Pending());
  // A kept job can run again.
  kept.Execute(provider);
  ASSERT_TRUE(RunUntil([&] { return trace.size() == 4; }));
}

// A step that throws has its message shown, and the turn is not ended by it. The next slice runs
// the handler again (steps is then 2), which releases the turn.
TEST_F(ServiceProviderTest, AFailingStepIsShownAndTheTurnGoesOn) {
  TServiceClient client;
  client.Connect(provider);
  int steps = 0;
  client.OnRequest = [&](TServiceClient& c) {
    if (++steps == 1) throw EError("step failed");
    c.Release();
  };
  client.Request();
  ASSERT_TRUE(RunUntil([&] { return !client.Pending(); }));
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"step failed"});
}

// NewRequest hands out a connected client with its request already pending. When that client
// releases, it is disconnected, its handler is cleared and it goes back to the idle list. The next
// NewRequest therefore reuses the same object.
TEST_F(ServiceProviderTest, PooledClientsReturnOnRelease) {
  TServiceClientPool pool;
  int runs = 0;
  TServiceClient* first = pool.NewRequest(provider, [&](TServiceClient& c) { ++runs, c.Release(); });
  EXPECT_TRUE(first->Pending());
  ASSERT_TRUE(RunUntil([&] { return pool.IdleCount() == 1; }));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(first->Connected());
  EXPECT_FALSE(first->OnRequest);
  TServiceClient* second = pool.NewRequest(provider, [&](TServiceClient& c) { ++runs, c.Release(); });
  EXPECT_EQ(second, first);
  ASSERT_TRUE(RunUntil([&] { return runs == 2; }));
  TServiceClient stranger;
  // Only clients handed out by this pool may be returned to it.
  ExpectError([&] { pool.PutServiceClient(stranger); }, "TServiceClientPool.PutServiceClient: client not from this pool");
  // A pooled client still waiting when its provider goes away is not lost.
  {
    TServiceProvider shortLived;
    // This reuses the one idle client, so the idle count drops to 0. The handler never releases,
    // so the client is still waiting when shortLived is destroyed, and it returns to the pool at
    // that point.
    pool.NewRequest(shortLived, [](TServiceClient&) {});
    EXPECT_EQ(pool.IdleCount(), 0u);
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
}

// A ring of four slots. GetNewJob hands out the next free slot to fill, and Insert commits it;
// reading or deleting from an empty ring is refused, as is adding to a full one.
TEST(ClientJobQueueTest, HoldsItsCapacity) {
  TClientJobQueue queue(4);
  ExpectError([&] { queue.GetTopJob(); }, "TClientJobQueue.GetTopJob: EMPTY");
  ExpectError([&] { queue.DeleteHead(); }, "TClientJobQueue.DeleteHead: EMPTY");
  for (uint32_t i = 0; i < 4; ++i) {
    queue.GetNewJob().Address = i;
    queue.Insert();
  }
  EXPECT_EQ(queue.Count(), 4u);
  ExpectError([&] { queue.GetNewJob(); }, "TClientJobQueue.GetNewJob: FULL");
  ExpectError([&] { queue.Insert(); }, "TClientJobQueue.Insert: FULL");
  // Round the ring twice: first in, first out.
  for (uint32_t i = 0; i < 10; ++i) {
    // Each pass pops one job and pushes i + 4, so the head is always i. For example, job 4, pushed
    // while i was 0, is popped when i reaches 4.
    EXPECT_EQ(queue.GetTopJob().Address, i);
    queue.DeleteHead();
    queue.GetNewJob().Address = i + 4;
    queue.Insert();
  }
  EXPECT_EQ(queue.Count(), 4u);
}

class DeviceActorTest : public TTalkFixture {};

// The actor queues all three jobs but sends one at a time. Each request taken carries a single
// frame, and the next one goes out only after the previous answer.
TEST_F(DeviceActorTest, JobsGoOutOneAtATime) {
  TDeviceActor deviceActor(client);
  std::vector<std::string> results;
  auto record = [&](const char* name) {
    return [&results, name](uint8_t status, uint32_t value, uint32_t userValue) {
      results.push_back(StrFormat("%s %X %X %d", name, status, value, userValue));
    };
  };
  deviceActor.ReadMemory(link, 0x10, record("read"), 1);
  deviceActor.WriteFlash(link, 0x800000, 0x1234, record("flash"), 2);
  deviceActor.StartProgram(link, 0x801000, record("start"), 3);
  EXPECT_EQ(deviceActor.QueuedJobs(), 3u);

  TMxMessage* request = TakeRequest();
  auto sent = ReadBatch(request, false);
  ASSERT_EQ(sent.size(), 1u);
  // The frame is the command byte followed by the address in three bytes, low byte first: 0x10
  // becomes 10 00 00, and 0x800000 below becomes 00 00 80.
  EXPECT_EQ(sent[0].Frame, (TBytes{0x10, 0x10, 0x00, 0x00}));
  // The last two answer bytes, 34 12, become the value 0x1234 and the status is 0, so the callback
  // records "read 0 1234 1".
  Answer(request, {{sent[0].Id, 0, {0x10, 0x00, 0x34, 0x12}}});

  request = TakeRequest();
  sent = ReadBatch(request, false);
  EXPECT_EQ(sent[0].Frame, (TBytes{0x12, 0x00, 0x00, 0x80, 0x34, 0x12}));
  // The flash answer's status 0x14 reaches the callback with value 0 and the user value 2.
  Answer(request, {{sent[0].Id, 0x14, {}}});

  request = TakeRequest();
  sent = ReadBatch(request, false);
  EXPECT_EQ(sent[0].Frame, (TBytes{0x20, 0x00, 0x10, 0x80}));
  Answer(request, {{sent[0].Id, 0, {0x20, 0x00}}});
  ASSERT_TRUE(RunUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results, (std::vector<std::string>{"read 0 1234 1", "flash 14 0 2", "start 0 0 3"}));
  EXPECT_EQ(deviceActor.QueuedJobs(), 0u);
}

class ExecuteControlTest : public TMainSchedulerFixture {};

// The control starts out waiting on the object it was made with, so Wait is refused at once and
// Continue with another object does not match. Execute on that object ends the wait.
TEST_F(ExecuteControlTest, ExecutesWaitsAndContinues) {
  int object = 0, other = 0;
  TExecuteControl control(&object);
  std::vector<std::string> steps;
  control.OnExecute = [&](TExecuteControl& c, int number) {
    steps.push_back("execute " + std::to_string(number));
    // The repeat flag stays as the step leaves it.
    c.Repeat = steps.size() == 1;
    if (steps.size() == 1) c.Wait(&other);
  };
  EXPECT_EQ(control.WaitObject(), &object);
  ExpectError([&] { control.Wait(&other); }, "TExecuteControl.Wait: already in wait state");
  ExpectError([&] { control.Continue(&other); }, "TExecuteControl.Continue: waiting object missmatch");
  // Executing ends the wait for its own object.
  control.Execute(&object);
  ExpectError([&] { control.Execute(&object); }, "TExecuteControl.Execute: not in idle state");
  ASSERT_TRUE(RunUntil([&] { return steps.size() == 1; }));
  RunReady();
  // While the control waits on other, running the ready work adds no second step.
  EXPECT_EQ(steps.size(), 1u);
  control.Continue(&other);
  ASSERT_TRUE(RunUntil([&] { return control.State() == TExecuteControl::ecIdle; }));
  EXPECT_EQ(steps, (std::vector<std::string>{"execute 1", "execute 1"}));
  ExpectError([&] { control.Continue(&other); }, "TExecuteControl.Continue: not in wait state");
  // A wait needs an object; null is refused.
  ExpectError([&] { control.Wait(nullptr); }, "TExecuteControl.Wait: need a valid object reference");
  std::string logged;
  control.OnLog = [&](const std::string& text) { logged = text; };
  // Log passes its text unchanged to the OnLog handler.
  control.Log("module list read");
  EXPECT_EQ(logged, "module list read");
}

}  // namespace
}  // namespace tolvek::testing
