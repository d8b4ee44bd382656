// Applying a parameter configuration to the simulated drive: 500 savable UInt16 parameters of one
// class directory, written with the configuration's modify jobs and read back, as loading a file
// in the parameter view does.
//
// Apply500Paced: at 115200 baud. Every iteration writes values the drive does not hold yet.
// "wire_s" is the time the bytes of the exchange need on the line, counted from the simulator's
// transcript of this apply (requests and answers in their link frames, ten bits a byte);
// "ratio" = measured / wire. The pseudo-terminal paces only what the drive sends, so the
// requests cost no line time here: "paced_ratio" sets the time against the answers' bytes
// alone, and "line_ratio" adds the requests' wire time to the time measured, which is what a
// real line would cost, and sets that against the wire time (goal <= 1.15).
// Apply500Unpaced: the same with the drive answering at once; "params_per_s".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/parameter_tree_data.h"
#include "parameters_bench_stack.h"

namespace tolvek::bench {
namespace {

constexpr int kCount = 500;
constexpr int kBaud = 115200;

// `count` savable ("SavePar") and preloaded UInt16 parameters in one class directory, at
// consecutive RAM and ROM words.
std::string ApplyTree(int count) {
  std::string text = "[D\n  /ApplicationFlags [D /EditPar 4 /OsciVar 8 /PreLoad 1 /SavePar 2 ]\n  /ModuleName '" +
                     std::string(kModule) + "'\n  /ParameterArray [A\n";
  bool classDir = false, uint16 = false;
  text += Record(classDir, kClassDirKeys, "ClassDir", "0 0 'Bench' 1 1 'Bench' 17 ''");
  for (int i = 0; i < count; ++i) {
    const std::string name = "'P" + std::to_string(i) + "'";
    text += Record(uint16, kUInt16Keys, "UInt16",
                   "11 3 " + name + " " + std::to_string(i) + " 'DEC' 0 2 65535 0 " + name + " 51 " +
                       std::to_string(0x04C000 + 2 * i) + " " + std::to_string(0x846000 + 2 * i) + " " +
                       std::to_string(3000 + i) + " '' 0");
  }
  return text + "  ]\n  /Units [A ]\n]\n";
}

// Bytes of the simulator's transcript ("<time> TX|RX xx xx ..."), from line `from` on; the
// lines read so far in `lines`.
struct TWireCount {
  size_t sent = 0;
  size_t received = 0;
};
TWireCount CountTranscript(const std::string& file, size_t from, size_t& lines) {
  std::ifstream in(file);
  std::string line;
  TWireCount count;
  lines = 0;
  while (std::getline(in, line)) {
    if (lines++ < from) continue;
    std::istringstream words(line);
    std::string stamp, direction, byte;
    words >> stamp >> direction;
    size_t bytes = 0;
    while (words >> byte) ++bytes;
    if (direction == "TX") count.sent += bytes;
    else if (direction == "RX") count.received += bytes;
  }
  return count;
}

class TApply {
public:
  explicit TApply(bool paced) {
    char name[] = "/tmp/tolvek-parbench-line-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    transcript_ = name;
    std::vector<std::string> args = {"--log", transcript_};
    if (paced) args.insert(args.end(), {"--baud", std::to_string(kBaud)});
    stack_ = std::make_unique<TParameterStack>(args, ApplyTree(kCount), true);
    stack_->Start();
  }
  ~TApply() {
    stack_.reset();
    std::remove(transcript_.c_str());
  }

  // Applies values that differ from the drive's; the seconds it took and the bytes it moved.
  double Run(int round, TWireCount& wire, std::string& failure) {
    TParameterTreeData data;
    data.TreeName = kModule;
    for (int i = 0; i < kCount; ++i)
      data.Items.push_back({"P" + std::to_string(i), "P" + std::to_string(i), std::to_string(10000 * (round % 6 + 1) + i)});
    size_t lines = 0;
    CountTranscript(transcript_, 0, lines);
    bool done = false;
    const auto begin = std::chrono::steady_clock::now();
    data.SetData(*stack_->Service, [&] { done = true; });
    if (!stack_->Loop().RunUntil([&] { return done; }, 120000)) failure = "the apply did not end";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    size_t total = 0;
    wire = CountTranscript(transcript_, lines, total);
    if (!data.NotApplied.empty()) failure = std::to_string(data.NotApplied.size()) + " values did not stick";
    if (data.Written.size() != static_cast<size_t>(kCount)) failure = "not every parameter was written";
    return seconds;
  }

private:
  std::string transcript_;
  std::unique_ptr<TParameterStack> stack_;
};

void Apply500Paced(benchmark::State& state) {
  TApply apply(true);
  double measured = 0, wire = 0, answers = 0, requests = 0;
  int round = 0;
  for (auto _ : state) {
    TWireCount count;
    std::string failure;
    measured += apply.Run(round++, count, failure);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    wire += static_cast<double>(count.sent + count.received) * 10 / kBaud;
    answers += static_cast<double>(count.sent) * 10 / kBaud;
    requests += static_cast<double>(count.received) * 10 / kBaud;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wire_s"] = wire / n;
  state.counters["ratio"] = measured / wire;
  state.counters["paced_ratio"] = measured / answers;
  state.counters["line_ratio"] = (measured + requests) / wire;
}
BENCHMARK(Apply500Paced)->Unit(benchmark::kMillisecond)->Iterations(3);

void Apply500Unpaced(benchmark::State& state) {
  TApply apply(false);
  double measured = 0;
  int round = 0;
  for (auto _ : state) {
    TWireCount count;
    std::string failure;
    measured += apply.Run(round++, count, failure);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
  }
  state.counters["params_per_s"] = kCount * static_cast<double>(state.iterations()) / measured;
}
BENCHMARK(Apply500Unpaced)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tolvek::bench

BENCHMARK_MAIN();
