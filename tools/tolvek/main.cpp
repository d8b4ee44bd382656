// tolvek: the commissioning program. With windows it runs the desktop application; with the
// switch -NoForm it runs without any window or display, for automation: the start-up script,
// -Script:<file> and AUTOLOGIN run, and the program ends when they are done.
#include <atomic>
#include <cstdio>
#include <signal.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_form.h"
#include "app/main_window_host.h"

#ifdef TOLVEK_HAVE_UI
#include "ui/desktop_application.h"
#endif

namespace {

using namespace tolvek;

void PrintUsage() {
  std::fputs(
      "usage: tolvek [CLIENT host | SERVER | DEVELOP] [-Switch[:value]]...\n"
      "  CLIENT host      use the serial ports of the Tolvek server on host (TCP port 8000)\n"
      "  SERVER           lend this computer's serial ports to Tolvek clients\n"
      "  DEVELOP          developer mode\n"
      "  -NoForm          run without windows; end when the start-up scripts are done\n"
      "  -NoAuto          do not run the start-up script next to the program\n"
      "  -Script:file     run this script at start (its folder becomes the current folder)\n"
      "  -Debug           run the -Script file under the script debugger\n"
      "  -INIFile:name    read this main configuration instead of Halvic.ini\n"
      "  -TP2BAUD:rate    speed of the RS ports (the configuration's TP2BAUD wins)\n"
      "  -DebugLog:file   write the debug log to file (\"stderr\" for standard error)\n"
      "  --help, --version, --has-windows (exit status 0 when this build has windows)\n"
      "Exit status: 0 done, 1 a start-up script failed, 2 the program could not start.\n",
      stdout);
}

bool HasNoForm(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg.size() >= 7 && arg[0] == '-' && strncasecmp(arg.c_str() + 1, "NoForm", 6) == 0 &&
        (arg.size() == 7 || arg[7] == ':'))
      return true;
  return false;
}

// Ends the main loop when the process is asked to stop (Ctrl-C, SIGTERM from a service
// manager), so that the system is taken down in order instead of dying mid-transfer. The
// signals are blocked in every thread and taken here.
class TStopSignalWatcher {
public:
  TStopSignalWatcher() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  ~TStopSignalWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void Watch(THeadlessMainWindowHost& host) {
    thread_ = std::thread([this, &host] {
      const timespec interval{0, 100000000};
      while (!stop_)
        if (sigtimedwait(&signals_, nullptr, &interval) > 0) host.EndMainLoop();
    });
  }

private:
  sigset_t signals_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int RunHeadless(const std::vector<std::string>& args) {
  // Before any thread exists, so that all of them inherit the blocked signals.
  TStopSignalWatcher stopSignals;
  THeadlessMainWindowHost host;
  std::unique_ptr<TMainForm> form;
  try {
    form = std::make_unique<TMainForm>(args, host);
  } catch (const std::exception&) {
    // The text was shown (on standard error without windows).
    return TMainForm::kExitSystemFailed;
  }
  stopSignals.Watch(host);
  host.Run();
  const int status = form->ExitStatus();
  form.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    PrintUsage();
    return 0;
  }
  // For scripts: whether this build can open windows.
  if (args.size() == 1 && args[0] == "--has-windows") {
#ifdef TOLVEK_HAVE_UI
    return 0;
#else
    return 1;
#endif
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("tolvek %s\n", TOLVEK_VERSION);
    return 0;
  }
  if (HasNoForm(args)) return RunHeadless(args);
#ifdef TOLVEK_HAVE_UI
  return RunDesktopApplication(argc, argv, args);
#else
  std::fputs("tolvek: this build has no windows; start it with -NoForm\n", stderr);
  return TMainForm::kExitSystemFailed;
#endif
}
