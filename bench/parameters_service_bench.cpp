// The parameter service against the simulated drive, with parameter trees generated for the
// run in place of the demo recorder module's tree (the drive serves the same file).
//
// Preload1000Paced: the preload of 1000 "PreLoad" UInt16 parameters at 115200 baud, one node per
// Talk batch. "wire_s" is the time the exchange's bytes need on the line (each request 7 bytes,
// each answer 7, in their link frames, ten bits a byte); "ratio" = measured / wire (goal <= 1.10).
// The pseudo-terminal paces only what the drive sends, so "paced_ratio" sets the time against the
// answers' bytes alone.
// Preload1000Unpaced: the same with the drive answering at once; "params_per_s" (goal >= 5000).
// LoadTree5000: the device's start (the drive's information blocks, then the service's tree
// loading) with a 5,000-record tree (250 directories under 10 class
// directories, 200 visibility flags), nothing read from the drive (goal < 0.5 s).
// VisibilityPass5000: one visibility pass over that tree (goal < 20 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "parameters_bench_stack.h"

namespace tolvek::bench {
namespace {

constexpr double kRequestBytes = 3 + 4;  // A5 len sum | 88 01 lo hi
constexpr double kAnswerBytes = 3 + 4;   // A5 len sum | 88 00 value(2)

// 1000 preloaded UInt16 parameters in one class directory, at consecutive RAM and ROM words.
std::string PreloadTree(int count) {
  std::string text = "[D\n  /ApplicationFlags [D /EditPar 4 /OsciVar 8 /PreLoad 1 /SavePar 2 ]\n  /ModuleName '" +
                     std::string(kModule) + "'\n  /ParameterArray [A\n";
  bool classDir = false, uint16 = false;
  text += Record(classDir, kClassDirKeys, "ClassDir", "0 0 'Bench' 1 1 'Bench' 17 ''");
  for (int i = 0; i < count; ++i) {
    const std::string name = "'P" + std::to_string(i) + "'";
    text += Record(uint16, kUInt16Keys, "UInt16",
                   "11 1 " + name + " " + std::to_string(i) + " 'DEC' 0 2 65535 0 " + name + " 51 " +
                       std::to_string(0x04C000 + 2 * i) + " " + std::to_string(0x846000 + 2 * i) + " " +
                       std::to_string(3000 + i) + " '' 0");
  }
  return text + "  ]\n  /Units [A ]\n]\n";
}

// 10 class directories of 25 directories of 19 parameters (5,000 records with the directories),
// every directory shown by one of 150 boolean flags or 50 calculated ones; nothing is sent.
std::string VisibilityTree(int flags) {
  std::string text = "[D\n  /ApplicationFlags [D /EditPar 4 /OsciVar 8 /PreLoad 1 /SavePar 2 ]\n  /ModuleName '" +
                     std::string(kModule) + "'\n  /ParameterArray [A\n";
  bool classDir = false, dir = false, uint16 = false;
  int records = 0, n = 0;
  for (int c = 0; c < 10; ++c) {
    const std::string cname = "'C" + std::to_string(c) + "'";
    text += Record(classDir, kClassDirKeys, "ClassDir", "0 0 " + cname + " 1 1 " + cname + " 17 ''");
    ++records;
    for (int d = 0; d < 25; ++d, ++n) {
      const std::string dname = "'D" + std::to_string(n) + "'";
      text += Record(dir, kDirectoryKeys, "Directory",
                     "0 0 " + dname + " 1 2 " + dname + " 17 'F" + std::to_string(n % flags) + "'");
      ++records;
      for (int p = 0; p < 19 && records < 5000; ++p, ++records) {
        const std::string pname = "'P" + std::to_string(n) + "_" + std::to_string(p) + "'";
        text += Record(uint16, kUInt16Keys, "UInt16",
                       "3 0 " + pname + " 0 'DEC' 0 3 65535 0 " + pname + " 51 0 0 -1 '' 0");
      }
    }
  }
  text += "  ]\n  /VisibilityFlags [A\n";
  const int booleans = flags * 3 / 4;
  for (int f = 0; f < booleans; ++f) text += "    [D /Name 'F" + std::to_string(f) + "' /Type 'B' ]\n";
  for (int f = booleans; f < flags; ++f)
    text += "    [D /Equation [A 'F" + std::to_string(f - booleans) + "' 'F" + std::to_string(f - booleans + 1) +
            "' '&' ] /Name 'F" + std::to_string(f) + "' /Type 'C' ]\n";
  return text + "  ]\n  /Units [A ]\n]\n";
}

constexpr int kPreloadCount = 1000;

void Preload1000Paced(benchmark::State& state) {
  constexpr int kBaud = 115200;
  TParameterStack stack({"--baud", std::to_string(kBaud)}, PreloadTree(kPreloadCount), true);
  stack.Start();
  if (!stack.Service->FindParameter("P999") || !stack.Service->FindParameter("P999")->IsValid())
    state.SkipWithError("the preload did not read the last parameter");
  const double wireSeconds = kPreloadCount * (kRequestBytes + kAnswerBytes) * 10 / kBaud;
  double measured = 0;
  for (auto _ : state) measured += stack.Preload();
  state.counters["wire_s"] = wireSeconds;
  state.counters["ratio"] = measured / static_cast<double>(state.iterations()) / wireSeconds;
  state.counters["paced_ratio"] =
      measured / static_cast<double>(state.iterations()) / (kPreloadCount * kAnswerBytes * 10 / kBaud);
}
BENCHMARK(Preload1000Paced)->Unit(benchmark::kMillisecond)->Iterations(3);

void Preload1000Unpaced(benchmark::State& state) {
  TParameterStack stack({}, PreloadTree(kPreloadCount), true);
  stack.Start();
  double measured = 0;
  for (auto _ : state) measured += stack.Preload();
  state.counters["params_per_s"] = kPreloadCount * static_cast<double>(state.iterations()) / measured;
}
BENCHMARK(Preload1000Unpaced)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kFlags = 200;

void LoadTree5000(benchmark::State& state) {
  const std::string tree = VisibilityTree(kFlags);
  int count = 0;
  for (auto _ : state) {
    TParameterStack stack({}, tree, false);
    state.SetIterationTime(stack.Start());
    count = stack.Service->ParameterCount();
  }
  state.counters["records"] = count;
}
BENCHMARK(LoadTree5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void VisibilityPass5000(benchmark::State& state) {
  TParameterStack stack({}, VisibilityTree(kFlags), false);
  stack.Start();
  for (auto _ : state) stack.Service->UpdateVisibility();
  state.counters["records"] = stack.Service->ParameterCount();
}
BENCHMARK(VisibilityPass5000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tolvek::bench

BENCHMARK_MAIN();
