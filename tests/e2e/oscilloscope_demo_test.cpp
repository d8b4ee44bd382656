// The oscilloscope demo script end to end: the program without windows against the simulated
// drive that AUTOLOGIN logs in. The script records two phase currents started by a rising edge
// of one of them with pretrigger, finds the crossing at the trigger position and keeps the
// recording as a recording file and as CSV next to itself, as a copy a user made would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/drivesim_process.h"
#include "tolvek_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

class OscilloscopeDemo : public ::testing::Test {
protected:
  OscilloscopeDemo() {
    dir_ = fs::temp_directory_path() / ("tolvek_osci_e2e_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~OscilloscopeDemo() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(OscilloscopeDemo, RecordsATriggeredRecordingAndKeepsItAsFileAndCsv) {
  testing::TSimProcess sim({});
  const fs::path log = dir_ / "debug.log";
  const fs::path script = dir_ / "Oscilloscope.sct";
  fs::copy_file(TOLVEK_BIN_DIR "/Scripts/Oscilloscope.sct", script);
  testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + script.string(), "-DebugLog:" + log.string()},
                              {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"}});
  const int status = run.Wait();
  const std::string text = Read(log);

  EXPECT_EQ(status, 0) << run.Err() << text;
  for (const char* line : {"oscilloscope: service OsciService on Box1: Started",
                           "oscilloscope: recording, waiting for the trigger",
                           "oscilloscope: recorded 201 samples 1000 us apart, starting at -40 ms",
                           "oscilloscope: kept as PhaseCurrents.qvo and PhaseCurrents.csv", "oscilloscope: done"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text << run.Err();

  ASSERT_TRUE(fs::exists(dir_ / "PhaseCurrents.qvo"));
  const std::string qvo = Read(dir_ / "PhaseCurrents.qvo");
  EXPECT_NE(qvo.find("ChanDataArray"), std::string::npos);
  EXPECT_NE(qvo.find("Phase current V"), std::string::npos);

  // The CSV: a header with both channels, one line per sample, time running from -20 ms.
  std::istringstream csv(Read(dir_ / "PhaseCurrents.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 202u);
  EXPECT_EQ(lines[0].rfind("Time(s),Monitor: Phase current U", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Monitor: Phase current V"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("-0.04,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[41].rfind("0,", 0), 0u) << "the trigger's sample is at time 0: " << lines[41];
}

}  // namespace
}  // namespace tolvek
