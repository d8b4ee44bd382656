// The Talk stack against the simulated drive over a pseudo-terminal, through everything a
// device service uses: actor, Talk server, server actor, RS link driver, serial port.
//
// WordRoundTrip/<spin>: one single-word read per actor execution, the simulator answering at
// once, with "--spin-us <spin>" (300: it watches the line without sleeping around traffic, as a
// drive's firmware answers within microseconds; 0: it sleeps between requests, and its own
// wake-up counts as well); "per_second" is round trips per second and "ratio" that rate against
// the goal of 20,000;
// "cpu_us" is the processor time this process (the whole PC side, every thread) spends per
// round trip; "allocs_per_trip" the heap allocations of this process per round trip once warm.
// WordRoundTrip1Mbaud/<spin>: the same with the simulator paced at 1,000,000 baud (spinning, so
// that its wake-ups do not stretch the wire it simulates, or not). The simulator takes
// a request frame's bytes as arriving over the wire from the moment it reads them and lets the
// answer's last byte reach the line only once both frames have had their wire time, and it adds
// no delay of its own to a memory read. So the line time of one round trip is
//   (request bytes + answer bytes) x 10 bits / baud,
// each frame counted with its three link bytes (start, length, checksum): request = command +
// address, answer = command + status + data word, in the widths the drive announced at login.
// "line_us" is that time, "trip_us" the measured time per round trip and "ratio" trip/line
// (goal: at most 1.10).
// PtyEcho: the floor under every figure above. A child process echoes a 7-byte frame over a raw
// pseudo-terminal, waiting in poll() as the simulator does, and this process writes and waits for
// the echo: no Talk, no kernel, only the two wake-ups of the terminal layer. "per_second" and
// "trip_us" are its round trips; the word benchmarks registered after it print "pty_ratio", their
// rate against this one in the same run, and the 1 Mbaud one "line_pty_ratio", its trip time
// against line time plus this echo (the pacing's wire time cannot hide the terminal's own
// hand-offs, which a real serial adapter replaces with its USB polling).
// PacedPtyEcho/<spin>: the same echo in the shape of a paced round trip: the child watches the
// line as the simulator with "--spin-us <spin>" does (spinning on the byte count, or asleep in
// poll()) and holds each frame for the 1 Mbaud line time from the moment it read it before
// writing it back, as the simulator's pacing does. Its "trip_us" is what the bare terminal takes
// for a paced round trip with no Talk and no drive at all, and "floor_ratio" that time against
// the line time: no PC-side code makes a paced round trip faster. WordRoundTrip1Mbaud prints
// "trip_floor_ratio", its trip time against this echo's with the same <spin>.
// Alternating/<baud>/<spin>: the echo and the word round trip in turns, see there.
// BlockRead64KiB: a block reader fetching 64 KiB with the simulator paced at 115200 baud;
// "ratio" is the wire time of every byte of the exchange (requests and answers in their link
// frames, 10 bits per byte) divided by the measured time, against the goal of 0.97.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "comm/block_reader.h"
#include "platform/serial_device.h"
#include "talk_bench_stack.h"
#include "counting_allocator.h"

namespace {

using namespace tolvek;
using bench::TStack;

constexpr int kBaud = bench::kStackBaud;
constexpr int kFastBaud = 1000000;
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr int kLinkBytes = 3;     // start byte, length, checksum

// Processor time of every thread of this process (the whole PC side, not the simulator), in s.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TTrips {
  int64_t trips = 0;
  double seconds = 0;
  double cpuSeconds = 0;
  uint64_t allocations = 0;
};

TTrips RunTrips(benchmark::State& state, TStack& stack, TTalkActor& actor) {
  // Warm: pools filled, buffers grown.
  for (int i = 0; i < 200; ++i) stack.ReadWord(actor);
  TTrips result;
  const uint64_t allocationsBefore = gAllocations.load();
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!stack.ReadWord(actor)) state.SkipWithError("read failed");
    ++result.trips;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  result.seconds = elapsed.count();
  result.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  result.allocations = gAllocations.load() - allocationsBefore;
  return result;
}

