// The demo scripts of the script classes, run by the program without windows against the
// simulated drive that AUTOLOGIN logs in: each must end with exit status 0 and leave its
// findings in the debug log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/demo_script_run.h"

namespace tolvek {
namespace {

// Runs the installed demo `script` against a simulated drive on `port`: the debug log.
std::string RunDemo(const std::string& script, const std::string& port) {
  const testing::TScriptRun run = testing::RunInstalledScript(TOLVEK_BIN_DIR "/Scripts/" + script, "demo_" + script, port);
  EXPECT_EQ(run.Status, 0) << script << ": " << run.Err << run.Log;
  return run.Log;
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
