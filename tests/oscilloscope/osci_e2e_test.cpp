// The oscilloscope service against the simulated drive's recorder: its description at start,
// single shots with and without a trigger, pretrigger, abort, refused sizes, and a drive
// without a recorder.
#include <gtest/gtest.h>

#include <algorithm>

#include "osci_test_drive.h"

namespace tolvek::testing {
namespace {

// True when every neighbour differs from the previous value by exactly the step; an empty list or
// a single value also counts as true.
bool Steps(const std::vector<int64_t>& values, int64_t step) {
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] - values[i - 1] != step) return false;
  return true;
}

// Trigger A on the counter reaching a value it never takes: the run stays armed until aborted.
void WaitForATriggerThatNeverComes(TOsciClient& scope) {
  TTriggerSettings& trigger = scope.UserSettings.Triggers.at(0);
  trigger.VarRamAddr = kCounterAddress;
  trigger.VarSize = 4;
  trigger.VarType = kVarTypeSInt32;
  trigger.TrigEvent = kTrigEqual;
  trigger.Level = -5;
  scope.UserSettings.TrigCond = TTrigCond::TrigA;
}

TEST_F(OsciEndToEnd, SingleShotsRecordTheCounterInOrder) {
  // The simulated recorder begins its ring at slot 37, so the service has to reorder the samples.
  TDevice& device = ConnectWith({"--rec-start-index", "37"});
  TOsciService& service = Osci(device);
  // The service must have read the drive's description and reached ssStarted; if not, the log is
  // printed.
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  // The drive describes a 1 ms base time, at most 4096 samples, 4 channels and 2 triggers.
  EXPECT_DOUBLE_EQ(service.BaseTime(), 0.001);
  EXPECT_EQ(service.MaxSamples(), 4096);
  EXPECT_EQ(service.ChannelCount(), 4);
  EXPECT_EQ(service.TriggerCount(), 2);

  // 100 samples with sample divider 3. The counter moves by one per base period, so samples taken
  // every third period differ by 3.
  TOsciClient& scope = CounterScope(service, 100, 3);
  Record(scope);
  // Event 0 marks a run's start and 2 its end with data; aborted or refused runs end with 1
  // instead.
  EXPECT_EQ(events, (std::vector<int>{0, 2})) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts.front(), "Waiting for oscilloscope service");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Sampling started"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Read data channel 1"), texts.end());
  EXPECT_EQ(texts.back(), "Ready");
  EXPECT_EQ(service.StartIndex(), 37) << "the ring starts away from slot 0, so reordering is exercised";
  EXPECT_EQ(service.ValidCount(), 100);
  ASSERT_TRUE(scope.HasData);
  const std::vector<int64_t> values = Values(scope);
  ASSERT_EQ(values.size(), 100u);
  // Steps of 3 across all 100 samples show that the ring starting at slot 37 was put back in
  // order.
  EXPECT_TRUE(Steps(values, 3)) << ::testing::PrintToString(values);
  EXPECT_EQ(scope.ActiveSettings.SampleDivider, 3);
  EXPECT_DOUBLE_EQ(scope.XStart, 0.0);

  // 10 % pretrigger without a trigger condition: the recording starts 10 periods before the
  // trigger position.
  scope.UserSettings.Pretrigger = true;
  scope.UserSettings.PretValue = 10;
  Record(scope);
  ASSERT_EQ(events, (std::vector<int>{0, 2})) << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(service.TriggerOffset(), 10);
  // 10 % of 100 samples is 10 samples before the trigger. Each sample period is 3 × 1 ms, so
  // XStart = -10 × 0.003 = -0.03 s.
  EXPECT_NEAR(scope.XStart, -10 * 0.003, 1e-12);
  EXPECT_TRUE(Steps(Values(scope), 3));
}