// Round-trip time of the bare pseudo-terminal, in µs, once PtyEcho has run (0 before).
double gPtyEchoUs = 0;

bool ReadFull(int fd, char* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 1000) <= 0) return false;
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

constexpr int64_t kNsPerS = 1'000'000'000;

// One word read's request and answer frames, 7 bytes each (as the simulator logs in), on the
// wire at 1 Mbaud: what the simulator's pacing holds a word read for (see WordRoundTrip1Mbaud).
constexpr int64_t kFastLineNs = int64_t{2 * 7 * kBitsPerByte} * kNsPerS / kFastBaud;

int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * kNsPerS + now.tv_nsec;
}

// A child process that echoes 7-byte frames over a raw pseudo-terminal, waiting in poll() as
// the simulator does (or, as it does with "--spin-us", first spinning on the byte count for
// `spinNs`), and holding each frame for `holdNs` from the moment it read it, spinning or asleep
// alike, as the simulator's pacing does.
class TPtyEcho {
public:
  static constexpr size_t kFrame = 7;

  explicit TPtyEcho(int64_t holdNs = 0, int64_t spinNs = 0) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::tcgetattr(master_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(master_);
      ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // as the simulator sets it
      char frame[kFrame];
      for (;;) {
        if (spinNs > 0) WatchTerminalInput(slave, std::chrono::steady_clock::now() + std::chrono::nanoseconds(spinNs));
        if (!ReadFull(slave, frame, kFrame)) break;
        if (holdNs > 0) Hold(holdNs, spinNs > 0);
        if (::write(slave, frame, kFrame) != static_cast<ssize_t>(kFrame)) break;
      }
      ::_exit(0);
    }
    ::close(slave);
  }
  ~TPtyEcho() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TPtyEcho(const TPtyEcho&) = delete;
  TPtyEcho& operator=(const TPtyEcho&) = delete;

  bool Ready() const { return child_ > 0; }
  bool Trip() {
    char frame[kFrame] = {1, 2, 3, 4, 5, 6, 7};
    return ::write(master_, frame, kFrame) == static_cast<ssize_t>(kFrame) && ReadFull(master_, frame, kFrame);
  }

private:
  // Until `holdNs` from now, spinning or asleep.
  static void Hold(int64_t holdNs, bool spin) {
    const int64_t end = MonotonicNs() + holdNs;
    if (!spin) {
      const timespec until{static_cast<time_t>(end / kNsPerS), static_cast<long>(end % kNsPerS)};
      while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      }
      return;
    }
    while (MonotonicNs() < end) {
    }
  }

  int master_ = -1;
  pid_t child_ = -1;
};

// Echo round trips for as long as `state` runs, in µs each (0 when none completed).
double RunEchoTrips(benchmark::State& state, TPtyEcho& echo) {
  if (!echo.Ready()) {
    state.SkipWithError("no pseudo-terminal");
    return 0;
  }
  int64_t trips = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!echo.Trip()) {
      state.SkipWithError("echo lost");
      break;
    }
    ++trips;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return trips == 0 ? 0 : elapsed.count() / static_cast<double>(trips) * 1e6;
}

void PtyEcho(benchmark::State& state) {
  TPtyEcho echo;
  gPtyEchoUs = RunEchoTrips(state, echo);
  if (gPtyEchoUs == 0) return;
  state.counters["trip_us"] = gPtyEchoUs;
  state.counters["per_second"] = 1e6 / gPtyEchoUs;
}
BENCHMARK(PtyEcho)->UseRealTime()->MinTime(3.0);

// The simulator's "--spin-us" in the benchmarks that time its answers.
constexpr int kSimSpinUs = 300;

void WordRoundTrip(benchmark::State& state) {
  TStack stack({"--spin-us", std::to_string(state.range(0))});
  TTalkActor* actor = stack.Client.GetActor();
  const TTrips run = RunTrips(state, stack, *actor);
  stack.Client.ReturnActor(actor);
  const double trips = static_cast<double>(run.trips);
  const double perSecond = trips / run.seconds;
  state.counters["per_second"] = perSecond;
  state.counters["ratio"] = perSecond / 20000.0;
  if (gPtyEchoUs > 0) state.counters["pty_ratio"] = perSecond * gPtyEchoUs / 1e6;
  state.counters["cpu_us"] = run.cpuSeconds / trips * 1e6;
  state.counters["allocs_per_trip"] = static_cast<double>(run.allocations) / trips;
}
BENCHMARK(WordRoundTrip)->Arg(kSimSpinUs)->Arg(0)->UseRealTime()->MinTime(3.0);

