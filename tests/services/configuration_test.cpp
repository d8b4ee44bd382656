// Saving and loading drive configurations: the file layout, the save and load runs through
// registered data interfaces, the user's choice of data, parameter tree compatibility, and a
// save interrupted by the death of the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "devices/log_window_manager.h"
#include "devices/configuration_file.h"
#include "devices/data_interface.h"
#include "devices/module_check_dialog.h"
#include "devices/module_service.h"
#include "comm/execute_control.h"
#include "kernel/task.h"
#include "script/sl_array.h"
#include "script/sl_scalar.h"
#include "services_fixture.h"

namespace tolvek::testing {
namespace {

// Each name is split at '_'. The first part and the "V<n>S<n>" part are compared; the second part
// and any text after the version are not. A configuration subversion newer than the module's fails
// unless subversions are ignored. An older one passes. Identical strings always match.
TEST(TreeCompatibility, ComparesFirstPartAndVersionsOnly) {
  const struct {
    const char* Configuration;
    const char* Module;
    bool Match;
    bool MatchIgnoringSubversion;
  } rows[] = {
      {"MOD_B_V3S0", "MOD_A_V3S1", true, true},     // the second part is not compared
      {"MOD_A_V3S1", "MOD_A_V3S1", true, true},
      {"MOD_A_V3S2", "MOD_A_V3S1", false, true},    // a newer configuration subversion
      {"MOD_A_V2S0", "MOD_A_V3S0", false, false},   // versions differ
      {"MOD_A_V3S0_X", "MOD_A_V3S9_Y", true, true}, // the extra text is not compared
      {"MAD_A_V3S0", "MOD_A_V3S0", false, false},
      {"MOD_A", "MOD_A_V3S0", false, false},
      {"MOD_A_3S0", "MOD_A_V3S0", false, false},
      {"MOD_A_V3S", "MOD_A_V3S0", false, false},
      {"MOD_A_VxS0", "MOD_A_VxS0", true, true},     // equal names match whatever they hold
      {"PLAIN", "PLAIN", true, true},
      {"PLAIN", "OTHER", false, false},
  };
  for (const auto& row : rows) {
    // With the third argument true, the subversion numbers are ignored; the version numbers and
    // first parts still count.
    EXPECT_EQ(TreesCompatible(row.Configuration, row.Module, false), row.Match) << row.Configuration << " " << row.Module;
    EXPECT_EQ(TreesCompatible(row.Configuration, row.Module, true), row.MatchIgnoringSubversion)
        << row.Configuration << " " << row.Module;
  }
}

// The root must be a dictionary holding an Info dictionary and an Items array. Each item must be a
// dictionary whose Info has a Type. An item of type 'Parameters' also needs a ParameterTreeData.
// The messages come from the dictionary lookups and casts that fail.
TEST(ConfigurationLayout, RefusesFilesWithoutTheirStructure) {
  const struct {
    const char* Text;
    const char* Message;
  } rows[] = {
      {"[A ]", "Invalid class typecast"},
      {"[D /Items [A ] ]", "TSLDictionary error: no object named Info"},
      {"[D /Info [D ] ]", "TSLDictionary error: no object named Items"},
      {"[D /Info [D ] /Items [D ] ]", "Invalid class typecast"},
      {"[D /Info [D ] /Items [A 1 ] ]", "Invalid class typecast"},
      {"[D /Info [D ] /Items [A [D /Info [D ] ] ] ]", "TSLDictionary error: no object named Type"},
      {"[D /Info [D ] /Items [A [D /Info [D /Type 'Parameters' ] ] ] ]",
       "TSLDictionary error: no object named ParameterTreeData"},
  };
  for (const auto& row : rows)
    ExpectError([&] { ConfigurationItems(StrToObj(row.Text).Get()); }, row.Message);
  // A 'Curve' item needs no ParameterTreeData, so this file passes with both items in their order.
  auto items = ConfigurationItems(
      StrToObj("[D /Info [D ] /Items [A [D /Info [D /Type 'Curve' ] ] [D /Info [D /Type 'Parameters' ] "
               "/ParameterTreeData [D /TreeName 'T_A_V1S0' ] ] ] ]")
          .Get());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(ItemType(*items[0]), "Curve");
  EXPECT_EQ(ParameterTreeName(*items[1]), "T_A_V1S0");
}

// A data interface that keeps named values: saving reads them into items, loading writes them
// back. Each read takes two calls, so a run must honour Repeat.
class TValueInterface : public TDataInterface {
public:
  TValueInterface(const std::string& name, const std::string& type) : TDataInterface(name), type_(type) {}

