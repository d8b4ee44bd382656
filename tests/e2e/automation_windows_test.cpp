// The automation classes in the windowed program: a script records the simulated drive's
// counter with "Oscilloscope" and saves a picture of its graph, which only the desktop build can
// draw, writes and reads a variable and reads the drive's log, while the device tree window is
// open. The program runs in the test's process on the offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/drivesim_process.h"

#ifdef TOLVEK_E2E_WITH_WINDOWS
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include "ui/desktop_application.h"
#endif

namespace tolvek {
namespace {

#ifdef TOLVEK_E2E_WITH_WINDOWS

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, so `Step` reads a debug log that does
// not exist yet as "not done" and keeps waiting.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG's width and height from its header chunk.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path) {
  // Reads the whole file and parses the header by hand, without an image library.
  const std::string bytes = ReadText(path);
  // Files shorter than 24 bytes, or without "PNG" at offset 1 of the signature, give {0, 0}. The
  // size check keeps `word(20)` inside the string, and the final comparison with 640×480 then
  // fails.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  // Assembles four bytes big-endian, as PNG stores integers. For example, bytes 00 00 02 80 give
  // 0x280 = 640.
  auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  // After the 8-byte signature come the IHDR chunk's 4-byte length and 4-byte type. Width
  // therefore starts at offset 16 and height at offset 20.
  return {word(16), word(20)};
}

// The script waits until Box1 and both its oscilloscope and message services are started. In one
// `tryexcept` it then reads the drive's log, writes and reads a variable, records `Counter` and
// saves a 640×480 picture, saying yes or no for each step. A failure is said as "failed: …", and
// "done" is said either way, so the watcher always gets its cue to close the windows.
constexpr const char* kScript = R"([B
  /say [B 'automation: ' exch add log ] def
  /yesno [B [B 'yes' ] [B 'no' ] ifelse ] def
  Create:Device /d exch def
  Create:Timer /t exch def
  30000 t.Start
  [B
    d.GetDeviceCount 0 gt [B
      'Box1' d.AssignDevice
      'DeviceStatus' d.GetDeviceVar 'Started' eq [B
        'OsciService' 'ServiceStatus' d.GetServiceVar 'Started' eq
          'MessagesService' 'ServiceStatus' d.GetServiceVar 'Started' eq and [B exitloop ] if
      ] if
    ] if
    t.IsExpired [B 'Box1 did not start within 30 s' raise ] if
    100 wait
  ] loop
  [B
    % Before the recording: the simulated drive keeps its log where its recorder records.
    Create:MessageLog /drivelog exch def
    'Box1' drivelog.Connect
    drivelog.Read
    'messages ' drivelog.Count 0 gt yesno add say
    Create:VariableAccess /va exch def
    'Box1' va.Connect
    'Window test' 'word' 'UInt16' '1000' va.CreateVariable pop
    'Window test' 'word' '$1234' va.Write
    'variable ' 'Window test' 'word' va.Read add say
    Create:Oscilloscope /osc exch def
    'Box1' osc.Connect
    'Counter' osc.Create pop
    [D /NrOfSamples 50 /RecTime 0.049
       /Channels [A [D /ChannelOn #1 /VarName 'Counter' /VarRamAddr $052000 /VarSize 4 /VarType 3 ] ] ] osc.SetSettings
    osc.Start
    'recorded ' 10000 osc.Wait yesno add say
    'picture ' 'Counter.png' 640 480 osc.SavePicture yesno add say
  ] [B /Msg get 'failed: ' exch add say ] tryexcept
  'done' say
])";

// Waits for the script to say it is done, then closes the main windows as a user would.
struct TUserWatching {
  fs::path log;
  bool done = false;
  bool timedOut = false;
  QElapsedTimer clock;

  // Runs every 50 ms from the timer. After 60 s without "automation: done" it marks the run timed
  // out and quits the application, so the test fails instead of hanging. Once `done` is set, later
  // ticks return at once.
  void Step() {
    if (done) return;
    if (clock.elapsed() > 60000) {
      timedOut = true;
      QApplication::quit();
      return;
    }
    done = ReadText(log).find("automation: done") != std::string::npos;
    if (!done) return;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) widget->close();
  }
};

// A global, because `qAddPreRoutine` takes a plain function with no context. It is reset to null
// after the run, so the routine and the timer's lambda do nothing in any later application of the
// process.
TUserWatching* watching = nullptr;

void StartWatching() {
  // The routine stays registered for every later application of the process.
  if (!watching) return;
  watching->clock.start();
  // Parenting the timer to the application object ties its lifetime to that application.
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] {
    if (watching) watching->Step();
  });
  timer->start(50);
}

TEST(AutomationWindows, AScriptRecordsAndSavesAPictureOfTheGraphBesideTheWindows) {
  // Uses the offscreen platform unless the caller already chose one.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::TSimProcess sim({});
  const fs::path dir = fs::temp_directory_path() / ("tolvek_automation_windows_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "Automation.sct";
  std::ofstream(script) << kScript;
  ::setenv("TOLVEK_HOME", TOLVEK_BIN_DIR, 1);
  ::setenv("TOLVEK_PORT_COM1", sim.Device().c_str(), 1);
  ::setenv("TOLVEK_PORT_COM2", "/nonexistent/tty", 1);
  TUserWatching user;
  user.log = dir / "debug.log";
  // `watching` is set before the pre-routine is registered and before `RunDesktopApplication`
  // creates the application, so `StartWatching` finds it.
  watching = &user;
  qAddPreRoutine(StartWatching);

  // The working directory is restored after the run, so later tests resolve relative paths as
  // before.
  const fs::path previous = fs::current_path();
  std::vector<std::string> args = {"-NoAuto", "-Script:" + script.string(), "-DebugLog:" + user.log.string()};
  // `argv` needs writable `char*`. The `data()` pointers of `args` stay valid because `args` is
  // not changed while the application runs.
  static char name[] = "tolvek";
  std::vector<char*> argv = {name};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Counts the program name but not the terminating null pointer.
  int argc = static_cast<int>(args.size()) + 1;
  const int status = RunDesktopApplication(argc, argv.data(), args);
  fs::current_path(previous);
  watching = nullptr;
  ::unsetenv("TOLVEK_PORT_COM2");
  ::unsetenv("TOLVEK_PORT_COM1");
  ::unsetenv("TOLVEK_HOME");

  const std::string log = ReadText(user.log);
  // Checked first, because after a time-out the log lines and status say nothing useful.
  ASSERT_FALSE(user.timedOut) << log;
  EXPECT_EQ(status, 0);
  for (const char* line : {"automation: variable $1234", "automation: recorded yes", "automation: picture yes",
                           "automation: messages yes"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // 640×480 are the sizes the script passes to `osc.SavePicture`.
  EXPECT_EQ(PngSize(dir / "Counter.png"), (std::pair<uint32_t, uint32_t>{640, 480}));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

#endif

}  // namespace
}  // namespace tolvek