// Trip time of the paced bare echo by its <spin>, in µs, once PacedPtyEcho has run.
std::map<int64_t, double> gPacedEchoUs;

void PacedPtyEcho(benchmark::State& state) {
  TPtyEcho echo(kFastLineNs, state.range(0) * 1000);
  const double tripUs = RunEchoTrips(state, echo);
  if (tripUs == 0) return;
  gPacedEchoUs[state.range(0)] = tripUs;
  state.counters["trip_us"] = tripUs;
  state.counters["floor_ratio"] = tripUs * 1000.0 / static_cast<double>(kFastLineNs);
}
BENCHMARK(PacedPtyEcho)->Arg(kSimSpinUs)->Arg(0)->UseRealTime()->MinTime(3.0);

void WordRoundTrip1Mbaud(benchmark::State& state) {
  TStack stack({"--baud", std::to_string(kFastBaud), "--spin-us", std::to_string(state.range(0))});
  TTalkActor* actor = stack.Client.GetActor();
  const TTrips run = RunTrips(state, stack, *actor);
  stack.Client.ReturnActor(actor);
  const TTalkLinkParameters& link = stack.Talk->Link;
  const int requestBytes = kLinkBytes + 1 + link.AddressWidth;
  const int answerBytes = kLinkBytes + 2 + link.DataWidth;
  const double lineUs = static_cast<double>((requestBytes + answerBytes) * kBitsPerByte) * 1e6 / kFastBaud;
  const double trips = static_cast<double>(run.trips);
  const double tripUs = run.seconds / trips * 1e6;
  state.counters["line_us"] = lineUs;
  state.counters["trip_us"] = tripUs;
  state.counters["ratio"] = tripUs / lineUs;
  if (gPtyEchoUs > 0) state.counters["line_pty_ratio"] = tripUs / (lineUs + gPtyEchoUs);
  if (const auto floor = gPacedEchoUs.find(state.range(0)); floor != gPacedEchoUs.end())
    state.counters["trip_floor_ratio"] = tripUs / floor->second;
  state.counters["cpu_us"] = run.cpuSeconds / trips * 1e6;
  state.counters["allocs_per_trip"] = static_cast<double>(run.allocations) / trips;
  state.SetLabel("line = (" + std::to_string(requestBytes) + " + " + std::to_string(answerBytes) + " bytes) x " +
                 std::to_string(kBitsPerByte) + " bits / " + std::to_string(kFastBaud) + " baud + 0 us drive delay");
}
BENCHMARK(WordRoundTrip1Mbaud)->Arg(kSimSpinUs)->Arg(0)->UseRealTime()->MinTime(3.0);

