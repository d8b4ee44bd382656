// The Axo service against the simulated Axo demo drive: the start reads the table, the
// versions and the control word and then polls; a move command reaches its target with
// in-position and one controller event; a request made during a poll goes out before the next
// poll; a lost answer and busy refusals; a table loaded with a configuration reaches the drive
// and reads back; a script reads and writes a set-up parameter.
#include <gtest/gtest.h>

#include <algorithm>

#include "axo_drive.h"
#include "comm/service_client.h"
#include "curves/axo_table.h"
#include "devices/status_service.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "script/tasks/script_task_interface.h"

namespace tolvek::testing {
namespace {

using AxoEndToEnd = AxoDrive;

// A comparable and printable copy of one command record, so that a whole table's commands can be
// checked with a single EXPECT_EQ on a vector.
struct TCommandCopy {
  std::string type, caption;
  // Stays 0 for command types whose record has no "Value" field (see Commands).
  int64_t value;
  bool operator==(const TCommandCopy&) const = default;
};

// Lets gtest print a TCommandCopy in a failure message instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const TCommandCopy& c) {
  return out << c.type << " '" << c.caption << "' " << c.value;
}

// Copies the table's commands in index order; a record that does not know "Value", such as a NOP,
// gets 0 so it still compares.
std::vector<TCommandCopy> Commands(const TAxoTable& table) {
  std::vector<TCommandCopy> commands;
  for (int i = 0; i < table.CommandCount(); ++i) {
    TSLRecord& r = table.CommandAt(i);
    commands.push_back({r.GetTypeName(), r.GetStrWithName("Caption"), r.Known("Value") ? r.GetInt64WithName("Value") : 0});
  }
  return commands;
}

// The start sends step 1 for the header, step 2 once for each of the demo table's four commands,
// then 13 for the versions and 14 for the control word; only these seven are compared, because
// polls follow them without a fixed count.
TEST_F(AxoEndToEnd, StartReadsTableVersionsAndControlWordThenPolls) {
  TDevice& device = Connect();
  TAxoService& service = Axo(device);
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  // Header, the four commands, versions and control word, in that order, then polls.
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 7), (std::vector<uint8_t>{1, 2, 2, 2, 2, 13, 14}));
  const TAxoTable& table = service.Table();
  EXPECT_EQ(table.TableName, "Demo table");
  EXPECT_EQ(table.Voltage, 4800);
  EXPECT_EQ(table.PGain, 120);
  EXPECT_EQ(Commands(table), (std::vector<TCommandCopy>{{"AbsMove", "To 10 mm", 1000000},
                                                        {"RelMove", "Back 2.5 mm", -250000},
                                                        {"PressToPos", "Press to 12 mm", 1200000},
                                                        {"AbsMove", "Home", 0}}));
  // The third command is the press; its force is checked apart because TCommandCopy holds only
  // Value.
  EXPECT_EQ(table.CommandAt(2).GetInt64WithName("MaxPressForce"), 20000);
  EXPECT_EQ(service.Versions(), (std::array<uint16_t, 3>{1, 0, 17}));
  EXPECT_EQ(service.ControlWord(), 0);
  // The largest Value among the four commands, the press's 1200000, not the last one's 0.
  EXPECT_EQ(service.MaxCommandValue(), 1200000);
  // InPosition comes from the polled status record, so it is checked only after some polls were
  // answered.
  ASSERT_TRUE(Polls(service, 5));
  EXPECT_TRUE(service.InPosition());
  // LogLines counts log lines that contain the text; no TalkError line means no exchange failed.
  EXPECT_EQ(LogLines("TalkError"), 0u) << ::testing::PrintToString(log.Lines);
}

