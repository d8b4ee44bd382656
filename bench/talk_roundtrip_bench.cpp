// The Talk stack against the simulated drive over a pseudo-terminal, through everything a
// device service uses: actor, Talk server, server actor, RS link driver, serial port.
//
// WordRoundTrip: one single-word read per actor execution, the simulator answering at once;
// "per_second" is round trips per second and "ratio" that rate against the goal of 10,000
// (under 100 us of software per request); "cpu_us" is the processor time this process (the
// whole PC side, every thread) spends per round trip.
// BlockRead64KiB: a block reader fetching 64 KiB with the simulator paced at 115200 baud;
// "ratio" is the wire time of every byte of the exchange (requests and answers in their link
// frames, 10 bits per byte) divided by the measured time, against the goal of 0.97.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "comm/block_reader.h"
#include "talk_bench_stack.h"

namespace {

using namespace tolvek;
using bench::TStack;

constexpr int kBaud = bench::kStackBaud;

// Processor time of every thread of this process (the whole PC side, not the simulator), in s.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void WordRoundTrip(benchmark::State& state) {
  TStack stack({});
  TTalkActor* actor = stack.Client.GetActor();
  int64_t trips = 0;
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!stack.ReadWord(*actor)) state.SkipWithError("read failed");
    ++trips;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpu = ProcessCpuSeconds() - cpuStart;
  stack.Client.ReturnActor(actor);
  const double perSecond = static_cast<double>(trips) / elapsed.count();
  state.counters["per_second"] = perSecond;
  state.counters["ratio"] = perSecond / 10000.0;
  // Processor time of the PC side per round trip, all its threads together.
  state.counters["cpu_us"] = cpu / static_cast<double>(trips) * 1e6;
}
BENCHMARK(WordRoundTrip)->UseRealTime()->MinTime(3.0);

void BlockRead64KiB(benchmark::State& state) {
  TStack stack({"--baud", std::to_string(kBaud)});
  constexpr uint32_t kBytes = 64 * 1024;
  TBlockReader reader(stack.Client);
  double wireSeconds = 0, measuredSeconds = 0;
  for (auto _ : state) {
    reader.Put(*stack.Talk, 0x10000, kBytes);
    // Every chunk: request frame (3 link bytes, command, 3 address bytes, count) and answer
    // frame (3 link bytes, command, status, data).
    double wireBytes = 0;
    const size_t maxChunk = stack.Talk->Commands.ReadBlock.GetMaxSize();
    for (uint32_t left = kBytes; left > 0;) {
      const uint32_t chunk = std::min<uint32_t>(left, static_cast<uint32_t>(maxChunk));
      wireBytes += 8 + 5 + chunk;
      left -= chunk;
    }
    const auto start = std::chrono::steady_clock::now();
    reader.Execute();
    stack.Loop.RunUntil([&] { return !reader.IsBusy(); }, 120000);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    if (reader.Result() != 0) state.SkipWithError("block read failed");
    wireSeconds += wireBytes * 10 / kBaud;
    measuredSeconds += took.count();
  }
  state.counters["wire_s"] = wireSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = wireSeconds / measuredSeconds;
}
BENCHMARK(BlockRead64KiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