  // Each interface handles exactly one type, at index 0; any other index throws.
  int TypeCount() override { return 1; }
  std::string TypeName(int index) override {
    if (index != 0) throw EError("index out of bounds");
    return type_;
  }
  int ItemCount() override { return static_cast<int>(Values.size()); }
  // The Name written into the item's Info is what doRead later uses to find the value. Version is
  // always 1, and Path is left empty.
  void InitItem(int index, TDataItem& item) override {
    item.SetType(type_);
    item.Info().SetInt64WithName("Version", 1);
    item.Info().SetStrWithName("Name", Values[static_cast<size_t>(index)].first);
    item.Info().SetStrWithName("Path", "");
  }
  void ExecuteOperation(TDataOperation& operation) override {
    Calls.push_back(operation.Code);
    // The first call of each read only sets Repeat and returns. The service must call again with
    // Repeat true before the value is read, so one read appears twice in Calls.
    if (operation.Code == doRead && !operation.Control.Repeat) {
      operation.Control.Repeat = true;  // finish on the next call
      return;
    }
    // Clearing Repeat tells the run that this operation is done for this item.
    operation.Control.Repeat = false;
    // An operation without an item reads an empty name.
    const std::string name = operation.Item ? operation.Item->Info().GetStrWithName("Name") : "";
    switch (operation.Code) {
      case doRead:
        // Every pair with that name is copied into the item's "Value". With duplicate names, the
        // last one wins.
        for (auto& [key, value] : Values)
          if (key == name) operation.Item->Data().SetInt64WithName("Value", value);
        // The logged text reaches both the run's log window ("read X") and the services log
        // ("***INFO: read Y").
        operation.Control.Log("read " + name);
        break;
      // A load issues all its doPrepare calls before any doWrite, as the expected call list shows.
      // Clearing on each prepare therefore still keeps every value written afterwards, and the
      // values held before the load are replaced, not merged.
      case doPrepare: Values.clear(); break;
      case doWrite: Values.emplace_back(name, operation.Item->Data().GetInt64WithName("Value")); break;
      default: break;
    }
  }

  // The name and value pairs, in order: each one becomes one saved item.
  std::vector<std::pair<std::string, int64_t>> Values;
  // Every operation code received, in call order, including the unfinished first call of each
  // read.
  std::vector<int> Calls;

private:
  std::string type_;
};

// The module check dialog as a user answers it through the list dialog: cancels, or unticks the
// items named; with Later the answer waits until the test gives it.
class TCheckingUserInterface : public TRecordingUserInterface {
public:
  // The dialog is installed as the program's user interface for its own lifetime, so only one can
  // be live in a scope.
  TCheckingUserInterface() { SetUserInterface(this); }
  ~TCheckingUserInterface() override { SetUserInterface(nullptr); }

  void ListDialog(const TListDialogRequest& request, TListAnswer done) override {
    // The offered text records the title, the "all" caption and each item followed by + when
    // ticked or - when not.
    std::string offered = request.Title + " / " + request.AllCaption + ":";
    for (const TListDialogItem& item : request.Items) offered += std::string(" ") + item.Text + (item.Ticked ? "+" : "-");
    Offered.push_back(offered);
    // The answer is kept as a closure over a copy of the request. Cancel and Untick are read when
    // it runs, not when the dialog opens. An item is ticked unless its text is in Untick.
    pending_ = [this, request, done = std::move(done)] {
      if (Cancel) return done(std::nullopt);
      TListDialogAnswer answer;
      for (const TListDialogItem& item : request.Items)
        answer.Ticks.push_back(std::find(Untick.begin(), Untick.end(), item.Text) == Untick.end());
      done(answer);
    };
    if (!Later) Answer();
  }
  // pending_ is emptied before the call, so Pending() is already false while the answer runs.
  // Answer needs a pending dialog.
  void Answer() { std::exchange(pending_, nullptr)(); }
  bool Pending() const { return pending_ != nullptr; }