TEST_F(AxoEndToEnd, MovesReachTheirTargetWithInPositionAndOneEvent) {
  TDevice& device = Connect();
  TAxoService& service = Axo(device);
  int statusEvents = 0;
  // Counted apart from EventCount; the test asks only for at least one for each move, as status
  // events may come more often.
  service.OnStatusEvent = [&](TAxoService&) { ++statusEvents; };
  struct Case {
    const char* what;
    uint16_t command;
    int32_t target;
    std::string text;
  } cases[] = {
      {"absolute move", 1, 1000000, "10.00 mm"},
      {"relative move from there, at half speed", 2, 750000, "7.50 mm"},
      {"press", 3, 1200000, "12.00 mm"},
      {"home", 4, 0, "0.00 mm"},
  };
  // The count before each move: each case waits for it to grow, and after a few polls expects
  // exactly one more.
  uint64_t events = service.EventCount();
  for (const Case& c : cases) {
    // Case two is relative: from 1000000 by -250000 it ends at 750000, which is 7.50 mm in the 10
    // nm units used here.
    service.ExecuteCommand(c.command);
    // Waiting for the command to run first means the in-position check below cannot pass on the
    // state left by the previous case.
    ASSERT_TRUE(RunUntil([&] { return service.CommandRunning(); }, 30000)) << c.what;
    ASSERT_TRUE(RunUntil([&] { return service.EventCount() > events; }, 30000)) << c.what;
    // InPosition alone could hold before the move has begun, so the exact position is required
    // too.
    ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == c.target; }, 30000))
        << c.what << ": at " << service.Status().ActualPosition;
    EXPECT_EQ(service.Status().TargetPosition, c.target) << c.what;
    EXPECT_EQ(service.Status().ActualCommand, c.command) << c.what;
    EXPECT_TRUE(service.CommandDone()) << c.what;
    EXPECT_FALSE(service.CommandRunning()) << c.what;
    // The demand position shown in mm with two decimals: 1200000 becomes "12.00 mm".
    EXPECT_EQ(service.DemandPositionText(), c.text) << c.what;
    // Several polls later still the one event of this move.
    ASSERT_TRUE(Polls(service, 4));
    EXPECT_EQ(service.EventCount(), events + 1) << c.what;
    events = service.EventCount();
  }
  EXPECT_GE(statusEvents, 4);
  // A teach move goes to the position it is given.
  service.TeachMove(-123456);
  ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == -123500; }, 30000));
  EXPECT_EQ(LogLines("TalkError"), 0u) << ::testing::PrintToString(log.Lines);
}

TEST_F(AxoEndToEnd, ARequestDuringAPollGoesOutBeforeTheNextPoll) {
  TDevice& device = Connect();
  TAxoService& service = Axo(device);
  struct Case {
    const char* what;
    std::function<void()> request;
    std::vector<uint8_t> steps;
  } cases[] = {
      {"control word", [&] { service.WriteControlWord(0x9); }, {TAxoService::stWriteControlWord}},
      {"execute", [&] { service.ExecuteCommand(4); }, {TAxoService::stExecute}},
      {"sequence", [&] { service.WriteSequence({1, 2, 3}); }, {TAxoService::stWriteSequence}},
      {"versions", [&] { service.ReadVersions(); }, {TAxoService::stReadVersions, TAxoService::stReadControlWord}},
      {"gains: the header with the parameters' gains, then versions and control word",
       [&] { service.WriteGains(); },
       {TAxoService::stWriteGains, TAxoService::stReadVersions, TAxoService::stReadControlWord}},
      {"two at once: served in their fixed order",
       [&] {
         service.CheckLink();
         service.ExecuteCommand(1);
       },
       {TAxoService::stExecute, TAxoService::stCheckLink}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(RunUntil([&] { return service.Step() == TAxoService::stPoll; }, 30000)) << c.what;
    const size_t before = sent.size();
    c.request();
    // The call only queues the request; nothing is sent from inside it.
    EXPECT_NE(service.PendingRequests(), 0) << c.what;
    // Waits for one step more than those compared, so the step after the request's own steps has
    // gone out too.
    ASSERT_TRUE(RunUntil([&] { return sent.size() >= before + 1 + c.steps.size(); }, 30000)) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(before),
                                   sent.begin() + static_cast<std::ptrdiff_t>(before + c.steps.size())),
              c.steps)
        << c.what;
    // Settling before the next case keeps this case's trailing steps out of the next case's count.
    ASSERT_TRUE(Quiet(service)) << c.what;
  }
  // The control word written in the first case still reads back after the later version and
  // control word reads.
  EXPECT_EQ(service.ControlWord(), 0x9);
  ASSERT_TRUE(Polls(service, 2));
  // Every bracket was closed: an update pass still comes after each poll.
  EXPECT_FALSE(service.Provider().UpdateRequested() && service.Step() == TAxoService::stIdle && service.BracketOpen());
  EXPECT_EQ(LogLines("TalkError"), 0u) << ::testing::PrintToString(log.Lines);
}

