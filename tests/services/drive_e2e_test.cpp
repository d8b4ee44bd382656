// The module, status, unit and drive services end to end: a device logged in to the simulated
// drive over the RS link finds its modules, loads their tree files, watches and changes the
// state of the drive's firmware, and refuses a drive it cannot describe.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/simulated_drive.h"
#include "comm/service_client.h"
#include "devices/configuration_file.h"
#include "devices/drive_service.h"
#include "devices/unit_manager.h"

namespace tolvek::testing {
namespace {

// The single profile row that Connect hands to MakeDrive under the name "Drive"; its list holds
// all five services, so the device gets each service that RegisterServices makes known.
const std::vector<TProfileRow> kDriveProfiles = {
    {"Drive", "Online", {"StatusService", "TalkService", "ModuleService", "UnitService", "DriveService"}},
};

// Each test follows the same order: Connect, then StartDevice, then work on the services, and
// usually StopDevice at the end.
class DriveEndToEnd : public SimulatedDrive {
protected:
  void RegisterServices() override {
    // The four standard drive services come from the base fixture; DriveService is registered on
    // its own, so every name in kDriveProfiles resolves to a service class.
    RegisterDriveServices({"TalkService", "ModuleService", "StatusService", "UnitService"});
    devices->RegisterDeviceService("DriveService", DeviceServiceClass<TDriveService>());
  }

  // The simulated drive with `options`, the Talk server with COM1 on it, the demo tree files in
  // the scratch installation, and a device of all five services (not started).
  TDevice& Connect(std::vector<std::string> options = {}) {
    // The tree files go into the scratch installation before the simulator and the device come up,
    // because the module service looks for them during start-up; the missing-tree test shows
    // start-up failing without them.
    InstallTrees();
    StartSimulator(std::move(options));
    return MakeDrive(kDriveProfiles, "Drive");
  }

  template <class T>
  static T& Service(TDevice& device, const char* name) {
    // A reference dynamic_cast throws std::bad_cast when the named service is not a T, so a
    // mismatched registration stops the test instead of giving a null.
    return dynamic_cast<T&>(device.GetService(name));
  }