  bool Cancel = false;
  bool Later = false;
  std::vector<std::string> Untick;
  std::vector<std::string> Offered;

private:
  std::function<void()> pending_;
};

// One offline profile, "Stored", whose only service is a ModuleService built from the "Modules"
// service profile.
constexpr const char* kOfflineDevices = R"([D
  /Profiles [D /Stored [D /DeviceType 'Offline' /Services [A [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ] ] ] ]
  /ServiceProfiles [D /Modules [D /Name 'ModuleService' ] ]
])";

class Configurations : public ServicesFixture {
protected:
  Configurations() {
    MakeDevices(kOfflineDevices);
    // The module service is constructed with the fixture's Talk client, even though the device is
    // offline.
    devices->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, talkClient);
    });
    // The axes hold two values and the curves one, so a full save writes three items: X, Y, then
    // Ramp.
    axes.Values = {{"X", 10}, {"Y", -20}};
    curves.Values = {{"Ramp", 7}};
  }

  // An offline device whose module service knows `moduleNames` (their tree files exist).
  TModuleService& MakeDevice(const std::vector<std::string>& moduleNames = {}) {
    // Tree files are written and the modules added before the device starts, because the service
    // reads each module's tree file then. The data interfaces are registered only after the start.
    TDevice& device = devices->CreateDevice("Stored1", "Stored");
    device.CreateServices();
    auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));
    for (const std::string& name : moduleNames) {
      WriteFile("ParTrees/" + name + ".IN2", "[D /Tree '" + name + "' ]");
      auto module = std::make_unique<TModuleItem>();
      module->Name = name;
      modules.AddModule(std::move(module));
    }
    StartDevice(device);
    EXPECT_EQ(modules.State(), ssStarted);
    modules.RegisterDataInterface(axes);
    modules.RegisterDataInterface(curves);
    return modules;
  }

  // Starts a run with `start` and waits for its end.
  void Run(TModuleService& modules, void (TModuleService::*start)()) {
    // OnRunFinished is replaced on each Run. Afterwards the service must report no operation in
    // progress.
    bool finished = false;
    modules.OnRunFinished = [&](TModuleService&) { finished = true; };
    (modules.*start)();
    ASSERT_TRUE(RunUntil([&] { return finished; }));
    EXPECT_EQ(modules.Operation(), TModuleService::opNone);
  }

  TValueInterface axes{"Axes", "AxisData"};
  TValueInterface curves{"Curves", "CurveData"};
};

// A log window that keeps its lines and tells when it closes.
class TTestLogWindow : public TLogWindow {
public:
  // The window keeps a reference to the caller's vector, which must outlive it; Close appends
  // "closed" to it.
  TTestLogWindow(std::vector<std::string>& lines) : lines_(lines) {}
  std::string Caption() const override { return "log"; }
  void Show() override {}
  void AddLine(const std::string& text) override { lines_.push_back(text); }
  void Close() override { lines_.push_back("closed"); }

private:
  std::vector<std::string>& lines_;
};