TEST_F(OsciEndToEnd, ARisingEdgePutsTheCrossingAtTheTriggerPosition) {
  TDevice& device = ConnectWith({"--rec-start-index", "5"});
  TOsciService& service = Osci(device);
  TOsciClient& scope = CounterScope(service, 50, 1);
  Record(scope);
  ASSERT_TRUE(scope.HasData) << ::testing::PrintToString(log.Lines);
  // The last value of the first run tells roughly where the counter stands now, which anchors the
  // trigger level.
  const int64_t now = Values(scope).back();

  TTriggerSettings& trigger = scope.UserSettings.Triggers.at(0);
  trigger.VarRamAddr = kCounterAddress;
  trigger.VarSize = 4;
  trigger.VarType = kVarTypeSInt32;
  trigger.TrigEvent = kTrigRisingEdge;
  // The counter runs on while the next run is set up: the level lies far enough ahead that a
  // busy machine still arms the recorder before the counter gets there.
  const int64_t level = now + 3000;
  trigger.Level = static_cast<double>(level);
  scope.UserSettings.TrigCond = TTrigCond::TrigA;
  scope.UserSettings.Pretrigger = true;
  scope.UserSettings.PretValue = 20;  // 10 of 50 samples
  Record(scope);
  ASSERT_EQ(events, (std::vector<int>{0, 2})) << ::testing::PrintToString(log.Lines);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Waiting for trigger"), texts.end());
  const std::vector<int64_t> values = Values(scope);
  ASSERT_EQ(values.size(), 50u);
  EXPECT_TRUE(Steps(values, 1)) << ::testing::PrintToString(values);
  // 20 % of 50 samples puts 10 samples before the crossing, so the level value sits at index 10,
  // and XStart = -10 × 1 ms.
  EXPECT_EQ(values[10], level) << ::testing::PrintToString(values);
  EXPECT_NEAR(scope.XStart, -0.010, 1e-12);
}

TEST_F(OsciEndToEnd, AnAbortBeforeTheTriggerLeavesNoData) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = CounterScope(service, 100, 1);
  WaitForATriggerThatNeverComes(scope);
  // Cleared so that only this run's events and texts are checked.
  events.clear();
  texts.clear();
  scope.Start();
  // Waiting for "Sampling started" makes sure the abort hits an armed run, not one still being set
  // up.
  ASSERT_TRUE(RunUntil([&] { return std::find(texts.begin(), texts.end(), "Sampling started") != texts.end(); }))
      << ::testing::PrintToString(texts);
  scope.Abort();
  // Waits for a non-zero event, which marks the end of the run.
  ASSERT_TRUE(RunUntil([&] { return !events.empty() && events.back() != 0; }));
  EXPECT_EQ(events, (std::vector<int>{0, 1}));
  EXPECT_FALSE(scope.HasData);
  EXPECT_EQ(scope.RunState(), TOsciClient::rsIdle);
  // No run is left attached to the service after the abort.
  EXPECT_EQ(service.Current(), nullptr);

  // The engine serves the next run as before.
  scope.UserSettings.TrigCond = TTrigCond::None;
  Record(scope);
  EXPECT_EQ(events, (std::vector<int>{0, 2}));
}

// An abort may come at any step of a run's set-up, also while the request that arms the
// recorder is on the line: the run ends without data each time, and the engine goes on.
TEST_F(OsciEndToEnd, AnAbortAtAnySetUpStepEndsTheRun) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = CounterScope(service, 100, 1);
  WaitForATriggerThatNeverComes(scope);
  // Engine states in which the abort is issued, from timing set-up through the arming request.
  const struct {
    const char* what;
    uint8_t state;
  } cases[] = {
      {"timing set-up", TOsciService::esTiming},
      {"trigger set-up", TOsciService::esTrigger},
      {"channel set-up", TOsciService::esChannelAddr},
      {"arm request on the line", TOsciService::esArm},
  };
  for (const auto& c : cases) {
    events.clear();
    texts.clear();
    scope.Start();
    // Polls until the engine reaches the state for this case, so the abort lands exactly at that
    // step.
    ASSERT_TRUE(RunUntil([&] { return service.EngineState() == c.state; })) << c.what;
    scope.Abort();
    ASSERT_TRUE(RunUntil([&] { return !events.empty() && events.back() != 0; })) << c.what << ": the run never ended";
    EXPECT_EQ(events, (std::vector<int>{0, 1})) << c.what;
    EXPECT_FALSE(scope.HasData) << c.what;
    EXPECT_EQ(service.Current(), nullptr) << c.what;
  }
  // The runs above were all aborted; dropping the trigger lets this run finish and shows the
  // engine still works.
  scope.UserSettings.TrigCond = TTrigCond::None;
  Record(scope);
  EXPECT_EQ(events, (std::vector<int>{0, 2}));
}

