// The variable service's transfers against the simulated drive, through the whole PC-side stack
// (service, provider, actor, Talk server, RS link, serial port) with the drive paced at the
// line's baud rate.
//
// Transfer200: one transfer reading 200 UInt16 user variables at 115200 baud. "wire_s" is the
// time every byte of the exchange needs on the line (each request 11 bytes, each answer 7, in
// their link frames, ten bits a byte); "ratio" is measured / wire (goal <= 1.10). The pseudo-
// terminal paces only what the simulated drive sends, so "paced_ratio" sets the time against
// the answers' bytes alone: the share of the time the PC side adds to a line that waits only
// for the drive.
// CyclicRead20: back-to-back transfers of 20 variables at 1 Mbaud; "reads_per_s" against
// "wire_reads_per_s", the rate the line allows for the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "kernel/scheduler.h"
#include "platform/main_loop.h"
#include "platform/user_interface.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "talk_bench_stack.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek::bench {
namespace {

// Bytes on the line of one UInt16 block read: request A5 len sum | 30 addr(3) count,
// answer A5 len sum | 30 status data(2).
constexpr double kRequestBytes = 3 + 5;
constexpr double kAnswerBytes = 3 + 4;

class TVariableStack {
public:
  TVariableStack(int baud, int count) : sim_({"--baud", std::to_string(baud)}) {
    // The demo installation beside the simulator: its parameter trees name the drive's modules.
    const std::string bin = std::filesystem::path(SimPath()).parent_path().string() + "/";
    ::setenv("TOLVEK_HOME", bin.c_str(), 1);
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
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
    devices_->RegisterDeviceService("VariableService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TVariableService>(device, profile, client_);
    });
    TDevice& device = devices_->CreateDevice("Drive", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server_->RequestQueue().Node()->Number();
    talk.ControlNode = server_->ControlQueue().Node()->Number();
    bool started = false;
    device.StartupServices([&](TDevice&) { started = true; });
    Service = &dynamic_cast<TVariableService&>(device.GetService("VariableService"));
    if (!loop_.RunUntil([&] { return started; }, 30000) || Service->State() != ssStarted)
      throw std::runtime_error("the variable service did not start");
    TDirItem& dir = Service->CreateDir("Bench");
    for (int i = 0; i < count; ++i) {
      TVarItem& var = dir.CreateVar("", "UInt16", true);
      var.Address = 0x2000 + 2 * static_cast<uint32_t>(i);
      Vars.push_back(&var);
    }
    loop_.RunUntil([&] { return Service->Provider().State() == TServiceProvider::psIdle; }, 10000);
  }
  ~TVariableStack() {
    devices_.reset();
    server_.reset();
    storage_.reset();
    SetUserInterface(nullptr);
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // One transfer reading every variable, to its end.
  bool ReadAll() {
    const uint64_t before = Service->TransferCount();
    Service->BeginUpdate();
    for (TVarItem* var : Vars) Service->RequestRead(*var);
    Service->EndOfUpdate();
    loop_.RunUntil([&] { return Service->TransferCount() > before && !Service->TransferRunning(); }, 30000);
    return Vars.back()->Valid();
  }

  TVariableService* Service = nullptr;
  std::vector<TVarItem*> Vars;

private:
  static constexpr const char* kDevices =
      "[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A "
      "[D /Name 'TalkService' /Profile 'Devices\\ServiceProfiles\\Talk' ] "
      "[D /Name 'ModuleService' /Profile 'Devices\\ServiceProfiles\\Modules' ] "
      "[D /Name 'VariableService' /Profile 'Devices\\ServiceProfiles\\Variables' ] ] ] ] "
      "/ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] "
      "/Variables [D /Name 'VariableService' ] ] ]";

  THeadlessUserInterface ui_;
  THeadlessMainLoop loop_;
  TMxScheduler scheduler_{&loop_};
  TSim sim_;
  std::unique_ptr<TStorageManager> storage_;
  std::unique_ptr<TTalkServer> server_;
  TTalkClient client_;
  TVariableManager classes_;
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;
};

void Transfer200(benchmark::State& state) {
  constexpr int kBaud = 115200, kCount = 200;
  TVariableStack stack(kBaud, kCount);
  const double wireSeconds = kCount * (kRequestBytes + kAnswerBytes) * 10 / kBaud;
  double measured = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!stack.ReadAll()) state.SkipWithError("transfer failed");
    measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["wire_s"] = wireSeconds;
  state.counters["ratio"] = measured / static_cast<double>(state.iterations()) / wireSeconds;
  state.counters["paced_ratio"] = measured / static_cast<double>(state.iterations()) / (kCount * kAnswerBytes * 10 / kBaud);
}
BENCHMARK(Transfer200)->Unit(benchmark::kMillisecond)->Iterations(10);

void CyclicRead20(benchmark::State& state) {
  constexpr int kBaud = 1000000, kCount = 20;
  TVariableStack stack(kBaud, kCount);
  const double wireSeconds = kCount * (kRequestBytes + kAnswerBytes) * 10 / kBaud;
  double measured = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!stack.ReadAll()) state.SkipWithError("transfer failed");
    measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perRead = measured / static_cast<double>(state.iterations());
  state.counters["reads_per_s"] = 1 / perRead;
  state.counters["wire_reads_per_s"] = 1 / wireSeconds;
  state.counters["ratio"] = perRead / wireSeconds;
  state.counters["paced_reads_per_s"] = kBaud / (kCount * kAnswerBytes * 10);
}
BENCHMARK(CyclicRead20)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tolvek::bench

BENCHMARK_MAIN();