TEST_F(Configurations, SavedDataLoadsBackThroughEveryStepInOrder) {
  TModuleService& modules = MakeDevice();
  std::vector<std::string> windowLines;
  // The manager opens one window per run, captioned "Save". Once the run ends, the window is
  // closed and the manager holds none.
  TLogWindowManager windows([&](const std::string& caption, std::function<void()>) {
    windowLines.push_back("open " + caption);
    return std::make_unique<TTestLogWindow>(windowLines);
  });
  modules.SetLogWindowManager(&windows);
  modules.ConfigurationFileName = Root() + "drive.qvc";
  Run(modules, &TModuleService::SaveConfigurationAll);
  modules.SetLogWindowManager(nullptr);
  EXPECT_EQ(windowLines, (std::vector<std::string>{"open Save", "read X", "read Y", "read Ramp", "closed"}));
  EXPECT_EQ(windows.WindowCount(), 0);
  // Axes: begin, two calls for each of X and Y, end. Curves: begin, two calls for Ramp, end.
  EXPECT_EQ(axes.Calls, (std::vector<int>{doBegin, doRead, doRead, doRead, doRead, doEnd}));
  EXPECT_EQ(curves.Calls, (std::vector<int>{doBegin, doRead, doRead, doEnd}));
  EXPECT_TRUE(log.Has("***INFO: read Y"));

  auto saved = StrToObj(ReadFile("drive.qvc"));
  auto* root = CastObj<TSLDictionary>(saved.Get());
  auto* info = CastObj<TSLDictionary>(root->GetObjWithName("Info"));
  EXPECT_EQ(info->GetStrWithName("Type"), "Quarvo configuration");
  EXPECT_EQ(info->GetInt64WithName("Version"), 1);
  // Items follow interface registration order (axes, then curves), so items[1] is Y with -20 and
  // items[2] is Ramp.
  auto items = ConfigurationItems(saved.Get());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(ItemType(*items[2]), "CurveData");
  EXPECT_EQ(items[1]->GetInt64WithName("Value"), -20);

  // The state is changed before the load: "Old" in curves must vanish, because doPrepare clears it
  // before Ramp is written back.
  axes.Values.clear();
  curves.Values = {{"Old", 1}};
  axes.Calls.clear();
  Run(modules, &TModuleService::LoadConfigurationAll);
  EXPECT_EQ(axes.Calls, (std::vector<int>{doBegin, doPrepare, doPrepare, doWrite, doWrite, doEnd}));
  EXPECT_EQ(axes.Values, (std::vector<std::pair<std::string, int64_t>>{{"X", 10}, {"Y", -20}}));
  EXPECT_EQ(curves.Values, (std::vector<std::pair<std::string, int64_t>>{{"Ramp", 7}}));
  // The items read during the load stay with the service: three of them.
  EXPECT_EQ(modules.DataItemCount(), 3);
}

TEST_F(Configurations, TheUsersChoiceDecidesWhatIsSavedAndACancelWritesNothing) {
  TModuleService& modules = MakeDevice();
  TCheckingUserInterface dialog;
  modules.ConfigurationFileName = Root() + "drive.qvc";
  WriteFile("drive.qvc", "previous");

  // A cancelled save leaves the old file's bytes as they were and keeps no items. The interfaces
  // see only begin and end.
  dialog.Cancel = true;
  Run(modules, &TModuleService::SaveConfiguration);
  EXPECT_EQ(ReadFile("drive.qvc"), "previous");
  EXPECT_EQ(modules.DataItemCount(), 0);
  EXPECT_EQ(axes.Calls, (std::vector<int>{doBegin, doEnd}));

  dialog.Cancel = false;
  // Untick stays {"Axes"} for the rest of this test, so the import below also leaves the axes out.
  dialog.Untick = {"Axes"};
  Run(modules, &TModuleService::SaveConfiguration);
  auto items = ReadConfiguration(Root() + "drive.qvc");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(ItemType(*items[0]), "CurveData");

  // Save everything, then import only the curves.
  Run(modules, &TModuleService::SaveConfigurationAll);
  axes.Values.clear();
  curves.Values.clear();
  Run(modules, &TModuleService::LoadConfiguration);
  EXPECT_TRUE(axes.Values.empty());
  EXPECT_EQ(curves.Values.size(), 1u);
  // Each dialog offers every registered interface ticked. The import uses its own title and
  // caption.
  EXPECT_EQ(dialog.Offered, (std::vector<std::string>{"Select the data to be saved. / Save All: Axes+ Curves+",
                                                      "Select the data to be saved. / Save All: Axes+ Curves+",
                                                      "Select the data to be imported. / Import All: Axes+ Curves+"}));
  // A cancelled import writes nothing into the interfaces and keeps no items.
  dialog.Cancel = true;
  Run(modules, &TModuleService::LoadConfiguration);
  EXPECT_TRUE(axes.Values.empty());
  EXPECT_EQ(modules.DataItemCount(), 0);
}

