// A plug-in class's method call ("Counter" "Get" of the example library) against a built-in
// class's method call ("Timer" "IsExpired"), each a million times in a script loop of the
// script runner; the script times the loops with a "Timer" (milliseconds). An empty loop of
// the same length is timed too, so the counters give calls per second with and without the
// loop's own cost, and ratio = plug-in time / built-in time, net of the loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr long kCalls = 1000000;

// <build>/bench/x -> <build>/bin.
fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin"; }

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

void BM_PluginCallVsBuiltInCall(benchmark::State& state) {
  const std::string n = std::to_string(kCalls);
  const std::string timed = " 100000000 t.Start 1 1 " + n + " [B pop ";
  const std::string elapsed = " ] for 100000000 t.TicksToGo sub";
  const std::string script = "'libtolvekexample' loadclass Create:Counter /c exch def Create:Timer /u exch def "
                             "Create:Timer /t exch def" +
                             timed + elapsed + timed + "u.IsExpired pop" + elapsed + timed + "c.Get pop" + elapsed;
  double loop = 0, builtIn = 0, plugin = 0;
  for (auto _ : state) {
    const std::string out = RunCommand("cd '" + BinDir().string() + "' && ./tolvek-sl -e \"" + script + "\"");
    char* end = nullptr;
    loop = std::strtod(out.c_str(), &end) / 1000.0;
    builtIn = std::strtod(end, &end) / 1000.0;
    plugin = std::strtod(end, &end) / 1000.0;
    if (builtIn <= 0 || plugin <= 0) {
      state.SkipWithError(("unexpected script output: " + out).c_str());
      break;
    }
    state.SetIterationTime(plugin);
  }
  const double calls = static_cast<double>(kCalls);
  state.counters["loop_ms"] = loop * 1000.0;
  state.counters["builtin_calls_per_s"] = calls / builtIn;
  state.counters["plugin_calls_per_s"] = calls / plugin;
  state.counters["builtin_net_calls_per_s"] = calls / (builtIn - loop);
  state.counters["plugin_net_calls_per_s"] = calls / (plugin - loop);
  state.counters["ratio"] = (plugin - loop) / (builtIn - loop);
}
BENCHMARK(BM_PluginCallVsBuiltInCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
