// Parameter configurations against the simulated drive: the file a class directory is saved
// to, loading it back onto a changed drive (flag-setting nodes in a first write turn), drive
// configurations through the module service, compare before applying, and the view client's
// undo, redo and revert.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parameter_drive_fixture.h"
#include "parameters/parameter_client.h"
#include "parameters/parameter_compare.h"
#include "parameters/parameter_tree_data.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace tolvek::testing {
namespace {

// Reads the whole file as bytes so the text compares exactly with the expected string; a file that
// cannot be opened yields an empty string, which then fails the comparison.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds one helper to the drive fixture: reading a class directory, by caption, into a tree-data
// object.
class ParameterConfiguration : public ParameterDriveFixture {
protected:
  // A class directory read into `data`.
  void Get(TParameterService& service, TParameterTreeData& data, const std::string& dir) {
    // An unknown directory name gives null; the assertion reports the name instead of
    // dereferencing it.
    TClassDirParameter* classDir = service.FindClassDir(dir);
    ASSERT_NE(classDir, nullptr) << dir;
    // GetData runs asynchronously; Run drives the scheduler until its completion callback fires.
    Run([&](auto done) { data.GetData(service, *classDir, done); });
  }
};

// Round trip: save the Limits directory, change two of its values on the drive, load the file, and
// expect the saved values back on the drive.
TEST_F(ParameterConfiguration, SavedFileHoldsTheDirectorysValuesAndLoadingRestoresThem) {
  TParameterService& service = Login();
  TParameterTreeData data;
  Get(service, data, "Limits");
  const std::string file = Root() + "limits.cfg";
  // The expected text below declares the record type with its three keys once; every later record
  // reuses it and lists only its values.
  data.SaveToFile(file);
  // Values in SI units (metres, kelvin, seconds), records of one type in key order.
  EXPECT_EQ(FileText(file),
            "[D /ParameterTreeData [D /DataArray [A"
            " [R [D:ParameterData /Caption @0 /Data @0 /Name @0 ] [A 'Negative position limit' '-0.2' 'PosLimitNeg' ] ]"
            " [R @5 [A 'Positive position limit' '0.2' 'PosLimitPos' ] ]"
            " [R @5 [A 'Software position limits' 'On' 'PosLimitsEnable' ] ]"
            " [R @5 [A 'Maximum speed' '2' 'SpeedLimit' ] ]"
            " [R @5 [A 'Maximum acceleration' '50' 'AccLimit' ] ]"
            " [R @5 [A 'Maximum deceleration' '50' 'DecLimit' ] ]"
            " [R @5 [A 'Quick stop deceleration' '200' 'QuickStopDec' ] ]"
            " [R @5 [A 'Current limit' '8' 'CurrentLimit' ] ]"
            " [R @5 [A 'Following error window' '0.002' 'FollowingErrorLimit' ] ]"
            " [R @5 [A 'Following error time' '0.005' 'FollowingErrorTime' ] ]"
            " [R @5 [A 'In-position window' '2E-5' 'InPositionWindow' ] ]"
            " [R @5 [A 'In-position time' '0.002' 'InPositionTime' ] ]"
            " [R @5 [A 'Temperature warning' '343.15' 'TempWarning' ] ]"
            " [R @5 [A 'Temperature shutdown' '358.15' 'TempShutdown' ] ]"
            " [R @5 [A 'Minimum bus voltage [V]' '18' 'BusVoltageMin' ] ]"
            " [R @5 [A 'Maximum bus voltage [V]' '60' 'BusVoltageMax' ] ]"
            " [R @5 [A 'I2t current' '4' 'I2tLimit' ] ]"
            " [R @5 [A 'I2t time constant' '2' 'I2tTime' ] ] ] /TreeName 'QVDRIVE_CONTROL_V3S1' ] ] ");

  // Change two values on the drive, then load the file onto it.
  Write(service, {{"SpeedLimit", "1.5"}, {"PosLimitNeg", "-0.1"}});
  // Confirms the writes reached the drive, so the values read after loading can only have come
  // from the file.
  ASSERT_EQ(ReadBack(service, {"SpeedLimit", "PosLimitNeg"}), (std::vector<std::string>{"1.5", "-0.1"}));
  TParameterTreeData loaded;
  loaded.LoadFromFile(file);
  // Loading must give back the same tree name and the same number of items that were saved.
  EXPECT_EQ(loaded.TreeName, data.TreeName);
  ASSERT_EQ(loaded.Items.size(), data.Items.size());
  // SetData writes every item to the drive and reads each one back; NotApplied lists any value
  // that came back different.
  Run([&](auto done) { loaded.SetData(service, done); });
  EXPECT_TRUE(loaded.NotApplied.empty());
  // The file holds 2 and -0.2, so both values changed above must return to them.
  EXPECT_EQ(ReadBack(service, {"SpeedLimit", "PosLimitNeg"}),
            (std::vector<std::string>{"2", "-0.2"}));
}

// The transcript is on because WrittenUpids reads the frames the drive received.
TEST_F(ParameterConfiguration, LoadingWritesTheFlagSettingNodesInAFirstTurn) {
  TParameterService& service = Login({}, true);
  TParameterTreeData data;
  Get(service, data, "Motor");
  // Changing values first gives the load something to restore; the set includes the motor type and
  // the brake, which set flags.
  Write(service, {{"MotorType", "2"}, {"BrakeInstalled", "On"}, {"EncoderResolution", "0.0005"}});
  // Only writes after this count belong to the load; earlier ones come from Write and from
  // start-up.
  const size_t before = WrittenUpids().size();
  Run([&](auto done) { data.SetData(service, done); });
  EXPECT_TRUE(data.NotApplied.empty());

  std::vector<int> flagSetters, others;
  for (const TParameterDataItem& item : data.Items) {
    TParameter* node = service.FindParameter(item.Name);
    // Nodes without a UPID have no drive value and are never written, so they belong to neither
    // group.
    if (node->UPID < 0) continue;
    (node->Has(pmSetsFlags) ? flagSetters : others).push_back(node->UPID);
  }
  // The Motor directory must hold exactly these two flag setters, or the order check below proves
  // nothing.
  ASSERT_EQ(flagSetters.size(), 2u) << "motor type and brake";
  std::vector<int> written = WrittenUpids();
  // Drops the writes made before the load, leaving exactly the load's writes.
  written.erase(written.begin(), written.begin() + static_cast<long>(before));
  // Each item with a UPID is written exactly once: no item is skipped and none is written twice.
  ASSERT_EQ(written.size(), flagSetters.size() + others.size());
  // The flag setters come first and in item order; the other nodes follow, also in item order.
  EXPECT_EQ(std::vector<int>(written.begin(), written.begin() + 2), flagSetters);
  EXPECT_EQ(std::vector<int>(written.begin() + 2, written.end()), others);
  // The loaded file restores the values saved before the edit: motor type 0 and no brake.
  EXPECT_EQ(ReadBack(service, {"MotorType", "BrakeInstalled"}), (std::vector<std::string>{"0", "Off"}));
}

// Module-service configurations: a full save writes one parameters item per class directory, a
// full load restores values, and a load while the program runs is refused.
TEST_F(ParameterConfiguration, DriveConfigurationCarriesOneParametersItemPerClassDirectory) {
  TParameterService& service = Login();
  auto& modules = dynamic_cast<TModuleService&>(device->GetService("ModuleService"));
  // Starts one module-service run and pumps the scheduler until OnRunFinished fires; the handler
  // is set again on each call so every run has a fresh flag.
  auto run = [&](void (TModuleService::*start)()) {
    bool finished = false;
    modules.OnRunFinished = [&](TModuleService&) { finished = true; };
    (modules.*start)();
    ASSERT_TRUE(RunUntil([&] { return finished; }));
  };
  modules.ConfigurationFileName = Root() + "drive.qvc";
  run(&TModuleService::SaveConfigurationAll);

  // Parses the saved configuration back into objects so single items can be checked.
  TRef<TSLObject> saved = StrToObj(FileText(Root() + "drive.qvc"));
  auto* items = CastObj<TSLArray>(CastObj<TSLDictionary>(saved.Get())->GetObjWithName("Items"));
  std::vector<std::string> names;
  for (int32_t i = 0; i < items->GetCount(); ++i) {
    auto* item = CastObj<TSLDictionary>(items->GetObjAtIndex(i));
    auto* info = CastObj<TSLDictionary>(item->GetObjWithName("Info"));
    // The file may also hold items of other types; only the parameter items are checked.
    if (info->GetStrWithName("Type") != "Parameters") continue;
    names.push_back(info->GetStrWithName("Name"));
    EXPECT_EQ(info->GetInt64WithName("Version"), 2);
    EXPECT_EQ(info->GetStrWithName("Path"), "Configuration");
    EXPECT_TRUE(item->Known("ParameterTreeData")) << names.back();
  }
  std::vector<std::string> dirs;
  // The captions come in the service's order, so the equality below checks both the set of items
  // and their order.
  for (const auto& [caption, dir] : service.ListClassDirs()) dirs.push_back(caption);
  EXPECT_EQ(names, dirs);

  Write(service, {{"SpeedLimit", "1.5"}});
  run(&TModuleService::LoadConfigurationAll);
  // The printed log helps when a load fails without changing the value.
  EXPECT_EQ(ReadBack(service, {"SpeedLimit"}), std::vector<std::string>{"2"}) << ::testing::PrintToString(log.Lines);

  // While the drive's program runs the parameters are not imported.
  Write(service, {{"SpeedLimit", "1.5"}});
  auto& status = dynamic_cast<TStatusService&>(device->GetService("StatusService"));
  status.RequestStart();
  ASSERT_TRUE(RunUntil([&] { return status.IsProgramRunning(); }));
  // Clearing the boxes leaves only messages from the refused load below.
  ui.Boxes.clear();
  run(&TModuleService::LoadConfigurationAll);
  EXPECT_NE(std::find(ui.Boxes.begin(), ui.Boxes.end(),
                      "Stop the controller before importing a parameters configuration!"),
            ui.Boxes.end())
      << ::testing::PrintToString(ui.Boxes);
  // The refused import leaves the value written just before it.
  EXPECT_EQ(ReadBack(service, {"SpeedLimit"}), std::vector<std::string>{"1.5"});
}

// Compare, run against a hand-edited file, yields one row per item; only changed, out-of-range or
// unknown rows count as different, and applying the ticked rows writes only those.
TEST_F(ParameterConfiguration, CompareListsWhatChangedSinceTheFileWasSaved) {
  TParameterService& service = Login();
  TParameterTreeData file;
  Get(service, file, "Limits");
  // A file edited by hand: a value below the minimum, and a name this drive does not know.
  for (TParameterDataItem& item : file.Items)
    if (item.Name == "BusVoltageMin") item.Data = "5";
  file.Items.push_back({"NoSuchParameter", "Gone", "1"});
  // Two drive values now differ from the file and are the rows expected to be ticked.
  Write(service, {{"SpeedLimit", "1.5"}, {"TempWarning", "353.15"}});

  TParameterCompareJob job;
  std::vector<TCompareRow> rows;
  bool done = false;
  // The compare job reads the drive asynchronously and hands all rows to the callback at once.
  job.Start(service, file, [&](std::vector<TCompareRow> result) {
    rows = std::move(result);
    done = true;
  });
  ASSERT_TRUE(RunUntil([&] { return done; }));

  struct Expected {
    const char* what;
    std::string name, first, second;
    TCompareStatus status;
    bool ticked;
  };
  // First is the file's value and Second the drive's; out-of-range and unknown rows come back
  // unticked, so applying the ticked rows skips them.
  const std::vector<Expected> expected = {
      {"changed on the drive", "SpeedLimit", "2 m/s", "1.5 m/s", TCompareStatus::Differs, true},
      {"changed on the drive", "TempWarning", "343.15 K", "353.15 K", TCompareStatus::Differs, true},
      {"below the minimum", "BusVoltageMin", "5", "18", TCompareStatus::OutOfRange, false},
      {"unknown to the drive", "NoSuchParameter", "1", "", TCompareStatus::MissingOnDrive, false},
  };
  std::vector<const TCompareRow*> different;
  for (const TCompareRow& row : rows)
    if (row.Different()) different.push_back(&row);
  // Every other row must match; on failure the CSV shows them all.
  ASSERT_EQ(different.size(), expected.size()) << CompareCsv(rows);
  for (const Expected& e : expected) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const TCompareRow& r) { return r.Name == e.name; });
    ASSERT_NE(row, rows.end()) << e.what;
    EXPECT_EQ(row->First, e.first) << e.what;
    EXPECT_EQ(row->Second, e.second) << e.what;
    EXPECT_EQ(row->Status, e.status) << e.what;
    EXPECT_EQ(row->Ticked, e.ticked) << e.what;
  }
  // Checks the CSV line layout: name, caption, file value, drive value and the status text,
  // separated by semicolons.
  EXPECT_NE(CompareCsv(rows).find("BusVoltageMin;Minimum bus voltage [V];5;18;out of range: Value is too small."),
            std::string::npos)
      << CompareCsv(rows);

  // Applying only the ticked rows restores the drive and leaves the refused value alone.
  TParameterTreeData ticked;
  // Copies the file's items whose rows are ticked; with the rows above that gives SpeedLimit and
  // TempWarning.
  TickedItems(rows, file, ticked);
  ASSERT_EQ(ticked.Items.size(), 2u);
  Run([&](auto done2) { ticked.SetData(service, done2); });
  // The two ticked values return to the file's 2 and 343.15, while BusVoltageMin keeps the drive's
  // 18 rather than the refused 5.
  EXPECT_EQ(ReadBack(service, {"SpeedLimit", "TempWarning", "BusVoltageMin"}),
            (std::vector<std::string>{"2", "343.15", "18"}));
}