TEST_F(AxoEndToEnd, WrittenCommandsAreWhatTheDriveExecutes) {
  TDevice& device = Connect();
  TAxoService& service = Axo(device);
  // Builds a command record from the manager's definition of `type`, with its caption and value
  // set.
  const auto command = [&](int type, const std::string& caption, int64_t value) {
    TRef<TSLRecord> r = MakeRef<TSLRecord>(&axo.CommandDefinition(type));
    r->SetStrWithName("Caption", caption);
    r->SetInt64WithName("Value", value);
    return r;
  };
  // One command: number 4 is the fourth, for writing as for reading.
  TRef<TSLRecord> fourth = command(1, "Written", 500000);
  // Command numbers start at 1: number 4 replaces the local table's index 3 at once, before
  // anything runs.
  service.WriteCommand(*fourth, 4);
  EXPECT_EQ(service.Table().CommandAt(3).GetStrWithName("Caption"), "Written");
  // (An execute asked for meanwhile would go first: executing comes before writing.)
  ASSERT_TRUE(Quiet(service));
  service.ExecuteCommand(4);
  ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == 500000; }, 30000));

  // A whole table: header, then its commands from number 1.
  auto table = std::make_unique<TAxoTable>();
  table->TableName = "Two";
  table->AddCommand(command(1, "First", 100000).Get());
  table->AddCommand(command(2, "Second", 22200).Get());
  // The service takes the table; WriteTable then sends its header (stWriteTable) and one
  // stWriteCommands for each command.
  service.ReplaceTable(std::move(table));
  const size_t before = sent.size();
  service.WriteTable();
  ASSERT_TRUE(RunUntil([&] { return sent.size() >= before + 3; }, 30000));
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.begin() + static_cast<std::ptrdiff_t>(before + 3)),
            (std::vector<uint8_t>{TAxoService::stWriteTable, TAxoService::stWriteCommands, TAxoService::stWriteCommands}));
  ASSERT_TRUE(Quiet(service));
  service.ExecuteCommand(1);
  ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == 100000; }, 30000));
  service.ExecuteCommand(2);
  // The second command is a relative move: 100000 plus 22200 gives 122200.
  ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == 122200; }, 30000));
  // The drive's table has two commands now: a third is refused, and the service goes on.
  service.ExecuteCommand(3);
  // The refusal of command 3 is logged exactly once.
  ASSERT_TRUE(RunUntil([&] { return LogLines("TalkError: $16") == 1; }, 30000));
  ASSERT_TRUE(Polls(service, 2));
  EXPECT_FALSE(service.CommandRunning());

  // A table without commands writes its header only.
  service.ReplaceTable(std::make_unique<TAxoTable>());
  const size_t empty = sent.size();
  service.WriteTable();
  ASSERT_TRUE(Quiet(service));
  ASSERT_TRUE(Polls(service, 1));
  // With no commands, no stWriteCommands step follows the header.
  EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(empty), sent.end(), TAxoService::stWriteCommands), 0);
}

