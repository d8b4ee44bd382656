// The parameter service on an offline device whose Talk requests reach a stand-in drive: tree
// loading with its errors, the start-up sequence and its preload, the job protocol, and the
// visibility pass with the device tree model.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "../support/simulated_drive.h"
#include "../talk/talk_test_support.h"
#include "comm/service_client.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "parameter_test_support.h"
#include "parameters/bool_parameters.h"
#include "parameters/int_parameters.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "parameters/parameter_tree_data.h"
#include "script/interp/sl_context.h"
#include "script/sl_array.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"

namespace tolvek::testing {
namespace {

// Bench carries every partner service; each other profile lacks one, so a test can pick which
// partner is missing.
const std::vector<TProfileRow> kBenchProfiles = {
    {"Bench", "Offline", {"TalkService", "ModuleService", "UnitService", "StatusService", "ParameterService"}},
    {"NoTalk", "Offline", {"ModuleService", "UnitService", "ParameterService"}},
    {"NoUnits", "Offline", {"TalkService", "ModuleService", "ParameterService"}},
    {"NoStatus", "Offline", {"TalkService", "ModuleService", "UnitService", "ParameterService"}},
    {"NoModules", "Offline", {"TalkService", "UnitService", "ParameterService"}},
};

// A status service that answers "ProgramRunning" as the test says.
class TFakeStatusService : public TDeviceService {
public:
  using TDeviceService::TDeviceService;
  // Start and Stop change state at once, so the device's start-up never waits on this service.
  void Start(bool&) override { SetState(ssStarted); }
  void Stop(bool&) override { SetState(ssStopped); }
  void Kill() override {}
  // Only the "ProgramRunning" query is handled; all other names stay unhandled.
  void GetInfo(const std::string& name, std::string& value, bool& handled) override {
    handled = name == "ProgramRunning";
    if (handled) value = Running ? "1" : "0";
  }
  // Static, so a test can switch it before or after the device exists; the fixture's destructor
  // sets it back to false.
  static inline bool Running = false;
};

// One parameter record: the keys of every class over defaults, its class under "Class" (made
// the record's type name when the module is built).
std::string P(const std::string& type, const std::string& name, int level,
              const std::map<std::string, std::string>& overrides = {}) {
  // Text classes get an empty quoted default, all others 0.
  const bool text = type == "String" || type == "CapDir";
  // A std::map orders the keys by name, so the record text lists them alphabetically: P("UInt16",
  // "Speed", 2) begins "[D /AddrUsage 3 /AppFlags 0 /Caption 'Speed' ".
  std::map<std::string, std::string> keys = {
      {"Class", "'" + type + "'"}, {"Level", std::to_string(level)}, {"Caption", "'" + name + "'"},
      {"Permission", "255"}, {"AppFlags", "0"}, {"HelpIndex", "0"}, {"AddrUsage", "3"}, {"UseVFlag", "''"},
      {"Name", "'" + name + "'"}, {"UPID", "1"}, {"UUID", "0"}, {"RomAddress", "0"}, {"RamAddress", "0"},
      {"MinValue", "0"}, {"MaxValue", "65535"}, {"DefValue", text ? "''" : "0"}, {"RomBitAddr", "0"},
      {"RamBitAddr", "0"}, {"SetVFlag", "[A ]"}, {"MaxSize", "8"}, {"ChildValue", "0"}};
  // An override replaces a default or adds a key absent from the defaults.
  for (const auto& [key, value] : overrides) keys[key] = value;
  std::string record = "[D ";
  for (const auto& [key, value] : keys) record += "/" + key + " " + value + " ";
  return record + "] ";
}

class ParameterServiceTest : public ServicesFixture {
protected:
  ParameterServiceTest() {
    manager.RegisterStandardClasses();
    server.LogOn();
  }
  ~ParameterServiceTest() override {
    // The devices go first, while the queue and the manager they use still exist.
    devices.reset();
    TFakeStatusService::Running = false;
  }

  // A module named `name` from the text of its dictionary's entries; every parameter record
  // (a named dictionary) becomes a record of that type.
  std::unique_ptr<TModuleItem> Module(const std::string& name, const std::string& entries) {
    auto module = std::make_unique<TModuleItem>();
    module->Name = name;
    TRef<TSLObject> data = StrToObj("[D " + entries + " ]");
    auto* dictionary = CastObj<TSLDictionary>(data.Get());
    // A module without a parameter array, for example one holding only application flags, keeps
    // its dictionary as parsed.
    if (dictionary->Known("ParameterArray")) {
      auto* records = CastObj<TSLArray>(dictionary->GetObjWithName("ParameterArray"));
      for (int32_t i = 0; i < records->GetCount(); ++i) {
        auto* type = CastObj<TSLDictionary>(records->GetObjAtIndex(i));
        // The dictionary's name becomes the record type name that the service looks up as the
        // parameter class.
        type->SetName(type->GetStrWithName("Class"));
        TRef<TSLRecord> record = MakeRef<TSLRecord>(type);
        // Replaces the plain dictionary in the array with a record of that type.
        records->SetObjAtIndex(i, record.Get());
      }
    }
    module->Data = TRef<TSLDictionary>(dictionary);
    return module;
  }

