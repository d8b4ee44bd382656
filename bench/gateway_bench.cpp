// Talk word round trips against the simulated drive, once directly and once through the TCP
// message gateway over 127.0.0.1 (a server and a client gateway node in this process, the
// Talk service in network-client mode), in the same run.
//
// Direct/Gateway: "per_second" is round trips per second; Gateway's "ratio" is its rate
// against the direct rate measured just before it, so the gateway's cost shows as 1 - ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "talk_bench_stack.h"

namespace {

using namespace tolvek;
using bench::TStack;

double directPerSecond = 0;

double RoundTrips(benchmark::State& state, bool viaGateway) {
  TStack stack({}, viaGateway);
  TTalkActor* actor = stack.Client.GetActor();
  int64_t trips = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!stack.ReadWord(*actor)) state.SkipWithError("read failed");
    ++trips;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  stack.Client.ReturnActor(actor);
  const double perSecond = static_cast<double>(trips) / elapsed.count();
  state.counters["per_second"] = perSecond;
  return perSecond;
}

void Direct(benchmark::State& state) { directPerSecond = RoundTrips(state, false); }
BENCHMARK(Direct)->UseRealTime()->MinTime(3.0);

void Gateway(benchmark::State& state) {
  const double perSecond = RoundTrips(state, true);
  if (directPerSecond > 0) state.counters["ratio"] = perSecond / directPerSecond;
}
BENCHMARK(Gateway)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