  // A drive description with the given firmware line and modules, written to the scratch dir.
  std::string Description(const std::string& firmware, const std::string& modules) {
    // An empty `firmware` leaves out any /Firmware entry, which is how the no-firmware test builds
    // its drive; the returned full path is what the --drive option takes.
    WriteFile("drive.stx", "[D /Name 'TEST DRIVE' " + firmware + " /Modules [A " + modules + " ] ]");
    return Root() + "drive.stx";
  }
};

TEST_F(DriveEndToEnd, DemoDriveIsKnownWatchedStartedAndStopped) {
  TDevice& device = Connect();
  StartDevice(device);
  // Printing the recorded log lines on failure shows why the start-up walk did not reach
  // dsStarted.
  ASSERT_EQ(device.DeviceState(), dsStarted) << ::testing::PrintToString(log.Lines);
  auto& modules = Service<TModuleService>(device, "ModuleService");
  auto& status = Service<TStatusService>(device, "StatusService");
  auto& drive = Service<TDriveService>(device, "DriveService");
  auto& units = Service<TUnitService>(device, "UnitService");
  for (const char* name : {"ModuleService", "StatusService", "DriveService", "UnitService"})
    EXPECT_EQ(device.GetService(name).State(), ssStarted) << name;

  // The module order here is the order the later port and motor checks depend on.
  ASSERT_EQ(modules.ModuleCount(), 3);
  const char* names[] = {"QVDRIVE_CONTROL_V3S1", "QVMOTION_CURVES_V2S0", "QVSCOPE_RECORDER_V1S4_DEMO"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(modules.ModuleAt(i).Name, names[i]);
    ASSERT_TRUE(modules.ModuleAt(i).Data);
    EXPECT_EQ(modules.ModuleAt(i).Data->GetStrWithName("ModuleName"), names[i]);
    // Feeding each module's tree data to the unit service is what lets FindDeviceUnit(5) resolve
    // further down.
    units.AddDeviceUnits(*modules.ModuleAt(i).Data);
  }
  // The fourth part of the third module's name ends up in NodeExtra; the V3S1 of the first name
  // gives Version 3 and Subversion 1.
  EXPECT_EQ(modules.ModuleAt(2).NodeExtra, "DEMO");
  EXPECT_EQ(modules.ModuleAt(0).Version, 3);
  EXPECT_EQ(modules.ModuleAt(0).Subversion, 1);
  EXPECT_EQ(modules.GetServiceInfo("ProgramStartAddr"), "8392704");  // flash base + 0x1000

  // Ports and motors gather over the modules, in module order.
  ASSERT_EQ(drive.PortCount(), 4);
  EXPECT_EQ(drive.PortAt(3).Name, "REC");
  EXPECT_EQ(drive.PortAt(3).ID, 10);
  EXPECT_EQ(drive.MotorCount(), 2);
  EXPECT_EQ(drive.FindMotor("qlm2")->Caption, "Linear motor QLM 20");
  EXPECT_EQ(drive.FindDeviceUnitName("CURVE", "Time"), "CurveTime");
  EXPECT_EQ(drive.FindDeviceUnitContainer("QLM1", "Speed"), "Units");
  // Unit lookup is case sensitive: "speed" finds nothing, and neither does an unknown motor such
  // as "NONE".
  EXPECT_EQ(drive.FindDeviceUnitName("QLM1", "speed"), "");
  EXPECT_EQ(drive.FindDeviceUnitName("NONE", "Speed"), "");
  // The same raw value formats differently by unit system: 250 stays "250" in usEnglish but
  // becomes "77" in usImperial.
  EXPECT_EQ(units.FindDeviceUnit(5)->FormatRaw(usEnglish, 250), "250");
  EXPECT_EQ(units.FindDeviceUnit(5)->FormatRaw(usImperial, 250), "77");

  // Watching clients hear of each change of the status word. The first poll may have read the
  // ready word before the watcher connects (the services run on this thread, so this is known
  // here); then only the start below changes it.
  TServiceClient watcher;
  int updates = 0;
  watcher.OnUpdate = [&](TServiceClient&) { ++updates; };
  // This is captured before connecting, so the wait below accepts either a ready word read earlier
  // or at least one update heard after connecting.
  const bool readyBeforeWatching = status.IsReady();
  watcher.Connect(status.Provider());
  ASSERT_TRUE(RunUntil([&] { return status.IsReady() && (readyBeforeWatching || updates > 0); }));
  EXPECT_FALSE(status.IsProgramRunning());
  // Counting from this baseline means the next wait needs an update caused by the start itself,
  // not by the earlier ready change.
  const int readyUpdates = updates;
  status.RequestStart();
  ASSERT_TRUE(RunUntil([&] { return status.IsProgramRunning(); }));
  ASSERT_TRUE(RunUntil([&] { return updates > readyUpdates; }));
  // Once the start has been sent, the request flag is cleared.
  EXPECT_FALSE(status.StartRequested());
  status.RequestStop();
  ASSERT_TRUE(RunUntil([&] { return !status.IsProgramRunning(); }));
  EXPECT_TRUE(status.IsReady());

  // A stop that replaces a start not yet sent: the program never runs.
  status.RequestStart();
  // The stop replaces the start right away, so StartRequested is already false before any polling
  // happens.
  status.RequestStop();
  EXPECT_FALSE(status.StartRequested());
  ASSERT_TRUE(RunUntil([&] { return !status.StopRequested(); }));
  // The request machine must settle back to rsIdle with no errors counted, which shows that
  // dropping the start did not count as an error.
  ASSERT_TRUE(RunUntil([&] { return status.ErrorCount() == 0 && status.RequestState() == TStatusService::rsIdle; }));
  EXPECT_FALSE(status.IsProgramRunning());

  // Stopping the device takes every service it started to ssStopped.
  StopDevice(device);
  EXPECT_EQ(status.State(), ssStopped);
  EXPECT_EQ(modules.State(), ssStopped);
  EXPECT_EQ(drive.State(), ssStopped);
}

TEST_F(DriveEndToEnd, SetupRunsTheInstallationScriptWithDeviceAndFile) {
  TDevice& device = Connect();
  // The setup request runs PackInst/Load.sct from the installation; the no-firmware test runs
  // without this copy and gets an error that names the script.
  std::filesystem::create_directories(Root() + "PackInst");
  std::filesystem::copy_file(std::string(TOLVEK_TEST_DATA_DIR) + "/Load.sct", Root() + "PackInst/Load.sct");
  StartDevice(device);
  auto& status = Service<TStatusService>(device, "StatusService");
  ASSERT_EQ(status.State(), ssStarted);
  // The file extension is checked when the request is made: ".bin" is refused and reported in
  // upper case, and nothing is left pending.
  ExpectError([&] { status.RequestSetup("firmware.bin", false); }, "TStatusService.Setup: unknown file extension .BIN");
  EXPECT_FALSE(status.SetupRequested());
  status.RequestSetup("firmware.H86", false);
  // The script logs an info line with the device name Drive1 and the file it was given.
  ASSERT_TRUE(RunUntil([&] { return log.Has("***INFO: setup Drive1 firmware.H86"); }));
  ASSERT_TRUE(RunUntil([&] { return !status.SetupRequested(); }));
  // Polling goes on after the script.
  ASSERT_TRUE(RunUntil([&] { return status.IsReady(); }));
  // Two requests are queued back to back; seeing b.Hx2 in the log shows that the second one also
  // runs, and that mixed-case extensions are accepted.
  for (const char* name : {"a.gr2", "b.Hx2"}) status.RequestSetup(name, false);
  ASSERT_TRUE(RunUntil([&] { return log.Has("***INFO: setup Drive1 b.Hx2"); }));
  StopDevice(device);
}

TEST_F(DriveEndToEnd, DriveWithoutExecutableFirmwareRefusesStart) {
  // A drive with one module and an empty firmware line, so there is no executable firmware.
  TDevice& device = Connect({"--drive", Description("", "[D /Name 'QVDRIVE' /SubName 'CONTROL' /Version 3 /SubVersion 1 ]")});
  StartDevice(device);
  auto& status = Service<TStatusService>(device, "StatusService");
  auto& modules = Service<TModuleService>(device, "ModuleService");
  ASSERT_EQ(modules.State(), ssStarted);
  EXPECT_EQ(modules.ModuleCount(), 1);
  // Without firmware, ProgramStartAddr is empty.
  EXPECT_EQ(modules.GetServiceInfo("ProgramStartAddr"), "");
  ASSERT_TRUE(RunUntil([&] { return status.IsReady(); }));
  status.RequestStart();
  // A start with no firmware only produces a warning; the request is cleared and the program never
  // runs.
  ASSERT_TRUE(RunUntil([&] { return log.Has("***WARNING: No executable firmware found"); }));
  EXPECT_FALSE(status.StartRequested());
  EXPECT_FALSE(status.IsProgramRunning());

  // Without the set-up script the set-up is dropped and polling goes on.
  status.RequestSetup("firmware.h86", false);
  ASSERT_TRUE(RunUntil([&] { return !status.SetupRequested(); }));
  bool reported = false;
  // Only lines that begin with "***ERROR: " and name Load.sct count as the report.
  for (const std::string& line : log.Lines)
    reported |= line.rfind("***ERROR: ", 0) == 0 && line.find("Load.sct") != std::string::npos;
  EXPECT_TRUE(reported) << ::testing::PrintToString(log.Lines);
  // The line count is taken before the reset, so the check below proves the reset adds no log
  // lines.
  const int before = static_cast<int>(log.Lines.size());
  status.RequestReset();
  ASSERT_TRUE(RunUntil([&] { return !status.ResetRequested(); }));
  ASSERT_TRUE(RunUntil([&] { return status.IsReady() && status.ErrorCount() == 0; }));
  EXPECT_EQ(static_cast<int>(log.Lines.size()), before);
  StopDevice(device);
}

TEST_F(DriveEndToEnd, MissingTreeFilesAreListedTogetherAndTheDeviceFails) {
  // Only QVDRIVE has a demo tree file; MODA and MODB have none, so both must show up in the single
  // message.
  TDevice& device = Connect({"--drive", Description("/Firmware [D /Name 'FW' /Version 1 /SubVersion 0 /StartOffset $100 ]",
                                                    "[D /Name 'MODA' /SubName 'ONE' /Version 1 /SubVersion 0 ] "
                                                    "[D /Name 'QVDRIVE' /SubName 'CONTROL' /Version 3 /SubVersion 1 ] "
                                                    "[D /Name 'MODB' /SubName 'TWO' /Version 2 /SubVersion 5 /Extra 'X' ]")});
  StartDevice(device);
  auto& modules = Service<TModuleService>(device, "ModuleService");
  EXPECT_EQ(modules.State(), ssError);
  EXPECT_EQ(device.DeviceState(), dsError);
  ASSERT_EQ(ui.Boxes.size(), 1u);
  // Missing names follow Name_SubName_VxSy, with _Extra added when there is one, plus .IN2, listed
  // in module order and joined in one box.
  EXPECT_EQ(ui.Boxes[0], "Parameter tree files not found: MODA_ONE_V1S0.IN2, MODB_TWO_V2S5_X.IN2");
}

TEST_F(DriveEndToEnd, ADriveThatStopsAnsweringLosesItsStatusAtTheThirdFailedPoll) {
  TDevice& device = Connect();
  StartDevice(device);
  auto& status = Service<TStatusService>(device, "StatusService");
  ASSERT_TRUE(RunUntil([&] { return status.IsReady(); }));
  // The word is kept from before the simulator stops, so the checks after the failed polls can
  // compare against it.
  const uint32_t word = status.StatusWord();
  sim->Stop();
  // Each failed poll gets the long 60000 limit, since waiting out a timeout is slow.
  ASSERT_TRUE(RunUntil([&] { return status.ErrorCount() >= 1; }, 60000));
  ASSERT_TRUE(RunUntil([&] { return status.ErrorCount() >= 2; }, 60000));
  // After two failures the old status word is still held; only the third clears it to 0 and drops
  // ready.
  EXPECT_EQ(status.StatusWord(), word);
  ASSERT_TRUE(RunUntil([&] { return status.ErrorCount() >= 3; }, 60000));
  EXPECT_EQ(status.StatusWord(), 0u);
  EXPECT_FALSE(status.IsReady());
}

// A data interface of the parameters type, and one for curves, each carrying one value.
class TTypedInterface : public TDataInterface {
public:
  // type_ holds the type name that TypeName returns for its single type.
  explicit TTypedInterface(const std::string& type) : TDataInterface(type), type_(type) {}
  int TypeCount() override { return 1; }
  std::string TypeName(int) override { return type_; }
  int ItemCount() override { return 0; }
  void InitItem(int, TDataItem&) override {}
  // Only doWrite operations are recorded, and only the item's Value, so Written lists exactly the
  // values the module service imported into this interface.
  void ExecuteOperation(TDataOperation& operation) override {
    if (operation.Code == doWrite) Written.push_back(operation.Item->Data().GetInt64WithName("Value"));
  }
  std::vector<int64_t> Written;

private:
  std::string type_;
};

TEST_F(DriveEndToEnd, ParametersAreNotImportedWhileTheFirmwareRuns) {
  // With --running the simulated firmware is already running when the device starts.
  TDevice& device = Connect({"--running"});
  StartDevice(device);
  auto& status = Service<TStatusService>(device, "StatusService");
  auto& modules = Service<TModuleService>(device, "ModuleService");
  ASSERT_TRUE(RunUntil([&] { return status.IsProgramRunning(); }));
  TTypedInterface parameters("Parameters"), curves("Curve");
  modules.RegisterDataInterface(parameters);
  modules.RegisterDataInterface(curves);
  const std::string parameterItem =
      "[D /Info [D /Type 'Parameters' ] /ParameterTreeData [D /TreeName 'QVDRIVE_CONTROL_V3S1' ] /Value 1 ]";
  const std::string curveItem = "[D /Info [D /Type 'Curve' ] /Value 2 ]";
  // The handler is set before LoadConfigurationAll starts the run, and finished is reset on each
  // call; the ASSERT inside the lambda returns from the lambda only.
  const auto load = [&](const std::string& items) {
    WriteFile("running.qvc", "[D /Info [D /Type 'Quarvo configuration' /Version 1 ] /Items [A " + items + " ] ]");
    modules.ConfigurationFileName = Root() + "running.qvc";
    bool finished = false;
    modules.OnRunFinished = [&](TModuleService&) { finished = true; };
    modules.LoadConfigurationAll();
    ASSERT_TRUE(RunUntil([&] { return finished; }));
  };
  // With the parameters item first, nothing is imported into either interface, and one box asks
  // for the controller to be stopped.
  load(parameterItem + curveItem);
  EXPECT_TRUE(parameters.Written.empty());
  EXPECT_TRUE(curves.Written.empty());
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"Stop the controller before importing a parameters configuration!"});
  // With the curve first, the curve value 2 is written before the parameters item is refused, and
  // a second box is added.
  load(curveItem + parameterItem);
  EXPECT_TRUE(parameters.Written.empty());
  EXPECT_EQ(curves.Written, std::vector<int64_t>{2});
  EXPECT_EQ(ui.Boxes.size(), 2u);
  // The interfaces are locals, so they are unregistered before they go out of scope.
  modules.UnregisterDataInterface(parameters);
  modules.UnregisterDataInterface(curves);
  StopDevice(device);
}

}  // namespace
}  // namespace tolvek::testing