TEST_F(Configurations, ARunWaitsForTheUsersChoiceWithoutBlocking) {
  TModuleService& modules = MakeDevice();
  TCheckingUserInterface dialog;
  dialog.Later = true;
  modules.ConfigurationFileName = Root() + "drive.qvc";
  WriteFile("drive.qvc", "previous");
  bool finished = false;
  modules.OnRunFinished = [&](TModuleService&) { finished = true; };

  // What: the answer given, the file afterwards.
  const struct {
    const char* What;
    bool Cancel;
    std::vector<std::string> Untick;
    std::vector<std::string> Types;  // empty: the file as it was
  } rows[] = {
      {"cancel", true, {}, {}},
      {"curves unticked", false, {"Curves"}, {"AxisData", "AxisData"}},
      {"everything", false, {}, {"AxisData", "AxisData", "CurveData"}},
  };
  // Each row starts a save that stops at the dialog, checks the state while waiting, then answers
  // and compares the item types in the file. An empty list means the file still reads "previous".
  for (const auto& row : rows) {
    finished = false;
    dialog.Cancel = row.Cancel;
    dialog.Untick = row.Untick;
    modules.SaveConfiguration();
    ASSERT_TRUE(RunUntil([&] { return dialog.Pending(); })) << row.What;
    // Other tasks of the scheduler run meanwhile; the run itself stands still.
    int ticks = 0;
    // A separate scheduler task ticking five times shows the loop keeps running while the save
    // waits. The save has issued only doBegin and is still opSave.
    TMxTask ticker;
    ticker.OnExecute = [&](TMxTask& task) {
      if (++ticks == 5) task.Terminate();
    };
    ticker.Start();
    ASSERT_TRUE(RunUntil([&] { return ticks == 5; })) << row.What;
    EXPECT_FALSE(finished) << row.What;
    EXPECT_EQ(modules.Operation(), TModuleService::opSave) << row.What;
    EXPECT_EQ(axes.Calls, std::vector<int>{doBegin}) << row.What;

    dialog.Answer();
    ASSERT_TRUE(RunUntil([&] { return finished; })) << row.What;
    std::vector<std::string> types;
    if (ReadFile("drive.qvc") != "previous")
      for (const auto& item : ReadConfiguration(Root() + "drive.qvc")) types.push_back(ItemType(*item));
    EXPECT_EQ(types, row.Types) << row.What;
    // Cleared so that the next row's check of a lone doBegin holds.
    axes.Calls.clear();
  }
}

TEST_F(Configurations, AServiceThatGoesWhileTheUserChoosesIgnoresTheLateAnswer) {
  TModuleService& modules = MakeDevice();
  TCheckingUserInterface dialog;
  dialog.Later = true;
  modules.ConfigurationFileName = Root() + "drive.qvc";
  modules.SaveConfiguration();
  ASSERT_TRUE(RunUntil([&] { return dialog.Pending(); }));
  // The interfaces and the device go while the dialog is still open. The late answer must then
  // write no file at all.
  modules.UnregisterDataInterface(axes);
  modules.UnregisterDataInterface(curves);
  devices->DeleteDevice(&devices->GetDevice("Stored1"));
  dialog.Answer();
  EXPECT_FALSE(std::filesystem::exists(Root() + "drive.qvc"));
}

TEST_F(Configurations, ABrokenFileImportsNothing) {
  TModuleService& modules = MakeDevice();
  // The second entry of Items is the integer 5, not a dictionary. The whole file is refused before
  // any item is prepared, so the axes keep their two values.
  WriteFile("broken.qvc", "[D /Info [D ] /Items [A [D /Info [D /Type 'AxisData' ] /Value 1 ] 5 ] ]");
  modules.ConfigurationFileName = Root() + "broken.qvc";
  Run(modules, &TModuleService::LoadConfigurationAll);
  EXPECT_EQ(axes.Calls, (std::vector<int>{doBegin, doEnd}));
  EXPECT_EQ(axes.Values.size(), 2u);
  EXPECT_TRUE(log.Has("***ERROR: couldn't load file '" + Root() + "broken.qvc' (Invalid class typecast)"));

  // The directory does not exist. Only the prefix of the error line is matched, because the reason
  // in parentheses comes from the failed write.
  modules.ConfigurationFileName = Root() + "missing/dir/x.qvc";
  Run(modules, &TModuleService::SaveConfigurationAll);
  bool saveError = false;
  for (const std::string& line : log.Lines)
    saveError |= line.rfind("***ERROR: couldn't save file '" + Root() + "missing/dir/x.qvc' (", 0) == 0;
  EXPECT_TRUE(saveError) << ::testing::PrintToString(log.Lines);
}