// Alternating/<baud>/<spin>: the bare echo and word round trips against the simulator (with
// "--spin-us <spin>", paced at <baud>, or answering at once for 0) in turns of a quarter second,
// for eight seconds each, so that both meet the same machine: a virtual machine's wake-up cost
// swings several-fold from one second to the next with what its host does, and figures taken a
// few seconds apart do not compare. The echo waits as the simulator does, and when paced holds
// each frame for the line time as PacedPtyEcho does. Prints both trip times and "pty_ratio"
// (echo time against trip time); when paced also "line_us", "ratio" (trip time against line
// time), "floor_ratio" (the paced echo's time against line time) and "trip_floor_ratio" (trip
// time against the paced echo's).
void Alternating(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  const int spinUs = static_cast<int>(state.range(1));
  std::vector<std::string> args = {"--spin-us", std::to_string(spinUs)};
  if (baud > 0) args.insert(args.end(), {"--baud", std::to_string(baud)});
  TStack stack(args);
  const TTalkLinkParameters& link = stack.Talk->Link;
  const int requestBytes = kLinkBytes + 1 + link.AddressWidth;
  const int answerBytes = kLinkBytes + 2 + link.DataWidth;
  const int64_t lineNs = baud > 0 ? int64_t{(requestBytes + answerBytes) * kBitsPerByte} * kNsPerS / baud : 0;
  TPtyEcho echo(lineNs, int64_t{spinUs} * 1000);
  if (!echo.Ready()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TTalkActor* actor = stack.Client.GetActor();
  for (int i = 0; i < 200; ++i) stack.ReadWord(*actor);
  using TClock = std::chrono::steady_clock;
  double echoSeconds = 0, wordSeconds = 0;
  int64_t echoTrips = 0, wordTrips = 0;
  // One turn: trips for about `seconds`, the clock read every 16 trips.
  auto turn = [](double seconds, double& total, int64_t& trips, auto&& trip) {
    const auto start = TClock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    do {
      for (int i = 0; i < 16; ++i)
        if (!trip()) return false;
      trips += 16;
    } while (TClock::now() < until);
    total += std::chrono::duration<double>(TClock::now() - start).count();
    return true;
  };
  constexpr int kTurns = 32;
  for (auto _ : state) {
    for (int i = 0; i < kTurns; ++i) {
      if (!turn(0.25, echoSeconds, echoTrips, [&] { return echo.Trip(); }) ||
          !turn(0.25, wordSeconds, wordTrips, [&] { return stack.ReadWord(*actor); })) {
        state.SkipWithError("a round trip failed");
        break;
      }
    }
  }
  stack.Client.ReturnActor(actor);
  if (echoTrips == 0 || wordTrips == 0) return;
  const double echoUs = echoSeconds / static_cast<double>(echoTrips) * 1e6;
  const double tripUs = wordSeconds / static_cast<double>(wordTrips) * 1e6;
  state.counters["echo_us"] = echoUs;
  state.counters["trip_us"] = tripUs;
  state.counters["per_second"] = 1e6 / tripUs;
  state.counters["pty_ratio"] = echoUs / tripUs;
  if (baud > 0) {
    const double lineUs = static_cast<double>(lineNs) / 1000.0;
    state.counters["line_us"] = lineUs;
    state.counters["ratio"] = tripUs / lineUs;
    state.counters["floor_ratio"] = echoUs / lineUs;
    state.counters["trip_floor_ratio"] = tripUs / echoUs;
  } else {
    state.counters["ratio"] = 1e6 / tripUs / 20000.0;
  }
  double load[3] = {};
  if (::getloadavg(load, 3) > 0) state.counters["load_average"] = load[0];
}
BENCHMARK(Alternating)
    ->Args({0, 0})
    ->Args({kFastBaud, 0})
    ->Args({kFastBaud, kSimSpinUs})
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BlockRead64KiB(benchmark::State& state) {
  TStack stack({"--baud", std::to_string(kBaud)});
  constexpr uint32_t kBytes = 64 * 1024;
  TBlockReader reader(stack.Client);
  double wireSeconds = 0, measuredSeconds = 0;
  for (auto _ : state) {
    reader.Put(*stack.Talk, 0x10000, kBytes);
    // Every chunk: request frame (3 link bytes, command, 3 address bytes, count) and answer
    // frame (3 link bytes, command, status, data).
    double wireBytes = 0;
    const size_t maxChunk = stack.Talk->Commands.ReadBlock.GetMaxSize();
    for (uint32_t left = kBytes; left > 0;) {
      const uint32_t chunk = std::min<uint32_t>(left, static_cast<uint32_t>(maxChunk));
      wireBytes += 8 + 5 + chunk;
      left -= chunk;
    }
    const auto start = std::chrono::steady_clock::now();
    reader.Execute();
    stack.Loop.RunUntil([&] { return !reader.IsBusy(); }, 120000);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    if (reader.Result() != 0) state.SkipWithError("block read failed");
    wireSeconds += wireBytes * 10 / kBaud;
    measuredSeconds += took.count();
  }
  state.counters["wire_s"] = wireSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = wireSeconds / measuredSeconds;
}
BENCHMARK(BlockRead64KiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
