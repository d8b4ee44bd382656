// The variables demo script end to end: the program without windows against the simulated drive
// that AUTOLOGIN logs in. The script waits for the variable service, sees a live monitor value
// move between two polls, writes a user word and one bit of it and reads both back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "../support/drivesim_process.h"
#include "tolvek_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

class VariablesDemo : public ::testing::Test {
protected:
  VariablesDemo() {
    dir_ = fs::temp_directory_path() / ("tolvek_var_e2e_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~VariablesDemo() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
};

// The first number after `label` in `log`, or -1.
long NumberAfter(const std::string& log, const std::string& label) {
  const size_t at = log.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(log.c_str() + at + label.size(), nullptr, 10);
}

TEST_F(VariablesDemo, ReadsALiveValueWritesAWordAndABitAndReadsThemBack) {
  testing::TSimProcess sim({});
  const fs::path log = dir_ / "debug.log";
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" TOLVEK_BIN_DIR "/Scripts/Variables.sct", "-DebugLog:" + log.string()},
                              {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"}});
  fs::current_path(previous);
  const int status = run.Wait();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  EXPECT_EQ(status, 0) << run.Err() << text;
  for (const char* line : {"variables: service VariableService on Box1: Started", "variables: Actual position: ",
                           "variables: user word written and read back: 48879", "variables: bit 5 cleared: 48847",
                           "variables: done"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text << run.Err();
  const long first = NumberAfter(text, "variables: Actual position: ");
  const long second = NumberAfter(text, ", 300 ms later ");
  EXPECT_NE(first, second) << "the live value moved between the polls";
}

}  // namespace
}  // namespace tolvek
