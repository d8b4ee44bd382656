// Curves and data objects against the simulated drive, through the installation's scripts:
// generated curves written to the object sector and read back equal after the device
// restarted, a configuration that carries curves, a reader that fails without costing the
// user's curves, and the object loader's single callback for a writer that succeeds or fails.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <sstream>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "curves/axo_table.h"
#include "curves/curve_generators.h"
#include "curves_drive.h"
#include "script/sl_dictionary.h"

namespace tolvek::testing {
namespace {

using CurvesEndToEnd = CurvesDrive;

// What a curve is, for comparing one that went to the drive and back.
struct TCurveCopy {
  // Name, curve type and wizard are compared exactly; time and samples are compared within the
  // tolerance given to ExpectSameCurves.
  std::string name, type, wizard;
  double time;
  std::vector<double> samples;
};

// Copies every curve of the service into plain values, in index order, so a list taken before a
// write can still be compared after the service's own curves were deleted or replaced.
std::vector<TCurveCopy> Copies(const TCurveService& service) {
  std::vector<TCurveCopy> copies;
  for (int i = 0; i < service.CurveCount(); ++i) {
    const TCurve& c = service.CurveAt(i);
    copies.push_back({c.Name(), c.CurveType(), c.WizardType(), c.Time(), c.Samples()});
  }
  return copies;
}

// Compares two lists in order: names, types and wizards exactly, each time within `step`, each
// sample within half a step plus 1e-12. With step 1e-6 a sample may differ by 5e-7 plus 1e-12;
// with step 0 the time must match exactly and samples within 1e-12.
void ExpectSameCurves(const std::vector<TCurveCopy>& got, const std::vector<TCurveCopy>& want, double step) {
  // Asserting the count first ends the comparison on a mismatch, so the index loop never reads
  // past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].wizard, want[i].wizard);
    EXPECT_NEAR(got[i].time, want[i].time, step) << want[i].name;
    // Also asserted, so the sample loop stays inside both vectors.
    ASSERT_EQ(got[i].samples.size(), want[i].samples.size()) << want[i].name;
    for (size_t j = 0; j < want[i].samples.size(); ++j)
      EXPECT_NEAR(got[i].samples[j], want[i].samples[j], step / 2 + 1e-12) << want[i].name << " sample " << j;
  }
}

// Adds Lift (Ramp, 64 samples), Swing (Sine, 200) and Move (Point To Point, 1000) in this order,
// so tests can address them by index 0, 1 and 2.
void AddThreeCurves(TCurveService& service) {
  service.AddGeneratedCurve("Lift", "Ramp", "LinPosTime", 0.25, {0, 0.05}, 64);
  service.AddGeneratedCurve("Swing", "Sine", "LinPosTime", 0.5, {0.02, -0.03}, 200);
  // Move's time is not given but computed by PointToPointTime from these limits; the third value,
  // 0.5, is what the read-back Move curve reports as MaxSpeed.
  const TProfileLimits move{0, 0.1, 0.5, 2, 4};
  service.AddGeneratedCurve("Move", "Point To Point", "LinPosTime", PointToPointTime(move), move, 1000);
}

// Writes the three curves, stops and starts the device, and reads them back into an emptied
// service.
TEST_F(CurvesEndToEnd, WrittenCurvesReadBackEqualAfterARestart) {
  TDevice& device = Connect();
  TCurveService& service = Curves(device);
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  AddThreeCurves(service);
  // Taken before the write, so the comparison is against what was handed to the drive.
  const std::vector<TCurveCopy> written = Copies(service);
  Run(service, false);
  ASSERT_EQ(service.LastError(), "") << ::testing::PrintToString(log.Lines);

  StopDevice(device);
  StartDevice(device);
  // The service is looked up again after the restart instead of reusing the earlier reference.
  TCurveService& restarted = Curves(device);
  ASSERT_EQ(restarted.State(), ssStarted);
  // With no curves left, anything present after the read can only have come from the drive.
  restarted.DeleteAllCurves();
  Run(restarted, true);
  ASSERT_EQ(restarted.LastError(), "") << ::testing::PrintToString(log.Lines);
  ExpectSameCurves(Copies(restarted), written, 1e-6);
  EXPECT_EQ(restarted.CurveAt(2).MaxSpeed(), 0.5);
  EXPECT_EQ(restarted.CurveAt(0).Version(), 3);
}

// Starts the simulator from the demo drive description with an object sector already holding two
// curves, then checks that a reset keeps what was written.
TEST_F(CurvesEndToEnd, DeclaredSectorCurvesShowOnTheFirstReadAndOutliveAReset) {
  std::ifstream demo(std::string(TOLVEK_BIN_DIR) + "/demo-drive.stx");
  std::stringstream text;
  text << demo.rdbuf();
  std::string description = text.str();
  // The last closing bracket ends the outer dictionary; inserting before it adds /ObjectSector as
  // one more key of that dictionary.
  const size_t end = description.rfind(']');
  ASSERT_NE(end, std::string::npos);
  // Approach (/Wizard 2, 0 to 0.04, 5 samples) is expected as a Ramp with evenly spaced points,
  // 0.04 / 4 = 0.01 apart; Hand made (/Wizard 1) carries its values directly and is expected as
  // Manual.
  description.insert(end, R"(/ObjectSector [A
      [D /Name 'Approach' /Wizard 2 /Time 0.5 /Start 0 /End 0.04 /Samples 5 ]
      [D /Name 'Hand made' /Wizard 1 /Time 0.002 /Values [A 0.001 -0.000002 3 ] ] ] )");
  WriteFile("curves-drive.stx", description);
  TDevice& device = Connect({"--drive", Root() + "curves-drive.stx"});
  TCurveService& service = Curves(device);
  // Read without any write first, so the curves can only come from the declared sector.
  Run(service, true);
  ASSERT_EQ(service.LastError(), "") << ::testing::PrintToString(log.Lines);
  ExpectSameCurves(Copies(service),
                   {{"Approach", "LinPosTime", "Ramp", 0.5, {0, 0.01, 0.02, 0.03, 0.04}},
                    {"Hand made", "LinPosTime", "Manual", 0.002, {0.001, -0.000002, 3}}},
                   1e-6);
  EXPECT_EQ(service.CurveAt(0).StartPoint(), 0);
  EXPECT_EQ(service.CurveAt(0).EndPoint(), 0.04);

