// The commissioning report gathered in this process from the simulated drive: what it reads
// of a selection or caption directory, and how a gathering ends when the drive is logged out
// or its window goes meanwhile (the tree window frees its report when it closes).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/simulated_drive.h"
#include "comm/service_provider.h"
#include "messages/messages_service.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "scripthost/commissioning_report.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {
namespace {

const std::vector<TProfileRow> kReportProfiles = {
    {"Drive", "Online",
     {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService", "MessagesService"}},
};

class ReportDrive : public SimulatedDrive {
protected:
  ReportDrive() {
    InstallTrees();
    InstallArchives({"Messages.sla"});
    parameterClasses.RegisterStandardClasses();
    // The messages reader is a script of the installation.
    AnnounceScriptClasses(*storage, scripts);
  }
  ~ReportDrive() override {
    report.reset();
    Detach();
  }

  void RegisterServices() override {
    RegisterDriveServices({"TalkService", "ModuleService", "StatusService", "UnitService"});
    devices->RegisterDeviceService("ParameterService", WithTalk<TParameterService>(talkClient));
    devices->RegisterDeviceService("MessagesService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TMessagesService>(device, profile, talkClient, nullptr);
    });
    BindScripts(scripts);
  }

  TDevice& Connect() { return Attach(kReportProfiles, "Drive", {"--motor-events", "50"}); }

  // Logs the device out as the tree window's Logout does: the stop walk, then the delete.
  void Logout(TDevice& device) {
    device.ShutDownServices([this](TDevice& stopped) { devices->DeleteDevice(&stopped); });
  }

  // Starts the report of `device`; `data` and `failure` are filled by its callbacks.
  void StartReport(TDevice& device) {
    report->Start(
        device, [this](TCommissioningData& gathered) { data = std::make_unique<TCommissioningData>(gathered); ++calls; },
        [this](const std::string& reason) {
          failure = reason;
          ++calls;
        });
  }

  const TReportParameter* Row(const std::string& caption) const {
    for (const TReportClassDir& dir : data->ClassDirs)
      for (const TReportParameter& row : dir.Parameters)
        if (row.Caption == caption) return &row;
    return nullptr;
  }

  TParameterManager parameterClasses;
  TScriptHostSystem scripts;
  std::unique_ptr<TCommissioningReport> report = std::make_unique<TCommissioningReport>();
  std::unique_ptr<TCommissioningData> data;
  std::string failure;
  int calls = 0;
};

TEST_F(ReportDrive, SelectionAndCaptionDirectoriesReadAsTheTreeNamesThem) {
  TDevice& device = Connect();
  StartReport(device);
  ASSERT_TRUE(RunUntil([&] { return calls > 0; }, 60000));
  ASSERT_TRUE(data) << failure;
  struct TCase {
    const char* what;
    const char* caption;
    const char* value;
    const char* fallback;  // the default
    bool directory;
  };
  // The demo drive's words: baud rate 3, control mode 0, protocol options 1, input functions 3.
  const TCase cases[] = {
      {"a radio directory names its chosen entry", "Serial baud rate", "115200", "115200", false},
      {"a radio directory on a bit", "Control mode", "Position", "Position", false},
      {"a check directory lists the entries that are on", "Protocol options", "Checksum on every frame",
       "Checksum on every frame", false},
      {"several check entries", "Input functions", "Positive limit switch, Negative limit switch",
       "Positive limit switch, Negative limit switch", false},
      {"a caption directory shows the drive's text", "Axis", "Axis 1", "Axis 1", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TReportParameter* row = Row(c.caption);
    ASSERT_NE(row, nullptr) << c.caption;
    EXPECT_EQ(row->Value, c.value);
    EXPECT_EQ(row->Default, c.fallback);
    EXPECT_EQ(row->Directory, c.directory);
    EXPECT_FALSE(row->NonDefault);
  }
  // The parameter tree's class directories, by caption.
  std::vector<std::string> captions;
  for (const TReportClassDir& dir : data->ClassDirs) captions.push_back(dir.Caption);
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Communication"), captions.end());
}

TEST_F(ReportDrive, ALogoutWhileTheReportIsGatheredEndsItWithAMessage) {
  struct TCase {
    const char* what;
    bool duringParameters;  // else at once, while the messages are read
    bool stopWalk;          // logged out (stop walk, then delete), else deleted at once
  };
  const TCase cases[] = {
      {"logged out at once, while the messages are read", false, true},
      {"logged out while the parameters are read", true, true},
      {"deleted without its stop walk while the parameters are read", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!sim) StartSimulator({});
    TDevice& device = MakeDrive(kReportProfiles, "Drive", "Box1");
    StartDevice(device);
    auto& parameters = dynamic_cast<TParameterService&>(device.GetService("ParameterService"));
    data.reset();
    failure.clear();
    calls = 0;
    StartReport(device);
    if (c.duringParameters)
      ASSERT_TRUE(RunUntil([&] { return parameters.Provider().State() == TServiceProvider::psPaused; }, 60000));
    if (c.stopWalk) Logout(device);
    else devices->DeleteDevice(&device);
    ASSERT_TRUE(RunUntil([&] { return !report->Busy(); }, 30000)) << "the report still waits for a drive that went";
    ASSERT_TRUE(RunUntil([&] { return !devices->DeviceExists("Box1"); }, 30000));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(data) << "a report of a drive that went";
    EXPECT_EQ(failure, "The commissioning report of 'Box1' was not made: the device was logged out.");
    // Nothing of the gone device is touched later either.
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(ReportDrive, TheReportFreedWhileItGathersLeavesTheDriveAlone) {
  TDevice& device = Connect();
  auto& parameters = dynamic_cast<TParameterService&>(device.GetService("ParameterService"));
  StartReport(device);
  ASSERT_TRUE(RunUntil([&] { return parameters.Provider().State() == TServiceProvider::psPaused; }, 60000));
  report.reset();
  // The drive serves others afterwards, and logs out without calling the freed report.
  ASSERT_TRUE(RunUntil([&] { return parameters.Provider().State() == TServiceProvider::psIdle; }, 30000));
  Logout(device);
  ASSERT_TRUE(RunUntil([&] { return !devices->DeviceExists("Drive1"); }, 30000));
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tolvek::testing