TEST_F(Configurations, TreesThatMatchNoModuleStopTheImport) {
  // The controller has QVDRIVE_CONTROL at V3S1 and QVMOTION_CURVES at V2S0.
  TModuleService& modules = MakeDevice({"QVDRIVE_CONTROL_V3S1", "QVMOTION_CURVES_V2S0"});
  TValueInterface parameters{"Parameters", "Parameters"};
  modules.RegisterDataInterface(parameters);
  // Builds one Parameters item whose Name and TreeName are both the tree, with the value 3.
  auto item = [](const char* tree) {
    return StrFormat("[D /Info [D /Type 'Parameters' /Name '%s' ] /ParameterTreeData [D /TreeName '%s' ] /Value 3 ]",
                     tree, tree);
  };
  // Both QVDRIVE trees share the first part and version 3 with the controller's but have
  // subversion 2, newer than its 1. Only the curves tree passes the strict comparison, and one
  // incompatible tree stops the whole import.
  WriteFile("newer.qvc", "[D /Info [D ] /Items [A " + std::string(item("QVDRIVE_OTHER_V3S2")) + item("QVMOTION_CURVES_V2S0") +
                             item("QVDRIVE_CONTROL_V3S2") + "] ]");
  modules.ConfigurationFileName = Root() + "newer.qvc";
  Run(modules, &TModuleService::LoadConfigurationAll);
  EXPECT_TRUE(parameters.Values.empty());
  EXPECT_EQ(modules.ConfigurationTrees(),
            (std::vector<std::string>{"QVDRIVE_OTHER_V3S2", "QVMOTION_CURVES_V2S0", "QVDRIVE_CONTROL_V3S2"}));
  EXPECT_EQ(modules.CompatibleTrees(), std::vector<std::string>{"QVMOTION_CURVES_V2S0"});
  // The message lists the controller trees, then the configuration trees, each line ended by '\r'.
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0],
            "The parameter trees in the configuration files are not compatible with the parameter trees into the "
            "controller!\rThis configuration cannot be imported!\r\rController trees: \r\rQVDRIVE_CONTROL_V3S1\r"
            "QVMOTION_CURVES_V2S0\r\rConfiguration trees: \r\rQVDRIVE_OTHER_V3S2\rQVMOTION_CURVES_V2S0\r"
            "QVDRIVE_CONTROL_V3S2\r");

  // Ignoring subversions, all three trees match, so all three items are written and no new message
  // appears.
  Run(modules, &TModuleService::LoadConfigurationAllAnySubversion);
  EXPECT_EQ(parameters.Values.size(), 3u);
  EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST_F(Configurations, InterfacesRegisterOnceAndUnknownItemTypesAreSkipped) {
  TModuleService& modules = MakeDevice();
  ExpectError([&] { modules.RegisterDataInterface(axes); },
              "TModuleService.RegisterDataInterface: interface 'Axes' already registered");
  // Data types are compared without regard to case, both on registration and in FindDataInterface.
  TValueInterface clash{"Clash", "axisdata"};
  ExpectError([&] { modules.RegisterDataInterface(clash); },
              "TModuleService.RegisterDataInterface: data type 'axisdata' already registered");
  EXPECT_EQ(modules.FindDataInterface("AXISDATA"), &axes);
  EXPECT_EQ(modules.FindDataInterface("Other"), nullptr);

  // An interface that names a type nobody handles gets the warning; the run goes on.
  TValueInterface stray{"Stray", "StrayData"};
  stray.Values = {{"S", 1}};
  modules.RegisterDataInterface(stray);
  // Unregistering frees the name, so the same interface can be registered again.
  modules.UnregisterDataInterface(stray);
  modules.RegisterDataInterface(stray);
  // The interface declares "RetypeData" but gives its item the type "Nobody", which no interface
  // handles.
  struct TRetype : TValueInterface {
    using TValueInterface::TValueInterface;
    void InitItem(int index, TDataItem& item) override {
      TValueInterface::InitItem(index, item);
      item.SetType("Nobody");
    }
  } retype{"Retype", "RetypeData"};
  retype.Values = {{"R", 1}};
  modules.RegisterDataInterface(retype);
  modules.ConfigurationFileName = Root() + "x.qvc";
  Run(modules, &TModuleService::SaveConfigurationAll);
  EXPECT_TRUE(log.Has("***WARNING: no data interface found for type with name 'Nobody'"));
  // Five items: X, Y, Ramp, S and R. The item that drew the warning is still written.
  EXPECT_EQ(ReadConfiguration(Root() + "x.qvc").size(), 5u);
  modules.UnregisterDataInterface(retype);
  modules.UnregisterDataInterface(stray);
}

