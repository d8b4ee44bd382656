// "VariableAccess", "Oscilloscope" and "MessageLog" on a device logged in to the simulated
// drive with the demo installation's trees and message reader: each class's misuse and drive
// failures as script errors, a user variable written through one class and read back through
// "TalkInterface", a counter recording read as numbers and written as files, the drive's log
// as dictionaries and CSV, and a script that waits while a window holds the service's turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../oscilloscope/osci_test_drive.h"
#include "../support/script_turn.h"
#include "comm/service_client_pool.h"
#include "script/classes/archive_manager_script_class.h"
#include "messages/messages_service.h"
#include "script/interp/script_runner.h"
#include "script/tasks/script_task.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {
namespace {

const std::vector<TProfileRow> kAutomationProfiles = {
    {"Drive", "Online",
     {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService", "VariableService",
      "OsciService", "MessagesService"}},
    {"Desk", "Offline", {"ModuleService", "VariableService"}},
};

class AutomationClasses : public OsciEndToEnd {
protected:
  ~AutomationClasses() override {
    // Script objects go before the devices whose services they follow.
    task.reset();
    context.Reset();
    TRefObjManager::Instance().ReleasePool();
  }

  // "Drive1" on the simulated drive and the desk device "Desk1" without a drive, both started,
  // the script classes announced, and one context that keeps its names from run to run.
  void SetUpSystem() {
    InstallTrees();
    InstallArchives({"Messages.sla"});
    // The parameter service's start script creates script objects of its own.
    AnnounceScriptClasses(*storage, system);
    TDevice& drive = Attach(kAutomationProfiles, "Drive", {}, true);
    StartDesk();
    Variables(drive);

    context = storage->CreateContext();
    task = std::make_unique<TScriptTask>(storage.get());
    task->SetContext(context.Get());
  }

  // Runs `text` as a script task in the test's one context: the operand stack it leaves, or
  // "error: " and the runtime error's message.
  std::string Run(const std::string& text) {
    TRef<TSLObject> block(storage->StrToObj("[B " + text + " ]"));
    return RunScriptTurn(*task, *context, CastObj<TSLBlock>(block.Get()),
                         [this](const std::function<bool()>& done) { return RunUntil(done); });
  }

  void RegisterServices() override {
    OsciEndToEnd::RegisterServices();
    devices->RegisterDeviceService("MessagesService", WithTalk<TMessagesService>(talkClient, nullptr));
    BindScripts(system);
    system.SetServiceClientPool(&pool);
  }

  TDevice& Drive() { return devices->GetDevice("Drive1"); }

  TServiceClientPool pool;
  TScriptHostSystem system;
  TRef<TSLContextImplementation> context;
  std::unique_ptr<TScriptTask> task;
};

// The objects every case finds: connected to "Drive1", a user variable "Mine/word" at $1000 in
// decimal, a counter oscilloscope "Counter" whose trigger never fires, and one object of each
// class left unconnected.
constexpr const char* kObjects = R"(
  Create:VariableAccess /va exch def 'Drive1' va.Connect
  'Mine' 'word' 'UInt16' '1000' va.CreateVariable pop
  'Mine' 'word' 'DEC' va.SetDisplayMode
  'Mine' 'far' 'UInt16' '7F:0000' va.CreateVariable pop
  Create:VariableAccess /vd exch def 'Desk1' vd.Connect 300 vd.SetTimeout
  'Offline' 'w' 'UInt16' '1000' vd.CreateVariable pop
  Create:VariableAccess /vx exch def
  Create:Oscilloscope /os exch def 'Drive1' os.Connect
  Create:Oscilloscope /ox exch def
  Create:MessageLog /ml exch def 'Drive1' ml.Connect
  Create:MessageLog /mx exch def
)";

