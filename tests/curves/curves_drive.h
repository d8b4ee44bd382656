// The drive the curve tests talk to: the simulated demo drive on COM1, a device with the
// module, drive, curve and data services, the installation's curve and object loader archives,
// the script classes the curve scripts use, and the curve manager, type list and object loader
// manager as the program makes them at start-up.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "../support/drivesim_process.h"
#include "comm/rs_driver.h"
#include "comm/talk_server.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "curves/data_object.h"
#include "curves/data_service.h"
#include "curves/object_loader.h"
#include "devices/drive_service.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {

inline constexpr const char* kCurveDevices = R"([D
  /Profiles [D
    /Drive [D /DeviceType 'Online' /Services [A
      [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
      [D /Name 'DriveService' /Profile 'Devices\ServiceProfiles\Drive' ]
      [D /Name 'CurveService' /Profile 'Devices\ServiceProfiles\Curves' ]
      [D /Name 'DataService' /Profile 'Devices\ServiceProfiles\Data' ]
    ] ]
  ]
  /ServiceProfiles [D
    /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] /Drive [D /Name 'DriveService' ]
    /Curves [D /Name 'CurveService' /Caption 'Curves' /Visible #1 ]
    /Data [D /Name 'DataService' /Caption 'Objects' /Visible #1 ]
  ]
])";

class CurvesDrive : public ServicesFixture {
protected:
  CurvesDrive() {
    for (const char* archive : {"ZezovOreduro.sla", "ObjectLoader.sla"}) {
      std::filesystem::create_directories(Root() + "Archives");
      std::filesystem::copy_file(std::string(TOLVEK_BIN_DIR) + "/Archives/" + archive, Root() + "Archives/" + archive);
    }
    types.RegisterStandardTypes();
    curves.RegisterStandardWizards();
    curves.LoadCurveTypes(TCurveManager::kCurveTypesUrl);
    curves.LoadCurveInfo(TCurveManager::kCurveInfoUrl);
    loaders.LoadInfo(TObjLoaderManager::kInfoUrl);
  }

  ~CurvesDrive() override {
    devices.reset();
    server.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  TDevice& Connect(const std::vector<std::string>& options = {}) {
    std::filesystem::create_directories(Root() + "ParTrees");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TOLVEK_BIN_DIR) + "/ParTrees"))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::skip_existing);
    AnnounceScriptClasses(*storage, scripts);
    sim = std::make_unique<TSimProcess>(options);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    MakeDevices(kCurveDevices);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, talkClient);
    });
    devices->RegisterDeviceService("DriveService", DeviceServiceClass<TDriveService>());
    devices->RegisterDeviceService("CurveService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TCurveService>(device, profile, &curves);
    });
    devices->RegisterDeviceService("DataService", DeviceServiceClass<TDataService>());
    scripts.SetDeviceManager(devices.get());
    scripts.SetTalkServer(server.get());
    scripts.SetTalkClient(&talkClient);
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    StartDevice(device);
    return device;
  }

  TCurveService& Curves(TDevice& device) { return dynamic_cast<TCurveService&>(device.GetService("CurveService")); }

  // Starts a read or write and waits until the service is idle again.
  void Run(TCurveService& service, bool read) {
    if (read)
      service.ReadCurves();
    else
      service.WriteCurves();
    ASSERT_FALSE(service.IsIdle());
    ASSERT_TRUE(RunUntil([&] { return service.IsIdle(); }, 60000)) << ::testing::PrintToString(log.Lines);
  }

  TEloDataTypeList types;
  TCurveManager curves;
  TObjLoaderManager loaders;
  TScriptHostSystem scripts;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
};

}  // namespace tolvek::testing