  // A device of `profile` with the given modules, its Talk requests going to the stand-in.
  TDevice& MakeDevice(std::vector<std::unique_ptr<TModuleItem>> modules, const std::string& profile = "Bench",
                      const std::string& name = "Bench1") {
    // The Devices section goes into the configuration only once per fixture, however many devices
    // a test makes.
    if (!configured) configuration.SetKey("Devices", StrToObj(DevicesSection(kBenchProfiles)).Get());
    configured = true;
    // A fresh manager on each call, with the same service classes; it replaces any earlier
    // manager.
    devices = std::make_unique<TDeviceManager>(configuration);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices->RegisterDeviceService("ModuleService", WithTalk<TModuleService>(talkClient));
    devices->RegisterDeviceService("UnitService", DeviceServiceClass<TUnitService>());
    devices->RegisterDeviceService("StatusService", DeviceServiceClass<TFakeStatusService>());
    devices->RegisterDeviceService("ParameterService", WithTalk<TParameterService>(talkClient));
    TDevice& device = devices->CreateDevice(name, profile);
    device.CreateServices();
    if (device.HasService("TalkService"))
      dynamic_cast<TTalkService&>(device.GetService("TalkService")).RequestNode = server.Node()->Number();
    // In a profile without a module service the modules are dropped, which leaves the parameter
    // service with no trees.
    if (device.HasService("ModuleService"))
      for (auto& module : modules) dynamic_cast<TModuleService&>(device.GetService("ModuleService")).AddModule(std::move(module));
    return device;
  }

  TParameterService& Service(TDevice& device) {
    return dynamic_cast<TParameterService&>(device.GetService("ParameterService"));
  }

  // Starts the device while the stand-in drive answers.
  TParameterService& Start(TDevice& device) {
    bool done = false;
    device.StartupServices([&](TDevice&) { done = true; });
    EXPECT_TRUE(Serve([&] { return done; }));
    return Service(device);
  }

  // Serves the main scheduler, answering every request batch, until `condition` holds.
  bool Serve(const std::function<bool()>& condition) {
    // Each step answers at most one waiting batch, then checks the condition.
    return RunUntil([&] {
      if (TMxMessage* request = server.GetMessage()) AnswerBatch(request);
      return condition();
    });
  }

  // The stand-in drive: parameters by UPID in `memory`, requests logged in `frames`.
  void AnswerBatch(TMxMessage* request) {
    std::vector<TBatchCommand> reply;
    for (const TBatchCommand& command : ReadBatch(request, false)) {
      const TBytes& f = command.Frame;
      frames.push_back(f);
      // The UPID is little-endian in bytes 2 and 3: a frame {0x88, 0x00, 0x04, 0x00} gives 4; a
      // frame shorter than four bytes gives -1.
      const int upid = f.size() >= 4 ? f[2] | (f[3] << 8) : -1;
      // A failing UPID gets a nonzero answer number and no frame, for reads and writes alike.
      if (failing.count(upid)) {
        reply.push_back({command.Id, 0x91, {}});
        continue;
      }
      // The answer echoes the command byte with status 0.
      TBytes answer = {f[0], 0};
      if (f[0] == 0x88) {
        // A read returns the stored bytes; an unknown UPID gets an empty entry, so the answer
        // carries no value bytes.
        const TBytes& value = memory[upid];
        answer.insert(answer.end(), value.begin(), value.end());
      } else if (f[0] == 0x89 && !ignoring.count(upid)) {
        memory[upid] = TBytes(f.begin() + 4, f.end());
      }
      reply.push_back({command.Id, 0, answer});
    }
    TMxMessage* message = NewMessage();
    // The reply must be addressed before the request is freed.
    SetReplyTo(*message, *request);
    FreeMessage(request);
    TMessageWriter writer;
    writer.SetMessage(message);
    for (const TBatchCommand& answer : reply) {
      // Each answer carries its id and number in hex; only a successful one adds its length and
      // bytes.
      writer.PutCommand(TalkHex(answer.Id));
      writer.PutParameter(TalkHex(answer.Number));
      if (answer.Number == 0) {
        writer.PutParameter(TalkHex(static_cast<uint32_t>(answer.Frame.size())));
        for (uint8_t byte : answer.Frame) writer.PutParameter(TalkHex(byte));
      }
    }
    server.SendMessage(message);
  }

  // The UPIDs of the requests with command `command`, in order.
  std::vector<int> Sent(uint8_t command) const {
    // Lists the UPIDs in the order sent, repeats included, so a test can check both order and
    // count.
    std::vector<int> upids;
    for (const TBytes& f : frames)
      if (f[0] == command) upids.push_back(f[2] | (f[3] << 8));
    return upids;
  }

