// Parameters end to end: the program without windows, its scripts using "ParameterService"
// against the simulated drive that AUTOLOGIN logs in. The demo script reads, writes, cross-checks
// drive RAM and is refused a value too big; a write while the drive's program runs is warned
// about and leaves the drive as it was; a broken tree file in a scratch installation costs only
// its own module; an offline device starts without anything to read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/drivesim_process.h"
#include "tolvek_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

// Waits for "Box1", then defines `say` (a debug log line with the prefix "e2e: ").
constexpr const char* kWaitForBox1 = R"(
  /say [B 'e2e: ' exch add log ] def
  Create:Device /d exch def
  Create:Timer /t exch def
  30000 t.Start
  [B
    d.GetDeviceCount 0 gt [B
      'Box1' d.AssignDevice
      /status 'DeviceStatus' d.GetDeviceVar def
      status 'Started' eq [B exitloop ] if
      status 'Error' eq [B 'Box1 could not log in' raise ] if
    ] if
    t.IsExpired [B 'Box1 did not log in within 30 s' raise ] if
    100 wait
  ] loop
)";

// The child's exit status, the text of its debug log, and its standard error.
struct TRun {
  int status;
  std::string log;
  std::string err;
};

class ParametersHeadless : public ::testing::Test {
protected:
  // The static counter makes the directory of each test in this process distinct, since the pid
  // alone would repeat across tests.
  ParametersHeadless() {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("tolvek_par_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  // The `error_code` overload keeps a failed removal from throwing out of the destructor.
  ~ParametersHeadless() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs `script` (a file) with the drive on COM1 and `env` added; the debug log and stderr.
  TRun RunScript(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {}) {
    // Each run gets a fresh simulated drive on COM1, where AUTOLOGIN logs in Box1. COM2 points at
    // a path that does not exist.
    testing::TSimProcess sim({});
    const fs::path log = dir_ / "debug.log";
    env.push_back({"TOLVEK_PORT_COM1", sim.Device()});
    env.push_back({"TOLVEK_PORT_COM2", "/nonexistent/tty"});
    // The child is started while `dir_` is the working directory, so the relative names scripts
    // use ('ref.par', 'ok.csv', the demo's CSV) land in `dir_`, where the tests read them. The
    // test's own directory is restored right after.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + script, "-DebugLog:" + log.string()}, env);
    fs::current_path(previous);
    TRun result;
    // Waits for the exit before reading the log, so the file holds everything the run wrote.
    result.status = run.Wait();
    std::ifstream in(log);
    result.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    result.err = run.Err();
    return result;
  }

  // `body` after the wait for Box1, as a script file in the scratch directory.
  std::string ScriptFile(const std::string& name, const std::string& body) {
    const fs::path file = dir_ / name;
    // Wraps `body` in one block after `kWaitForBox1`, so `body` can use `d`, `t` and `say` and
    // runs only once Box1 is started.
    std::ofstream(file) << "[B " << kWaitForBox1 << body << "\n]\n";
    return file.string();
  }

  // A copy of the built installation, to be damaged by the test.
  fs::path CopyInstallation() {
    // `fs::copy` fails if a target already exists, which is why the broken-tree test removes
    // "home" before each copy.
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    for (const char* part : {"Archives", "PackInst", "ParTrees", "Firmware", "Scripts", "ViewConfig.ini"})
      fs::copy(fs::path(TOLVEK_BIN_DIR) / part, home / part, fs::copy_options::recursive);
    return home;
  }

  // Each line only has to appear somewhere in the debug log; order is not checked. Exit status 0
  // is required too.
  static void ExpectLines(const TRun& run, const std::vector<std::string>& lines, const char* what) {
    EXPECT_EQ(run.status, 0) << what << ": " << run.err << run.log;
    for (const std::string& line : lines)
      EXPECT_NE(run.log.find(line), std::string::npos) << what << ": " << line << "\n" << run.log << run.err;
  }

  fs::path dir_;
};

TEST_F(ParametersHeadless, TheDemoReadsWritesCrossChecksAndIsRefusedTooBigAValue) {
  const TRun run = RunScript(TOLVEK_BIN_DIR "/Scripts/ParameterDemo.sct");
  ExpectLines(run,
              {"parameters: sample time 0.1 (raw 2, unit SampleTime)", "parameters: pole pitch read: 30",
               "parameters: pole pitch written: 45 (raw 45000)", "parameters: RAM at $040002: 45000",
               "parameters: refused: Value is too big. The maximum is 200 mm", "parameters: motor type: ",
               "parameters: done"},
              "ParameterDemo.sct");
}

TEST_F(ParametersHeadless, AWriteWhileTheProgramRunsIsWarnedAboutAndLeavesTheDrive) {
  // Starts the drive's program at the module service's start address and waits up to 5 s for
  // `ProgramRunning` to read 1. It then tries to write pole pitch 50 and reads the RAM word. A
  // pole pitch of 30 is held there as 30000, by the same ×1000 the demo shows for 45 → 45000. The
  // final update shows the service takes a new job after the refused one.
  const std::string script = ScriptFile("running.sct", R"(
  'Box1' Create:TalkInterface /talk exch def
  'ModuleService' 'ProgramStartAddr' d.GetServiceVar cvi talk.StartProgram
  talk.GetResult 0 ne [B 'the program did not start: ' talk.GetResult cvs add raise ] if
  5000 t.Start
  [B 'StatusService' 'ProgramRunning' d.GetServiceVar '1' eq [B exitloop ] if
     t.IsExpired [B 'the status service never saw the program run' raise ] if 50 wait ] loop
  Create:ParameterService /p exch def
  'Box1' p.Connect
  p.PrepareModify
  'MotorPolePitch' '50' p.SetParameterValue
  p.ExecuteModify
  $040002 talk.ReadMemory
  'RAM after the refused write: ' talk.GetData cvs add say
  % The turn came back: another job runs.
  p.PrepareUpdate p.ExecuteUpdate
  'done' say
)");
  const TRun run = RunScript(script);
  ExpectLines(run, {"e2e: RAM after the refused write: 30000", "e2e: done"}, "running");
  // The warning goes to standard error, not to the debug log.
  EXPECT_NE(run.err.find("Pole pitch: Before changing this parameter stop the controller."), std::string::npos)
      << run.err;
}

TEST_F(ParametersHeadless, ABrokenTreeFileCostsOnlyItsModule) {
  // `MotorType` comes from an intact module and must still read 0. `RecSampleTime` lives in the
  // damaged module, so its read throws and the caught message is said instead.
  const std::string script = ScriptFile("broken.sct", R"(
  Create:ParameterService /p exch def
  'Box1' p.Connect
  'motor type ' 'MotorType' p.GetIntValue cvs add say
  [B 'RecSampleTime' p.GetIntValue ] [B /Msg get say ] tryexcept
  'done' say
)");
  // Each case damages the recorder module's tree file of a scratch installation; the simulated
  // drive keeps serving the intact files, so only the program's side is broken.
  const auto replace = [](const std::string& from, const std::string& to) {
    // When `from` is not in the file, the damage yields a small valid dictionary instead. The
    // case's expected message then never appears, so a change to the shipped tree file shows up as
    // a failure rather than a silent pass.
    return [from, to](std::string text) {
      const size_t at = text.find(from);
      if (at == std::string::npos) return std::string("[D /NotDamaged 1 ]");
      return text.replace(at, from.size(), to);
    };
  };
  // `file` and `absent` frame the decoder's own error text. The "%s" in `file` is replaced with
  // the scratch installation's path before searching.
  const std::string file = "Parameter tree file '%s/ParTrees/QVSCOPE_RECORDER_V1S4_DEMO.IN2' could not be read (";
  const std::string absent = "); the parameters of module 'QVSCOPE_RECORDER_V1S4_DEMO' are not available.";
  const struct {
    const char* what;
    std::function<std::string(std::string)> damage;
    std::string message;
  } cases[] = {
      {"a record at a level its parent cannot hold",
       replace("'Sample time' 2 'SCALED' 3001 2 ", "'Sample time' 2 'SCALED' 3001 7 "),
       "can't insert parameter 'Sample time' at level 7"},
      {"a record of a class the program does not know",
       replace("/ParameterArray [A", "/ParameterArray [A [R [D:NoSuchClass /Level 0 /Name '' ] [A 1 'Fancy' ] ]"),
       "NoSuchClass"},
      // Whole files that do not decode: before the mend the module service dropped every module
      // and the login never ended.
      {"a file cut off in the middle of a record",
       [](std::string text) { return text.substr(0, text.find("'Rising edge'")); },
       file + "[QVSCOPE_RECORDER_V1S4_DEMO.IN2, 14] Syntax error: illegal nesting (check number of opening and "
              "closing square brackets)" + absent},
      {"a closing bracket too many", replace("[A 0 0 'Rising edge'", "] [A 0 0 'Rising edge'"),
       file + "[QVSCOPE_RECORDER_V1S4_DEMO.IN2, 14] Syntax error: illegal number of objects (1) in record " + absent},
      {"binary garbage", [](std::string) { return std::string("\x7f" "ELF\x02\x01\x01\0\0garbage\n", 17); },
       file + "[QVSCOPE_RECORDER_V1S4_DEMO.IN2, 1] Syntax error: illegal character '\x7f'" + absent},
      {"a file that holds no dictionary", [](std::string) { return std::string("[A 1 2 3 ]"); },
       file + "Invalid class typecast" + absent},
  };
  // Every case starts from a fresh copy, so damage never piles up from one case to the next.
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(dir_ / "home", ec);
    const fs::path home = CopyInstallation();
    const fs::path tree = home / "ParTrees" / "QVSCOPE_RECORDER_V1S4_DEMO.IN2";
    // Binary mode in both directions keeps bytes such as the zero bytes of the garbage case. That
    // case's string is built with an explicit length of 17 for the same reason.
    std::ifstream in(tree, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(tree, std::ios::trunc | std::ios::binary) << c.damage(text);
    // `TOLVEK_HOME` points the program at the damaged copy, with a trailing slash. The simulator
    // still reads the built installation.
    const TRun run = RunScript(script, {{"TOLVEK_HOME", home.string() + "/"}});
    ExpectLines(run, {"e2e: motor type 0", "e2e: select parameter before using GetIntValue", "e2e: done"}, c.what);
    std::string message = c.message;
    // Fills in the path only for messages that contain "%s"; the others are searched as they are.
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, home.string());
    // Searched in standard error and the debug log together, since the message may land in either.
    EXPECT_NE((run.err + run.log).find(message), std::string::npos) << c.what << "\n" << run.err << run.log;
  }
}

TEST_F(ParametersHeadless, AnOfflineDeviceStartsWithNothingToReadAndNothingHangs) {
  // The offline device must report itself and its parameter service as started. A parameter read
  // must fail with the usual message, and both an update and a modify must finish, so the run
  // reaches "done".
  const std::string script = ScriptFile("offline.sct", R"(
  Create:Device /o exch def
  'DeviceType' 'QLM10' 1 'Desk1' 'QuarvoOffline' o.CreateDevice
  'offline: ' 'DeviceStatus' o.GetDeviceVar add ', parameters ' add 'ParameterService' 'ServiceStatus' o.GetServiceVar add say
  Create:ParameterService /p exch def
  'Desk1' p.Connect
  [B 'MotorType' p.GetIntValue ] [B /Msg get say ] tryexcept
  p.PrepareUpdate p.ExecuteUpdate
  p.PrepareModify p.ExecuteModify
  'done' say
)");
  const TRun run = RunScript(script);
  ExpectLines(run, {"e2e: offline: Started, parameters Started", "e2e: select parameter before using GetIntValue", "e2e: done"},
              "offline");
}

// The installed demo, copied as a user would copy it: it runs in its own directory and leaves
// its reference file and the CSV there.
TEST_F(ParametersHeadless, TheCompareDemoListsTheChangedLimitsAsCsv) {
  // Copied into `dir_`, so the demo runs beside its reference file and writes
  // `LimitsDifferences.csv` there.
  fs::copy_file(fs::path(TOLVEK_BIN_DIR) / "Scripts" / "Parameters.sct", dir_ / "Parameters.sct");
  const TRun run = RunScript((dir_ / "Parameters.sct").string());
  ExpectLines(run,
              {"compare: 13 parameter(s) differ from LimitsReference.par, listed in LimitsDifferences.csv",
               "compare:   PosLimitsEnable;Software position limits;On;Off;differs",
               "compare: this machine differs from the reference", "compare: done"},
              "Parameters.sct");
  std::ifstream in(dir_ / "LimitsDifferences.csv");
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The two values changed on the drive, then what the drive has and the file does not.
  EXPECT_EQ(csv.substr(0, csv.find("AccLimit")),
            "Name;Caption;File;Drive;Status\n"
            "PosLimitsEnable;Software position limits;On;Off;differs\n"
            "BusVoltageMax;Maximum bus voltage [V];60;48;differs\n");
  // A parameter the drive has but the file lacks gets an empty File column.
  EXPECT_NE(csv.find("\nI2tTime;I2t time constant;;2 s;missing in file\n"), std::string::npos) << csv;
}

TEST_F(ParametersHeadless, CompareWithFileRefusesWithClearTexts) {
  // Each case runs in its own `tryexcept`. A call that does not throw logs "no failure" instead of
  // the expected line, so `ExpectLines` catches it.
  const struct {
    const char* what;
    const char* code;
    const char* message;
  } cases[] = {
      {"a client not connected", "Create:ParameterService /q exch def 'ref.par' 'a.csv' q.CompareWithFile",
       "CompareWithFile: not connected"},
      {"a file that is not there", "'missing.par' 'a.csv' p.CompareWithFile",
       "CompareWithFile: file 'missing.par' not found"},
      {"a file of another kind", "'other.qvc' 'a.csv' p.CompareWithFile",
       "CompareWithFile: 'other.qvc' is not a parameter configuration ("},
      {"a configuration of another drive", "'foreign.par' 'a.csv' p.CompareWithFile",
       "CompareWithFile: no parameter of 'foreign.par' is known to device 'Box1'"},
      {"a device that is not logged in",
       "Create:ParameterService /o exch def 'Desk1' o.Connect 'ref.par' 'a.csv' o.CompareWithFile",
       "CompareWithFile: device 'Desk1' is not logged in"},
      {"a turn held by a job", "p.PrepareUpdate [B 'ref.par' 'a.csv' p.CompareWithFile ] [B p.DiscardUpdate ] tryfinally",
       "CompareWithFile isn't allowed in this state"},
      {"a file name that is no text", "42 'a.csv' p.CompareWithFile", "Invalid class typecast"},
      {"a CSV file that cannot be written", "'ref.par' 'no/such/dir/a.csv' p.CompareWithFile",
       "Could not write no/such/dir/a.csv"},
  };
  // Writes the three reference files into the working directory with `saveobj`, creates the
  // offline `Desk1`, and connects `p` to Box1 for the cases that use it.
  std::string body = R"(
  'ref.par' [D /ParameterTreeData [D /TreeName 'QVDRIVE_CONTROL_V3S1' /DataArray [A
    [D /Name 'BusVoltageMax' /Caption 'Maximum bus voltage [V]' /Data '50' ] ] ] ] saveobj
  'foreign.par' [D /ParameterTreeData [D /TreeName 'OTHER_DRIVE_V1S0' /DataArray [A
    [D /Name 'NoSuchParameter' /Data '1' ] ] ] ] saveobj
  'other.qvc' [D /Info [D /Type 'Quarvo configuration' /Version 1 ] /Items [A ] ] saveobj
  Create:Device /od exch def
  'DeviceType' 'QLM10' 1 'Desk1' 'QuarvoOffline' od.CreateDevice
  Create:ParameterService /p exch def
  'Box1' p.Connect
)";
  for (const auto& c : cases)
    body += std::string("  [B ") + c.code + " 'no failure' say ] [B /Msg get '" + c.what + ": ' exch add say ] tryexcept\n";
  // The object still compares after every refusal.
  body += "  'ref.par' 'ok.csv' p.CompareWithFile 'compared: ' exch cvs add say\n  'done' say\n";
  const TRun run = RunScript(ScriptFile("compare.sct", body));
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(std::string("e2e: ") + c.what + ": " + c.message);
  // The compare after all refusals must still succeed and log its result as 18.
  lines.push_back("e2e: compared: 18");
  lines.push_back("e2e: done");
  ExpectLines(run, lines, "CompareWithFile");
  std::ifstream in(dir_ / "ok.csv");
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The File column holds the 50 from 'ref.par' and the Drive column the drive's 60.
  EXPECT_NE(csv.find("\nBusVoltageMax;Maximum bus voltage [V];50;60;differs\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace tolvek
