// 64 KiB written with "BlockWriter" and read back with "BlockReader" by a script of the program
// without windows, against the simulated drive paced at 115200 baud, timed against the wire
// time of the bytes the transfer puts on the line. The script times the write and the read
// with a "Timer" (milliseconds, login not counted). The line's bytes come from the
// simulator's counters ("bytes in" + "bytes out", both directions): a run that logs in and
// transfers, less a run that only logs in; wire time = those bytes x 10 bits / 115200.
// Counters: wire_ms, ratio = measured / wire (goal <= 1.10), and the bytes on the line. A
// pseudo-terminal does not pace what the program sends, only the simulator paces its answers,
// so ratio_paced = measured / wire time of the simulator's bytes alone tells how close the
// transfer follows the paced direction (the write's data costs almost nothing here).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBaud = 115200;
constexpr int kBytes = 64 * 1024;

fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin"; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

pid_t Spawn(std::vector<std::string> args, const fs::path& out, const fs::path& err, int outPipe = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(outPipe >= 0 ? outPipe : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint64_t Counter(const std::string& text, const std::string& name) {
  const size_t at = text.find(name + ": ");
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + name.size() + 2, nullptr, 10);
}

struct TRun {
  uint64_t lineBytes = 0;
  uint64_t outBytes = 0;  // sent by the simulator, the only direction it paces
  std::string log;
};

// The program runs `script` against a fresh paced simulator: the simulator's line bytes and
// the program's debug log.
TRun RunAgainstSimulator(const fs::path& dir, const std::string& script) {
  const fs::path scriptFile = dir / "bench.sct";
  std::ofstream(scriptFile) << script;
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
  const pid_t sim = Spawn({(BinDir() / "tolvek-drivesim").string(), "--baud", std::to_string(kBaud)}, {},
                          dir / "sim.err", pipe[1]);
  ::close(pipe[1]);
  std::string device;
  char c;
  while (::read(pipe[0], &c, 1) == 1 && c != '\n') device += c;
  ::close(pipe[0]);
  const fs::path log = dir / "debug.log";
  ::setenv("TOLVEK_PORT_COM1", device.c_str(), 1);
  const pid_t program = Spawn({(BinDir() / "tolvek").string(), "-NoForm", "-NoAuto", "-Script:" + scriptFile.string(),
                               "-DebugLog:" + log.string()},
                              dir / "out", dir / "err");
  const int status = WaitFor(program);
  ::kill(sim, SIGTERM);
  WaitFor(sim);
  TRun run;
  run.log = ReadText(log);
  if (status != 0) throw std::runtime_error("the script failed (" + std::to_string(status) + "): " + run.log);
  const std::string counters = ReadText(dir / "sim.err");
  run.outBytes = Counter(counters, "bytes out");
  run.lineBytes = Counter(counters, "bytes in") + run.outBytes;
  return run;
}

const char* kLogin = R"([B
  Create:Device /d exch def
  Create:Timer /t exch def
  30000 t.Start
  [B
    d.GetDeviceCount 0 gt [B
      'Box1' d.AssignDevice
      'DeviceStatus' d.GetDeviceVar 'Started' eq [B exitloop ] if
    ] if
    t.IsExpired [B 'no login' raise ] if
    100 wait
  ] loop
)";

const char* kTransfer = R"(
  /data '' def
  1 1 4096 [B pop /data data '00112233445566778899AABBCCDDEEFF' add def ] for
  'Box1' Create:BlockWriter /writer exch def
  'Box1' Create:BlockReader /reader exch def
  100000000 t.Start
  8192 data false writer.WriteBlock
  writer.GetResult 0 ne [B 'write failed' raise ] if
  8192 32768 reader.ReadBlock
  reader.GetResult 0 ne [B 'read failed' raise ] if
  /ms 100000000 t.TicksToGo sub def
  reader.GetSize 65536 reader.GetHexData data ne [B 'read back changed' raise ] if
  'bench-ms ' ms cvs add log
)";

void BM_BlockWriteAndReadBack64KiB(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("tolvek_blocks_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  double measured = 0, wire = 0, bytes = 0, pacedWire = 0;
  for (auto _ : state) {
    try {
      const TRun idle = RunAgainstSimulator(dir, std::string(kLogin) + "]\n");
      const TRun transfer = RunAgainstSimulator(dir, std::string(kLogin) + kTransfer + "]\n");
      const size_t at = transfer.log.find("bench-ms ");
      if (at == std::string::npos) throw std::runtime_error("no time in the log: " + transfer.log);
      measured = std::strtod(transfer.log.c_str() + at + 9, nullptr) / 1000.0;
      bytes = static_cast<double>(transfer.lineBytes) - static_cast<double>(idle.lineBytes);
      wire = bytes * 10.0 / kBaud;
      pacedWire = (static_cast<double>(transfer.outBytes) - static_cast<double>(idle.outBytes)) * 10.0 / kBaud;
      state.SetIterationTime(measured);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  fs::remove_all(dir);
  state.counters["payload_bytes"] = 2.0 * kBytes;
  state.counters["line_bytes"] = bytes;
  state.counters["wire_ms"] = wire * 1000.0;
  state.counters["ratio"] = wire > 0 ? measured / wire : 0;
  state.counters["paced_wire_ms"] = pacedWire * 1000.0;
  state.counters["ratio_paced"] = pacedWire > 0 ? measured / pacedWire : 0;
}
BENCHMARK(BM_BlockWriteAndReadBack64KiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
