// The oscilloscope's upload against the simulated drive at 115200 baud, through the whole
// PC-side stack (engine, actor, block reader, Talk server, RS link, serial port).
//
// Upload4x4096: a recording of 4 channels x 4096 samples x 2 bytes; measured from the drive's
// "sampling end" event to the data being ready: the status query, the four address queries,
// the ring's three numbers and the block reads. "wire_s" is the time every byte of these
// exchanges needs on the line (link frames included, ten bits a byte); "ratio" is measured /
// wire (goal <= 1.05). The drive records with a 0.1 ms base time so that an iteration is not
// mostly waiting for the recording.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "oscilloscope_bench_stack.h"

namespace tolvek::bench {
namespace {

// Bytes on the line of a query "84 sub [idx]" answered with `result` bytes: request A5 len sum |
// 84 sub [idx], answer A5 len sum | 84 status result.
constexpr double QueryBytes(int requestBytes, int resultBytes) { return 3 + requestBytes + 3 + 2 + resultBytes; }

void Upload4x4096(benchmark::State& state) {
  constexpr int kBaud = 115200, kChannels = 4, kSamples = 4096, kSize = 2;
  TOsciStack stack(kBaud, {"--rec-base-ns", "100000"});
  TOsciClient& scope = stack.CounterScope(kChannels, kSamples, kSize);
  const size_t chunk = stack.Talk->Commands.ReadBlock.GetMaxSize();
  const int address = 3;  // the demo drive's address width
  const double totalBytes = static_cast<double>(kChannels) * kSamples * kSize;
  const double frames = static_cast<double>(kChannels) * ((kSamples * kSize + chunk - 1) / chunk);
  // Block reads: A5 len sum | 30 addr count, A5 len sum | 30 status data.
  const double wireBytes = frames * (3 + 2 + address + 3 + 2) + totalBytes + QueryBytes(2, 2) +
                           kChannels * QueryBytes(3, address) + 3 * QueryBytes(2, 2);
  const double wireSeconds = wireBytes * 10 / kBaud;

  std::chrono::steady_clock::time_point ended, ready;
  bool done = false, data = false;
  scope.OnStatusText = [&](const std::string& text) {
    if (text == "Sampling end") ended = std::chrono::steady_clock::now();
  };
  scope.OnRunEvent = [&](int code) {
    if (code == 0) return;
    ready = std::chrono::steady_clock::now();
    data = code == 2;
    done = true;
  };
  double measured = 0;
  for (auto _ : state) {
    done = false;
    scope.Start();
    if (!stack.Loop().RunUntil([&] { return done; }, 60000) || !data) {
      state.SkipWithError("the recording ended without data");
      break;
    }
    measured += std::chrono::duration<double>(ready - ended).count();
  }
  const double perUpload = measured / static_cast<double>(state.iterations());
  state.counters["upload_s"] = perUpload;
  state.counters["wire_s"] = wireSeconds;
  state.counters["ratio"] = perUpload / wireSeconds;
  state.counters["chunk_bytes"] = static_cast<double>(chunk);
}
BENCHMARK(Upload4x4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tolvek::bench

BENCHMARK_MAIN();
