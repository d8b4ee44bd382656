// Writing one 4,096-sample curve into the object sector through the installation's
// CurveWriter.sct, as "Write Object Sector" does it, against the simulated drive paced at
// 115200 baud. The counter "ratio" is the measured time of a write over the wire time of its
// bytes (write-block requests of at most 250 data bytes with command, 3 address bytes and 3
// bytes of link framing; answers of command and status with link framing; 10 bits per byte):
// the rest is the PC's own work, the script included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "curves/curve_generators.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "curves/data_object.h"
#include "drive_bench_stack.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace {

using namespace tolvek;

constexpr int kSamples = 4096;

size_t WriteWireBytes(size_t dataBytes) {
  constexpr size_t kLink = 3, kChunk = 250;
  size_t bytes = 0;
  for (size_t left = dataBytes; left > 0;) {
    const size_t chunk = std::min(left, kChunk);
    bytes += (1 + 3 + chunk + kLink) + (2 + kLink);
    left -= chunk;
  }
  return bytes;
}

class TWriteStack {
public:
  TWriteStack() : drive_({"--baud", std::to_string(bench::kStackBaud)}, bench::kStackBaud) {
    AnnounceScriptClasses(drive_.Install(), scripts_);
    types_.RegisterStandardTypes();
    curves_.RegisterStandardWizards();
    curves_.LoadCurveTypes(TCurveManager::kCurveTypesUrl);
    curves_.LoadCurveInfo(TCurveManager::kCurveInfoUrl);
    drive_.MakeDevices("Drive", {"TalkService", "ModuleService", "DriveService", "CurveService"})
        .RegisterDeviceService("CurveService", [this](TDevice& device, TSLDictionary* profile) {
          return std::make_unique<TCurveService>(device, profile, &curves_);
        });
    drive_.BindScripts(scripts_);
    drive_.Start("Drive1", "Drive", 60000);
    Service = &drive_.Started<TCurveService>("CurveService", "curve service");
    const TProfileLimits move{0, 0.1, 0.5, 2, 4};
    Service->AddGeneratedCurve("Move", "Point To Point", "LinPosTime", PointToPointTime(move), move, kSamples);
  }
  ~TWriteStack() { drive_.Close(); }

  void Write() {
    Service->WriteCurves();
    drive_.Loop.RunUntil([&] { return Service->IsIdle(); }, 120000);
    if (!Service->LastError().empty()) throw std::runtime_error(Service->LastError());
  }

private:
  bench::TBenchDrive drive_;
  TScriptHostSystem scripts_;
  TEloDataTypeList types_;
  TCurveManager curves_;

public:
  TCurveService* Service = nullptr;
};

void WriteCurve(benchmark::State& state) {
  TWriteStack stack;
  stack.Write();  // the script task and the writer's first loading are made once
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) stack.Write();
  const double perWrite =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
  const double wire = static_cast<double>(WriteWireBytes(8 + 46 + 4 * kSamples)) * 10.0 / bench::kStackBaud;
  state.counters["wire_ms"] = wire * 1000.0;
  state.counters["write_ms"] = perWrite * 1000.0;
  state.counters["ratio"] = perWrite / wire;
}
BENCHMARK(WriteCurve)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
