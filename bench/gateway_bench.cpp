// Talk word round trips against the simulated drive, once directly and once through the TCP
// message gateway over 127.0.0.1 (a server and a client gateway node in this process, the
// Talk service in network-client mode), in the same run.
//
// Direct/Gateway: "per_second" is round trips per second; Gateway's "ratio" is its rate
// against the direct rate measured just before it, so the gateway's cost shows as 1 - ratio;
// "allocs_per_trip" counts the heap allocations of the whole process per round trip once warm,
// "cpu_us" its processor time per round trip (all threads; on a busy machine the wall time
// mostly measures the wait for a processor, this does not), "sleeps_per_trip" the times a
// thread of the process went to sleep per round trip (each one has to be woken again, which is
// what a hand-over between threads costs; it does not depend on the machine's load).
//
// Alternating: the ratio again, from rounds of one second direct and one second through the
// gateway taken in turn, so that a load that comes and goes on a shared machine falls on both
// sides alike. Its "ratio" is the figure to quote. Beside it, for each side, the figures that
// depend far less on the machine's load: processor time and sleeps per round trip. On a quiet
// virtual machine a sleeping thread woken on a halted processor starts tens of microseconds
// later, so the gap between the two sides' sleeps is most of what the gateway costs there.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "talk_bench_stack.h"
#include "counting_allocator.h"

namespace {

using namespace tolvek;
using bench::TStack;
using TClock = std::chrono::steady_clock;

struct TUsage {
  double CpuSeconds = 0;
  long Sleeps = 0;
};

// The whole process (every thread), not the simulator.
TUsage ProcessUsage() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return {static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
          usage.ru_nvcsw};
}

double directPerSecond = 0;
double directCpu = 0;

double RoundTrips(benchmark::State& state, bool viaGateway) {
  TStack stack({}, viaGateway);
  TTalkActor* actor = stack.Client.GetActor();
  // Warm: pools filled, buffers grown.
  for (int i = 0; i < 200; ++i) stack.ReadWord(*actor);
  int64_t trips = 0;
  const uint64_t allocationsBefore = gAllocations.load();
  const TUsage before = ProcessUsage();
  const auto start = TClock::now();
  for (auto _ : state) {
    if (!stack.ReadWord(*actor)) state.SkipWithError("read failed");
    ++trips;
  }
  const std::chrono::duration<double> elapsed = TClock::now() - start;
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  const TUsage after = ProcessUsage();
  stack.Client.ReturnActor(actor);
  const double perSecond = static_cast<double>(trips) / elapsed.count();
  state.counters["per_second"] = perSecond;
  state.counters["allocs_per_trip"] = static_cast<double>(allocations) / static_cast<double>(trips);
  state.counters["cpu_us"] = (after.CpuSeconds - before.CpuSeconds) / static_cast<double>(trips) * 1e6;
  state.counters["sleeps_per_trip"] = static_cast<double>(after.Sleeps - before.Sleeps) / static_cast<double>(trips);
  return perSecond;
}

void Direct(benchmark::State& state) {
  directPerSecond = RoundTrips(state, false);
  directCpu = state.counters["cpu_us"];
}
BENCHMARK(Direct)->UseRealTime()->MinTime(3.0);

void Gateway(benchmark::State& state) {
  const double perSecond = RoundTrips(state, true);
  if (directPerSecond > 0) state.counters["ratio"] = perSecond / directPerSecond;
  // Processor time direct / through the gateway: the same ratio, free of the wait for a processor.
  if (directCpu > 0) state.counters["cpu_ratio"] = directCpu / state.counters["cpu_us"];
}
BENCHMARK(Gateway)->UseRealTime()->MinTime(3.0);

// What the rounds of one side add up to.
struct TSide {
  int64_t Trips = 0;
  double Seconds = 0;
  double CpuSeconds = 0;
  long Sleeps = 0;

  double PerTrip(double total) const { return total / static_cast<double>(Trips); }
};

// Round trips for about `seconds` on a fresh stack, added to `side`.
void Round(bool viaGateway, double seconds, TSide& side) {
  TStack stack({}, viaGateway);
  TTalkActor* actor = stack.Client.GetActor();
  for (int i = 0; i < 200; ++i) stack.ReadWord(*actor);
  const TUsage before = ProcessUsage();
  const auto start = TClock::now();
  const auto until = start + std::chrono::duration<double>(seconds);
  int64_t done = 0;
  // The clock is read every 16 trips only: it is not free either.
  do {
    for (int i = 0; i < 16; ++i) stack.ReadWord(*actor);
    done += 16;
  } while (TClock::now() < until);
  side.Seconds += std::chrono::duration<double>(TClock::now() - start).count();
  const TUsage after = ProcessUsage();
  side.CpuSeconds += after.CpuSeconds - before.CpuSeconds;
  side.Sleeps += after.Sleeps - before.Sleeps;
  side.Trips += done;
  stack.Client.ReturnActor(actor);
}

void Alternating(benchmark::State& state) {
  constexpr int kRounds = 4;
  TSide direct, gateway;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Which side goes first changes too, so neither always follows a stack's start-up.
      const bool gatewayFirst = round % 2 == 1;
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == gatewayFirst) Round(true, 1.0, gateway);
        else Round(false, 1.0, direct);
      }
    }
  }
  const double directRate = static_cast<double>(direct.Trips) / direct.Seconds;
  const double gatewayRate = static_cast<double>(gateway.Trips) / gateway.Seconds;
  state.counters["direct_per_second"] = directRate;
  state.counters["gateway_per_second"] = gatewayRate;
  state.counters["ratio"] = gatewayRate / directRate;
  state.counters["direct_cpu_us"] = direct.PerTrip(direct.CpuSeconds) * 1e6;
  state.counters["gateway_cpu_us"] = gateway.PerTrip(gateway.CpuSeconds) * 1e6;
  state.counters["direct_sleeps"] = direct.PerTrip(static_cast<double>(direct.Sleeps));
  state.counters["gateway_sleeps"] = gateway.PerTrip(static_cast<double>(gateway.Sleeps));
  double load[3] = {};
  if (::getloadavg(load, 3) > 0) state.counters["load_average"] = load[0];
}
BENCHMARK(Alternating)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
