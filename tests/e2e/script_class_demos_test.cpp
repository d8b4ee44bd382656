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

// Runs the installed demo `script` against a simulated drive on COM1: the debug log.
std::string RunDemo(const std::string& script) {
  testing::TSimProcess sim({});
  const fs::path log = fs::temp_directory_path() / ("tolvek_demo_" + std::to_string(::getpid()) + "_" + script + ".log");
  testing::TTolvekProcess run(
      {"-NoForm", "-NoAuto", "-Script:" TOLVEK_BIN_DIR "/Scripts/" + script, "-DebugLog:" + log.string()},
      {{"TOLVEK_PORT_COM1", sim.Device()}});
  const int status = run.Wait();
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(log);
  EXPECT_EQ(status, 0) << script << ": " << run.Err() << text;
  return text;
}

TEST(ScriptClassDemos, EachDemoRunsToItsEndAndReportsWhatItFound) {
  const struct {
    const char* script;
    std::vector<const char*> lines;
  } cases[] = {
      {"Blocks.sct",
       {"blocks: wrote 4096 bytes from address 8192", "blocks: read 4096 bytes back, unchanged", "blocks: done"}},
      {"Drive.sct",
       {"drive: port X4 (ID 1)", "drive: port X6 (ID 3)", "drive: motor QLM2 (ID 2)",
        "drive:   Position: Units.Position", "drive:   Current: no device unit", "drive: done"}},
  };
  for (const auto& c : cases) {
    const std::string log = RunDemo(c.script);
    for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.script << ": " << line << "\n" << log;
  }
}

}  // namespace
}  // namespace tolvek