TEST_F(AxoEndToEnd, AScriptMovesTheAxisThroughTheServiceVariables) {
  Connect();
  // The script starts command 1 by reading the service variable 'ExecuteCommand:1', loops in 20
  // steps of wait until the position is 1000000 and in position, then returns EventCount and
  // Versions as an array of two strings.
  WriteFile("Move.sct", "[B Create:Device /d exch def 'Drive1' d.AssignDevice "
                        "'AxoService' 'ExecuteCommand:1' d.GetServiceVar pop "
                        "[B 'AxoService' 'ActualPosition' d.GetServiceVar '1000000' eq "
                        "   'AxoService' 'InPosition' d.GetServiceVar '1' eq and [B exitloop ] if 20 wait ] loop "
                        "'AxoService' 'EventCount' d.GetServiceVar 'AxoService' 'Versions' d.GetServiceVar 2 carr ]");
  std::unique_ptr<TScriptTaskInterface> task = storage->CreateScriptTask();
  task->LoadFile("Move.sct");
  task->Start();
  // RunUntil drives the program; the task stays busy until the script ends.
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }, 30000));
  ASSERT_EQ(task->GetErrorText(), "");
  TRef<TSLObject> result(task->PopResult());
  auto* values = CastObj<TSLArray>(result.Get());
  ASSERT_EQ(values->GetCount(), 2);
  EXPECT_EQ(CastObj<TSLString>(values->GetObjAtIndex(0))->GetText(), "1");
  // The versions 1, 0, 17 come back as one space-separated string.
  EXPECT_EQ(CastObj<TSLString>(values->GetObjAtIndex(1))->GetText(), "1 0 17");
}

TEST_F(AxoEndToEnd, ALostAnswerReturnsToIdleAndPollingResumes) {
  // Every 120th answer is lost: with the start behind it, a poll's.
  TDevice& device = Connect({"--drop-every", "120"});
  TAxoService& service = Axo(device);
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  // The lost answer is logged as TalkError $B2; the wait is longer because 120 answers must pass
  // first.
  ASSERT_TRUE(RunUntil([&] { return LogLines("TalkError: $B2") > 0; }, 60000)) << ::testing::PrintToString(log.Lines);
  ASSERT_TRUE(Polls(service, 5));
  // After the loss no bracket is left open outside a poll.
  EXPECT_FALSE(service.BracketOpen() && service.Step() != TAxoService::stPoll);
  service.ExecuteCommand(1);
  ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == 1000000; }, 30000));
}

TEST_F(AxoEndToEnd, BusyRefusalsAreLoggedAndTheVersionReadRepeated) {
  // Every second controller request is refused busy: the first command read of the start is,
  // which ends the start with the table read so far.
  TDevice& device = Connect({"--axo-busy", "2"});
  TAxoService& service = Axo(device);
  ASSERT_EQ(service.State(), ssStarted);
  EXPECT_EQ(service.Table().CommandCount(), 4);
  // The start ended with only the header read, so the commands are placeholders: NOP records
  // captioned "Cmd" and their index.
  EXPECT_EQ(service.Table().CommandAt(0).GetTypeName(), "NOP");
  EXPECT_EQ(service.Table().CommandAt(0).GetStrWithName("Caption"), "Cmd0");
  ASSERT_TRUE(Polls(service, 2));
  EXPECT_GE(LogLines("TalkError: $EC"), 1u);

  // Without polls only these requests count: whichever of them is refused first, the second
  // version read meets a refusal and is sent again; the control word read after it is refused
  // in turn, and that one is not repeated.
  service.SetSetupFlag(true);
  ASSERT_TRUE(Quiet(service));
  service.ReadVersions();
  ASSERT_TRUE(Quiet(service));
  service.CheckLink();
  ASSERT_TRUE(Quiet(service));
  // Counts taken after the settling requests above, so that only the last version read's steps and
  // refusals are compared.
  const size_t before = sent.size();
  const size_t refusals = LogLines("TalkError: $EC");
  service.ReadVersions();
  ASSERT_TRUE(Quiet(service));
  // The version read is sent twice (refused, then repeated), the refused control word read only
  // once.
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
            (std::vector<uint8_t>{TAxoService::stReadVersions, TAxoService::stReadVersions,
                                  TAxoService::stReadControlWord}));
  EXPECT_EQ(LogLines("TalkError: $EC"), refusals + 2);
  EXPECT_EQ(service.Versions(), (std::array<uint16_t, 3>{1, 0, 17}));
  EXPECT_FALSE(service.BracketOpen());
}