  // Runs `body` in a turn of a client of the service; the turn is paused after the body when
  // the body says so, and released when the job continues or notifies the client.
  struct TTurn {
    // Set when the job resumed the client without notifying it.
    bool continued = false;
    // Set when the job notified the client.
    bool notified = false;
    // The text of any failure the body raised; empty when none was raised.
    std::string failure;
  };
  TTurn Turn(TParameterService& service, const std::function<bool(TServiceClient&)>& body) {
    TTurn turn;
    TServiceClient client;
    int step = 0;
    bool released = false;
    client.OnRequest = [&](TServiceClient& c) {
      // On the first request the body runs; returning true means the job still has to resume the
      // turn, so the client is not released yet.
      if (step++ == 0) {
        bool paused = false;
        turn.failure = FailureOf([&] { paused = body(c); });
        if (paused) return;
      } else {
        // The second request follows either a notify, which OnNotify marks, or a plain continue
        // from the job.
        turn.continued = !turn.notified;
      }
      released = true;
      c.Release();
    };
    client.OnNotify = [&](TServiceClient& c, TDeviceService*) {
      turn.notified = true;
      // Continuing after a notify makes the provider call OnRequest a second time, which releases
      // the turn.
      c.Continue();
    };
    client.Connect(service.Provider());
    client.Request();
    EXPECT_TRUE(Serve([&] { return released; }));
    // Disconnecting lets the next turn's client become the current one.
    client.Disconnect();
    return turn;
  }

  TParameterManager manager;
  bool configured = false;
  TMxQueue server;
  std::map<int, TBytes> memory;
  std::set<int> failing;
  // Writes the drive acknowledges but does not keep.
  std::set<int> ignoring;
  // Every request frame received, in order, for Sent.
  std::vector<TBytes> frames;
};

// Enable sets MotorOn, which shows the Motor directory with its children Speed and Inner; Inner
// sets ExtraOn, which shows Extra. Speed carries AppFlags 1, matching the PreLoad value, so Speed
// is read at start. Plain has a UPID but nothing forces its read, and Empty has no UPID.
const std::string kMotorTree =
    "/ApplicationFlags [D /PreLoad 1 ]"
    " /VisibilityFlags [A [D /Type 'B' /Name 'MotorOn' ] [D /Type 'B' /Name 'ExtraOn' ] ]"
    " /ParameterArray [A " +
    P("Bool16", "Enable", 1, {{"UPID", "1"}, {"SetVFlag", "[A 'MotorOn' ]"}}) + P("Directory", "Motor", 1, {{"UseVFlag", "'MotorOn'"}}) +
    P("UInt16", "Speed", 2, {{"UPID", "2"}, {"AppFlags", "1"}}) + P("Bool16", "Inner", 2, {{"UPID", "3"}, {"SetVFlag", "[A 'ExtraOn' ]"}}) +
    P("Directory", "Extra", 1, {{"UseVFlag", "'ExtraOn'"}}) + P("UInt16", "Plain", 1, {{"UPID", "4"}}) +
    P("Directory", "Empty", 1, {{"UPID", "-1"}}) + " ]";

TEST_F(ParameterServiceTest, StartsLoadsTheTreesAndReadsWhatMustBeValid) {
  // Speed's bytes {0x34, 0x12} are little-endian, so it reads back as 0x1234.
  memory = {{1, {1, 0}}, {2, {0x34, 0x12}}, {3, {1, 0}}, {4, {9, 0}}};
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("MOD_A", kMotorTree));
  modules.push_back(Module("MOD_B", "/ParameterArray [A " + P("UInt16", "Other", 1, {{"UPID", "5"}}) + " ]"));
  TDevice& device = MakeDevice(std::move(modules));
  TParameterService& service = Start(device);