  // A reset clears the drive's RAM but not its object sector.
  service.DeleteAllCurves();
  service.AddGeneratedCurve("Kept", "Minimal Jerk", "LinPosTime", 0.3, {0, 0.01}, 50);
  const std::vector<TCurveCopy> written = Copies(service);
  Run(service, false);
  ASSERT_EQ(service.LastError(), "");
  // The reset is sent as a raw talk command: an actor is borrowed from the client, cleared, given
  // the request, executed, waited for and returned.
  auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
  TTalkActor* actor = talkClient.GetActor();
  actor->Clear();
  talk.Commands.ResetDevice.AddRequest(*actor, 0);
  actor->Execute();
  ASSERT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
  talkClient.ReturnActor(actor);
  // The condition never holds, so RunUntil runs its full 500 and `|| true` keeps the assertion
  // from failing; this only lets time pass for the drive after the reset.
  ASSERT_TRUE(RunUntil([] { return false; }, 500) || true);
  Run(service, true);
  ASSERT_EQ(service.LastError(), "") << ::testing::PrintToString(log.Lines);
  // Compared with the list taken before the write, so Kept must come back from the object sector.
  ExpectSameCurves(Copies(service), written, 1e-6);
}

// Each case installs a reader script that fails in its own way and checks the error text, the
// unchanged curves and the log line.
TEST_F(CurvesEndToEnd, AFailingReadKeepsTheCurvesAndSaysWhy) {
  TDevice& device = Connect();
  TCurveService& service = Curves(device);
  AddThreeCurves(service);
  const std::vector<TCurveCopy> before = Copies(service);
  struct Case {
    const char* what;
    std::string script;
    std::string reason;
  } cases[] = {
      {"reader raises", "[B pop 'the sector is unreadable' raise ]", "the sector is unreadable"},
      {"result not an array", "[B pop 17 ]", "Invalid class typecast"},
      {"curve of another version",
       "[B pop /Info /Type 'NewCurve' /Version 2 /Name 'X' 3 cdict /Data /CurveName 'X' /CurveType 'LinPosTime' "
       "/Data 0.0 1.0 2 carr /WizardInfo /Time 1.0 1 cdict 4 cdict 2 cdict 1 carr ]",
       "TCurve.CreateOpen: unknown type or version!"},
  };
  for (const Case& c : cases) {
    WriteFile("Reader.sct", c.script);
    service.SetReaderScript("Reader.sct");
    // Cleared so the search for "reading curves failed" sees only this case's lines.
    log.Lines.clear();
    Run(service, true);
    EXPECT_NE(service.LastError().find(c.reason), std::string::npos) << c.what << ": " << service.LastError();
    // Step 0: the three curves must be exactly as before the failed read.
    ExpectSameCurves(Copies(service), before, 0);
    bool logged = false;
    for (const std::string& line : log.Lines) logged |= line.find("reading curves failed") != std::string::npos;
    EXPECT_TRUE(logged) << c.what << ::testing::PrintToString(log.Lines);
  }
  // The tree's update bracket was closed each time: a new curve still gets its item.
  service.AddGeneratedCurve("After", "Ramp", "LinPosTime", 1, {0, 1}, 3);
  // The three original curves plus After.
  EXPECT_EQ(service.TreeItem().ChildCount(), 4);
}