TEST_F(AxoEndToEnd, ATableLoadedWithAConfigurationReachesTheDriveAndReadsBack) {
  TDevice& device = Connect();
  TAxoService& service = Axo(device);
  auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));

  auto table = std::make_unique<TAxoTable>();
  table->SetName("Loaded");
  // Longer than sixteen characters, so the read-back name is cut.
  table->TableName = "A table name longer than sixteen";
  table->Voltage = 2400;
  table->Payload = 70000;
  table->Orientation = -90;
  struct Made {
    int type;
    std::string caption;
    int64_t value;
  } made[] = {{1, "Far out", 3000000}, {3, "Squeeze it harder than ever", -1500000}, {2, "Step", -50}, {0, "Nothing", 0}};
  for (const Made& m : made) {
    TRef<TSLRecord> command = MakeRef<TSLRecord>(&axo.CommandDefinition(m.type));
    command->SetStrWithName("Caption", m.caption);
    // A NOP's definition has no Value, so only types that know it get one.
    if (command->Known("Value")) command->SetInt64WithName("Value", m.value);
    table->AddCommand(command.Get());
  }
  service.ReplaceTable(std::move(table));
  modules.ConfigurationFileName = Root() + "axo.qvc";
  modules.SaveConfigurationAll();
  // Saving runs in the background; the operation returns to opNone when it is done.
  ASSERT_TRUE(RunUntil([&] { return modules.Operation() == TModuleService::opNone; }, 60000));

  // Parameters are imported only while the controller's program stands; meanwhile the service
  // does not poll, and it polls again when the program runs.
  auto& status = dynamic_cast<TStatusService&>(device.GetService("StatusService"));
  status.RequestStop();
  ASSERT_TRUE(RunUntil([&] { return !status.IsProgramRunning(); }, 30000));
  ASSERT_TRUE(Quiet(service));
  const uint64_t polls = service.PollCount();
  // An empty table here proves that the table seen after loading came from the configuration.
  service.ReplaceTable(std::make_unique<TAxoTable>());
  modules.LoadConfigurationAll();
  ASSERT_TRUE(RunUntil([&] { return modules.Operation() == TModuleService::opNone; }, 60000));
  // While the program stands, the load adds no polls.
  EXPECT_EQ(service.PollCount(), polls);
  status.RequestStart();
  ASSERT_TRUE(RunUntil([&] { return status.IsProgramRunning(); }, 30000));
  ASSERT_TRUE(Polls(service, 2));
  EXPECT_EQ(service.Table().CommandCount(), 4) << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(LogLines("writing the Axo table failed"), 0u) << ::testing::PrintToString(log.Lines);

  // The drive keeps what was written: a new start reads it back, names cut to 16 characters.
  StopDevice(device);
  // A new start reads the table back from the drive, not from the service's memory.
  StartDevice(device);
  ASSERT_EQ(service.State(), ssStarted);
  EXPECT_EQ(service.Table().TableName, "A table name lon");
  EXPECT_EQ(service.Table().Voltage, 2400);
  EXPECT_EQ(service.Table().Payload, 70000);
  EXPECT_EQ(service.Table().Orientation, -90);
  EXPECT_EQ(Commands(service.Table()), (std::vector<TCommandCopy>{{"AbsMove", "Far out", 3000000},
                                                                  {"PressToPos", "Squeeze it harde", -1500000},
                                                                  {"RelMove", "Step", -50},
                                                                  {"NOP", "Nothing", 0}}));
  // And executes it.
  service.ExecuteCommand(1);
  ASSERT_TRUE(RunUntil([&] { return service.InPosition() && service.Status().ActualPosition == 3000000; }, 30000));
}