TEST_F(OsciEndToEnd, SampleCountsTheDriveCannotTakeAreRefused) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  struct Case {
    const char* what;
    int64_t n;
  };
  // 5000 exceeds the drive's 4096 and is rejected by the drive. 70000 does not fit in 16 bits and
  // is refused before anything is sent.
  const Case cases[] = {
      {"above the drive's maximum: the drive answers 0xA4", 5000},
      {"beyond 16 bits: refused before sending, never wrapped", 70000},
  };
  TOsciClient& scope = CounterScope(service, 100, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scope.UserSettings.NrOfSamples = c.n;
    // The recording time is set to (n - 1) base periods, so only the sample count is out of
    // bounds.
    scope.UserSettings.RecTime = static_cast<double>(c.n - 1) * 0.001;
    ui.Boxes.clear();
    Record(scope);
    EXPECT_EQ(events, (std::vector<int>{0, 1}));
    EXPECT_FALSE(scope.HasData);
    // Both refusals reach the user as the same single message box.
    EXPECT_EQ(ui.Boxes, (std::vector<std::string>{"Error: Sampling size too large."}));
  }
}

TEST_F(OsciEndToEnd, ADriveWithoutRecorderLeavesTheServiceInError) {
  TDevice& device = ConnectWith({"--no-recorder"});
  TOsciService& service = Osci(device);
  // The error state is reached asynchronously after connecting, so the test waits for it rather
  // than checking at once.
  ASSERT_TRUE(RunUntil([&] { return service.State() == ssError; })) << ServiceStateName(service.State());
}

}  // namespace
}  // namespace tolvek::testing

namespace tolvek::testing {
namespace {

TEST_F(OsciEndToEnd, AContinuousRunReArmsUntilStoppedAndShowsTheLastRecording) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = CounterScope(service, 20, 1);
  // AcqMode 1 is the continuous mode, written as "Continuous" in the stored settings.
  scope.UserSettings.AcqMode = 1;
  events.clear();
  texts.clear();
  scope.Start();
  auto count = [&](const char* text) { return std::count(texts.begin(), texts.end(), std::string(text)); };
  // Two "Sampling end" texts in one run show that the recorder was armed again after the first
  // recording.
  ASSERT_TRUE(RunUntil([&] { return count("Sampling end") >= 2; })) << ::testing::PrintToString(texts);
  EXPECT_FALSE(scope.HasData) << "without ShowResult nothing is read while the run goes on";
  EXPECT_EQ(scope.RunState(), TOsciClient::rsRunning);
  // Stopping ends the run with event 2 and reads the last recording.
  scope.Stop();
  ASSERT_TRUE(RunUntil([&] { return !events.empty() && events.back() != 0; })) << ::testing::PrintToString(texts);
  EXPECT_EQ(events, (std::vector<int>{0, 2}));
  EXPECT_TRUE(scope.HasData);
  EXPECT_EQ(scope.RunState(), TOsciClient::rsIdle);
  EXPECT_EQ(texts.back(), "Ready");
  EXPECT_EQ(service.Current(), nullptr);
}

}  // namespace
}  // namespace tolvek::testing
