// The simulator process and the byte-level test client.
#include "sim_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tolvek::test {

namespace {

using TClock = std::chrono::steady_clock;

// Clamped at zero so that poll with a passed deadline returns at once instead of getting a
// negative time-out, which would wait without limit.
int RemainingMs(TClock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads one byte per call so nothing past the newline is taken from the pipe; the line comes back
// without its newline, and whatever was read so far is returned on time-out or end of input.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
  const auto end = TClock::now() + timeout;
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(end)) <= 0) return line;
    char c;
    if (::read(fd, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

std::string SimPath() { return TOLVEK_BIN_DIR "/tolvek-drivesim"; }
std::string DemoDescription() { return TOLVEK_BIN_DIR "/demo-drive.stx"; }

// Starts the simulator with standard error sent to a temporary file and reads the device path from
// the first line of its standard output.
TSimProcess::TSimProcess(const std::vector<std::string>& args) {
  char name[] = "/tmp/drivesim-stderr-XXXXXX";
  const int errFd = ::mkstemp(name);
  if (errFd < 0) throw std::runtime_error("mkstemp failed");
  stderrFile_ = name;
  int in[2], out[2];
  // Both pipes are close-on-exec; the child's dup2 copies on 0 and 1 lose that flag, so the child
  // keeps only its standard streams.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv{SimPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(errFd, 2);
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(errFd);
  ::close(in[0]);
  ::close(out[1]);
  // The write end of the child's stdin stays open here; CloseStdin closing it is what gives the
  // child the end of its input.
  stdinFd_ = in[1];
  // An exec failure makes the child exit with 127 and print nothing, so the line comes back empty.
  device_ = ReadLine(out[0], Eventually);
  ::close(out[0]);
  // A throwing constructor runs no destructor, so the child is stopped here before the exception
  // leaves.
  if (device_.empty()) {
    Stop();
    throw std::runtime_error("the simulator printed no device: " + Stderr());
  }
}

TSimProcess::~TSimProcess() {
  Stop();
  CloseStdin();
  ::unlink(stderrFile_.c_str());
}

void TSimProcess::CloseStdin() {
  if (stdinFd_ >= 0) ::close(stdinFd_);
  stdinFd_ = -1;
}

// The status is cached after the first reap, because the pid cannot be waited for twice; a child
// ended by a signal reports -1.
std::optional<int> TSimProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto end = TClock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    if (TClock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// SIGTERM first; if the process has not ended within Eventually, SIGKILL and a blocking reap. A
// later call returns the cached status.
int TSimProcess::Stop() {
  if (pid_ <= 0) return -1;
  if (!status_) {
    ::kill(pid_, SIGTERM);
    if (!WaitExit(Eventually)) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = -1;
    }
  }
  return *status_;
}

std::string TSimProcess::Stderr() const {
  std::ifstream in(stderrFile_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each argument is wrapped in single quotes for the shell, standard error is merged into the
// captured output, and stdin is /dev/null.
std::pair<int, std::string> RunSimToEnd(const std::vector<std::string>& args) {
  std::string command = SimPath();
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1 </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// cfmakeraw turns off echo, line buffering and byte translation, so frames pass through the
// terminal unchanged.
TLineClient::TLineClient(const std::string& device) {
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + device);
  termios tio{};
  ::tcgetattr(fd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd_, TCSANOW, &tio);
}

TLineClient::~TLineClient() { ::close(fd_); }

// Loops because write may take only part of the bytes.
void TLineClient::Write(const TBytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to the simulator failed");
    done += static_cast<size_t>(n);
  }
}

// Each read asks for no more than the bytes still wanted, so bytes beyond `count` stay queued for
// the next call; one deadline covers the whole call.
std::vector<TBytes> TLineClient::ReadPieces(size_t count, std::chrono::milliseconds timeout) {
  const auto end = TClock::now() + timeout;
  std::vector<TBytes> pieces;
  for (size_t got = 0; got < count;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(end)) <= 0) break;
    uint8_t buffer[512];
    const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got));
    if (n <= 0) break;
    pieces.emplace_back(buffer, buffer + n);
    got += static_cast<size_t>(n);
  }
  return pieces;
}

TBytes TLineClient::Read(size_t count, std::chrono::milliseconds timeout) {
  TBytes out;
  for (const TBytes& piece : ReadPieces(count, timeout)) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// SIZE_MAX as the count means only the time ends the read.
TBytes TLineClient::Drain(std::chrono::milliseconds time) { return Read(SIZE_MAX, time); }

// Start byte, length, 8-bit sum of the payload, then the payload: 01 02 03 sums to 06 and gives A5
// 03 06 01 02 03.
TBytes TLineClient::Frame(const TBytes& payload) {
  uint8_t sum = 0;
  for (uint8_t b : payload) sum = static_cast<uint8_t>(sum + b);
  TBytes frame{0xA5, static_cast<uint8_t>(payload.size()), sum};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// Hunts one byte at a time for A5. A short header or payload yields nothing, while a wrong sum
// still returns the frame with sumOk false.
std::optional<TRsFrame> TLineClient::ReadFrame(std::chrono::milliseconds timeout, TBytes* skipped) {
  const auto end = TClock::now() + timeout;
  for (;;) {
    const TBytes start = Read(1, std::chrono::milliseconds(RemainingMs(end)));
    if (start.empty()) return std::nullopt;
    if (start[0] == 0xA5) break;
    if (skipped) skipped->push_back(start[0]);
  }
  const TBytes header = Read(2, std::chrono::milliseconds(RemainingMs(end)));
  if (header.size() != 2) return std::nullopt;
  TRsFrame frame;
  // header[0] is the payload length and header[1] the sum it is checked against.
  frame.payload = Read(header[0], std::chrono::milliseconds(RemainingMs(end)));
  if (frame.payload.size() != header[0]) return std::nullopt;
  uint8_t sum = 0;
  for (uint8_t b : frame.payload) sum = static_cast<uint8_t>(sum + b);
  frame.sumOk = sum == header[1];
  return frame;
}

TBytes TLineClient::Talk(const TBytes& request) {
  SendFrame(request);
  for (;;) {
    const std::optional<TRsFrame> frame = ReadFrame();
    if (!frame || !frame->sumOk) return {};
    // A two-byte payload whose second byte is 01 counts as an in-progress answer, and the final
    // one is awaited.
    if (frame->payload.size() == 2 && frame->payload[1] == 0x01) continue;
    return frame->payload;
  }
}

}  // namespace tolvek::test
