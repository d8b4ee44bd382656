// What the feature benchmarks share to reach a drive: the simulated drive as a child process,
// the main scheduler on a headless loop, the Talk server with COM1 on the simulator's line, the
// Talk client, and a device manager whose "Devices" section holds one profile of the services a
// benchmark names. A benchmark registers its feature services, then makes and starts its
// device; every wait runs the loop with a bound and a failure throws, naming what did not
// come. Main thread only. Goes in reverse: device manager, server, installation storage.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/devices_section.h"
#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/drive_service.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "kernel/scheduler.h"
#include "platform/main_loop.h"
#include "platform/user_interface.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "talk_bench_stack.h"

namespace tolvek::bench {

// The installation the build lays out beside the simulator, with a trailing separator.
inline std::string BinDir() { return std::filesystem::path(SimPath()).parent_path().string() + "/"; }

class TBenchDrive {
public:
  // The simulator started with `simArgs`, the PC's side of the line at `baud`.
  TBenchDrive(std::vector<std::string> simArgs, uint32_t baud) : sim_(std::move(simArgs)) {
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    Server = std::make_unique<TTalkServer>();
    Server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, baud));
    Client.RegisterStandardPatterns();
  }
  ~TBenchDrive() {
    Close();
    Storage.reset();
    if (ui_) SetUserInterface(nullptr);
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // Ends the device manager, then the server. A benchmark whose members the services borrow
  // (managers, script classes) calls it before they go; the storage stays until this object
  // goes, after the script classes announced in it.
  void Close() {
    Devices.reset();
    Device = nullptr;
    Talk = nullptr;
    Server.reset();
  }
  TBenchDrive(const TBenchDrive&) = delete;
  TBenchDrive& operator=(const TBenchDrive&) = delete;

  // `home` made the installation directory (TOLVEK_HOME) and the storage manager's.
  TStorageManager& Install(const std::string& home = BinDir()) {
    ::setenv("TOLVEK_HOME", home.c_str(), 1);
    Storage = std::make_unique<TStorageManager>();
    InstallStorage(*Storage, home);
    return *Storage;
  }

  // Message boxes and questions answered by the headless user interface (quietly: without a
  // word on standard error).
  void AnswerQuestions(bool quiet) {
    ui_ = std::make_unique<THeadlessUserInterface>();
    ui_->SetQuiet(quiet);
    SetUserInterface(ui_.get());
  }

  // A device manager whose one profile `profile` has `services`; those of the devices layer are
  // registered here, each as the program makes it, the feature services by the benchmark.
  TDeviceManager& MakeDevices(const std::string& profile, const std::vector<std::string>& services) {
    configuration_.SetKey("Devices", TSLObjectText().StrToObj(testing::DevicesSection({{profile, "Online", services}})).Get());
    Devices = std::make_unique<TDeviceManager>(configuration_);
    const std::map<std::string, TDeviceServiceClass> layer = {
        {"TalkService", DeviceServiceClass<TBasicTalkService>()},
        {"ModuleService", WithClient<TModuleService>()},
        {"StatusService", WithClient<TStatusService>()},
        {"UnitService", DeviceServiceClass<TUnitService>()},
        {"DriveService", DeviceServiceClass<TDriveService>()},
    };
    for (const std::string& service : services)
      if (auto it = layer.find(service); it != layer.end()) Devices->RegisterDeviceService(service, it->second);
    return *Devices;
  }

  // A service class made with the Talk client and `extra` after the device and its profile.
  template <class S, class... Extra>
  TDeviceServiceClass WithClient(Extra... extra) {
    return [this, extra...](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<S>(device, profile, Client, extra...);
    };
  }

  // Script classes that reach drives: bound to this device manager, server and client.
  template <class Scripts>
  void BindScripts(Scripts& scripts) {
    scripts.SetDeviceManager(Devices.get());
    scripts.SetTalkServer(Server.get());
    scripts.SetTalkClient(&Client);
  }

  // The device `name` of `profile` on COM1 through the server, its services made, not started.
  TDevice& CreateDevice(const std::string& name, const std::string& profile) {
    Device = &Devices->CreateDevice(name, profile);
    Device->SetDeviceVar("PortName", "COM1");
    Device->CreateServices();
    Talk = &dynamic_cast<TBasicTalkService&>(Device->GetService("TalkService"));
    Talk->RequestNode = Server->RequestQueue().Node()->Number();
    Talk->ControlNode = Server->ControlQueue().Node()->Number();
    return *Device;
  }

  // Starts the device's services and runs until their walk ends; false when it did not within
  // `timeoutMs`.
  bool StartDevice(int64_t timeoutMs) {
    bool started = false;
    Device->StartupServices([&](TDevice&) { started = true; });
    return Loop.RunUntil([&] { return started; }, timeoutMs);
  }

  // CreateDevice and StartDevice; throws when the walk does not end.
  TDevice& Start(const std::string& name, const std::string& profile, int64_t timeoutMs) {
    CreateDevice(name, profile);
    if (!StartDevice(timeoutMs)) throw std::runtime_error("the device did not start");
    return *Device;
  }

  // The started service `name` of the device as `S`; throws, naming `what`, when it did not start.
  template <class S>
  S& Started(const std::string& name, const std::string& what) {
    auto& service = dynamic_cast<S&>(Device->GetService(name));
    if (service.State() != ssStarted) throw std::runtime_error("the " + what + " did not start");
    return service;
  }

  // Declared in the order they are made: the client's kernel objects need the scheduler.
  THeadlessMainLoop Loop;

private:
  TMxScheduler scheduler_{&Loop};
  TSim sim_;
  std::unique_ptr<THeadlessUserInterface> ui_;
  TProgramRegistry configuration_;

public:
  std::unique_ptr<TStorageManager> Storage;
  std::unique_ptr<TTalkServer> Server;
  TTalkClient Client;
  std::unique_ptr<TDeviceManager> Devices;
  TDevice* Device = nullptr;
  TBasicTalkService* Talk = nullptr;
};

}  // namespace tolvek::bench
