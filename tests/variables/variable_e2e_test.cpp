// The variable service against the simulated drive over the RS link, with the demo drive's
// parameter trees and live signals: the sections made from the trees, one batch per transfer
// (read from the simulator's transcript), live values that move, writes that the drive holds
// (cross-read through the Talk interface), the set-bits write of a boolean, a Float32 round
// trip, and user sections that survive a configuration file. An offline device shows that
// marked requests wait without holding up the service's jobs.
#include <gtest/gtest.h>

#include <algorithm>

#include "variable_test_drive.h"

namespace tolvek::testing {
namespace {

TEST_F(VariableEndToEnd, SectionsFromTheTreesReadInOneBatchAndMoveLive) {
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  auto& parameters = dynamic_cast<TParameterService&>(device.GetService("ParameterService"));

  // One section per class directory that holds live signals, each a system section made from
  // the parameters, its variables named by the parameters' captions.
  std::vector<std::string> names;
  std::vector<TVarItem*> all;
  for (int i = 0; i < service.DirCount(); ++i) {
    TDirItem& dir = service.GetDirItem(i);
    names.push_back(dir.Name);
    EXPECT_EQ(dir.Flags & (dfSystem | dfParameters), dfSystem | dfParameters) << dir.Name;
    ASSERT_NE(parameters.FindClassDir(dir.Name), nullptr) << dir.Name;
    for (int v = 0; v < dir.VarCount(); ++v) all.push_back(&dir.GetVarItem(v));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"I/O", "Monitor", "Curves"})) << ::testing::PrintToString(log.Lines);
  TDirItem& monitor = *service.FindDir("Monitor");
  EXPECT_EQ(monitor.VarCount(), 16);
  TVarItem* position = monitor.FindVar("Actual position");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->AddressText(), "0005:0004");
  EXPECT_STREQ(position->ClassName(), "TSInt32VarItem");
  EXPECT_EQ(position->DisplayMode, "SCALED");
  EXPECT_FALSE(position->IsUser);

  // All of them in one transfer: one batch, one read request per variable on the line.
  const int readsBefore = CountCommand(ReceivedFrames(*sim), 0x30);
  const uint64_t batchesBefore = service.TransferCount();
  Transfer(service, all);
  EXPECT_EQ(service.TransferCount(), batchesBefore + 1);
  Wait(50);
  EXPECT_EQ(CountCommand(ReceivedFrames(*sim), 0x30) - readsBefore, static_cast<int>(all.size()));
  for (TVarItem* var : all) EXPECT_TRUE(var->Valid()) << var->Name();
  EXPECT_NE(position->GetValueText(), "");

  // The live position moves: two reads 200 ms apart differ.
  const std::string first = position->GetData();
  Wait(200);
  Transfer(service, {position});
  EXPECT_NE(position->GetData(), first) << position->GetValueText();
}

TEST_F(VariableEndToEnd, UserVariablesWriteWhatTheDriveHolds) {
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  TDirItem& mine = service.CreateDir("Bench");
  TTalkInterfaceImplementation talk(talkClient, *devices, "Drive1");

  // A UInt16 written by the service is what a single memory read finds, and the other way round.
  TVarItem& word = mine.CreateVar("Word", "UInt16", true);
  word.SetAddressText("1000");
  word.DisplayMode = "DEC";
  word.SetValueText("4660");
  Transfer(service, {&word}, true);
  EXPECT_TRUE(word.Valid());
  Talk(talk, [&] { talk.ReadMemory(0x1000); });
  EXPECT_EQ(talk.GetResult(), 0u);
  EXPECT_EQ(talk.GetData(), 0x1234u);
  Talk(talk, [&] { talk.WriteMemory(0x1000, 0xBEEF); });
  word.DisplayMode = "HEX";
  Transfer(service, {&word});
  EXPECT_EQ(word.GetValueText(), "$BEEF");

  // A boolean goes out as a set-bits request with its bit mask: the word's other bits stay.
  Talk(talk, [&] { talk.WriteMemory(0x1010, 0x0001); });
  TVarItem& flag = mine.CreateVar("Flag", "Bool16", true);
  flag.SetAddressText("1010.5");
  flag.SetValueText("TRUE");
  Transfer(service, {&flag}, true);
  Wait(50);
  const auto frames = ReceivedFrames(*sim);
  ASSERT_EQ(CountCommand(frames, 0x13), 1);
  const std::vector<int> setBits{0x13, 0x10, 0x10, 0x00, 0x20, 0x00, 0x20, 0x00};
  EXPECT_NE(std::find(frames.begin(), frames.end(), setBits), frames.end()) << "address, mask and value";
  Talk(talk, [&] { talk.ReadMemory(0x1010); });
  EXPECT_EQ(talk.GetData(), 0x0021u);

  // A Float32 in the drive's format comes back as written, through another variable.
  TVarItem& out = mine.CreateVar("Out", "Float32", true);
  out.SetAddressText("1020");
  out.DisplayMode = "SCALED";
  out.SetValueText("-12.375");
  Transfer(service, {&out}, true);
  TVarItem& in = mine.CreateVar("In", "Float32", true);
  in.SetAddressText("1020");
  in.DisplayMode = "SCALED";
  Transfer(service, {&in});
  EXPECT_EQ(in.GetValueText(), "-12.375");
}

