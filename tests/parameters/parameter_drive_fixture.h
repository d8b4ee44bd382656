// A logged-in simulated drive with the demo installation's parameter trees, for the tests of
// parameter configurations, compare and the view's client: the device with its Talk, module,
// status, unit and parameter services over the RS link, and helpers that run one parameter
// job or wait for a configuration's completion.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <filesystem>
#include <functional>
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
#include "devices/unit_manager.h"
#include "devices/unit_service.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "parameters/parameter_tree_data.h"

namespace tolvek::testing {

class ParameterDriveFixture : public ServicesFixture {
protected:
  ~ParameterDriveFixture() override {
    devices.reset();
    server.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // Starts the simulator with `args` and logs the drive in; the services are started.
  TParameterService& Login(std::vector<std::string> args = {}, bool transcript = false) {
    if (manager.ClassCount() == 0) manager.RegisterStandardClasses();
    std::filesystem::create_directories(Root() + "ParTrees");
    const std::filesystem::path trees =
        std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "install" / "ParTrees";
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    sim = std::make_unique<TSimProcess>(std::move(args), transcript);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    if (configured_) devices = std::make_unique<TDeviceManager>(configuration);
    else MakeDevices(R"([D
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
    ])");
    configured_ = true;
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
    device = &devices->CreateDevice("Drive1", "Drive");
    device->SetDeviceVar("PortName", "COM1");
    device->CreateServices();
    auto& talk = dynamic_cast<TTalkService&>(device->GetService("TalkService"));
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    StartDevice(*device);
    auto& service = dynamic_cast<TParameterService&>(device->GetService("ParameterService"));
    EXPECT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
    return service;
  }

  // Ends the device, the Talk server and the simulator, for a second Login.
  void Logout() {
    devices.reset();
    server.reset();
    sim.reset();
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

  // Writes `texts` ("SI" value texts by name) to the drive in one modify job.
  void Write(TParameterService& service, const std::vector<std::pair<std::string, std::string>>& texts) {
    Job(service, [&](TServiceClient& c) {
      service.PrepareModify(c);
      for (const auto& [name, text] : texts) {
        TParameter* node = service.FindParameter(name);
        ASSERT_NE(node, nullptr) << name;
        node->SetValueText(text, usSI);
        node->RequestModify(c);
      }
    }, &TParameterService::ExecuteModify);
  }

  // The drive's value of each node now, read afresh, as "SI" value texts.
  std::vector<std::string> ReadBack(TParameterService& service, const std::vector<std::string>& names) {
    Job(service, [&](TServiceClient& c) {
      service.PrepareUpdate(c);
      for (const std::string& name : names) {
        TParameter* node = service.FindParameter(name);
        node->Invalidate(c);
        node->RequestUpdate(c);
      }
    }, &TParameterService::ExecuteUpdate);
    std::vector<std::string> values;
    for (const std::string& name : names) {
      TParameter* node = service.FindParameter(name);
      values.push_back(node->IsValid() ? SiValueText(*node) : "***");
    }
    return values;
  }

  // GetData or SetData to its completion.
  void Run(const std::function<void(TParameterTreeData::TCompletion)>& start) {
    bool done = false;
    start([&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }

  // The UPIDs of the parameter writes (0x89) the drive received, in order.
  std::vector<int> WrittenUpids() const {
    std::vector<int> bytes;
    std::istringstream hex(sim->Line("RX"));
    std::string pair;
    while (hex >> pair) {
      int byte = 0;
      std::from_chars(pair.data(), pair.data() + pair.size(), byte, 16);
      bytes.push_back(byte);
    }
    std::vector<int> upids;
    // Link frames: 0xA5, payload length, checksum, payload.
    for (size_t i = 0; i + 2 < bytes.size();) {
      if (bytes[i] != 0xA5) {
        ++i;
        continue;
      }
      const size_t length = static_cast<size_t>(bytes[i + 1]);
      const size_t payload = i + 3;
      if (payload + length > bytes.size()) break;
      if (length >= 4 && bytes[payload] == 0x89 && bytes[payload + 1] <= 2)
        upids.push_back(bytes[payload + 2] | (bytes[payload + 3] << 8));
      i = payload + length;
    }
    return upids;
  }

  TParameterManager manager;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
  TDevice* device = nullptr;

private:
  bool configured_ = false;
};

}  // namespace tolvek::testing
