// A 256 KiB firmware download with verify through the loader service, against the simulated
// drive at 115200 baud with its flash programming time: the "WriteFlash" plug-in writes the
// image into erased flash in blocks of 512 bytes, the "ReadMemory" plug-in reads every byte back
// and the program compares. The simulator paces what the drive sends, so the least such a
// download can take is the wire time of the bytes read back plus the programming time of the
// bytes written; the counter "x_wire_and_programming" is the measured time as a multiple of that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive_bench_stack.h"
#include "loader/loader_client.h"
#include "loader/loader_service.h"

namespace {

using namespace tolvek;

constexpr int kBaud = 115200;
constexpr uint32_t kImageBytes = 256 * 1024;
constexpr uint32_t kAddress = 0x880000;  // four sectors the demo drive keeps erased
constexpr double kFlashByteSeconds = 8000e-9;  // the simulator's default programming time

// A device with its Talk and loader services, logged in to a fresh simulator.
class TDownloadStack {
public:
  TDownloadStack() : drive_({"--baud", std::to_string(kBaud)}, kBaud) {
    drive_.MakeDevices("Drive", {"TalkService", "LoaderService"})
        .RegisterDeviceService("LoaderService", drive_.WithClient<TLoaderService>());
    drive_.CreateDevice("Drive", "Drive");
    if (!drive_.StartDevice(30000) || drive_.Talk->State() != ssStarted)
      throw std::runtime_error("login failed: " + drive_.Talk->ErrorText());
    Loader = &dynamic_cast<TLoaderService&>(drive_.Device->GetService("LoaderService"));
  }

  // One turn of `client` with `plugin`: all of `data` at kAddress in one command, then Finish.
  bool Turn(const char* plugin, std::vector<uint8_t>& data) {
    TLoaderClient client;
    bool ended = false, failed = false;
    int step = 0;
    client.OnTurnEnded = [&](TLoaderClient&, bool turnFailed, const std::string&) {
      ended = true;
      failed = turnFailed;
    };
    client.Connect(*Loader);
    client.Execute([&](TLoaderClient& c) {
      if (step++ == 0) {
        c.SetPlugin(plugin);
        c.SetData(kAddress, data.data(), true, static_cast<uint32_t>(data.size()));
      } else {
        c.Finish();
      }
    });
    drive_.Loop.RunUntil([&] { return ended; }, 600000);
    client.Disconnect();
    return ended && !failed;
  }

  TLoaderService* Loader = nullptr;

private:
  bench::TBenchDrive drive_;
};

void BM_DownloadWithVerify(benchmark::State& state) {
  std::vector<uint8_t> image(kImageBytes);
  uint32_t seed = 0x12345678u;
  for (uint8_t& byte : image) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto stack = std::make_unique<TDownloadStack>();
    std::vector<uint8_t> back(kImageBytes);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const bool written = stack->Turn("WriteFlash", image);
    const bool read = written && stack->Turn("ReadMemory", back);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!read || back != image) {
      state.SkipWithError("the image read back differs from the one written");
      return;
    }
    state.PauseTiming();
    stack.reset();
    state.ResumeTiming();
  }
  const double least = kImageBytes * 10.0 / kBaud + kImageBytes * kFlashByteSeconds;
  const double each = seconds / static_cast<double>(state.iterations());
  state.counters["least_s"] = least;
  state.counters["x_wire_and_programming"] = each / least;
  state.counters["KiB_per_s"] = kImageBytes / 1024.0 / each;
}

BENCHMARK(BM_DownloadWithVerify)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