TEST_F(Configurations, AnUnreadableTreeFileCostsOnlyItsModule) {
  TDevice& device = devices->CreateDevice("Stored1", "Stored");
  device.CreateServices();
  auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));
  // The BAD tree file holds an array where a dictionary is read, so only that module loses its
  // data. The service and the device still start, and one message names the file.
  WriteFile("ParTrees/GOOD_A_V1S0.IN2", "[D ]");
  WriteFile("ParTrees/BAD_A_V1S0.IN2", "[A ]");
  TCheckingUserInterface ui;
  for (const char* name : {"GOOD_A_V1S0", "BAD_A_V1S0"}) {
    auto module = std::make_unique<TModuleItem>();
    module->Name = name;
    modules.AddModule(std::move(module));
  }
  StartDevice(device);
  EXPECT_EQ(modules.State(), ssStarted);
  ASSERT_EQ(modules.ModuleCount(), 2);
  EXPECT_TRUE(modules.ModuleAt(0).Data);
  EXPECT_FALSE(modules.ModuleAt(1).Data);
  EXPECT_TRUE(log.Has("***ERROR: couldn't load module 'BAD_A_V1S0' (Invalid class typecast)"));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0], "Parameter tree file '" + Root() + "ParTrees/BAD_A_V1S0.IN2' could not be read (Invalid class "
                         "typecast); the parameters of module 'BAD_A_V1S0' are not available.");
  EXPECT_EQ(device.DeviceState(), dsStarted);
}

// A child process writes one large configuration over the file and is killed while it writes.
TEST(ConfigurationFile, AKilledSaveLeavesThePreviousFileIntact) {
  // A directory named after this process keeps parallel runs apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tolvek_kill_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "drive.qvc").string();
  {
    TStorageManager storage;
    InstallStorage(storage, dir.string() + "/");
    std::vector<std::unique_ptr<TDataItem>> items;
    items.push_back(std::make_unique<TDataItem>());
    items.back()->SetType("AxisData");
    items.back()->Data().SetInt64WithName("Value", 42);
    WriteConfiguration(target, MakeConfiguration(items).Get());
    // Pooled objects are released while this block's storage manager still exists.
    TRefObjManager::Instance().ReleasePool();
  }
  const std::string previous = [&] {
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();

  const pid_t child = ::fork();
  if (child == 0) {
    TStorageManager storage;
    InstallStorage(storage, dir.string() + "/");
    std::vector<std::unique_ptr<TDataItem>> items;
    // 200000 items of 64 characters each make the write take long enough to be caught part way.
    for (int i = 0; i < 200000; ++i) {
      items.push_back(std::make_unique<TDataItem>());
      items.back()->SetType("AxisData");
      items.back()->Data().SetStrWithName("Text", std::string(64, 'x'));
    }
    WriteConfiguration(target, MakeConfiguration(items).Get());
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  // Kill it once its temporary file exists: the write is then under way.
  bool writing = false;
  // The directory is polled for a name starting ".drive.qvc.", the temporary file the write goes
  // through. If none appears within 120 seconds, writing stays false and the test fails, but the
  // child is still killed and reaped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      writing |= entry.path().filename().string().rfind(".drive.qvc.", 0) == 0;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(writing);

  // The target must hold exactly the first save's bytes and still parse as its one item with the
  // value 42.
  std::ifstream in(target, std::ios::binary);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, previous);
  auto items = ConfigurationItems(StrToObj(now).Get());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->GetInt64WithName("Value"), 42);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvek::testing