TEST_F(AxoEndToEnd, AScriptReadsAndWritesASetupParameter) {
  TDevice& device = Connect();
  TAxoService& service = Axo(device);
  service.ReadSetup();
  ASSERT_NE(service.FindSetupValue("AXO_ACT_TYPE"), nullptr);
  EXPECT_EQ(service.FindSetupValue("AXO_ACT_TYPE")->Value, 1);
  // The raw value 1000, in 10 nm units, shown in mm.
  EXPECT_EQ(service.FindSetupValue("AXO_INPOS_RANGE")->Value, 0.01);  // 1000 x 10 nm in mm
  EXPECT_EQ(service.FindSetupValue("AXO_HomeInputInUse")->Value, 0);

  // The script reads AXO_ACT_TYPE, writes 7 in one modify job, updates it from the drive and reads
  // it again, giving [1 7].
  WriteFile("Setup.sct",
            "[B Create:ParameterService /p exch def 'Drive1' p.Connect "
            "'AXO_ACT_TYPE' p.GetIntValue "
            "p.PrepareModify 'AXO_ACT_TYPE' '7' p.SetParameterValue p.ExecuteModify "
            "p.PrepareUpdate 'AXO_ACT_TYPE' p.UpdateParameter p.ExecuteUpdate "
            "'AXO_ACT_TYPE' p.GetIntValue 2 carr ]");
  std::unique_ptr<TScriptTaskInterface> task = storage->CreateScriptTask();
  task->LoadFile("Setup.sct");
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }, 30000));
  ASSERT_EQ(task->GetErrorText(), "");
  TRef<TSLObject> result(task->PopResult());
  auto* values = CastObj<TSLArray>(result.Get());
  ASSERT_EQ(values->GetCount(), 2);
  EXPECT_EQ(CastObj<TSLLongint>(values->GetObjAtIndex(0))->GetInt64(), 1);
  EXPECT_EQ(CastObj<TSLLongint>(values->GetObjAtIndex(1))->GetInt64(), 7);
  // A fresh setup read sees the 7 written by the script.
  service.ReadSetup();
  EXPECT_EQ(service.FindSetupValue("AXO_ACT_TYPE")->Value, 7);

  // The configurator's edits go back in one modify job of a client's turn.
  service.FindSetupValue("AXO_INPOS_RANGE")->Value = 0.02;
  service.FindSetupValue("AXO_HomeInputInUse")->Value = 1;
  auto& parameters = dynamic_cast<TParameterService&>(device.GetService("ParameterService"));
  TServiceClient client;
  bool released = false;
  int turn = 0;
  // In the client's first turn the service writes its setup edits; the second turn only releases
  // the client.
  client.OnRequest = [&](TServiceClient& c) {
    if (turn++ == 0) return service.WriteSetup(c);
    released = true;
    c.Release();
  };
  // Each notification lets the client go on to its next turn.
  client.OnNotify = [](TServiceClient& c, TDeviceService*) { c.Continue(); };
  client.Connect(parameters.Provider());
  client.Request();
  ASSERT_TRUE(RunUntil([&] { return released; }, 30000));
  EXPECT_TRUE(ui.Boxes.empty()) << ui.Boxes.front();
  // 0.02 mm becomes the raw value 2000.
  EXPECT_EQ(parameters.FindParameter("AXO_INPOS_RANGE")->GetIntValue(), 2000);
  EXPECT_TRUE(parameters.FindParameter("AXO_HomeInputInUse")->GetBoolValue());
  // What the drive holds now, read afresh by the script.
  WriteFile("Read.sct", "[B Create:ParameterService /p exch def 'Drive1' p.Connect p.PrepareUpdate "
                        "'AXO_INPOS_RANGE' p.UpdateParameter 'AXO_HomeInputInUse' p.UpdateParameter p.ExecuteUpdate "
                        "'AXO_INPOS_RANGE' p.GetIntValue ]");
  std::unique_ptr<TScriptTaskInterface> read = storage->CreateScriptTask();
  read->LoadFile("Read.sct");
  read->Start();
  ASSERT_TRUE(RunUntil([&] { return !read->IsBusy(); }, 30000));
  ASSERT_EQ(read->GetErrorText(), "");
  TRef<TSLObject> range(read->PopResult());
  // The script's own update reads 2000 from the drive, so the write reached it.
  EXPECT_EQ(CastObj<TSLLongint>(range.Get())->GetInt64(), 2000);
}

}  // namespace
}  // namespace tolvek::testing
