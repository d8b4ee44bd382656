// Firmware downloads without windows: `tolvek -NoForm -Script:` runs the installation's download
// script against the simulated drive that AUTOLOGIN logs in as "Box1", and a second run logs in
// again and looks at what the drive holds and does. Each case starts a drive whose old firmware
// runs, so that "left stopped" and "never touched" can be told apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../e2e/tolvek_process.h"
#include "../support/drivesim_process.h"
#include "download_scripts.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

class FirmwareDownload : public ::testing::Test {
protected:
  FirmwareDownload() {
    dir_ = fs::temp_directory_path() / ("tolvek_download_e2e_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~FirmwareDownload() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  struct TRun {
    int Status;
    std::string Log;  // the debug log: the download script's lines and every Talk frame
    std::string Out;
  };

  // Runs `script` in the program without windows against the drive; the debug log is the run's
  // own (a fresh file per run).
  TRun Run(const testing::TSimProcess& sim, const std::string& script, const std::string& name) {
    const fs::path scriptFile = dir_ / (name + ".sct");
    std::ofstream(scriptFile) << script;
    const fs::path log = dir_ / (name + ".log");
    // The program appends to its debug log: each run reads only its own lines.
    fs::remove(log);
    testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + scriptFile.string(), "-DebugLog:" + log.string()},
                                {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"},
                                 {"TOLVEK_HOME", TOLVEK_BIN_DIR}});
    const int status = run.Wait(120000);
    std::ifstream in(log);
    return {status, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), run.Out()};
  }

  // What the drive holds and does after a new login: "modules: ..." and "program: running" or
  // "program: stopped".
  std::string AfterRelogin(const testing::TSimProcess& sim) {
    const TRun run = Run(sim, testing::DriveStateScript(), "relogin");
    EXPECT_EQ(run.Status, 0) << run.Log;
    std::string lines;
    for (const char* key : {"modules: ", "program: "}) {
      const size_t at = run.Log.find(key);
      if (at != std::string::npos) lines += run.Log.substr(at, run.Log.find('\n', at) - at) + "\n";
    }
    return lines;
  }

  // A copy of the demo firmware with `edit` applied to its text.
  fs::path EditedFirmware(const std::string& name, void (*edit)(std::string&)) {
    std::ifstream in(std::string(TOLVEK_BIN_DIR) + "/Firmware/QVFIRMWARE_V3S2.h86", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    edit(text);
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path dir_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Talk frames the program sent with this command byte (the debug log shows each as "Tx: CC ...").
bool Sent(const std::string& log, const char* command) { return Has(log, std::string("] Tx: ") + command + " "); }

const char* const kOldModules = "modules: QVDRIVE_CONTROL_V3S1, QVMOTION_CURVES_V2S0, QVSCOPE_RECORDER_V1S4_DEMO";
const char* const kNewModules = "modules: QVDRIVE_CONTROL_V3S1, QVMOTION_CURVES_V2S1, QVSCOPE_RECORDER_V1S4_DEMO";

TEST_F(FirmwareDownload, EachFormIsWrittenVerifiedAndStartedAndTheNewModulesShowAfterReLogin) {
  struct TCase {
    const char* what;
    const char* form;
    const char* writeCommand;  // the Talk command that puts the bytes into flash
  };
  const TCase cases[] = {
      {"flash image, written with write-block-to-flash", "h86", "32"},
      {"encoded image, decoded by the drive as it programs", "gr2", "37"},
      {"image staged in RAM and copied into flash", "hx2", "33"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TSimProcess sim({"--running"});
    const std::string file = std::string(TOLVEK_BIN_DIR) + "/Firmware/QVFIRMWARE_V3S2." + c.form;
    const TRun run = Run(sim, testing::DownloadScript(file), c.form);
    ASSERT_EQ(run.Status, 0) << run.Log;
    for (const char* line : {"the file is sound", "program stopped;", "sector 0x800000 erased", "written 100%",
                             "verified 100%", "24832 bytes written in ", "read back and verified in ", "KiB/s",
                             "drive reset", "program started at 0x801000",
                             "firmware download finished: QVFIRMWARE_V3S2."})
      EXPECT_TRUE(Has(run.Log, line)) << line << "\n" << run.Log;
    EXPECT_TRUE(Sent(run.Log, c.writeCommand)) << "the form's own write";
    EXPECT_TRUE(Has(run.Out, "firmware download finished")) << "the progress window's lines go to standard output";
    EXPECT_EQ(AfterRelogin(sim), std::string(kNewModules) + "\nprogram: running\n");
  }
}

TEST_F(FirmwareDownload, FailuresEndTheDownloadWithTheirReasonAndNeverLeaveAHalfWrittenProgramRunning) {
  struct TCase {
    const char* what;
    std::vector<std::string> simArgs;
    void (*edit)(std::string&);
    const char* reason;
    bool touched;  // the program was stopped (and the flash touched) before the failure
  };
  const TCase cases[] = {
      {"one damaged checksum: refused before the drive is touched",
       {"--running"},
       [](std::string& text) {
         // The third data record's checksum, one too high.
         size_t at = 0;
         for (int line = 0; line < 3; ++line) at = text.find('\n', at) + 1;
         const size_t sum = text.find('\r', at) - 1;
         text[sum] = text[sum] == 'F' ? '0' : static_cast<char>(text[sum] == '9' ? 'A' : text[sum] + 1);
       },
       "format error in hex file, line 4: checksum mismatch", false},
      {"a file that ends before its end record",
       {"--running"},
       [](std::string& text) { text.erase(text.rfind(':')); },
       "format error in hex file: the file ends before its end record", false},
      {"a line shorter than its length field",
       {"--running"},
       [](std::string& text) {
         const size_t at = text.find('\n') + 1;
         text.erase(text.find('\r', at) - 4, 2);
       },
       "format error in hex file, line 2: the line does not hold the record its length announces", false},
      {"a sector that does not erase",
       {"--running", "--stuck-sector", "0x800000"},
       [](std::string&) {},
       "the flash sector at 0x800000 did not report erased: drive status 0x14 (flash not erased)", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TSimProcess sim(c.simArgs);
    const fs::path file = EditedFirmware("damaged.h86", c.edit);
    const TRun run = Run(sim, testing::DownloadScript(file.string()), "damaged");
    EXPECT_NE(run.Status, 0) << "a failed download is a failed script";
    EXPECT_TRUE(Has(run.Log, std::string("download failed: ") + c.reason)) << run.Log;
    EXPECT_EQ(Has(run.Log, "the program stays stopped"), c.touched) << run.Log;
    EXPECT_EQ(Sent(run.Log, "21"), c.touched) << "the stop request";
    EXPECT_FALSE(Sent(run.Log, "32")) << "nothing is written after a failure before the writing";
    // The old firmware stays in flash: a refused file leaves it running, a failed erase
    // leaves it stopped.
    EXPECT_EQ(AfterRelogin(sim), std::string(kOldModules) + "\nprogram: " + (c.touched ? "stopped" : "running") + "\n");
  }
}

TEST_F(FirmwareDownload, ALineEndOfAnyKindEndsARecord) {
  struct TCase {
    const char* what;
    const char* lineEnd;
  };
  const TCase cases[] = {{"LF, as Linux tools write", "\n"}, {"a lone CR", "\r"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    static std::string lineEnd;
    lineEnd = c.lineEnd;
    const fs::path file = EditedFirmware("ends.h86", [](std::string& text) {
      std::string out;
      for (size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\r\n") == 0) {
          out += lineEnd;
          ++at;
        } else {
          out += text[at];
        }
      }
      text = out;
    });
    testing::TSimProcess sim({});
    const TRun run = Run(sim, testing::DownloadScript(file.string()), "ends");
    EXPECT_EQ(run.Status, 0) << run.Log;
    EXPECT_TRUE(Has(run.Log, "1554 records, 24832 bytes")) << run.Log;
    EXPECT_TRUE(Has(run.Log, "firmware download finished")) << run.Log;
  }
}

}  // namespace
}  // namespace tolvek
