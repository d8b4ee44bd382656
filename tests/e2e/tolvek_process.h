// The tolvek program as a child process of a test: started with its arguments and extra
// environment, its standard output and error kept in files, waited for with a time-out (and
// killed when it runs over), or stopped with a signal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvek::testing {

class TTolvekProcess {
public:
  TTolvekProcess(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) {
    out_ = TempFile("out");
    err_ = TempFile("err");
    args.insert(args.begin(), TOLVEK_BIN_DIR "/tolvek");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(::open(out_.c_str(), O_WRONLY | O_TRUNC), 1);
      ::dup2(::open(err_.c_str(), O_WRONLY | O_TRUNC), 2);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TTolvekProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(out_.c_str());
    ::unlink(err_.c_str());
  }
  TTolvekProcess(const TTolvekProcess&) = delete;
  TTolvekProcess& operator=(const TTolvekProcess&) = delete;

  // The exit status, or -1 when the program had to be killed after `timeoutMs` (or died of a
  // signal).
  int Wait(int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int signal) { ::kill(pid_, signal); }

  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

private:
  static std::string TempFile(const char* what) {
    std::string name = std::string("/tmp/tolvek-e2e-") + what + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return name;
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  pid_t pid_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace tolvek::testing