TEST_F(AutomationClasses, TheClassesAreAnnouncedAfterTheProgramsOthers) {
  // A clash at the first of them stops the announcement there: every class before it is in.
  TStorageManager other;
  other.AnnounceScriptClass("VariableAccess", std::make_shared<TArchiveManagerScriptClass>());
  EXPECT_THROW(AnnounceScriptClasses(other, system), EError);
  for (const char* name : {"ArchiveManager", "TalkInterface", "ParameterService", "EventDispatcher", "PrintService"})
    EXPECT_TRUE(other.IsScriptClassAnnounced(name)) << name;
  EXPECT_FALSE(other.IsScriptClassAnnounced("Oscilloscope"));
  EXPECT_FALSE(other.IsScriptClassAnnounced("MessageLog"));
}

TEST_F(AutomationClasses, MisuseAndDriveFailuresAreScriptErrorsWithClearTexts) {
  SetUpSystem();
  ASSERT_EQ(Run(kObjects), "") << ::testing::PrintToString(log.Lines);
  struct TCase {
    const char* What;
    const char* Script;
    const char* Error;
  };
  const TCase cases[] = {
      {"variables: not connected", "'Monitor' vx.GetVariables", "VariableAccess.GetVariables: not connected"},
      {"variables: unknown device", "'Nobody' vx.Connect", "TDeviceManager.GetDevice: device with name 'Nobody' not found"},
      {"variables: unknown section", "'Nowhere' 'x' va.Read", "VariableAccess.Read: no variable section named 'Nowhere'"},
      {"variables: unknown variable", "'Monitor' 'Nothing' va.Read",
       "VariableAccess.Read: section 'Monitor' has no variable named 'Nothing'"},
      {"variables: unknown variable in a batch", "[A [A 'Monitor' 'Actual position' ] [A 'Mine' 'nope' ] ] va.ReadBatch",
       "VariableAccess.ReadBatch: section 'Mine' has no variable named 'nope'"},
      {"variables: malformed batch", "[A 'Monitor' ] va.ReadBatch",
       "VariableAccess.ReadBatch: entry 0 is no [A section name ] pair"},
      {"variables: a name the section has", "'Mine' 'word' 'UInt16' '1002' va.CreateVariable",
       "TDirItem.CreateVar: variable with name 'word' already exists"},
      {"variables: unknown type", "'Mine' 'x' 'Int7' '1000' va.CreateVariable",
       "VariableAccess.CreateVariable: unknown variable type 'Int7'"},
      {"variables: read-only signal", "'Monitor' 'Actual position' '5' va.Write",
       "VariableAccess.Write: 'Monitor/Actual position' may not be written"},
      {"variables: value out of range", "'Mine' 'word' '70000' va.Write",
       "TUInt16VarItem.DefaultDispStrToInt: value too big"},
      {"variables: the service's own variable", "'Monitor' 'Actual position' va.DeleteVariable",
       "VariableAccess.DeleteVariable: 'Monitor/Actual position' is no user variable"},
      {"variables: a read the drive refuses", "'Mine' 'far' va.Read",
       "VariableAccess.Read: the drive did not answer the read of 'Mine/far'"},
      {"variables: a write the drive refuses", "'Mine' 'far' '1' va.Write",
       "VariableAccess.Write: the drive refused the write of 'Mine/far'"},
      {"variables: time-out without a drive", "'Offline' 'w' vd.Read",
       "VariableAccess.Read: no answer from the drive within 300 ms"},
      {"oscilloscope: not connected", "ox.GetNames", "Oscilloscope.GetNames: not connected"},
      {"oscilloscope: nothing selected", "os.IsRunning", "Oscilloscope.IsRunning: no oscilloscope selected"},
      {"oscilloscope: unknown name", "'Nope' os.Select", "Oscilloscope.Select: no oscilloscope named 'Nope'"},
      {"oscilloscope: settings not a dictionary", "'Counter' os.Create pop 17 os.SetSettings", "Invalid class typecast"},
      {"oscilloscope: unknown channel variable",
       "[D /Channels [A [D /ChannelOn #1 /DirName 'Monitor' /VarName 'Nothing' ] ] ] os.SetSettings",
       "Oscilloscope.SetSettings: channel 0 names no variable 'Monitor/Nothing'"},
      {"oscilloscope: unknown trigger variable",
       "[D /Triggers [A [D /TriggerOn #1 /DirName 'Mine' /VarName 'gone' ] ] ] os.SetSettings",
       "Oscilloscope.SetSettings: trigger 0 names no variable 'Mine/gone'"},
      {"oscilloscope: no channel on", "os.Start", "Oscilloscope.Start: no channel is on"},
      {"oscilloscope: no recording yet", "0 os.GetChannel", "Oscilloscope.GetChannel: there is no recording"},
      {"oscilloscope: a trigger that never fires",
       "[D /NrOfSamples 100 /RecTime 0.099 /TrigCond 'TrigA' "
       "/Channels [A [D /ChannelOn #1 /VarRamAddr $052000 /VarSize 4 /VarType 3 ] ] "
       "/Triggers [A [D /TriggerOn #1 /VarRamAddr $052000 /VarSize 4 /VarType 3 /TrigEvent 4 /Level -5.0 ] ] ] "
       "os.SetSettings os.Start os.IsRunning",
       ""},
      {"oscilloscope: start while running", "os.Start", "Oscilloscope.Start: a recording is still running"},
      {"oscilloscope: settings while running", "[D /NrOfSamples 20 ] os.SetSettings",
       "Oscilloscope.SetSettings: a recording is still running"},
      {"oscilloscope: channel while running", "0 os.GetChannel", "Oscilloscope.GetChannel: a recording is still running"},
      {"oscilloscope: time-out aborts the run", "200 os.Wait",
       "Oscilloscope.Wait: the recording did not end within 200 ms; it was aborted"},
      {"oscilloscope: unknown channel", "os.Abort 7 os.GetChannel", "Oscilloscope.GetChannel: there is no recording"},
      {"messages: not connected", "mx.Count", "MessageLog.Count: not connected"},
      {"messages: device without the service", "'Desk1' mx.Connect",
       "TDevice.GetService: service with name 'MessagesService' not found"},
      {"messages: bad filter line", "'x.csv' 'from:noon' ml.ExportFiltered",
       "filter: from:'noon' is not a time like 12:05:30.250"},
  };
  for (const TCase& c : cases) {
    const std::string expected = *c.Error ? std::string("error: ") + c.Error : "#1";
    EXPECT_EQ(Run(c.Script), expected) << c.What;
  }
  // The aborted run has ended: the engine serves the next recording.
  EXPECT_EQ(Run("[D /TrigCond 'None' ] os.SetSettings os.Start 5000 os.Wait 0 os.GetChannel count"), "#1 100");
}

