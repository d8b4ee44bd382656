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

#include "drive_bench_stack.h"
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
  TVariableStack(int baud, int count) : drive_({"--baud", std::to_string(baud)}, static_cast<uint32_t>(baud)) {
    // The demo installation beside the simulator: its parameter trees name the drive's modules.
    drive_.Install();
    drive_.AnswerQuestions(false);
    classes_.RegisterStandardClasses();
    drive_.MakeDevices("Drive", {"TalkService", "ModuleService", "VariableService"})
        .RegisterDeviceService("VariableService", drive_.WithClient<TVariableService>());
    TDevice& device = drive_.CreateDevice("Drive", "Drive");
    const bool started = drive_.StartDevice(30000);
    Service = &dynamic_cast<TVariableService&>(device.GetService("VariableService"));
    if (!started || Service->State() != ssStarted) throw std::runtime_error("the variable service did not start");
    TDirItem& dir = Service->CreateDir("Bench");
    for (int i = 0; i < count; ++i) {
      TVarItem& var = dir.CreateVar("", "UInt16", true);
      var.Address = 0x2000 + 2 * static_cast<uint32_t>(i);
      Vars.push_back(&var);
    }
    drive_.Loop.RunUntil([&] { return Service->Provider().State() == TServiceProvider::psIdle; }, 10000);
  }
  ~TVariableStack() { drive_.Close(); }

  // One transfer reading every variable, to its end.
  bool ReadAll() {
    const uint64_t before = Service->TransferCount();
    Service->BeginUpdate();
    for (TVarItem* var : Vars) Service->RequestRead(*var);
    Service->EndOfUpdate();
    drive_.Loop.RunUntil([&] { return Service->TransferCount() > before && !Service->TransferRunning(); }, 30000);
    return Vars.back()->Valid();
  }

  TVariableService* Service = nullptr;
  std::vector<TVarItem*> Vars;

private:
  TBenchDrive drive_;
  TVariableManager classes_;
};

// Reads all of `count` variables once per iteration at `baud`: the mean seconds of one read.
double SecondsPerRead(benchmark::State& state, int baud, int count) {
  TVariableStack stack(baud, count);
  double measured = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!stack.ReadAll()) state.SkipWithError("transfer failed");
    measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return measured / static_cast<double>(state.iterations());
}

void Transfer200(benchmark::State& state) {
  constexpr int kBaud = 115200, kCount = 200;
  const double wireSeconds = kCount * (kRequestBytes + kAnswerBytes) * 10 / kBaud;
  const double perRead = SecondsPerRead(state, kBaud, kCount);
  state.counters["wire_s"] = wireSeconds;
  state.counters["ratio"] = perRead / wireSeconds;
  state.counters["paced_ratio"] = perRead / (kCount * kAnswerBytes * 10 / kBaud);
}
BENCHMARK(Transfer200)->Unit(benchmark::kMillisecond)->Iterations(10);

void CyclicRead20(benchmark::State& state) {
  constexpr int kBaud = 1000000, kCount = 20;
  const double wireSeconds = kCount * (kRequestBytes + kAnswerBytes) * 10 / kBaud;
  const double perRead = SecondsPerRead(state, kBaud, kCount);
  state.counters["reads_per_s"] = 1 / perRead;
  state.counters["wire_reads_per_s"] = 1 / wireSeconds;
  state.counters["ratio"] = perRead / wireSeconds;
  state.counters["paced_reads_per_s"] = kBaud / (kCount * kAnswerBytes * 10);
}
BENCHMARK(CyclicRead20)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tolvek::bench

BENCHMARK_MAIN();
