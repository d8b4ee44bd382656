// The simulator's single-threaded poll loop.
#include "sim_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/serial_device.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

class TSignalFd {
public:
  TSignalFd() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // SIGUSR1 ends the fault injection, SIGUSR2 starts it again: a long run logs in on a clean
    // line, runs with faults, and shows the drive works once they stop.
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) throw EError(StrFormat("signalfd failed: %s", std::strerror(errno)));
  }
  ~TSignalFd() { ::close(fd_); }
  int Fd() const { return fd_; }

private:
  int fd_;
};

timespec Timeout(TSimClock::duration wait) {
  if (wait < TSimClock::duration::zero()) wait = TSimClock::duration::zero();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// While spinning, how long one watch of the line lasts before the loop looks at everything else.
constexpr auto kLineWatch = std::chrono::microseconds(20);

}  // namespace

void ServeDrive(TPtyPort& port, TDriveLink& link, TDriveModel& drive, TLineOutput& output,
                TTranscript* transcript, TSimCounters& counters, const TServeOptions& options) {
  TSignalFd signals;
  // Paced output wakes for the end of each frame on the wire; the default timer slack of 50 us
  // would be a third of a short frame's time at 1 Mbaud.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A PC that stopped reading must not make the drive's own frames pile up without bound.
  constexpr size_t MaxBacklog = 64;
  int lifetimeFd = options.lifetimeFd;
  uint8_t buffer[4096];
  // The last time bytes went in or out: spinning is bounded by it, so an idle drive sleeps.
  TSimClock::time_point lastTraffic{};
  uint64_t trafficSeen = 0;

  for (;;) {
    auto now = TSimClock::now();
    output.Pump(now);

    std::optional<TSimClock::time_point> wake = output.NextDue(now);
    const std::optional<TSimClock::time_point> activity = drive.NextDue();
    if (activity && (!wake || *activity < *wake)) wake = activity;
    pollfd fds[3] = {{port.MasterFd(), static_cast<short>(POLLIN | (output.WaitsForWritable() ? POLLOUT : 0)), 0},
                     {signals.Fd(), POLLIN, 0},
                     {lifetimeFd, POLLIN, 0}};
    if (counters.bytesIn + counters.bytesOut != trafficSeen) {
      trafficSeen = counters.bytesIn + counters.bytesOut;
      lastTraffic = now;
    }
    // A drive's firmware answers within microseconds; a process woken from sleep takes tens of
    // them. Close to traffic the loop therefore looks without sleeping, for a bounded time.
    const bool spin = options.spin.count() > 0 &&
                      (now - lastTraffic < options.spin || (wake && *wake - now < options.spin));
    timespec timeout{};
    if (wake) timeout = Timeout(*wake - now);
    if (spin) {
      timeout = timespec{};
      if (!output.WaitsForWritable())
        // Not poll(): on a terminal with no input yet it waits for the pending push of the PC's
        // bytes, so the loop would sleep in the kernel just as the request arrives.
        WatchTerminalInput(port.MasterFd(), wake ? std::min(*wake, now + kLineWatch) : now + kLineWatch);
    }
    const int ready = ::ppoll(fds, 3, wake || spin ? &timeout : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw EError(StrFormat("poll failed: %s", std::strerror(errno)));
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signals.Fd(), &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
          (info.ssi_signo == SIGUSR1 || info.ssi_signo == SIGUSR2)) {
        if (info.ssi_signo == SIGUSR1) output.StopFaults();
        else output.ResumeFaults();
        continue;
      }
      return;
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(lifetimeFd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
    now = TSimClock::now();
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(port.MasterFd(), buffer, sizeof buffer);
      if (n > 0) {
        counters.bytesIn += static_cast<uint64_t>(n);
        if (transcript) transcript->Bytes("RX", buffer, static_cast<size_t>(n));
        link.Receive(buffer, static_cast<size_t>(n), output.ReceiveBytes(static_cast<size_t>(n), now));
      }
    }
    // Due frames are always taken, sent or not: an activity left due would wake the loop at
    // once, for ever.
    for (const TTalkFrame& frame : drive.TakeDueFrames(now))
      if (link.CarriesUnsolicited() && output.QueuedChunks() < MaxBacklog) link.SendUnsolicited(frame, now);
  }
}

}  // namespace tolvek
