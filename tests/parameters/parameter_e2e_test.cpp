// The parameter service against the simulated drive over the RS link, with the demo drive's
// parameter trees: the whole tree loads, the values the tree depends on are read at start,
// and a value written comes back from the drive; a selection that sets a visibility flag
// shows and hides directories in the device tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "../support/drivesim_process.h"
#include "comm/rs_driver.h"
#include "comm/service_client.h"
#include "comm/talk_server.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "parameter_test_support.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"

namespace tolvek::testing {
namespace {

constexpr const char* kDriveDevices = R"([D
  /Profiles [D /Drive [D /DeviceType 'Online' /Services [A
    [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
    [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
    [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
    [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
    [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
  ] ] ]
  /ServiceProfiles [D
    /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] /Status [D /Name 'StatusService' ]
    /Units [D /Name 'UnitService' ] /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ]
  ]
])";

class ParameterEndToEnd : public ServicesFixture {
protected:
  ~ParameterEndToEnd() override {
    devices.reset();
    server.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  TDevice& Connect() {
    manager.RegisterStandardClasses();
    std::filesystem::create_directories(Root() + "ParTrees");
    // The suite has no data folder of its own: the demo installation is found from the source tree.
    const std::filesystem::path trees =
        std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "install" / "ParTrees";
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string());
    sim = std::make_unique<TSimProcess>(std::vector<std::string>{});
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    MakeDevices(kDriveDevices);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, talkClient);
    });
    devices->RegisterDeviceService("StatusService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TStatusService>(device, profile, talkClient);
    });
    devices->RegisterDeviceService("UnitService", DeviceServiceClass<TUnitService>());
    devices->RegisterDeviceService("ParameterService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TParameterService>(device, profile, talkClient);
    });
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    return device;
  }

  // Runs one job in a client's turn: `prepare` queues, then the job runs to its end.
  void Job(TParameterService& service, const std::function<void(TServiceClient&)>& prepare,
           void (TParameterService::*execute)(TServiceClient&)) {
    TServiceClient client;
    bool released = false;
    int step = 0;
    client.OnRequest = [&](TServiceClient& c) {
      if (step++ == 0) {
        prepare(c);
        c.Wait(TParameterService::kStartWait);
        (service.*execute)(c);
        return;
      }
      released = true;
      c.Release();
    };
    client.OnNotify = [](TServiceClient& c, TDeviceService*) { c.Continue(); };
    client.Connect(service.Provider());
    client.Request();
    ASSERT_TRUE(RunUntil([&] { return released; }));
  }

  TParameterManager manager;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
};

TEST_F(ParameterEndToEnd, DemoTreesLoadReadAndWriteThroughTheSimulatedDrive) {
  TDevice& device = Connect();
  StartDevice(device);
  auto& service = dynamic_cast<TParameterService&>(device.GetService("ParameterService"));
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  EXPECT_TRUE(ui.Boxes.empty()) << ::testing::PrintToString(ui.Boxes);
  EXPECT_EQ(service.TreeNames().size(), 3u);
  EXPECT_GT(service.ParameterCount(), 100);
  EXPECT_GT(service.ClassDirCount(), 0);

  // The motor type is read at start: its custom child sets a flag.
  TParameter& motorType = *service.FindParameter("MotorType");
  ASSERT_TRUE(motorType.IsValid());
  EXPECT_EQ(motorType.GetIntValue(), 0);
  TParameter& dataSheet = *service.FindParameter("MotorDataSheet");
  TParameter& custom = *service.FindParameter("MotorCustom");
  EXPECT_TRUE(dataSheet.Has(pmVisible));
  EXPECT_FALSE(custom.Has(pmVisible));
  EXPECT_FALSE(custom.TreeNode()->Shown());

  // A value written to the drive is read back from it.
  TParameter& pitch = *service.FindParameter("MotorPolePitch");
  EXPECT_FALSE(pitch.IsValid()) << "only what the tree depends on is read at start";
  Job(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    pitch.RequestUpdate(c);
  }, &TParameterService::ExecuteUpdate);
  ASSERT_TRUE(pitch.IsValid());
  EXPECT_EQ(pitch.GetIntValue(), 30000);
  pitch.SetValueText("45", usMetric);
  Job(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    pitch.RequestModify(c);
  }, &TParameterService::ExecuteModify);
  EXPECT_EQ(pitch.GetIntValue(), 45000);
  Job(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    pitch.Invalidate(c);
    EXPECT_FALSE(pitch.IsValid());
    pitch.RequestUpdate(c);
  }, &TParameterService::ExecuteUpdate);
  EXPECT_EQ(pitch.GetIntValue(), 45000);

  // Choosing the custom motor sets its flag: the custom data show, the data sheet hides.
  Job(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    service.FindParameter("MotorTypeCustom")->SetBoolValue(true);
    motorType.RequestModify(c);
  }, &TParameterService::ExecuteModify);
  EXPECT_EQ(motorType.GetIntValue(), 2);
  EXPECT_TRUE(custom.Has(pmVisible));
  EXPECT_TRUE(custom.TreeNode()->Shown());
  EXPECT_FALSE(dataSheet.Has(pmVisible));
  EXPECT_FALSE(dataSheet.TreeNode()->Shown());

  // While the drive's program runs, a node without leave to change then is not written.
  auto& status = dynamic_cast<TStatusService&>(device.GetService("StatusService"));
  status.RequestStart();
  ASSERT_TRUE(RunUntil([&] { return status.IsProgramRunning(); }));
  pitch.SetValueText("50", usMetric);
  Job(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    pitch.RequestModify(c);
  }, &TParameterService::ExecuteModify);
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"Pole pitch: Before changing this parameter stop the controller."});
  EXPECT_EQ(pitch.GetIntValue(), 45000);
}

}  // namespace
}  // namespace tolvek::testing
