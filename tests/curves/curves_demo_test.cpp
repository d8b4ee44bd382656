// The installation's curve demo, run by the program without windows against the simulated
// drive that AUTOLOGIN logs in: it generates, writes and reads back a curve and must end with
// exit status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../e2e/tolvek_process.h"
#include "../support/drivesim_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

TEST(CurvesDemo, GeneratesWritesAndReadsBackAMove) {
  testing::TSimProcess sim({});
  const fs::path dir = fs::temp_directory_path() / ("tolvek_curves_demo_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / "debug.log";
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  testing::TTolvekProcess run(
      {"-NoForm", "-NoAuto", "-Script:" TOLVEK_BIN_DIR "/Scripts/Curves.sct", "-DebugLog:" + log.string()},
      {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"}});
  fs::current_path(previous);
  const int status = run.Wait();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  EXPECT_EQ(status, 0) << run.Err() << text;
  for (const char* line : {"curves: generated Move|LinPosTime|Point To Point|0.3875|1000",
                           "curves: wrote 1 curve to the object sector",
                           "curves: read back Move|LinPosTime|Point To Point|0.3875|1000, unchanged", "curves: done"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
}  // namespace tolvek