  EXPECT_EQ(service.State(), ssStarted);
  EXPECT_EQ(service.TreeNames(), (std::vector<std::string>{"MOD_A", "MOD_B"}));
  // TreeIndex is the position of the node's module: MOD_B is the second, so 1.
  EXPECT_EQ(service.FindParameter("Other")->TreeIndex, 1);
  EXPECT_EQ(service.FindParameter("speed")->Caption, "Speed") << "names are found in any letter case";
  EXPECT_EQ(service.FindParameter("_ROOT"), &service.Root());
  EXPECT_EQ(service.GetAppFlag("PreLoad"), 1);
  // The "PreLoad" node and the flag setters are read once, in pre-order; the rest waits.
  EXPECT_EQ(Sent(0x88), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(service.FindParameter("Speed")->GetIntValue(), 0x1234);
  EXPECT_FALSE(service.FindParameter("Plain")->IsValid());
  EXPECT_EQ(service.JobState(), TParameterService::jsIdle);
  // Without the script classes the start script fails; the service starts all the same.
  EXPECT_FALSE(log.Lines.empty());
  // The values read made the visibility pass run: the setters' flags show their directories.
  EXPECT_TRUE(service.FindParameter("Motor")->Has(pmVisible));
  // Inner read 1, so ExtraOn is set and Extra shows, even though Extra has no value of its own.
  EXPECT_TRUE(service.FindParameter("Extra")->Has(pmVisible));
  TModelItem* rootItem = service.Root().TreeNode();
  ASSERT_NE(rootItem, nullptr);
  EXPECT_EQ(rootItem->Caption(), "Parameters");
  // The parameter root hangs under the device's own tree item.
  EXPECT_EQ(rootItem->Parent(), &device.TreeItem());
  EXPECT_TRUE(service.FindParameter("Motor")->TreeNode()->Shown());
}

TEST_F(ParameterServiceTest, AStartAfterAStopLoadsTheTreeAfresh) {
  memory = {{1, {1, 0}}, {2, {0x34, 0x12}}, {3, {1, 0}}};
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("MOD_A", kMotorTree));
  TDevice& device = MakeDevice(std::move(modules));
  TParameterService& service = Start(device);
  const int count = service.ParameterCount();
  // Stopping takes the parameter root out of the device tree.
  StopDevice(device);
  EXPECT_EQ(service.State(), ssStopped);
  EXPECT_EQ(service.Root().TreeNode()->Parent(), nullptr);
  ui.Boxes.clear();
  Start(device);
  EXPECT_EQ(service.State(), ssStarted);
  EXPECT_TRUE(ui.Boxes.empty()) << ::testing::PrintToString(ui.Boxes);
  // The restart gives the same number of nodes and one tree, not a second copy beside the first.
  EXPECT_EQ(service.ParameterCount(), count);
  EXPECT_EQ(service.TreeNames().size(), 1u);
  EXPECT_EQ(service.Root().TreeNode()->Parent(), &device.TreeItem());
  EXPECT_TRUE(service.FindParameter("Motor")->Has(pmVisible));
}

// A device name with quotes and an at sign must reach the script as the very same text.
TEST_F(ParameterServiceTest, TheStartScriptNamesTheDeviceAsAString) {
  // A quote in the device name cannot end the script's string early.
  TDevice& device = MakeDevice({}, "Bench", "Axis 'X' @1");
  TParameterService& service = Start(device);
  EXPECT_EQ(service.State(), ssStarted);
  ASSERT_NE(service.ScriptContext(), nullptr);
  // The start script defines DeviceName in the service's script context.
  TSLObject* name = service.ScriptContext()->Resolve("DeviceName");
  ASSERT_NE(name, nullptr) << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(CastObj<TSLString>(name)->GetText(), "Axis 'X' @1");
}

// The same tree is loaded for two users; a directory's permission becomes its tree item's
// attribute, and the item shows only to a user the attribute admits.
TEST_F(ParameterServiceTest, DirectoriesShowOnlyToAUserWhoMayReadThem) {
  for (const char* user : {"Service", "Developer"}) {
    std::vector<std::unique_ptr<TModuleItem>> modules;
    modules.push_back(Module("MOD", "/ParameterArray [A " + P("Directory", "ForAll", 1, {{"Permission", "3"}}) +
                                        P("Directory", "ForDevelopers", 1, {{"Permission", "48"}}) + " ]"));
    TDevice& device = MakeDevice(std::move(modules));
    device.SetDeviceVar("UserName", user);
    TParameterService& service = Start(device);
    const bool developer = std::string(user) == "Developer";
    TModelItem* forAll = service.FindParameter("ForAll")->TreeNode();
    TModelItem* forDevelopers = service.FindParameter("ForDevelopers")->TreeNode();
    // Permission 3 gives attribute 0x03 and permission 48 gives 0x30.
    EXPECT_EQ(forAll->Attribute(0), 0x03) << user;
    EXPECT_EQ(forDevelopers->Attribute(0), 0x30) << user;
    EXPECT_EQ(forAll->Shown(), !developer) << user;
    EXPECT_EQ(forDevelopers->Shown(), developer) << user;
    // The visibility pass keeps to the same rule.
    service.UpdateVisibility();
    EXPECT_TRUE(service.FindParameter("ForDevelopers")->Has(pmVisible)) << user;
    EXPECT_EQ(forDevelopers->Shown(), developer) << user;
    // The next user needs a fresh device with fresh services.
    devices.reset();
  }
}

TEST_F(ParameterServiceTest, AFlagSetterWhoseReadFailedCountsAsOff) {
  memory = {{1, {1, 0}}, {3, {1, 0}}};
  // Enable's read fails, so MotorOn must come out off.
  failing = {1};
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("MOD_A", kMotorTree));
  TParameterService& service = Start(MakeDevice(std::move(modules)));
  EXPECT_EQ(service.State(), ssStarted);
  EXPECT_FALSE(service.FindParameter("Enable")->IsValid());
  // With Enable invalid, MotorOn stays off and Motor stays hidden.
  EXPECT_FALSE(service.FindParameter("Motor")->Has(pmVisible));
  EXPECT_TRUE(service.FindParameter("Plain")->Has(pmVisible)) << "the pass ran to its end";
  // An invalid flag setter is not logged as an error.
  for (const std::string& line : log.Lines) EXPECT_EQ(line.find("Parameter not valid"), std::string::npos) << line;
}

