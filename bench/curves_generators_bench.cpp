// Generating a 4,096-sample curve with each wizard's generator (the arithmetic alone, as the
// wizard dialog's "Finish" runs it), in microseconds per curve.
#include <benchmark/benchmark.h>

#include "curves/curve_generators.h"

namespace {

using namespace tolvek;

constexpr int kSamples = 4096;

void Ramp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RampSamples(0, 0.1, kSamples));
}
void Sine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SineSamples(0, 0.1, kSamples));
}
void MinimalJerk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MinJerkSamples(0, 0.1, kSamples, 0.4));
}
void PointToPoint(benchmark::State& state) {
  const TProfileLimits limits{0, 0.1, 0.5, 2, 4};
  const double time = PointToPointTime(limits);
  for (auto _ : state) benchmark::DoNotOptimize(PointToPointSamples(limits, kSamples, time));
}

BENCHMARK(Ramp)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sine)->Unit(benchmark::kMicrosecond);
BENCHMARK(MinimalJerk)->Unit(benchmark::kMicrosecond);
BENCHMARK(PointToPoint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
