// The tolvek program without windows, as automation runs it: start-up scripts that log drives
// in and talk to them, the exit status and error text of a failing script, AUTOLOGIN, and two
// programs sharing a drive over the TCP gateway.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../support/drivesim_process.h"
#include "tolvek_process.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;
using testing::TSimProcess;
using testing::TTolvekProcess;

// A scratch folder for the scripts of one test.
class HeadlessProgram : public ::testing::Test {
protected:
  HeadlessProgram() {
    dir_ = fs::temp_directory_path() / ("tolvek_e2e_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  ~HeadlessProgram() override { fs::remove_all(dir_); }

  std::string WriteScript(const std::string& name, const std::string& text) {
    std::ofstream((dir_ / name).string()) << text;
    return (dir_ / name).string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// A TCP port nobody listens on right now.
std::string FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return std::to_string(ntohs(address.sin_port));
}

// Waits up to 10 s for the first status word of the device assigned to d.
constexpr const char* kWaitForStatus = R"(
  Create:Timer /timer exch def 10000 timer.Start
  [B 'StatusService' 'StatusWord' d.GetServiceVar '0' ne [B exitloop ] if
     timer.IsExpired [B 'no status word' raise ] if 50 wait ] loop
)";

// Whether something accepts TCP connections on the loopback `port` within 30 s.
bool Listening(const std::string& port) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Logs a device in on COM2 (the demo's AUTOLOGIN has COM1), writes and reads back a RAM word,
// checks the drive's status word and logs the device out; any surprise is a runtime error, so
// the exit status tells.
const std::string kDeviceScript = std::string(R"([B
  Create:Device /d exch def
  'PortName' 'COM2' 1 'Drive1' 'QuarvoOnline' d.CreateDevice
  'DeviceStatus' d.GetDeviceVar 'Started' ne [B 'login failed' raise ] if
  'Drive1' Create:TalkInterface /t exch def
  4096 4660 t.WriteMemory t.GetResult 0 ne [B 'write failed' raise ] if
  4096 t.ReadMemory t.GetResult 0 ne [B 'read failed' raise ] if
  t.GetData 4660 ne [B 'read back ' t.GetData cvs add raise ] if
)") + kWaitForStatus + R"(
  'StatusService' 'Ready' d.GetServiceVar '1' ne [B 'drive not ready' raise ] if
  d.DestroyDevice
])";

// The demo's AUTOLOGIN port, where no drive answers.
const std::pair<std::string, std::string> kNoDriveOnCom1{"TOLVEK_PORT_COM1", "/nonexistent/tty"};

TEST_F(HeadlessProgram, AScriptLogsADriveInTalksToItAndTheExitStatusTellsHowItWent) {
  TSimProcess sim({});
  const std::string good = WriteScript("Good.sct", kDeviceScript);
  TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + good}, {{"TOLVEK_PORT_COM2", sim.Device()}, kNoDriveOnCom1});
  EXPECT_EQ(run.Wait(), 0) << run.Err();

  const std::string bad = WriteScript("Bad.sct", "[B\n  1 2 add pop\n  'the drive is not ready' raise\n]");
  TTolvekProcess failing({"-NoForm", "-NoAuto", "-Script:" + bad}, {kNoDriveOnCom1});
  EXPECT_EQ(failing.Wait(), 1);
  EXPECT_NE(failing.Err().find("[Bad.sct, 3] Runtime error: the drive is not ready"), std::string::npos)
      << failing.Err();
}

TEST_F(HeadlessProgram, AMsgdlgWithoutWindowsAnswersItsDefaultAndTheScriptEnds) {
  // The default is Yes, then Retry; a wrong answer or a wait for ever fails the run.
  const std::string script = WriteScript("Ask.sct", R"([B
  'Proceed?' 'C' 'NY' msgdlg 'Y' ne [B 'not the default button' raise ] if
  'Again?' 'W' 'CR' msgdlg 'R' ne [B 'not the retry button' raise ] if
])");
  TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + script}, {kNoDriveOnCom1});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_NE(run.Err().find("Confirmation: Proceed?"), std::string::npos) << run.Err();
  EXPECT_NE(run.Err().find("Warning: Again?"), std::string::npos) << run.Err();
}

TEST_F(HeadlessProgram, AutoLoginLogsBox1In) {
  TSimProcess sim({});
  // The demo script waits for Box1 and reports what it found in the debug log.
  TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" TOLVEK_BIN_DIR "/Scripts/Demo.sct", "-DebugLog:" + Path("debug.log")},
                     {{"TOLVEK_PORT_COM1", sim.Device()}});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  std::ifstream in(Path("debug.log"));
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("demo: Box1 is logged in on COM1"), std::string::npos) << log;
  EXPECT_NE(log.find("demo: status word: 32768, ready 1"), std::string::npos) << log;
  EXPECT_NE(log.find("demo: done"), std::string::npos) << log;
}

TEST_F(HeadlessProgram, AClientUsesTheServersDriveAndSurvivesTheServersDeath) {
  TSimProcess sim({});
  const std::string port = FreePort();
  TTolvekProcess server({"SERVER", "-NoForm", "-DebugLog:" + Path("server.log")},
                        {{"TOLVEK_PORT_COM1", sim.Device()}, {"TOLVEK_GATEWAY_PORT", port}});
  ASSERT_TRUE(Listening(port)) << server.Err();
  // The client logs in through the server's COM1, tells the test by making a folder, and waits
  // for the test to kill the server; its next request must end with the time-out status 0xB2.
  const std::string script = WriteScript("Client.sct", std::string(R"([B
  Create:Device /d exch def
  'PortName' 'COM1' 1 'Drive1' 'QuarvoOnline' d.CreateDevice
  'DeviceStatus' d.GetDeviceVar 'Started' ne [B 'login through the server failed' raise ] if
)") + kWaitForStatus + R"(
  'StatusService' 'StatusWord' d.GetServiceVar '32768' ne [B 'status word wrong' raise ] if
  'Drive1' Create:TalkInterface /t exch def
  4096 t.ReadMemory t.GetResult 0 ne [B 'read through the server failed' raise ] if
  ')" + Path("logged-in") + R"(' createdir
  [B ')" + Path("server-gone") + R"(' directoryexists [B exitloop ] if 50 wait ] loop
  4096 t.ReadMemory
  t.GetResult 178 ne [B 'after the server died the read ended with ' t.GetResult cvs add raise ] if
])");
  TTolvekProcess client({"CLIENT", "127.0.0.1", "-NoForm", "-NoAuto", "-Script:" + script},
                        {{"TOLVEK_GATEWAY_PORT", port}});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(Path("logged-in")) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(Path("logged-in"))) << client.Err();
  server.Signal(SIGKILL);
  server.Wait();
  fs::create_directories(Path("server-gone"));
  EXPECT_EQ(client.Wait(90000), 0) << client.Err();
  std::ifstream in(Path("server.log"));
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("127.0.0.1"), std::string::npos) << "the server logs its connections: " << log;
}

}  // namespace
}  // namespace tolvek