TEST_F(AutomationClasses, AVariableWrittenThroughVariableAccessReadsBackThroughTalkInterface) {
  SetUpSystem();
  EXPECT_EQ(Run(R"(
    Create:VariableAccess /va exch def 'Drive1' va.Connect
    'Mine' 'a' 'UInt16' '1000' va.CreateVariable
    'Mine' '' 'UInt16' '1002' va.CreateVariable
    'Mine' 'a' va.GetType
    'Mine' 'a' '$BEEF' va.Write
    'Mine' 'UserVar' 'DEC' va.SetDisplayMode
    'Mine' 'UserVar' '4660' va.Write
    'Drive1' Create:TalkInterface /talk exch def
    $1000 talk.ReadMemory talk.GetData
    $1002 talk.ReadMemory talk.GetData
    [A [A 'Mine' 'a' ] [A 'Mine' 'UserVar' ] ] va.ReadBatch
    'Mine' va.GetVariables
  )"),
            "'a' 'UserVar' 'UInt16' 48879 4660 [A '$BEEF' '4660' ] [A 'a' 'UserVar' ]")
      << ::testing::PrintToString(log.Lines);
  // A live signal moves between two reads; a deleted variable is gone from the list.
  EXPECT_EQ(Run(R"(
    'Monitor' 'Actual position' va.Read /first exch def 300 wait
    'Monitor' 'Actual position' va.Read first ne
    'Mine' 'a' va.DeleteVariable 'Mine' va.GetVariables
    va.GetSections count 0 gt
  )"),
            "#1 [A 'UserVar' ] #1");
}