// Each case loads a broken module beside a good one. The broken tree yields exactly one message
// box, the good module still loads, and the list and the tree agree.
TEST_F(ParameterServiceTest, AModuleWhoseTreeFailsIsShownAndTheOthersStillLoad) {
  struct Case {
    const char* what;
    std::string tree;
    const char* box;
    std::vector<std::string> listed;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"first record too deep", P("UInt16", "Deep", 2), "TParameterService.LoadTree: can't insert parameter 'Deep' at level 2",
       {}, {"Deep"}},
      {"level 0", P("UInt16", "Flat", 0), "TParameterService.LoadTree: can't insert parameter 'Flat' at level 0", {}, {"Flat"}},
      {"deeper than a byte holds", [] {
         std::string chain;
         // Each directory sits one level below the one before it, so the levels run from 1 to 256.
         for (int level = 1; level <= 256; ++level) chain += P("Directory", "L" + std::to_string(level), level);
         return chain;
       }(),
       "TParameterService.LoadTree: can't insert parameter 'L256' at level 256", {"L255"}, {"L256"}},
      {"a name twice", P("UInt16", "Twice", 1) + P("UInt16", "twice", 1, {{"Caption", "'Second'"}}),
       "String list does not allow duplicates", {"Twice"}, {}},
      {"unknown type", P("Float32", "F", 1), "TParameterManager.GetParameterClass: parameter class with name Float32 doesn't exist",
       {}, {"F"}},
      {"unknown flag", P("UInt16", "U", 1) + P("UInt16", "V", 1, {{"UseVFlag", "'Nowhere'"}}),
       "visibility flag with name 'Nowhere' not found", {"U"}, {"V"}},
  };
  for (const Case& c : cases) {
    ui.Boxes.clear();
    std::vector<std::unique_ptr<TModuleItem>> modules;
    modules.push_back(Module("BROKEN", "/ParameterArray [A " + c.tree + " ]"));
    modules.push_back(Module("GOOD", "/ParameterArray [A " + P("UInt16", "Good", 1, {{"UPID", "-1"}}) + " ]"));
    TParameterService& service = Start(MakeDevice(std::move(modules)));
    // Each case shows exactly one box, holding that case's message.
    EXPECT_EQ(ui.Boxes, std::vector<std::string>{c.box}) << c.what;
    EXPECT_NE(service.FindParameter("Good"), nullptr) << c.what;
    for (const std::string& name : c.listed) EXPECT_NE(service.FindParameter(name), nullptr) << c.what << " " << name;
    for (const std::string& name : c.missing) EXPECT_EQ(service.FindParameter(name), nullptr) << c.what << " " << name;
    // Every listed node is in the tree, and every node's Index is its place in the list.
    int count = 0;
    // The walk skips the root, which ParameterCount includes; hence count + 1.
    service.ForEachParameter([&](TParameter& node, bool&) {
      ++count;
      // A node left out of the name list, or listed twice, would fail this lookup.
      EXPECT_EQ(service.FindParameter(node.Name()), &node) << c.what;
    });
    EXPECT_EQ(count + 1, service.ParameterCount()) << c.what;
    devices.reset();
  }
}

TEST_F(ParameterServiceTest, ATreeWithNothingToReadStillGetsItsVisibility) {
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("MOD", "/VisibilityFlags [A [D /Type 'B' /Name 'Never' ] ]"
                                  " /ParameterArray [A " + P("Directory", "Shown", 1) +
                                      P("Directory", "Hidden", 1, {{"UseVFlag", "'Never'"}}) + " ]"));
  TParameterService& service = Start(MakeDevice(std::move(modules)));
  // No request is sent at start, yet the visibility pass still runs, as the flags below show.
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(service.FindParameter("Shown")->Has(pmVisible));
  EXPECT_FALSE(service.FindParameter("Hidden")->Has(pmVisible));
  EXPECT_FALSE(service.FindParameter("Hidden")->TreeNode()->Shown());
}

// D1, D2 and U3 step down a level each; Top's level 1 climbs back under the root, and Below nests
// under Top.
TEST_F(ParameterServiceTest, RecordsClimbToTheLevelTheyName) {
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("MOD", "/ParameterArray [A " + P("Directory", "D1", 1) + P("Directory", "D2", 2) +
                                      P("UInt16", "U3", 3, {{"UPID", "-1"}}) + P("UInt16", "Top", 1, {{"UPID", "-1"}}) +
                                      P("UInt16", "Below", 2, {{"UPID", "-1"}}) + " ]"));
  TParameterService& service = Start(MakeDevice(std::move(modules)));
  EXPECT_EQ(service.FindParameter("Top")->Parent(), &service.Root());
  EXPECT_EQ(service.FindParameter("Below")->Parent(), service.FindParameter("Top"));
  EXPECT_EQ(service.FindParameter("U3")->Level, 3);
  // The model items mirror the parameter tree's nesting.
  EXPECT_EQ(service.FindParameter("D2")->TreeNode()->Parent(), service.FindParameter("D1")->TreeNode());
}