// Saves a configuration holding curves and two data objects, changes both, loads it again and
// expects the saved state back.
TEST_F(CurvesEndToEnd, AConfigurationCarriesTheCurvesWithTheirNames) {
  TDevice& device = Connect();
  TCurveService& service = Curves(device);
  auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));
  AddThreeCurves(service);
  const std::vector<TCurveCopy> saved = Copies(service);
  TObjContainer& objects = dynamic_cast<TDataService&>(device.GetService("DataService")).Sector().Objects();
  // Inserted at the end in this order, so the expected item list checks insertion order, not name
  // order.
  for (const char* name : {"Line 2", "Line 1"}) {
    auto table = std::make_unique<TAxoTable>();
    table->SetName(name);
    table->Voltage = 4800;
    objects.InsertObject(objects.ObjectCount(), std::move(table));
  }
  modules.ConfigurationFileName = Root() + "drive.qvc";
  modules.SaveConfigurationAll();
  // Saving runs in the background; the module service reports opNone when it is done.
  ASSERT_TRUE(RunUntil([&] { return modules.Operation() == TModuleService::opNone; }));
  ASSERT_TRUE(Exists("drive.qvc")) << ::testing::PrintToString(log.Lines);
  std::vector<std::string> objectItems;
  // Only data items whose Info has Path "Objects" are collected, in the order the module service
  // lists them.
  for (int i = 0; i < modules.DataItemCount(); ++i) {
    TSLDictionary& info = modules.DataItemAt(i).Info();
    if (info.Known("Path") && info.GetStrWithName("Path") == "Objects") objectItems.push_back(info.GetStrWithName("Name"));
  }
  EXPECT_EQ(objectItems, (std::vector<std::string>{"Line 2", "Line 1"}));
  // Removing one object and replacing the curves means the load has to restore both.
  objects.DeleteObject(0);

  service.DeleteAllCurves();
  service.AddGeneratedCurve("Other", "Ramp", "LinPosTime", 1, {0, 1}, 3);
  modules.LoadConfigurationAll();
  ASSERT_TRUE(RunUntil([&] { return modules.Operation() == TModuleService::opNone; }));
  ExpectSameCurves(Copies(service), saved, 0);
  ASSERT_EQ(objects.ObjectCount(), 2);
  EXPECT_EQ(objects.GetObjectAtIndex(0).Name(), "Line 2");
  EXPECT_EQ(dynamic_cast<TAxoTable&>(objects.GetObjectAtIndex(1)).Voltage, 4800);
}

// A write through the object loader must call back exactly once, and the loader must be back to
// idle with no error text once it has.
TEST_F(CurvesEndToEnd, TheObjectLoaderCallsBackOnceWithTheOutcome) {
  Connect();
  std::unique_ptr<TObjectLoader> loader = loaders.CreateLoader();
  struct TCall {
    uint8_t state;
    std::string error;
  };
  std::vector<TCall> calls;
  // Records state and error text as they are at the moment of the call.
  auto callback = [&](void*, TObjectLoader& l) { calls.push_back({l.State(), l.ErrorText()}); };

  TAxoTable table;
  table.TableName = "Demo";
  // The object handed to the writer is a dictionary with Info and Data, both filled by the table
  // itself.
  TRef<TSLDictionary> object = MakeRef<TSLDictionary>();
  TRef<TSLDictionary> info = MakeRef<TSLDictionary>(), data = MakeRef<TSLDictionary>();
  table.WriteInfo(*info);
  table.WriteData(*data);
  object->SetObjWithName("Info", info.Get());
  object->SetObjWithName("Data", data.Get());

  struct Case {
    const char* what;
    std::string type;
    uint8_t state;
    std::string error;
  } cases[] = {
      {"Axo table through its writer", "AxoTable", TObjectLoader::lsIdle, ""},
      {"other type through the refusing writer", "Curve", TObjectLoader::lsFailed,
       "ObjectWriter: the drive keeps no objects of type AxoTable"},
  };
  for (const Case& c : cases) {
    calls.clear();
    loader->WriteObject(c.type, *object, callback, nullptr, false, "Drive1");
    // Waits for the first call, then waits another 200 so a second call would also be counted
    // before the size check.
    ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }, 30000)) << c.what;
    ASSERT_TRUE(RunUntil([] { return false; }, 200) || true);
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].state, c.state) << c.what;
    EXPECT_NE(calls[0].error.find(c.error), std::string::npos) << c.what << ": " << calls[0].error;
    // Once the callback has run, the loader is idle again with an empty error text, so the outcome
    // can only be read inside the callback.
    EXPECT_EQ(loader->State(), TObjectLoader::lsIdle) << c.what;
    EXPECT_EQ(loader->ErrorText(), "") << c.what;
  }

  // A manager given an empty info dictionary knows no writers, so its loader's write fails and
  // reports the failure through the same single callback.
  TObjLoaderManager noWriters;
  TRef<TSLDictionary> empty = MakeRef<TSLDictionary>();
  noWriters.SetInfo(*empty);
  std::unique_ptr<TObjectLoader> lost = noWriters.CreateLoader();
  calls.clear();
  lost->WriteObject("AxoTable", *object, callback, nullptr, false, "Drive1");
  ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].state, TObjectLoader::lsFailed);
  EXPECT_EQ(calls[0].error, "ObjsWriter does not exists.");
}

}  // namespace
}  // namespace tolvek::testing
