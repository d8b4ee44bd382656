// Talk word round trips against the simulated drive, once directly and once through the TCP
// message gateway over 127.0.0.1 (a server and a client gateway node in this process, the
// Talk service in network-client mode), in the same run.
//
// Direct/Gateway: "per_second" is round trips per second; Gateway's "ratio" is its rate
// against the direct rate measured just before it, so the gateway's cost shows as 1 - ratio;
// "allocs_per_trip" counts the heap allocations of the whole process per round trip once warm,
// "cpu_us" its processor time per round trip (all threads; on a busy machine the wall time
// mostly measures the wait for a processor, this does not).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "talk_bench_stack.h"

// The replacements below pair malloc with free on purpose; the warning cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tolvek;

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
using bench::TStack;

double directPerSecond = 0;
double directCpu = 0;

double RoundTrips(benchmark::State& state, bool viaGateway) {
  TStack stack({}, viaGateway);
  TTalkActor* actor = stack.Client.GetActor();
  // Warm: pools filled, buffers grown.
  for (int i = 0; i < 200; ++i) stack.ReadWord(*actor);
  int64_t trips = 0;
  const uint64_t allocationsBefore = gAllocations.load();
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!stack.ReadWord(*actor)) state.SkipWithError("read failed");
    ++trips;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  stack.Client.ReturnActor(actor);
  const double perSecond = static_cast<double>(trips) / elapsed.count();
  state.counters["per_second"] = perSecond;
  state.counters["allocs_per_trip"] = static_cast<double>(allocations) / static_cast<double>(trips);
  state.counters["cpu_us"] = (ProcessCpuSeconds() - cpuStart) / static_cast<double>(trips) * 1e6;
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

}  // namespace

BENCHMARK_MAIN();