// Undo, redo and revert on the view's client: each edit is its own undo step, undo writes in
// reverse order, and a revert counts as a new edit.
TEST_F(ParameterConfiguration, UndoWritesTheEarlierValuesBackInReverseOrder) {
  TParameterService& service = Login({}, true);
  TParameterClient client;
  std::vector<TParameter*> rows;
  TParameter& limits = *service.FindClassDir("Limits");
  for (int i = 0; i < limits.ChildCount(); ++i) rows.push_back(&limits.ChildAt(i));
  // The client works on the rows this returns: every child of the Limits directory.
  client.RowNodes = [&] { return rows; };
  client.Attach(service);
  // A step counts as finished only when the client is idle and its service item has no request
  // pending.
  auto settle = [&] { ASSERT_TRUE(RunUntil([&] { return client.Idle() && !client.TServiceItem::Pending(); })); };
  client.RequestUpdate();
  settle();
  // Records each row's value now as the value RevertAll returns to.
  for (TParameter* node : rows) client.NoteFirstValue(*node);

  const std::vector<std::string> names = {"SpeedLimit", "AccLimit", "TempWarning"};
  const std::vector<std::string> original = ReadBack(service, names);
  const std::vector<std::string> edited = {"1.5", "40", "353.15"};
  for (size_t i = 0; i < names.size(); ++i) {
    // Each edit is settled before the next, so the history gets three entries, one per edit.
    ASSERT_TRUE(client.RequestModify(*service.FindParameter(names[i]), edited[i], usSI));
    settle();
  }
  EXPECT_EQ(ReadBack(service, names), edited);
  ASSERT_EQ(client.UndoHistory().size(), 3u);

  // The writes counted from here are the undos' writes alone.
  const size_t before = WrittenUpids().size();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.Undo());
    settle();
  }
  EXPECT_FALSE(client.CanUndo());
  std::vector<int> written = WrittenUpids();
  written.erase(written.begin(), written.begin() + static_cast<long>(before));
  // The latest edit is undone first, so the UPIDs arrive in reverse order of the edits.
  EXPECT_EQ(written, (std::vector<int>{service.FindParameter("TempWarning")->UPID, service.FindParameter("AccLimit")->UPID,
                                       service.FindParameter("SpeedLimit")->UPID}));
  EXPECT_EQ(ReadBack(service, names), original);

  // After all three undos, redo reapplies the earliest edit, SpeedLimit 1.5.
  ASSERT_TRUE(client.Redo());
  settle();
  EXPECT_EQ(ReadBack(service, {"SpeedLimit"}), std::vector<std::string>{"1.5"});
  // Two undone edits are still left to redo.
  EXPECT_TRUE(client.CanRedo());
  // The return value counts the nodes whose value differs from the recorded first value.
  EXPECT_EQ(client.RevertAll(), 1) << "only the redone edit differs from the first values";
  settle();
  EXPECT_EQ(ReadBack(service, names), original);
  EXPECT_FALSE(client.CanRedo()) << "a new edit ends the redo history";
  client.Detach();
}

}  // namespace
}  // namespace tolvek::testing
