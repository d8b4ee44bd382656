// The commissioning report end to end: the program without windows logs the simulated drive in
// (AUTOLOGIN), the installation's demo script writes the report through "CommissioningReport",
// and the PDF names what the drive reported: its modules, its class directories with their
// parameters, the messages the drive logged, and the footer's version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../e2e/tolvek_process.h"
#include "../support/drivesim_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

class CommissioningReportRun : public ::testing::Test {
protected:
  CommissioningReportRun() : dir_(fs::temp_directory_path() / ("tolvek_report_e2e_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~CommissioningReportRun() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs `script` in the scratch directory with the drive on COM1; the exit status.
  int Run(const std::string& script, std::string& log, std::string& err) {
    testing::TSimProcess sim({"--motor-events", "200"});
    const fs::path logFile = dir_ / "debug.log";
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + script, "-DebugLog:" + logFile.string()},
                                {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"}});
    fs::current_path(previous);
    const int status = run.Wait(120000);
    std::ifstream in(logFile);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    err = run.Err();
    return status;
  }
  fs::path dir_;
};

TEST_F(CommissioningReportRun, TheDemoScriptWritesTheDrivesReport) {
  // A copy beside the scratch directory: the script's folder becomes the current one.
  const fs::path script = dir_ / "CommissioningReport.sct";
  fs::copy_file(TOLVEK_BIN_DIR "/Scripts/CommissioningReport.sct", script);
  std::string log, err;
  ASSERT_EQ(Run(script.string(), log, err), 0) << err << log;
  EXPECT_NE(log.find("report: written to commissioning-report.pdf"), std::string::npos) << log;
  const fs::path pdf = dir_ / "commissioning-report.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << log;
  if (RunCommand("command -v pdftotext 2>/dev/null").empty()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' - 2>&1");
  for (const char* word : {"Commissioning report", "Box1", "COM1", "QVDRIVE_CONTROL", "QVSCOPE_RECORDER",
                           "Parameters", "Value", "Default", "Messages", "Tolvek 0.1"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  // The demo drive's parameters are read, not left unread.
  EXPECT_EQ(text.find("not valid"), std::string::npos) << text;
}

TEST_F(CommissioningReportRun, AnUnknownDeviceIsAScriptErrorAndNoFile) {
  const fs::path script = dir_ / "unknown.sct";
  std::ofstream(script) << "[B Create:CommissioningReport /r exch def 'NoSuchBox' 'x.pdf' r.WritePdf ]\n";
  std::string log, err;
  EXPECT_EQ(Run(script.string(), log, err), 1) << err << log;
  EXPECT_NE((err + log).find("NoSuchBox"), std::string::npos) << err << log;
  EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
}

}  // namespace
}  // namespace tolvek