// Both modules name Same with the value 2, which is allowed; Clash is named with 4 and then 8,
// which is an error.
TEST_F(ParameterServiceTest, ApplicationFlagsMustAgreeAcrossModules) {
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("A", "/ApplicationFlags [D /Same 2 /Clash 4 ]"));
  modules.push_back(Module("B", "/ApplicationFlags [D /Clash 8 /Same 2 /Late 16 ]"));
  TParameterService& service = Start(MakeDevice(std::move(modules)));
  EXPECT_TRUE(log.Has("***ERROR: TParameterService.LoadApplicationFlags: flag with name Clash alreay exists"));
  // The first value of a clashing flag is kept.
  EXPECT_EQ(service.GetAppFlag("Clash"), 4);
  EXPECT_EQ(service.GetAppFlag("Same"), 2);
  EXPECT_EQ(service.GetAppFlag("Late"), 0) << "the flags after the clash are skipped";
  // An unknown flag reads as 0.
  EXPECT_EQ(service.GetAppFlag("Unknown"), 0);
}

TEST_F(ParameterServiceTest, AServiceThatLacksAPartnerLogsWhichAndEntersError) {
  const std::pair<const char*, const char*> cases[] = {
      {"NoTalk", "couldn't start parameter service: talk service not found"},
      {"NoUnits", "couldn't start parameter service: unit service not found"},
      {"NoModules", "couldn't start parameter service: module service not found"},
  };
  // Each profile lacks one partner service; the service must log which one and end in the error
  // state.
  for (const auto& [profile, line] : cases) {
    log.Lines.clear();
    TDevice& device = MakeDevice({}, profile);
    bool done = false;
    device.StartupServices([&](TDevice&) { done = true; });
    // Waits for either the start-up callback or the service's error state, whichever comes first.
    EXPECT_TRUE(Serve([&] { return done || Service(device).State() == ssError; })) << profile;
    EXPECT_EQ(Service(device).State(), ssError) << profile;
    EXPECT_TRUE(log.Has(std::string("***ERROR: ") + line)) << profile;
    devices.reset();
  }
}

// A started bench with the motor tree and three more nodes: NoId without a UPID, WriteOnly with
// AddrUsage 2, and Live with AddrUsage 259.
class ParameterJobs : public ParameterServiceTest {
protected:
  TParameterService& Bench() {
    memory = {{1, {1, 0}}, {2, {7, 0}}, {3, {1, 0}}, {4, {9, 0}}, {5, {3, 0}}, {6, {4, 0}}};
    std::vector<std::unique_ptr<TModuleItem>> modules;
    modules.push_back(Module("MOD_A", kMotorTree));
    modules.push_back(Module("MOD_B", "/ParameterArray [A " + P("UInt16", "NoId", 1, {{"UPID", "-1"}}) +
                                          P("UInt16", "WriteOnly", 1, {{"UPID", "5"}, {"AddrUsage", "2"}}) +
                                          P("UInt16", "Live", 1, {{"UPID", "6"}, {"AddrUsage", "259"}}) + " ]"));
    TParameterService& service = Start(MakeDevice(std::move(modules)));
    // Start-up reads are cleared, so each test sees only its own requests.
    frames.clear();
    return service;
  }
  TParameter& Node(TParameterService& service, const char* name) { return *service.FindParameter(name); }
};

TEST_F(ParameterJobs, OnlyTheCurrentClientInTheRightStateMayUseTheJobs) {
  TParameterService& service = Bench();
  TServiceClient stranger;
  // A client that never connected is not the current client, so the first call is refused.
  EXPECT_EQ(FailureOf([&] { service.PrepareUpdate(stranger); }),
            "TParameterService.PrepareUpdate: caller isn't the current client");
  struct Case {
    const char* what;
    std::function<void(TServiceClient&)> calls;
    const char* failure;
  };
  const Case cases[] = {
      {"execute before prepare", [&](TServiceClient& c) { service.ExecuteUpdate(c); },
       "TParameterService.ExecuteUpdate: not allowed in current state"},
      {"modify request in an update", [&](TServiceClient& c) {
         service.PrepareUpdate(c);
         service.ParameterModify(c, Node(service, "Plain"));
       }, "TParameterService.ParameterModify: not allowed in current state"},
      {"second prepare", [&](TServiceClient& c) {
         service.PrepareModify(c);
         service.PrepareSave(c);
       }, "TParameterService.PrepareSave: not allowed in current state"},
      {"invalidate a node that must stay valid", [&](TServiceClient& c) { service.ParameterInvalidate(c, Node(service, "Speed")); },
       "TParameterService.Invalidate: not allowed for this parameter"},
      {"invalidate a flag setter", [&](TServiceClient& c) { Node(service, "Enable").Invalidate(c); },
       "TParameterService.Invalidate: not allowed for this parameter"},
  };
  for (const Case& c : cases) {
    // The body returns false, so the turn is released at once and its failure text is captured.
    TTurn turn = Turn(service, [&](TServiceClient& client) {
      c.calls(client);
      return false;
    });
    EXPECT_EQ(turn.failure, c.failure) << c.what;
    // Leave the service idle for the next case.
    Turn(service, [&](TServiceClient& client) {
      if (service.JobState() == TParameterService::jsUpdate) service.DiscardUpdate(client);
      if (service.JobState() == TParameterService::jsModify) service.DiscardModify(client);
      return false;
    });
  }
}

