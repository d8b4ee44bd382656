// "LogFile" "ReadLine" from a script over a 10 MB file of text lines, against `wc -l` on the
// same file in the same run. The script times its own read loop with a "Timer" (milliseconds),
// so the script runner's start-up is not counted; `wc -l` is timed as a process, less the
// time of `wc -l /dev/null` (its start-up). Counters: MB/s of each and ratio = wc time /
// script time (how many times slower the script reads).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// <build>/bench/x -> <build>/bin/<tool>.
std::string ToolPath(const char* tool) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / tool).string();
}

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

double SecondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  RunCommand(command);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 10 MB of lines of 20 to 99 characters, LF ended, made once per run.
fs::path TestFile(size_t* lines) {
  const fs::path path = fs::temp_directory_path() / ("tolvek_logfile_bench_" + std::to_string(::getpid()) + ".txt");
  std::ofstream out(path, std::ios::binary);
  size_t size = 0;
  *lines = 0;
  std::string line;
  for (unsigned seed = 1; size < 10u * 1000u * 1000u; ++*lines) {
    seed = seed * 1103515245u + 12345u;
    line.assign(20 + (seed >> 16) % 80, 'a' + static_cast<char>(*lines % 26));
    line += '\n';
    out << line;
    size += line.size();
  }
  return path;
}

void BM_LogFileReadLineVsWc(benchmark::State& state) {
  size_t lines = 0;
  const fs::path file = TestFile(&lines);
  const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
  const std::string script =
      "Create:LogFile /f exch def '" + file.string() + "' 0 f.Open "
      "Create:Timer /t exch def 100000000 t.Start /n 0 def "
      "[B f.Eof [B exitloop ] if f.ReadLine pop /n n 1 add def ] loop "
      "100000000 t.TicksToGo sub n";
  double scriptSeconds = 0, wcSeconds = 0;
  for (auto _ : state) {
    const std::string out = RunCommand("'" + ToolPath("tolvek-sl") + "' -e \"" + script + "\"");
    const long ms = std::strtol(out.c_str(), nullptr, 10);
    const long counted = std::strtol(out.c_str() + out.find_first_of(" \n") + 1, nullptr, 10);
    if (ms <= 0 || counted != static_cast<long>(lines)) {
      state.SkipWithError(("unexpected script output: " + out).c_str());
      break;
    }
    scriptSeconds = ms / 1000.0;
    wcSeconds = SecondsOf("wc -l '" + file.string() + "'") - SecondsOf("wc -l /dev/null");
    state.SetIterationTime(scriptSeconds);
  }
  fs::remove(file);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["script_MBps"] = megabytes / scriptSeconds;
  state.counters["wc_MBps"] = megabytes / wcSeconds;
  state.counters["ratio"] = scriptSeconds / wcSeconds;
}
BENCHMARK(BM_LogFileReadLineVsWc)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
