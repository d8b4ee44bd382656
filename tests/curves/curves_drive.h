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

#include "../support/simulated_drive.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "curves/data_object.h"
#include "curves/data_service.h"
#include "curves/object_loader.h"
#include "devices/drive_service.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {

inline const std::vector<TProfileRow> kCurveProfiles = {
    {"Drive", "Online", {"TalkService", "ModuleService", "DriveService", "CurveService", "DataService"}},
};

class CurvesDrive : public SimulatedDrive {
protected:
  CurvesDrive() {
    InstallArchives({"ZezovOreduro.sla", "ObjectLoader.sla"});
    types.RegisterStandardTypes();
    curves.RegisterStandardWizards();
    curves.LoadCurveTypes(TCurveManager::kCurveTypesUrl);
    curves.LoadCurveInfo(TCurveManager::kCurveInfoUrl);
    loaders.LoadInfo(TObjLoaderManager::kInfoUrl);
  }
  ~CurvesDrive() override { Detach(); }

  void RegisterServices() override {
    RegisterDriveServices({"TalkService", "ModuleService"});
    devices->RegisterDeviceService("DriveService", DeviceServiceClass<TDriveService>());
    devices->RegisterDeviceService("CurveService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TCurveService>(device, profile, &curves);
    });
    devices->RegisterDeviceService("DataService", DeviceServiceClass<TDataService>());
    BindScripts(scripts);
  }

  // The simulator with `options` (the demo drive unless they name another) and a started device.
  TDevice& Connect(const std::vector<std::string>& options = {}) {
    InstallTrees();
    AnnounceScriptClasses(*storage, scripts);
    return Attach(kCurveProfiles, "Drive", options);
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
};

}  // namespace tolvek::testing
