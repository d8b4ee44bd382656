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

#include "../support/simulated_drive.h"
#include "axo/axo_manager.h"
#include "axo/axo_service.h"
#include "curves/object_loader.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {

inline const std::vector<TProfileRow> kAxoProfiles = {
    {"Axo", "Online", {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService", "AxoService"}},
    {"NoStatus", "Online", {"TalkService", "ModuleService", "UnitService", "ParameterService", "AxoService"}},
    {"Bare", "Online", {"TalkService", "ModuleService"}},
};

class AxoDrive : public SimulatedDrive {
protected:
  AxoDrive() {
    InstallArchives({"ObjectLoader.sla"});
    axo.LoadDefinitions();
    loaders.LoadInfo(TObjLoaderManager::kInfoUrl);
    parameterClasses.RegisterStandardClasses();
  }
  ~AxoDrive() override { Detach(); }

  static std::string AxoDemoDrive() { return std::string(TOLVEK_BIN_DIR) + "/axo-demo-drive.stx"; }

  // The simulator with the Axo demo drive and `options`, and a started device of `profile`.
  TDevice& Connect(std::vector<std::string> options = {}, const std::string& profile = "Axo") {
    InstallTrees();
    if (!announced_) AnnounceScriptClasses(*storage, scripts);
    announced_ = true;
    if (std::find(options.begin(), options.end(), "--drive") == options.end())
      options.insert(options.begin(), {"--drive", AxoDemoDrive()});
    return Attach(kAxoProfiles, profile, std::move(options));
  }

  void RegisterServices() override {
    RegisterDriveServices({"TalkService", "ModuleService", "StatusService", "UnitService"});
    devices->RegisterDeviceService("ParameterService", WithTalk<TParameterService>(talkClient));
    devices->RegisterDeviceService("AxoService", [this](TDevice& device, TSLDictionary* profile) {
      auto service = std::make_unique<TAxoService>(device, profile, talkClient, &axo);
      service->OnStepSent = [this](uint8_t step) { sent.push_back(step); };
      return service;
    });
    BindScripts(scripts);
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
  // The steps whose requests went out, in order.
  std::vector<uint8_t> sent;

private:
  bool announced_ = false;  // the script classes are there
};

}  // namespace tolvek::testing