TEST_F(ParameterJobs, AnAppliedConfigurationReadsBackEveryWrittenValueEvenOnesThatStayValid) {
  TParameterService& service = Bench();
  // "Speed" is preloaded, so it may never be invalidated; its write is acknowledged and lost.
  ignoring = {2};
  TParameterTreeData data;
  data.Items = {{"Speed", "Speed", "100"}, {"Plain", "Plain", "5"}};
  bool done = false;
  data.SetData(service, [&] { done = true; });
  ASSERT_TRUE(Serve([&] { return done; }));
  // Both values are written, and both are read back afterwards.
  EXPECT_EQ(Sent(0x89), (std::vector<int>{2, 4}));
  EXPECT_EQ(Sent(0x88), (std::vector<int>{2, 4}));
  ASSERT_EQ(data.NotApplied.size(), 1u);
  EXPECT_EQ(data.NotApplied[0].Name, "Speed");
  EXPECT_EQ(data.NotApplied[0].Wanted, "100");
  // The drive kept its 7, so the read-back records the wanted 100 against the found 7.
  EXPECT_EQ(data.NotApplied[0].Found, "7");
  EXPECT_EQ(Node(service, "Speed").GetIntValue(), 7);
  EXPECT_FALSE(Node(service, "Speed").Has(pmUpdateQueued));
}

TEST_F(ParameterJobs, AnUpdateReadsTheInvalidNodesAndSkipsThoseWithNothingToRead) {
  TParameterService& service = Bench();
  TTurn empty = Turn(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    // Speed is valid already, so this queues nothing.
    Node(service, "Speed").RequestUpdate(c);  // valid already
    c.Wait(TParameterService::kStartWait);
    service.ExecuteUpdate(c);
    return true;
  });
  // An empty update sends nothing and resumes the client without notifying it.
  EXPECT_TRUE(empty.continued);
  EXPECT_TRUE(frames.empty());

  failing = {4};
  TTurn turn = Turn(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    for (const char* name : {"Plain", "NoId", "WriteOnly", "Live"}) Node(service, name).RequestUpdate(c);
    // All four nodes count as jobs, though only two of them are read.
    EXPECT_EQ(service.JobCount(), 4);
    c.Wait(TParameterService::kStartWait);
    service.ExecuteUpdate(c);
    return true;
  });
  EXPECT_TRUE(turn.notified);
  // NoId has no UPID and WriteOnly is not read, so only Plain (4) and Live (6) are sent.
  EXPECT_EQ(Sent(0x88), (std::vector<int>{4, 6}));
  EXPECT_FALSE(Node(service, "Plain").IsValid()) << "a failed read leaves the value";
  // Live gets the stored {4, 0}.
  EXPECT_EQ(Node(service, "Live").GetIntValue(), 4);
  for (const char* name : {"Plain", "NoId", "WriteOnly", "Live"})
    EXPECT_FALSE(Node(service, name).Has(pmUpdateQueued)) << name;
}

TEST_F(ParameterJobs, ADiscardedJobTakesItsQueuedMarksAway) {
  TParameterService& service = Bench();
  Turn(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    Node(service, "Plain").RequestUpdate(c);
    service.DiscardUpdate(c);
    return false;
  });
  // The discard clears the queued mark, so the later update queues Plain afresh and reads it just
  // once.
  EXPECT_FALSE(Node(service, "Plain").Has(pmUpdateQueued));
  Turn(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    Node(service, "Plain").RequestUpdate(c);
    c.Wait(TParameterService::kStartWait);
    service.ExecuteUpdate(c);
    return true;
  });
  EXPECT_EQ(Sent(0x88), std::vector<int>{4});
}

TEST_F(ParameterJobs, AModifyWaitsForTheControllerToStopUnlessTheNodeMayChangeWhileItRuns) {
  TParameterService& service = Bench();
  // The fake status service now reports the program as running.
  TFakeStatusService::Running = true;
  ui.Boxes.clear();
  TTurn refused = Turn(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    for (const char* name : {"Plain", "Speed", "Live"}) {
      Node(service, name).SetValueText("11", usMetric);
      Node(service, name).RequestModify(c);
    }
    c.Wait(TParameterService::kStartWait);
    service.ExecuteModify(c);
    return true;
  });
  EXPECT_TRUE(refused.continued);
  // Only Plain gets a box, and nothing at all is written.
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"Plain: Before changing this parameter stop the controller."});
  EXPECT_TRUE(Sent(0x89).empty());
  EXPECT_EQ(service.JobState(), TParameterService::jsIdle);
  // The refused job leaves no queued marks behind.
  for (const char* name : {"Plain", "Speed", "Live"}) EXPECT_FALSE(Node(service, name).Has(pmModifyQueued)) << name;

  TTurn live = Turn(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    Node(service, "Live").RequestModify(c);
    c.Wait(TParameterService::kStartWait);
    service.ExecuteModify(c);
    return true;
  });
  EXPECT_TRUE(live.notified);
  EXPECT_EQ(Sent(0x89), std::vector<int>{6});
  EXPECT_EQ(memory[6], (TBytes{11, 0}));
  EXPECT_EQ(Node(service, "Live").GetIntValue(), 11);
}

