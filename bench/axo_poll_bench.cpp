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
#include "drive_bench_stack.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"

namespace {

using namespace tolvek;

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
      : drive_({"--drive", bench::BinDir() + "axo-demo-drive.stx", "--baud", std::to_string(baud)},
               static_cast<uint32_t>(baud)) {
    drive_.Install();
    axo_.LoadDefinitions();
    parameterClasses_.RegisterStandardClasses();
    TDeviceManager& devices = drive_.MakeDevices(
        "Axo", {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService", "AxoService"});
    devices.RegisterDeviceService("ParameterService", drive_.WithClient<TParameterService>());
    devices.RegisterDeviceService("AxoService", drive_.WithClient<TAxoService>(&axo_));
    drive_.Start("Drive1", "Axo", 60000);
    Service = &drive_.Started<TAxoService>("AxoService", "Axo service");
    // The first polls behind the start's exchanges.
    const uint64_t target = Service->PollCount() + 5;
    drive_.Loop.RunUntil([&] { return Service->PollCount() >= target; }, 30000);
  }
  ~TAxoStack() { drive_.Close(); }

  // Runs the program for `ms` milliseconds.
  void Run(int64_t ms) { drive_.Loop.RunUntil([] { return false; }, ms); }

private:
  bench::TBenchDrive drive_;
  TAxoManager axo_;
  TParameterManager parameterClasses_;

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
