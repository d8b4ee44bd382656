// The Axo drive the service tests talk to: the simulated Axo demo drive on COM1, a device with
// the Talk, module, status, unit, parameter and Axo services as the demo configuration's
// "AxoOnline" profile has them, the installation's Axo definitions and object loader archive,
// the script classes the table writer uses, and helpers to follow the service's exchanges.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "../support/drivesim_process.h"
#include "axo/axo_manager.h"
#include "axo/axo_service.h"
#include "comm/rs_driver.h"
#include "comm/talk_server.h"
#include "curves/object_loader.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {

inline constexpr const char* kAxoDevices = R"([D
  /Profiles [D
    /Axo [D /DeviceType 'Online' /Services [A
      [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
      [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
      [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
      [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
      [D /Name 'AxoService' /Profile 'Devices\ServiceProfiles\Axo' ]
    ] ]
    /NoStatus [D /DeviceType 'Online' /Services [A
      [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
      [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
      [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
      [D /Name 'AxoService' /Profile 'Devices\ServiceProfiles\Axo' ]
    ] ]
    /Bare [D /DeviceType 'Online' /Services [A
      [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
    ] ]
  ]
  /ServiceProfiles [D
    /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] /Status [D /Name 'StatusService' ]
    /Units [D /Name 'UnitService' ] /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ]
    /Axo [D /Name 'AxoService' /Caption 'Axo Controller' /Visible #0 ]
  ]
])";

class AxoDrive : public ServicesFixture {
protected:
  AxoDrive() {
    std::filesystem::create_directories(Root() + "Archives");
    std::filesystem::copy_file(std::string(TOLVEK_BIN_DIR) + "/Archives/ObjectLoader.sla", Root() + "Archives/ObjectLoader.sla");
    axo.LoadDefinitions();
    loaders.LoadInfo(TObjLoaderManager::kInfoUrl);
    parameterClasses.RegisterStandardClasses();
  }

  ~AxoDrive() override {
    devices.reset();
    server.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  static std::string AxoDemoDrive() { return std::string(TOLVEK_BIN_DIR) + "/axo-demo-drive.stx"; }

  // The simulator with the Axo demo drive and `options`, and a started device of `profile`.
  TDevice& Connect(std::vector<std::string> options = {}, const std::string& profile = "Axo") {
    std::filesystem::create_directories(Root() + "ParTrees");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TOLVEK_BIN_DIR) + "/ParTrees"))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::skip_existing);
    if (!announced_) AnnounceScriptClasses(*storage, scripts);
    if (std::find(options.begin(), options.end(), "--drive") == options.end())
      options.insert(options.begin(), {"--drive", AxoDemoDrive()});
    sim = std::make_unique<TSimProcess>(options);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    if (announced_) devices = std::make_unique<TDeviceManager>(configuration);
    else MakeDevices(kAxoDevices);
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
    devices->RegisterDeviceService("AxoService", [this](TDevice& device, TSLDictionary* profile) {
      auto service = std::make_unique<TAxoService>(device, profile, talkClient, &axo);
      service->OnStepSent = [this](uint8_t step) { sent.push_back(step); };
      return service;
    });
    scripts.SetDeviceManager(devices.get());
    scripts.SetTalkServer(server.get());
    scripts.SetTalkClient(&talkClient);
    TDevice& device = devices->CreateDevice("Drive1", profile);
    device.SetDeviceVar("PortName", "COM1");
    announced_ = true;
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    StartDevice(device);
    return device;
  }

  TAxoService& Axo(TDevice& device) { return dynamic_cast<TAxoService&>(device.GetService("AxoService")); }

  // Runs the program until `polls` more status polls were answered.
  bool Polls(TAxoService& service, uint64_t polls) {
    const uint64_t target = service.PollCount() + polls;
    return RunUntil([&] { return service.PollCount() >= target; }, 30000);
  }

  // Runs the program until the service is idle or pausing with nothing pending.
  bool Quiet(TAxoService& service) {
    return RunUntil([&] {
      return (service.Step() == TAxoService::stIdle || service.Step() == TAxoService::stPause) &&
             service.PendingRequests() == 0;
    }, 30000);
  }

  size_t LogLines(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : log.Lines) count += line.find(text) != std::string::npos;
    return count;
  }

  TAxoManager axo;
  TObjLoaderManager loaders;
  TParameterManager parameterClasses;
  TScriptHostSystem scripts;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
  // The steps whose requests went out, in order.
  std::vector<uint8_t> sent;

private:
  bool announced_ = false;  // the script classes and the devices section are there
};

}  // namespace tolvek::testing
