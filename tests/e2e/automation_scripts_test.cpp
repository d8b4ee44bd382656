// The automation demo scripts and classes run by the program without windows against the
// simulated drive that AUTOLOGIN logs in: the step response check passes its limit and fails an
// impossible one with exit status 1 and its message, the message log lands in a CSV file that
// pandas reads, and a variable written through "VariableAccess" reads back through
// "TalkInterface".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// A Python with pandas: the one on the path, else the system's; empty when there is none.
std::string PythonWithPandas() {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (std::system((std::string(python) + " -c 'import pandas' 2>/dev/null").c_str()) == 0) return python;
  return {};
}

class AutomationScripts : public ::testing::Test {
protected:
  AutomationScripts() {
    dir_ = fs::temp_directory_path() / ("tolvek_automation_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~AutomationScripts() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  struct TRun {
    int Status;
    std::string Log;
    std::string Err;
  };

  // Runs `script` with the program against a fresh simulated drive on COM1.
  TRun Run(const std::string& script) {
    testing::TSimProcess sim({});
    const fs::path log = dir_ / "debug.log";
    fs::remove(log);
    testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + script, "-DebugLog:" + log.string()},
                                {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_PORT_COM2", "/nonexistent/tty"}});
    const int status = run.Wait();
    return {status, ReadText(log), run.Err()};
  }

  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(AutomationScripts, StepResponseRecordsATriggeredSignalAndChecksItsOvershoot) {
  const std::string original = ReadText(TOLVEK_BIN_DIR "/Scripts/StepResponse.sct");
  const std::string limitLine = "/overshootLimit 10.0 def";
  ASSERT_NE(original.find(limitLine), std::string::npos);
  struct TCase {
    const char* What;
    const char* Limit;
    int Status;
    const char* Line;
  };
  const TCase cases[] = {
      {"the demo's limit", "10.0", 0, "step response: passed"},
      {"an impossible limit", "-1.0", 1, "Runtime error: overshoot "},
  };
  for (const TCase& c : cases) {
    std::string script = original;
    script.replace(script.find(limitLine), limitLine.size(), std::string("/overshootLimit ") + c.Limit + " def");
    fs::remove(dir_ / "StepResponse.csv");
    const TRun run = Run(Write("StepResponse.sct", script));
    EXPECT_EQ(run.Status, c.Status) << c.What << "\n" << run.Log << run.Err;
    EXPECT_NE((run.Log + run.Err).find(c.Line), std::string::npos) << c.What << "\n" << run.Log << run.Err;
    EXPECT_NE(run.Log.find("step response: recorded 121 samples, 10 ms apart"), std::string::npos) << c.What << run.Log;
    // The recording was kept either way: a header and one line per sample.
    const std::string csv = ReadText(dir_ / "StepResponse.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 122) << c.What;
    EXPECT_EQ(csv.rfind("Time(s),Monitor: Actual position", 0), 0u) << csv.substr(0, 80);
  }
  EXPECT_NE(ReadText(dir_ / "debug.log").find("is above the limit of -1 %"), std::string::npos)
      << "the failure names the limit";
}

TEST_F(AutomationScripts, MessagesWritesTheDrivesLogAsACsvThatPandasReads) {
  // The program works in its script's directory, where the script writes its files.
  const TRun run = Run(Write("Messages.sct", ReadText(TOLVEK_BIN_DIR "/Scripts/Messages.sct")));
  ASSERT_EQ(run.Status, 0) << run.Log << run.Err;
  EXPECT_NE(run.Log.find("messages: 000000:00:00.000 Drive: Power on"), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("messages: done"), std::string::npos) << run.Log;
  const std::string python = PythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "no python3 with pandas";
  const std::string out =
      RunCommand(python + " -c \"import pandas; f = pandas.read_csv('" + (dir_ / "Messages.csv").string() +
                 "'); print(','.join(f.columns)); print(len(f)); print(f['Message'].iloc[-1]); "
                 "print(set(pandas.read_csv('" + (dir_ / "DriveMessages.csv").string() + "')['Source']))\"");
  EXPECT_EQ(out, "Time,Source,Message\n2\nPower on\n{'Drive'}\n") << out;
}

TEST_F(AutomationScripts, AVariableWrittenThroughVariableAccessReadsBackThroughTalkInterface) {
  const std::string script = Write("WriteVariable.sct", R"([B
  Create:Device /d exch def
  Create:Timer /t exch def
  30000 t.Start
  [B
    d.GetDeviceCount 0 gt [B
      'Box1' d.AssignDevice
      'DeviceStatus' d.GetDeviceVar 'Started' eq
        [B 'VariableService' 'ServiceStatus' d.GetServiceVar 'Started' eq [B exitloop ] if ] if
    ] if
    t.IsExpired [B 'Box1 did not start within 30 s' raise ] if
    100 wait
  ] loop
  Create:VariableAccess /va exch def
  'Box1' va.Connect
  'Commissioning' 'Offset word' 'UInt16' '1000' va.CreateVariable pop
  'Commissioning' 'Offset word' 'DEC' va.SetDisplayMode
  'Commissioning' 'Offset word' '4242' va.Write
  'Box1' Create:TalkInterface /talk exch def
  $1000 talk.ReadMemory
  talk.GetResult 0 ne [B 'reading failed with status ' talk.GetResult cvs add raise ] if
  talk.GetData 4242 ne [B 'the drive holds ' talk.GetData cvs add raise ] if
  'variable access: ' 'Commissioning' 'Offset word' va.Read add ' read back' add log
])");
  const TRun run = Run(script);
  EXPECT_EQ(run.Status, 0) << run.Log << run.Err;
  EXPECT_NE(run.Log.find("variable access: 4242 read back"), std::string::npos) << run.Log << run.Err;
}

}  // namespace
}  // namespace tolvek
