// The variable service's tests against the simulated drive: a device with the demo drive's
// services (Talk, modules, status, units, parameters, variables) over the RS link, an offline
// desk device with modules and variables only, and helpers that run transfers and single Talk
// requests to their end and read the frames the drive received from its transcript.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "../support/drivesim_process.h"
#include "comm/rs_driver.h"
#include "comm/talk_server.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "scripthost/talk_interface.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek::testing {

inline constexpr const char* kDevices = R"([D
  /Profiles [D
    /Drive [D /DeviceType 'Online' /Services [A
      [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
      [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
      [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
      [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
      [D /Name 'VariableService' /Profile 'Devices\ServiceProfiles\Variables' ]
    ] ]
    /Desk [D /DeviceType 'Offline' /Services [A
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
      [D /Name 'VariableService' /Profile 'Devices\ServiceProfiles\Variables' ]
    ] ]
  ]
  /ServiceProfiles [D
    /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] /Status [D /Name 'StatusService' ]
    /Units [D /Name 'UnitService' ] /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ]
    /Variables [D /Name 'VariableService' /Caption 'Variables' /Visible #1 ]
  ]
])";

// The Talk frames the drive received, each as its payload bytes (command first).
inline std::vector<std::vector<int>> ReceivedFrames(const TSimProcess& sim) {
  std::vector<int> bytes;
  std::istringstream words(sim.Line("RX"));
  std::string word;
  while (words >> word) bytes.push_back(std::stoi(word, nullptr, 16));
  std::vector<std::vector<int>> frames;
  for (size_t i = 0; i + 3 <= bytes.size();) {
    if (bytes[i] != 0xA5) {
      ++i;
      continue;
    }
    const size_t length = static_cast<size_t>(bytes[i + 1]);
    if (i + 3 + length > bytes.size()) break;
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i + 3),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + 3 + length));
    i += 3 + length;
  }
  return frames;
}

inline int CountCommand(const std::vector<std::vector<int>>& frames, int command) {
  int count = 0;
  for (const auto& frame : frames)
    if (!frame.empty() && frame[0] == command) ++count;
  return count;
}

class VariableEndToEnd : public ServicesFixture {
protected:
  VariableEndToEnd() {
    parameterClasses.RegisterStandardClasses();
    variableClasses.RegisterStandardClasses();
  }
  ~VariableEndToEnd() override {
    devices.reset();
    server.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  void RegisterServices() {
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
    devices->RegisterDeviceService("VariableService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TVariableService>(device, profile, talkClient);
    });
  }

  TDevice& Connect() {
    std::filesystem::create_directories(Root() + "ParTrees");
    const std::filesystem::path trees =
        std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "install" / "ParTrees";
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string());
    sim = std::make_unique<TSimProcess>(std::vector<std::string>{}, true);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    MakeDevices(kDevices);
    RegisterServices();
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    StartDevice(device);
    return device;
  }

  TVariableService& Variables(TDevice& device) {
    auto& service = dynamic_cast<TVariableService&>(device.GetService("VariableService"));
    EXPECT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
    // The sections from the trees are made by the service's first jobs.
    EXPECT_TRUE(RunUntil([&] { return service.FindDir("Monitor") && service.Provider().State() == TServiceProvider::psIdle; }));
    return service;
  }

  // Marks `vars` for reading (or writing) in one bracket and waits for the transfer's end.
  void Transfer(TVariableService& service, const std::vector<TVarItem*>& vars, bool write = false) {
    const uint64_t before = service.TransferCount();
    service.BeginUpdate();
    for (TVarItem* var : vars) write ? service.RequestWrite(*var) : service.RequestRead(*var);
    service.EndOfUpdate();
    ASSERT_TRUE(RunUntil([&] { return service.TransferCount() > before && !service.TransferRunning() && !service.TransferWanted(); }));
  }

  // One request of the Talk interface, to its end.
  void Talk(TTalkInterfaceImplementation& talk, const std::function<void()>& start) {
    bool done = false;
    talk.SetCompletion([&](uint32_t, TTalkInterfaceImplementation&) { done = true; }, 0);
    start();
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }

  void Wait(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }

  TParameterManager parameterClasses;
  TVariableManager variableClasses;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
};

}  // namespace tolvek::testing