TEST_F(ParameterJobs, OnlyAJobThatChangesAValueRecomputesVisibility) {
  TParameterService& service = Bench();
  auto write = [&](const char* name, const char* text) {
    Turn(service, [&](TServiceClient& c) {
      service.PrepareModify(c);
      Node(service, name).SetValueText(text, usMetric);
      Node(service, name).RequestModify(c);
      c.Wait(TParameterService::kStartWait);
      service.ExecuteModify(c);
      return true;
    });
  };
  // The update pass after each turn clears the marks; an unchanged value sets none again.
  write("Speed", "7");
  // Writing Speed's current 7 changes no value, so no change is marked.
  EXPECT_FALSE(service.ValuesChanged());
  // Waits until the provider is idle with no update pending, so the next write starts from a
  // settled state.
  Serve([&] { return service.Provider().State() == TServiceProvider::psIdle && !service.Provider().UpdateRequested(); });
  write("Enable", "Off");
  EXPECT_FALSE(Node(service, "Motor").Has(pmVisible));
  // Speed lies under Motor, so it is hidden with the directory.
  EXPECT_FALSE(Node(service, "Speed").Has(pmVisible)) << "children of a hidden directory are hidden";
  EXPECT_FALSE(Node(service, "Motor").TreeNode()->Shown());
  // Inner is hidden under Motor, so its ExtraOn is not set and Extra hides too.
  EXPECT_FALSE(Node(service, "Extra").Has(pmVisible)) << "a hidden boolean sets no flag";
  EXPECT_FALSE(Node(service, "Extra").TreeNode()->Shown());
  // Turning Enable back on shows Motor again and, through Inner, Extra.
  write("Enable", "On");
  EXPECT_TRUE(Node(service, "Extra").Has(pmVisible));
  EXPECT_TRUE(Node(service, "Motor").TreeNode()->Shown());
}

TEST_F(ParameterServiceTest, WithoutAStatusServiceTheProgramCountsAsStopped) {
  std::vector<std::unique_ptr<TModuleItem>> modules;
  modules.push_back(Module("MOD", "/ParameterArray [A " + P("UInt16", "Plain", 1, {{"UPID", "4"}}) + " ]"));
  TParameterService& service = Start(MakeDevice(std::move(modules), "NoStatus"));
  ASSERT_EQ(service.State(), ssStarted);
  // No status service exists to ask, so this switch has no effect here.
  TFakeStatusService::Running = true;
  TTurn turn = Turn(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    service.FindParameter("Plain")->SetValueText("5", usMetric);
    service.FindParameter("Plain")->RequestModify(c);
    c.Wait(TParameterService::kStartWait);
    service.ExecuteModify(c);
    return true;
  });
  EXPECT_TRUE(turn.notified);
  EXPECT_EQ(memory[4], (TBytes{5, 0}));
}

// A chain of 19 flags logs the recursion error and a chain of 18 does not; in both cases the
// service still starts.
TEST_F(ParameterServiceTest, AFlagChainLongerThanTheRecursionLimitIsLoggedAndTheJobStillEnds) {
  for (int length : {18, 19}) {
    std::string flags = "[A ", records;
    for (int i = 0; i <= length; ++i) flags += "[D /Type 'B' /Name 'F" + std::to_string(i) + "' ] ";
    flags += "]";
    // Each boolean is visible only once the one before it has set its flag: a chain of n needs
    // n + 2 passes, so 18 is the longest that settles within the limit.
    for (int i = 1; i <= length; ++i)
      records += P("Bool16", "B" + std::to_string(i), 1,
                   {{"UPID", std::to_string(i)},
                    {"UseVFlag", "'F" + std::to_string(i - 1) + "'"},
                    {"SetVFlag", "[A 'F" + std::to_string(i) + "' ]"}});
    // B0 has no visibility flag, so it is visible from the first pass and starts the chain by
    // setting F0.
    records += P("Bool16", "B0", 1, {{"UPID", "100"}, {"SetVFlag", "[A 'F0' ]"}});
    memory.clear();
    // Every boolean reads 1, so each one sets its flag as soon as it becomes visible.
    for (int i = 1; i <= length; ++i) memory[i] = {1, 0};
    memory[100] = {1, 0};
    log.Lines.clear();
    std::vector<std::unique_ptr<TModuleItem>> modules;
    modules.push_back(Module("CHAIN", "/VisibilityFlags " + flags + " /ParameterArray [A " + records + " ]"));
    TParameterService& service = Start(MakeDevice(std::move(modules)));
    EXPECT_EQ(service.State(), ssStarted) << length;
    // The error is expected only for the chain of 19.
    EXPECT_EQ(log.Has("***ERROR: Visibility update needs to many recursions!"), length > 18) << length;
    devices.reset();
  }
}

}  // namespace
}  // namespace tolvek::testing
