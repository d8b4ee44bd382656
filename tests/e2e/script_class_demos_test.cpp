// The demo scripts of the script classes, run by the program without windows against the
// simulated drive that AUTOLOGIN logs in: each must end with exit status 0 and leave its
// findings in the debug log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/drivesim_process.h"
#include "tolvek_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

// Runs the installed demo `script` against a simulated drive on `port`, in a scratch current
// directory: the debug log.
std::string RunDemo(const std::string& script, const std::string& port) {
  testing::TSimProcess sim({});
  const fs::path dir = fs::temp_directory_path() / ("tolvek_demo_" + std::to_string(::getpid()) + "_" + script);
  fs::create_directories(dir);
  const fs::path log = dir / "debug.log";
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  testing::TTolvekProcess run(
      {"-NoForm", "-NoAuto", "-Script:" TOLVEK_BIN_DIR "/Scripts/" + script, "-DebugLog:" + log.string()},
      {{"TOLVEK_PORT_" + port, sim.Device()}, {port == "COM1" ? "TOLVEK_PORT_COM2" : "TOLVEK_PORT_COM1", "/nonexistent/tty"}});
  fs::current_path(previous);
  const int status = run.Wait();
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  EXPECT_EQ(status, 0) << script << ": " << run.Err() << text;
  return text;
}

TEST(ScriptClassDemos, EachDemoRunsToItsEndAndReportsWhatItFound) {
  const struct {
    const char* script;
    const char* port;
    std::vector<const char*> lines;
  } cases[] = {
      {"Blocks.sct", "COM1",
       {"blocks: wrote 4096 bytes from address 8192", "blocks: read 4096 bytes back, unchanged", "blocks: done"}},
      {"Drive.sct", "COM1",
       {"drive: port X4 (ID 1)", "drive: port X6 (ID 3)", "drive: motor QLM2 (ID 2)",
        "drive:   Position: Units.Position", "drive:   Current: no device unit", "drive: done"}},
      {"Report.sct", "COM1",
       {"report: Device;Box1", "report: Port;COM1", "report: Status word;32768", "report: TalkService;Started",
        "report: done"}},
      // The drive on another port than AUTOLOGIN's, reached without a device.
      {"Comm.sct", "COM3",
       {"comm: sent a status request in 5 bytes", "comm: status word: 32768, ready 1",
        "comm: no further bytes within 300 ms", "comm: done"}},
  };
  for (const auto& c : cases) {
    const std::string log = RunDemo(c.script, c.port);
    for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.script << ": " << line << "\n" << log;
  }
}

}  // namespace
}  // namespace tolvek
