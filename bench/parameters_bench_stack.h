// The parameter service of a simulated drive for the parameter benchmarks: the drive serves
// trees generated for the run in place of the demo recorder module's tree (its other modules get
// empty trees), and the PC's installation holds the same files, so both sides agree.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "kernel/scheduler.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "platform/main_loop.h"
#include "platform/user_interface.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "talk_bench_stack.h"

namespace tolvek::bench {

namespace fs = std::filesystem;

inline constexpr const char* kModule = "QVSCOPE_RECORDER_V1S4_DEMO";
inline constexpr const char* kUInt16Keys =
    "[D:UInt16 /AddrUsage 0 /AppFlags 0 /Caption '' /DefValue 0 /DisplayMode '' /HelpIndex 0 /Level 0 /MaxValue 0 "
    "/MinValue 0 /Name '' /Permission 0 /RamAddress 0 /RomAddress 0 /UPID -1 /UseVFlag '' /UUID 0 ]";
inline constexpr const char* kClassDirKeys =
    "[D:ClassDir /AddrUsage 0 /AppFlags 0 /Caption '' /HelpIndex 0 /Level 0 /Name '' /Permission 0 /UseVFlag '' ]";
inline constexpr const char* kDirectoryKeys =
    "[D:Directory /AddrUsage 0 /AppFlags 0 /Caption '' /HelpIndex 0 /Level 0 /Name '' /Permission 0 /UseVFlag '' ]";

// A record whose class is defined by the first record of that class and reused after it.
inline std::string Record(bool& defined, const char* keys, const char* name, const std::string& values) {
  const std::string head = defined ? std::string("@") + name : keys;
  defined = true;
  return "    [R " + head + " [A " + values + " ] ]\n";
}

class TParameterStack {
public:
  // `tree` goes to the PC's installation and, with `served`, to the drive's trees too.
  TParameterStack(const std::vector<std::string>& simArgs, const std::string& tree, bool served)
      : dir_(fs::temp_directory_path() / ("tolvek_parbench_" + std::to_string(::getpid()))) {
    const fs::path bin = fs::path(SimPath()).parent_path();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home/ParTrees");
    fs::create_directories(dir_ / "sim");
    fs::copy(bin / "Archives", dir_ / "home/Archives", fs::copy_options::recursive);
    std::ofstream(dir_ / "home/ParTrees" / (std::string(kModule) + ".IN2")) << tree;
    if (served) std::ofstream(dir_ / "sim" / (std::string(kModule) + ".IN2")) << tree;
    // The drive's other modules come with empty trees, so that only the generated one counts.
    for (const char* other : {"QVDRIVE_CONTROL_V3S1", "QVMOTION_CURVES_V2S0"}) {
      const std::string empty = std::string("[D /ModuleName '") + other + "' /ParameterArray [A ] /Units [A ] ]\n";
      std::ofstream(dir_ / "home/ParTrees" / (std::string(other) + ".IN2")) << empty;
      std::ofstream(dir_ / "sim" / (std::string(other) + ".IN2")) << empty;
    }
    std::vector<std::string> args = simArgs;
    args.insert(args.end(), {"--partrees", (dir_ / "sim").string()});
    sim_ = std::make_unique<TSim>(args);
    const std::string home = (dir_ / "home").string() + "/";
    ::setenv("TOLVEK_HOME", home.c_str(), 1);
    ::setenv("TOLVEK_PORT_COM1", sim_->Device().c_str(), 1);
    SetUserInterface(&ui_);
    storage_ = std::make_unique<TStorageManager>();
    InstallStorage(*storage_, home);
    server_ = std::make_unique<TTalkServer>();
    uint32_t baud = 115200;
    for (size_t i = 0; i + 1 < simArgs.size(); ++i)
      if (simArgs[i] == "--baud") baud = static_cast<uint32_t>(std::stoul(simArgs[i + 1]));
    server_->RegisterPort("COM1", std::make_unique<TRsDriver>(1, baud));
    client_.RegisterStandardPatterns();
    classes_.RegisterStandardClasses();
    configuration_.SetKey("Devices", TSLObjectText().StrToObj(kDevices).Get());
    devices_ = std::make_unique<TDeviceManager>(configuration_);
    devices_->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices_->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("UnitService", DeviceServiceClass<TUnitService>());
    devices_->RegisterDeviceService("ParameterService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TParameterService>(device, profile, client_);
    });
    device_ = &devices_->CreateDevice("Drive", "Drive");
    device_->SetDeviceVar("PortName", "COM1");
    device_->CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device_->GetService("TalkService"));
    talk.RequestNode = server_->RequestQueue().Node()->Number();
    talk.ControlNode = server_->ControlQueue().Node()->Number();
  }
  ~TParameterStack() {
    devices_.reset();
    server_.reset();
    storage_.reset();
    SetUserInterface(nullptr);
    ::unsetenv("TOLVEK_PORT_COM1");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts the services (the tree loads, the preload runs); the seconds it took.
  double Start() {
    bool started = false;
    const auto begin = std::chrono::steady_clock::now();
    device_->StartupServices([&](TDevice&) { started = true; });
    if (!loop_.RunUntil([&] { return started; }, 120000)) throw std::runtime_error("the device did not start");
    Service = &dynamic_cast<TParameterService&>(device_->GetService("ParameterService"));
    if (Service->State() != ssStarted) throw std::runtime_error("the parameter service did not start");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }

  // One more preload of every "PreLoad" parameter, to its end; the seconds it took.
  double Preload() {
    const auto begin = std::chrono::steady_clock::now();
    Service->LoadPreloadParameters();
    loop_.RunUntil([&] { return Service->JobState() == TParameterService::jsIdle; }, 120000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }

  THeadlessMainLoop& Loop() { return loop_; }
  TParameterService* Service = nullptr;

private:
  static constexpr const char* kDevices =
      "[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A "
      "[D /Name 'TalkService' /Profile 'Devices\\ServiceProfiles\\Talk' ] "
      "[D /Name 'ModuleService' /Profile 'Devices\\ServiceProfiles\\Modules' ] "
      "[D /Name 'UnitService' /Profile 'Devices\\ServiceProfiles\\Units' ] "
      "[D /Name 'ParameterService' /Profile 'Devices\\ServiceProfiles\\Parameters' ] ] ] ] "
      "/ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] "
      "/Units [D /Name 'UnitService' ] /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ] ] ]";

  fs::path dir_;
  THeadlessUserInterface ui_;
  THeadlessMainLoop loop_;
  TMxScheduler scheduler_{&loop_};
  std::unique_ptr<TSim> sim_;
  std::unique_ptr<TStorageManager> storage_;
  std::unique_ptr<TTalkServer> server_;
  TTalkClient client_;
  TParameterManager classes_;
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;
  TDevice* device_ = nullptr;
};

}  // namespace tolvek::bench
