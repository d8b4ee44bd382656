// The installation's form demo run by the program without windows: nobody can answer its form,
// so "Execute" answers Cancel and the script ends at once with exit status 0, writing nothing.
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

TEST(FormDemo, WithoutWindowsTheFormIsCancelledAndTheScriptEnds) {
  testing::TSimProcess sim({});
  const fs::path dir = fs::temp_directory_path() / ("tolvek_form_demo_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / "debug.log";
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  testing::TTolvekProcess run(
      {"-NoForm", "-NoAuto", "-Script:" TOLVEK_BIN_DIR "/Scripts/Form.sct", "-DebugLog:" + log.string()},
      {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"}});
  fs::current_path(previous);
  const int status = run.Wait();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  EXPECT_EQ(status, 0) << run.Err() << text;
  for (const char* line : {"form: cancelled, nothing written", "form: done"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("wrote the move"), std::string::npos) << text;
}

}  // namespace
}  // namespace tolvek
