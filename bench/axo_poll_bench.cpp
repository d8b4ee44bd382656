// The Axo service's status poll against the simulated Axo demo drive, through the whole PC-side
// stack (Talk, module, status, unit, parameter and Axo services on COM1):
// - PollRate/<baud>: answered polls per second with the drive paced at that baud rate, against
//   the limit the line and the 50 ms pause between polls allow (the 28-byte answer to 0x8C 03 in
//   its link frame, 10 bits per byte, plus the pause; the simulator paces what it sends, the
//   PC's short request reaches it at once); "ratio" is measured over limit. The status
//   service's own polls share the line and are part of the session.
// - IdleSessionCpu: processor time of this process while the service polls for 5 s and nothing
//   else happens, in per cent of one core (the simulator, another process, is not counted).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "axo/axo_manager.h"
#include "axo/axo_service.h"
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
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "platform/main_loop.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "talk_bench_stack.h"

namespace {

using namespace tolvek;

constexpr const char* kDevices = R"([D
  /Profiles [D /Axo [D /DeviceType 'Online' /Services [A
    [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
    [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
    [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
    [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
    [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
    [D /Name 'AxoService' /Profile 'Devices\ServiceProfiles\Axo' ]
  ] ] ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ]
    /Status [D /Name 'StatusService' ] /Units [D /Name 'UnitService' ]
    /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ]
    /Axo [D /Name 'AxoService' ] ]
])";

// Paced bytes of one poll: the answer 8C 00 + 28 bytes with three bytes of link framing.
constexpr double kPollWireBytes = 2 + 28 + 3;

double ProcessCpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class TAxoStack {
public:
  explicit TAxoStack(int baud)
      : sim_({"--drive", bench::SimPath().substr(0, bench::SimPath().rfind('/') + 1) + "axo-demo-drive.stx", "--baud",
              std::to_string(baud)}) {
    const std::string bin = bench::SimPath().substr(0, bench::SimPath().rfind('/') + 1);
    ::setenv("TOLVEK_HOME", bin.c_str(), 1);
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    InstallStorage(storage_, bin);
    axo_.LoadDefinitions();
    parameterClasses_.RegisterStandardClasses();
    client_.RegisterStandardPatterns();
    server_.RegisterPort("COM1", std::make_unique<TRsDriver>(1, static_cast<uint32_t>(baud)));
    configuration_.SetKey("Devices", StrToObj(kDevices).Get());
    devices_ = std::make_unique<TDeviceManager>(configuration_);
    devices_->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices_->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("StatusService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TStatusService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("UnitService", DeviceServiceClass<TUnitService>());
    devices_->RegisterDeviceService("ParameterService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TParameterService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("AxoService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TAxoService>(device, profile, client_, &axo_);
    });
    TDevice& device = devices_->CreateDevice("Drive1", "Axo");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server_.RequestQueue().Node()->Number();
    talk.ControlNode = server_.ControlQueue().Node()->Number();
    bool started = false;
    device.StartupServices([&](TDevice&) { started = true; });
    if (!Loop.RunUntil([&] { return started; }, 60000)) throw std::runtime_error("the device did not start");
    Service = &dynamic_cast<TAxoService&>(device.GetService("AxoService"));
    if (Service->State() != ssStarted) throw std::runtime_error("the Axo service did not start");
    // The first polls behind the start's exchanges.
    const uint64_t target = Service->PollCount() + 5;
    Loop.RunUntil([&] { return Service->PollCount() >= target; }, 30000);
  }
  ~TAxoStack() {
    devices_.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // Runs the program for `ms` milliseconds.
  void Run(int64_t ms) { Loop.RunUntil([] { return false; }, ms); }

  THeadlessMainLoop Loop;

private:
  TMxScheduler scheduler_{&Loop};
  bench::TSim sim_;
  TStorageManager storage_;
  TAxoManager axo_;
  TParameterManager parameterClasses_;
  TTalkServer server_;
  TTalkClient client_;
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;

public:
  TAxoService* Service = nullptr;
};

void PollRate(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  TAxoStack stack(baud);
  double seconds = 0;
  uint64_t polls = 0;
  for (auto _ : state) {
    const uint64_t before = stack.Service->PollCount();
    const auto start = std::chrono::steady_clock::now();
    stack.Run(6000);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    polls += stack.Service->PollCount() - before;
  }
  const double rate = static_cast<double>(polls) / seconds;
  const double limit = 1.0 / (kPollWireBytes * 10.0 / baud + TAxoService::kPollPauseMs / 1000.0);
  state.counters["polls_per_s"] = rate;
  state.counters["limit_per_s"] = limit;
  state.counters["ratio"] = rate / limit;
}
BENCHMARK(PollRate)->Arg(115200)->Arg(38400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void IdleSessionCpu(benchmark::State& state) {
  TAxoStack stack(115200);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    stack.Run(5000);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["polls"] = static_cast<double>(stack.Service->PollCount());
}
BENCHMARK(IdleSessionCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