// A parameter write makes the variable service rebuild its sections; a read or write that was
// on its way meanwhile is asked for once more rather than reported as unanswered.
TEST_F(AutomationClasses, AVariableReadRightAfterAParameterWriteGetsItsValue) {
  SetUpSystem();
  EXPECT_EQ(Run(R"(
    Create:VariableAccess /va exch def 'Drive1' va.Connect
    Create:ParameterService /p exch def 'Drive1' p.Connect
    p.PrepareModify 'MotorPolePitch' '45' p.SetParameterValue p.ExecuteModify
    'Monitor' 'Actual position' va.Read pop 'read'
    p.PrepareModify 'MotorPolePitch' '30' p.SetParameterValue p.ExecuteModify
    [A [A 'Monitor' 'Actual position' ] [A 'Monitor' 'Phase current U' ] ] va.ReadBatch pop 'batch'
  )"),
            "'read' 'batch'")
      << ::testing::PrintToString(log.Lines);
}

TEST_F(AutomationClasses, ARecordingIsReadAsNumbersAndKeptAsFiles) {
  SetUpSystem();
  const std::string dir = Root();
  EXPECT_EQ(Run(R"(
    Create:Oscilloscope /os exch def 'Drive1' os.Connect
    'Steps' os.Create
    [D /NrOfSamples 50 /RecTime 0.098
       /Channels [A [D /ChannelOn #1 /VarName 'Counter' /VarRamAddr $052000 /VarSize 4 /VarType 3 ] ] ] os.SetSettings
    os.Start 10000 os.Wait os.HasData
    os.GetSamplePeriod os.GetXStart
    /v 0 os.GetChannel def /t 0 os.GetTimes def
    v count t count
    v 1 get v 0 get sub
    t 1 get t 0 get sub 0.002 sub abs 1e-9 lt
    os.GetSettings /NrOfSamples get
    os.GetNames
  )"),
            "'Steps' #1 #1 0.002 0.0 50 50 2.0 #1 50 [A 'Steps' ]")
      << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(Run("'" + dir + "steps.csv' os.ExportCsv '" + dir + "steps.qvo' os.ExportQvo '" + dir +
                "steps.png' 640 480 os.SavePicture"),
            "#0")
      << "without windows there is no picture";
  // A channel and a trigger named by section and variable take the variable's address, size
  // and type.
  EXPECT_EQ(Run(R"(
    [D /Channels [A [D /ChannelOn #1 /DirName 'Monitor' /VarName 'Actual position' ] ]
       /Triggers [A [D /TriggerOn #1 /DirName 'Monitor' /VarName 'Actual position' /TrigEvent 16 ] ] ] os.SetSettings
    /s os.GetSettings def
    s /Channels get 0 get /VarRamAddr get s /Channels get 0 get /VarSize get s /Channels get 0 get /VarType get
    s /Triggers get 0 get /VarRamAddr get
  )"),
            "327684 4 3 327684");
  std::ifstream csv(dir + "steps.csv");
  std::string header;
  std::getline(csv, header);
  EXPECT_EQ(header, "Time(s),Counter,\r");
  EXPECT_TRUE(std::filesystem::exists(dir + "steps.qvo"));
  EXPECT_FALSE(std::filesystem::exists(dir + "steps.png"));
}

TEST_F(AutomationClasses, TheDrivesLogComesAsDictionariesAndAsCsv) {
  SetUpSystem();
  const std::string csv = Root() + "log.csv";
  EXPECT_EQ(Run(R"(
    Create:MessageLog /ml exch def 'Drive1' ml.Connect
    ml.Read ml.Count 0 gt
    /m ml.GetMessages def
    m count ml.Count eq
    m m count 1 sub get /Source get
    m m count 1 sub get /Text get
    m 0 get /Time get length
    ')" + csv + R"(' ml.ExportCsv ml.Count eq
    ml.Clear ml.Count
  )"),
            "#1 #1 'Drive' 'Power on' 16 #1 0")
      << ::testing::PrintToString(log.Lines);
  std::ifstream in(csv);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "Time,Source,Message\r");

  // A read that does not get as far as decoding says so.
  dynamic_cast<TMessagesService&>(Drive().GetService("MessagesService")).SetReaderScript("Missing.sct");
  EXPECT_EQ(Run("ml.Read"), "error: MessageLog.Read: the drive's message log could not be read");
}

TEST_F(AutomationClasses, AScriptWaitsWhileAWindowHoldsTheServicesTurn) {
  SetUpSystem();
  ASSERT_EQ(Run("Create:VariableAccess /va exch def 'Drive1' va.Connect 300 va.SetTimeout "
                "Create:Oscilloscope /os exch def 'Drive1' os.Connect 300 os.SetTimeout 'Held' os.Create pop "
                "Create:MessageLog /ml exch def 'Drive1' ml.Connect 300 ml.SetTimeout"),
            "");
  auto provider = [&](const char* service) -> TServiceProvider& {
    TDeviceService& found = Drive().GetService(service);
    if (auto* variables = dynamic_cast<TVariableService*>(&found)) return variables->Provider();
    if (auto* osci = dynamic_cast<TOsciService*>(&found)) return osci->Provider();
    return dynamic_cast<TMessagesService&>(found).Provider();
  };
  struct TCase {
    const char* What;
    const char* Service;
    const char* Script;
    const char* Error;
  };
  const TCase cases[] = {
      {"a new variable", "VariableService", "'Mine' 'late' 'UInt16' '1000' va.CreateVariable",
       "VariableAccess.CreateVariable: the variable service was busy for 300 ms"},
      {"a read", "VariableService", "'Monitor' 'Actual position' va.Read",
       "VariableAccess.Read: the variable service was busy for 300 ms"},
      {"settings naming variables", "VariableService",
       "[D /Channels [A [D /ChannelOn #1 /DirName 'Monitor' /VarName 'Actual position' ] ] ] os.SetSettings",
       "Oscilloscope.SetSettings: the variable service was busy for 300 ms"},
      {"a new oscilloscope", "OsciService", "'Late' os.Create",
       "Oscilloscope.Create: the oscilloscope service was busy for 300 ms"},
      {"the log read", "MessagesService", "ml.Read", "MessageLog.Read: the messages service was busy for 300 ms"},
      {"the log cleared", "MessagesService", "ml.Clear", "MessageLog.Clear: the messages service was busy for 300 ms"},
  };
  for (const TCase& c : cases) {
    // A window's client that has its turn and keeps it.
    TServiceClient window;
    bool holding = false;
    window.OnRequest = [&](TServiceClient& client) {
      holding = true;
      client.Wait(TScriptWaiter::kWaitForever);
    };
    window.Connect(provider(c.Service));
    window.Request();
    ASSERT_TRUE(RunUntil([&] { return holding; })) << c.What;
    EXPECT_EQ(Run(c.Script), std::string("error: ") + c.Error) << c.What;
    window.Release();
  }
  auto& variables = dynamic_cast<TVariableService&>(Drive().GetService("VariableService"));
  auto& osci = dynamic_cast<TOsciService&>(Drive().GetService("OsciService"));
  EXPECT_EQ(variables.FindDir("Mine"), nullptr) << "nothing ran beside the window's turn";
  EXPECT_EQ(osci.IndexOf("Late"), -1);
  // Once the window has let go, the same requests go through, with the clients of the pool.
  EXPECT_EQ(Run("'Mine' 'late' 'UInt16' '1000' va.CreateVariable 'Late' os.Create"), "'late' 'Late'");
  EXPECT_EQ(pool.IdleCount(), 1u) << "every withdrawn turn's client went back to the pool and served the next";
}

}  // namespace
}  // namespace tolvek::testing
