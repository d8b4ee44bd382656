// An installed script run by the program without windows (-NoForm, -NoAuto) against a simulated
// drive, as a user starts it from the command line: in a scratch current directory that is
// removed afterwards, the drive's device on `port` and the other of COM1 and COM2 pointing
// nowhere, so the demo configuration's AUTOLOGIN finds only the simulated drive. What the run
// left: its exit status, its standard error and its debug log.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../e2e/tolvek_process.h"
#include "drivesim_process.h"

namespace tolvek::testing {

struct TScriptRun {
  int Status = -1;
  std::string Err;
  std::string Log;
};

// Runs `script` (a path); `name` tells the scratch directory apart.
inline TScriptRun RunInstalledScript(const std::string& script, const std::string& name,
                                     const std::string& port = "COM1") {
  namespace fs = std::filesystem;
  TSimProcess sim({});
  const fs::path dir = fs::temp_directory_path() / ("tolvek_" + name + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / "debug.log";
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + script, "-DebugLog:" + log.string()},
                     {{"TOLVEK_PORT_" + port, sim.Device()},
                      {port == "COM1" ? "TOLVEK_PORT_COM2" : "TOLVEK_PORT_COM1", "/nonexistent/tty"}});
  fs::current_path(previous);
  TScriptRun result;
  result.Status = run.Wait();
  result.Err = run.Err();
  std::ifstream in(log);
  result.Log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return result;
}

}  // namespace tolvek::testing
