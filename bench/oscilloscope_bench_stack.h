// What the oscilloscope benchmarks share: a device logged in to the simulated drive on COM1
// through the whole PC-side stack, with the services the oscilloscope service needs (Talk,
// modules, status, units, variables) and the oscilloscope service itself, and an oscilloscope
// that records the drive's counter signal on as many channels as asked.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "kernel/scheduler.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_service.h"
#include "platform/main_loop.h"
#include "platform/user_interface.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "talk_bench_stack.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek::bench {

class TOsciStack {
public:
  // `simOptions` go to the simulated drive after its baud rate.
  TOsciStack(int baud, std::vector<std::string> simOptions) : sim_(WithBaud(baud, std::move(simOptions))) {
    // The demo installation beside the simulator: its parameter trees name the drive's modules.
    const std::string bin = std::filesystem::path(SimPath()).parent_path().string() + "/";
    ::setenv("TOLVEK_HOME", bin.c_str(), 1);
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    // Questions get their default answers, without a word on standard error.
    ui_.SetQuiet(true);
    SetUserInterface(&ui_);
    storage_ = std::make_unique<TStorageManager>();
    InstallStorage(*storage_, bin);
    server_ = std::make_unique<TTalkServer>();
    server_->RegisterPort("COM1", std::make_unique<TRsDriver>(1, static_cast<uint32_t>(baud)));
    client_.RegisterStandardPatterns();
    classes_.RegisterStandardClasses();
    configuration_.SetKey("Devices", TSLObjectText().StrToObj(kDevices).Get());
    devices_ = std::make_unique<TDeviceManager>(configuration_);
    devices_->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices_->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("StatusService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TStatusService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("UnitService", DeviceServiceClass<TUnitService>());
    devices_->RegisterDeviceService("VariableService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TVariableService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("OsciService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TOsciService>(device, profile, client_, &manager_);
    });
    TDevice& device = devices_->CreateDevice("Drive", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server_->RequestQueue().Node()->Number();
    talk.ControlNode = server_->ControlQueue().Node()->Number();
    Talk = &talk;
    bool started = false;
    device.StartupServices([&](TDevice&) { started = true; });
    Service = &dynamic_cast<TOsciService&>(device.GetService("OsciService"));
    if (!loop_.RunUntil([&] { return started; }, 30000) || Service->State() != ssStarted)
      throw std::runtime_error("the oscilloscope service did not start");
    if (!loop_.RunUntil([&] { return Service->DriveReady(); }, 30000)) throw std::runtime_error("the drive is not ready");
  }
  ~TOsciStack() {
    devices_.reset();
    server_.reset();
    storage_.reset();
    SetUserInterface(nullptr);
    ::unsetenv("TOLVEK_PORT_COM1");
  }
  TOsciStack(const TOsciStack&) = delete;
  TOsciStack& operator=(const TOsciStack&) = delete;

  // The counter on channels 0 .. channels-1 (4 bytes each, or 2 for the low word), `n` samples
  // one base time apart, no trigger.
  TOsciClient& CounterScope(int channels, int64_t n, int32_t size) {
    TOsciClient& scope = Service->CreateOscilloscope("Bench", nullptr);
    for (int c = 0; c < channels; ++c) {
      TChannelSettings& ch = scope.UserSettings.Channels.at(static_cast<size_t>(c));
      ch.ChannelOn = true;
      ch.VarName = "Counter";
      ch.VarRamAddr = 0x052000;
      ch.VarSize = size;
      ch.VarType = size == 4 ? 3 : 2;
      scope.DisplaySettings.Axis(c).Visible = true;
    }
    scope.UserSettings.NrOfSamples = n;
    scope.UserSettings.RecTime = static_cast<double>(n - 1) * Service->BaseTime();
    return scope;
  }

  TOsciService* Service = nullptr;
  TBasicTalkService* Talk = nullptr;
  THeadlessMainLoop& Loop() { return loop_; }

private:
  static std::vector<std::string> WithBaud(int baud, std::vector<std::string> options) {
    options.insert(options.begin(), {"--baud", std::to_string(baud)});
    return options;
  }

  static constexpr const char* kDevices =
      "[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A "
      "[D /Name 'TalkService' /Profile 'Devices\\ServiceProfiles\\Talk' ] "
      "[D /Name 'ModuleService' /Profile 'Devices\\ServiceProfiles\\Modules' ] "
      "[D /Name 'StatusService' /Profile 'Devices\\ServiceProfiles\\Status' ] "
      "[D /Name 'UnitService' /Profile 'Devices\\ServiceProfiles\\Units' ] "
      "[D /Name 'VariableService' /Profile 'Devices\\ServiceProfiles\\Variables' ] "
      "[D /Name 'OsciService' /Profile 'Devices\\ServiceProfiles\\Oscilloscope' ] ] ] ] "
      "/ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] "
      "/Status [D /Name 'StatusService' ] /Units [D /Name 'UnitService' ] "
      "/Variables [D /Name 'VariableService' ] /Oscilloscope [D /Name 'OsciService' /Caption 'Oscilloscope' ] ] ]";

  THeadlessUserInterface ui_;
  THeadlessMainLoop loop_;
  TMxScheduler scheduler_{&loop_};
  TSim sim_;
  std::unique_ptr<TStorageManager> storage_;
  std::unique_ptr<TTalkServer> server_;
  TTalkClient client_;
  TVariableManager classes_;
  TOsciManager manager_;
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;
};

}  // namespace tolvek::bench
