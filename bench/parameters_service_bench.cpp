// The parameter service against the simulated drive, with parameter trees generated for the
// run in place of the demo recorder module's tree (the drive serves the same file).
//
// Preload1000Paced: the preload of 1000 "PreLoad" UInt16 parameters at 115200 baud, one node per
// Talk batch. "wire_s" is the time the exchange's bytes need on the line (each request 7 bytes,
// each answer 7, in their link frames, ten bits a byte); "ratio" = measured / wire (goal <= 1.10).
// The pseudo-terminal paces only what the drive sends, so "paced_ratio" sets the time against the
// answers' bytes alone.
// Preload1000Unpaced: the same with the drive answering at once; "params_per_s" (goal >= 5000).
// LoadTree5000: the device's start (the drive's information blocks, then the service's tree
// loading) with a 5,000-record tree (250 directories under 10 class
// directories, 200 visibility flags), nothing read from the drive (goal < 0.5 s).
// VisibilityPass5000: one visibility pass over that tree (goal < 20 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
namespace {

namespace fs = std::filesystem;

constexpr const char* kModule = "QVSCOPE_RECORDER_V1S4_DEMO";
constexpr double kRequestBytes = 3 + 4;  // A5 len sum | 88 01 lo hi
constexpr double kAnswerBytes = 3 + 4;   // A5 len sum | 88 00 value(2)

constexpr const char* kUInt16Keys =
    "[D:UInt16 /AddrUsage 0 /AppFlags 0 /Caption '' /DefValue 0 /DisplayMode '' /HelpIndex 0 /Level 0 /MaxValue 0 "
    "/MinValue 0 /Name '' /Permission 0 /RamAddress 0 /RomAddress 0 /UPID -1 /UseVFlag '' /UUID 0 ]";
constexpr const char* kClassDirKeys =
    "[D:ClassDir /AddrUsage 0 /AppFlags 0 /Caption '' /HelpIndex 0 /Level 0 /Name '' /Permission 0 /UseVFlag '' ]";
constexpr const char* kDirectoryKeys =
    "[D:Directory /AddrUsage 0 /AppFlags 0 /Caption '' /HelpIndex 0 /Level 0 /Name '' /Permission 0 /UseVFlag '' ]";

// A record whose class is defined by the first record of that class and reused after it.
std::string Record(bool& defined, const char* keys, const char* name, const std::string& values) {
  const std::string head = defined ? std::string("@") + name : keys;
  defined = true;
  return "    [R " + head + " [A " + values + " ] ]\n";
}

// 1000 preloaded UInt16 parameters in one class directory, at consecutive RAM and ROM words.
std::string PreloadTree(int count) {
  std::string text = "[D\n  /ApplicationFlags [D /EditPar 4 /OsciVar 8 /PreLoad 1 /SavePar 2 ]\n  /ModuleName '" +
                     std::string(kModule) + "'\n  /ParameterArray [A\n";
  bool classDir = false, uint16 = false;
  text += Record(classDir, kClassDirKeys, "ClassDir", "0 0 'Bench' 1 1 'Bench' 17 ''");
  for (int i = 0; i < count; ++i) {
    const std::string name = "'P" + std::to_string(i) + "'";
    text += Record(uint16, kUInt16Keys, "UInt16",
                   "11 1 " + name + " " + std::to_string(i) + " 'DEC' 0 2 65535 0 " + name + " 51 " +
                       std::to_string(0x04C000 + 2 * i) + " " + std::to_string(0x846000 + 2 * i) + " " +
                       std::to_string(3000 + i) + " '' 0");
  }
  return text + "  ]\n  /Units [A ]\n]\n";
}

// 10 class directories of 25 directories of 19 parameters (5,000 records with the directories),
// every directory shown by one of 150 boolean flags or 50 calculated ones; nothing is sent.
std::string VisibilityTree(int flags) {
  std::string text = "[D\n  /ApplicationFlags [D /EditPar 4 /OsciVar 8 /PreLoad 1 /SavePar 2 ]\n  /ModuleName '" +
                     std::string(kModule) + "'\n  /ParameterArray [A\n";
  bool classDir = false, dir = false, uint16 = false;
  int records = 0, n = 0;
  for (int c = 0; c < 10; ++c) {
    const std::string cname = "'C" + std::to_string(c) + "'";
    text += Record(classDir, kClassDirKeys, "ClassDir", "0 0 " + cname + " 1 1 " + cname + " 17 ''");
    ++records;
    for (int d = 0; d < 25; ++d, ++n) {
      const std::string dname = "'D" + std::to_string(n) + "'";
      text += Record(dir, kDirectoryKeys, "Directory",
                     "0 0 " + dname + " 1 2 " + dname + " 17 'F" + std::to_string(n % flags) + "'");
      ++records;
      for (int p = 0; p < 19 && records < 5000; ++p, ++records) {
        const std::string pname = "'P" + std::to_string(n) + "_" + std::to_string(p) + "'";
        text += Record(uint16, kUInt16Keys, "UInt16",
                       "3 0 " + pname + " 0 'DEC' 0 3 65535 0 " + pname + " 51 0 0 -1 '' 0");
      }
    }
  }
  text += "  ]\n  /VisibilityFlags [A\n";
  const int booleans = flags * 3 / 4;
  for (int f = 0; f < booleans; ++f) text += "    [D /Name 'F" + std::to_string(f) + "' /Type 'B' ]\n";
  for (int f = booleans; f < flags; ++f)
    text += "    [D /Equation [A 'F" + std::to_string(f - booleans) + "' 'F" + std::to_string(f - booleans + 1) +
            "' '&' ] /Name 'F" + std::to_string(f) + "' /Type 'C' ]\n";
  return text + "  ]\n  /Units [A ]\n]\n";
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

constexpr int kPreloadCount = 1000;

void Preload1000Paced(benchmark::State& state) {
  constexpr int kBaud = 115200;
  TParameterStack stack({"--baud", std::to_string(kBaud)}, PreloadTree(kPreloadCount), true);
  stack.Start();
  if (!stack.Service->FindParameter("P999") || !stack.Service->FindParameter("P999")->IsValid())
    state.SkipWithError("the preload did not read the last parameter");
  const double wireSeconds = kPreloadCount * (kRequestBytes + kAnswerBytes) * 10 / kBaud;
  double measured = 0;
  for (auto _ : state) measured += stack.Preload();
  state.counters["wire_s"] = wireSeconds;
  state.counters["ratio"] = measured / static_cast<double>(state.iterations()) / wireSeconds;
  state.counters["paced_ratio"] =
      measured / static_cast<double>(state.iterations()) / (kPreloadCount * kAnswerBytes * 10 / kBaud);
}
BENCHMARK(Preload1000Paced)->Unit(benchmark::kMillisecond)->Iterations(3);

void Preload1000Unpaced(benchmark::State& state) {
  TParameterStack stack({}, PreloadTree(kPreloadCount), true);
  stack.Start();
  double measured = 0;
  for (auto _ : state) measured += stack.Preload();
  state.counters["params_per_s"] = kPreloadCount * static_cast<double>(state.iterations()) / measured;
}
BENCHMARK(Preload1000Unpaced)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kFlags = 200;

void LoadTree5000(benchmark::State& state) {
  const std::string tree = VisibilityTree(kFlags);
  int count = 0;
  for (auto _ : state) {
    TParameterStack stack({}, tree, false);
    state.SetIterationTime(stack.Start());
    count = stack.Service->ParameterCount();
  }
  state.counters["records"] = count;
}
BENCHMARK(LoadTree5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void VisibilityPass5000(benchmark::State& state) {
  TParameterStack stack({}, VisibilityTree(kFlags), false);
  stack.Start();
  for (auto _ : state) stack.Service->UpdateVisibility();
  state.counters["records"] = stack.Service->ParameterCount();
}
BENCHMARK(VisibilityPass5000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tolvek::bench

BENCHMARK_MAIN();