TEST_F(VariableEndToEnd, UserSectionsSurviveAConfigurationFile) {
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));
  TDirItem& mine = service.CreateDir("Mine");
  TVarItem& flag = mine.CreateVar("Brake released", "Bool16", true);
  flag.SetAddressText("0100.9");
  flag.SetValueText("TRUE");
  TVarItem& label = mine.CreateVar("Label", "String", true);
  dynamic_cast<TStringVarItem&>(label).SetMaxSize(12);
  label.SetAddressText("0200");
  label.SetValueText("Axis left");
  TVarItem& gain = mine.CreateVar("Gain", "SInt32", true);
  gain.SetAddressText("0001:0300");
  gain.DisplayMode = "SCALED";
  gain.Scale = 0.5;
  gain.UnitStr = "mA";
  gain.SetValueText("-21");

  auto run = [&](void (TModuleService::*start)()) {
    bool finished = false;
    modules.OnRunFinished = [&](TModuleService&) { finished = true; };
    (modules.*start)();
    ASSERT_TRUE(RunUntil([&] { return finished; }));
  };
  modules.ConfigurationFileName = Root() + "drive.qvc";
  run(&TModuleService::SaveConfigurationAll);

  service.QueueJob(TVariableJob::jtDeleteSection, "Mine");
  ASSERT_TRUE(RunUntil([&] { return !service.FindDir("Mine") && service.Provider().State() == TServiceProvider::psIdle; }));
  run(&TModuleService::LoadConfigurationAll);
  ASSERT_TRUE(RunUntil([&] { return service.Provider().State() == TServiceProvider::psIdle; }));

  TDirItem* loaded = service.FindDir("Mine");
  ASSERT_NE(loaded, nullptr) << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(loaded->Flags & dfSystem, 0);
  ASSERT_EQ(loaded->VarCount(), 3) << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(loaded->GetVarItem(0).AddressText(), "0100.9");
  EXPECT_EQ(loaded->GetVarItem(0).GetValueText(), "TRUE");
  EXPECT_EQ(loaded->GetVarItem(1).MaxSize, 12u);
  EXPECT_EQ(loaded->GetVarItem(1).GetValueText(), "Axis left");
  EXPECT_EQ(loaded->GetVarItem(2).GetValueText(), "-21.00 mA");
  EXPECT_TRUE(loaded->GetVarItem(2).IsUser);
  EXPECT_NE(service.FindDir("Monitor"), nullptr) << "system sections are not touched by a load";
}

TEST_F(VariableEndToEnd, WithoutATalkServiceRequestsWaitAndJobsGoOn) {
  TDevice& desk = StartDesk();
  auto& service = dynamic_cast<TVariableService&>(desk.GetService("VariableService"));
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  TDirItem& dir = service.CreateDir("Offline");
  TVarItem& var = dir.CreateVar("", "UInt16", true);
  EXPECT_EQ(var.Name(), "UserVar");
  EXPECT_EQ(dir.CreateVar("", "UInt16", true).Name(), "UserVar2");

  service.BeginUpdate();
  service.RequestRead(var);
  service.EndOfUpdate();
  service.QueueJob(TVariableJob::jtCreateSection, "Later");
  ASSERT_TRUE(RunUntil([&] { return service.FindDir("Later") != nullptr; })) << "a job after the waiting transfer";
  EXPECT_TRUE(var.Has(vmReadRequested)) << "the request stays marked";
  EXPECT_TRUE(dir.HasRequests);
  EXPECT_EQ(service.TransferCount(), 0u);
  // The next bracket asks again, and still nothing blocks.
  service.BeginUpdate();
  service.EndOfUpdate();
  service.QueueJob(TVariableJob::jtDeleteSection, "Later");
  ASSERT_TRUE(RunUntil([&] { return service.FindDir("Later") == nullptr; }));
}

}  // namespace
}  // namespace tolvek::testing
