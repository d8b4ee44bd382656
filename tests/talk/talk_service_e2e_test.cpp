// The Talk service end to end: a device with a Talk service on a port of the Talk server, the
// RS link over a pseudo-terminal, and the simulated drive at the other end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/program_registry.h"
#include "comm/block_reader.h"
#include "comm/block_writer.h"
#include "comm/rs_driver.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "comm/talk_status.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/debug_log.h"
#include "platform/user_interface.h"
#include "script/object_text.h"
#include "../support/drivesim_process.h"
#include "talk_test_support.h"
#include "../support/recording_ports.h"

namespace tolvek::testing {
namespace {

// Runs the Talk service end to end: a simulator process serves a pseudo-terminal, a Talk server
// drives COM1 over it, and a device manager creates devices whose Talk service logs in through
// that server. StartDrive must come first, since it starts the simulator, the server, the client
// and the device manager. MakeDevice then creates a device with its service, StartDevice and
// StopDevice wait for the service walk to end, and Run and ReadWord execute actors and wait for
// their answers. The tests cover login, word and block access, unsolicited frames, dropped or
// delayed answers, and a port that is already taken. This profile text gives an online "Drive"
// profile and an offline "Stored" profile, both with the Talk service.
constexpr const char* kDevices = R"(
[D
  /Profiles [D
    /Drive [D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ] ] ]
    /Stored [D /DeviceType 'Offline' /Services [A [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ] ] ]
  ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] ]
]
)";

class TalkServiceEndToEnd : public ::testing::Test {
protected:
  // Devices go first, because their services use the client and server destroyed next. The port
  // variable and the global log and user interface are then cleared, so later tests do not see
  // them.
  ~TalkServiceEndToEnd() override {
    devices.reset();
    talkClient.reset();
    server.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
    SetUserInterface(nullptr);
    SetDebugLog(nullptr);
  }

  // Starts the simulator with `options`, the Talk server with COM1 on it, and the device
  // manager with the Talk service class.
  void StartDrive(const std::vector<std::string>& options) {
    SetDebugLog(&log);
    SetUserInterface(&ui);
    // The simulator is started before the server, because its pseudo-terminal path is stored in
    // TOLVEK_PORT_COM1 before the COM1 driver is registered.
    sim = std::make_unique<TSimProcess>(options);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    ASSERT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    talkClient = std::make_unique<TTalkClient>();
    talkClient->RegisterStandardPatterns();
    configuration.SetKey("Devices", StrToObj(kDevices).Get());
    devices = std::make_unique<TDeviceManager>(configuration);
    // The Talk service class must be registered before any device using the profiles can create
    // its services.
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
  }

  // A device of `profile` on COM1 with its Talk service made (not started).
  TBasicTalkService& MakeDevice(const std::string& name, const std::string& loginData = "",
                                const std::string& profile = "Drive") {
    TDevice& device = devices->CreateDevice(name, profile);
    device.SetDeviceVar("PortName", "COM1");
    // An empty loginData leaves the variable unset, so the service logs in with a login frame.
    if (!loginData.empty()) device.SetDeviceVar("LoginData", loginData);
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    // The server is the first to log on, but other tests' nodes may linger: use its real nodes.
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    return talk;
  }

  // Starts the device's services and waits until the walk ends.
  void StartDevice(TBasicTalkService& talk) {
    bool done = false;
    // The callback runs when the startup walk ends, whether the service started or failed, so
    // callers check State themselves.
    talk.Device().StartupServices([&](TDevice&) { done = true; });
    ASSERT_TRUE(loop.RunUntil([&] { return done; }, kEventually));
  }
  void StopDevice(TBasicTalkService& talk) {
    bool done = false;
    talk.Device().ShutDownServices([&](TDevice&) { done = true; });
    ASSERT_TRUE(loop.RunUntil([&] { return done; }, kEventually));
  }

  // Executes the actor and waits for its answer.
  void Run(TTalkActor& actor) {
    actor.Execute();
    // The wait allows up to 60000 ms, for batches that include drive timeouts or slow flash
    // writes.
    ASSERT_TRUE(loop.RunUntil([&] { return !actor.IsBusy(); }, 60000));
  }

  uint32_t ReadWord(TBasicTalkService& talk, uint32_t address, uint8_t* status = nullptr) {
    TTalkActor* actor = talkClient->GetActor();
    talk.Commands.ReadMemory.AddRequest(*actor, 0, address);
    Run(*actor);
    // When status is given, the caller checks a failed status itself. Otherwise any non-zero
    // status fails the test.
    if (status) *status = actor->GetStatus();
    else EXPECT_EQ(actor->GetStatus(), 0);
    const uint32_t value = talk.Commands.ReadMemory.GetValue(*actor);
    talkClient->ReturnActor(actor);
    return value;
  }

  THeadlessMainLoop loop;
  TMxScheduler scheduler{&loop};
  TRecordingLog log;
  TRecordingUserInterface ui;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
  std::unique_ptr<TTalkClient> talkClient;
  TProgramRegistry configuration;
  std::unique_ptr<TDeviceManager> devices;
};

TEST_F(TalkServiceEndToEnd, LogsInReadsAndWritesWordsStopsAndStartsAgain) {
  // The simulator reports the name, the device type and the flash base given here, and the checks
  // below read them back.
  StartDrive({"--name", "QUARVO E2E", "--device-type", "0x1234", "--flash-base", "0x800000"});
  TBasicTalkService& talk = MakeDevice("Drive1");
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  EXPECT_TRUE(talk.Online);
  EXPECT_TRUE(talk.DeviceOpened);
  EXPECT_EQ(talk.Link.Protocol, 32);
  EXPECT_EQ(talk.Link.AddressWidth, 3);
  EXPECT_EQ(talk.Link.DataWidth, 2);
  EXPECT_EQ(talk.Link.AddressStep, 2);
  EXPECT_EQ(talk.Link.MaxFrameLength, 255);
  EXPECT_EQ(talk.Link.DeviceName(), "QUARVO E2E");
  // Service info holds numbers in decimal: 0x1234 reads "4660" and 0x800000 reads "8388608".
  EXPECT_EQ(talk.GetServiceInfo("DeviceType"), "4660");
  EXPECT_EQ(talk.GetServiceInfo("FlashBaseAddr"), "8388608");

  // Three records in one batch: write two words, read one back.
  TTalkActor* actor = talkClient->GetActor();
  talk.Commands.WriteMemory.AddRequest(*actor, 0, 0x100, 0xBEEF);
  talk.Commands.WriteMemory.AddRequest(*actor, 0, 0x102, 0x1234);
  talk.Commands.ReadMemory.AddRequest(*actor, 0, 0x102);
  Run(*actor);
  // Next is called in the loop's step, so all three statuses are checked in order.
  for (int i = 0; i < 3; ++i, actor->Next()) EXPECT_EQ(actor->GetStatus(), 0) << i;
  // Reset followed by two Next calls reaches the third record, the read of 0x102.
  actor->Reset();
  actor->Next();
  actor->Next();
  EXPECT_EQ(talk.Commands.ReadMemory.GetValue(*actor), 0x1234u);
  talkClient->ReturnActor(actor);
  // A separate batch reads 0x100, which shows the first write of the earlier batch took effect.
  EXPECT_EQ(ReadWord(talk, 0x100), 0xBEEFu);
  // A drive refusal comes back as the record's status.
  uint8_t status = 0;
  // The drive's refusal code comes back as the record's status instead of as a thrown error.
  ReadWord(talk, 0xF00000, &status);
  EXPECT_EQ(status, 0x12);

  StopDevice(talk);
  EXPECT_EQ(talk.State(), ssStopped);
  // A stop closes the device. The restart that follows logs in again, and the value written
  // earlier is still in the drive.
  EXPECT_FALSE(talk.DeviceOpened);
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  EXPECT_EQ(ReadWord(talk, 0x100), 0xBEEFu);
  // No error box was shown during the whole run.
  EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(TalkServiceEndToEnd, LoginDataSkipsTheLoginFrame) {
  StartDrive({});
  TBasicTalkService& talk = MakeDevice("Drive1", "03020210");
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  EXPECT_EQ(talk.Link.Protocol, 32);
  EXPECT_EQ(talk.Link.AddressWidth, 3);
  EXPECT_EQ(talk.Link.DataWidth, 2);
  EXPECT_EQ(talk.Link.AddressStep, 2);
  // The link values come from LoginData alone, and no name or flash base is set by it.
  EXPECT_EQ(talk.Link.MaxFrameLength, 16);
  EXPECT_EQ(talk.Link.FlashBase, 0u);
  EXPECT_EQ(talk.Link.DeviceName(), "");
  StopDevice(talk);
  sim->Stop();
  // The simulator counts no requests, so no login frame reached it.
  EXPECT_NE(sim->Stderr().find("requests: 0\n"), std::string::npos) << sim->Stderr();
}

TEST_F(TalkServiceEndToEnd, OfflineDeviceStartsWithoutTheServer) {
  StartDrive({});
  TBasicTalkService& talk = MakeDevice("Stored1", "", "Stored");
  StartDevice(talk);
  EXPECT_EQ(talk.State(), ssStarted);
  // An offline device starts without opening the device or going online.
  EXPECT_FALSE(talk.DeviceOpened);
  EXPECT_FALSE(talk.Online);
}

TEST_F(TalkServiceEndToEnd, BlockWriteAndReadBack64KiB) {
  StartDrive({});
  TBasicTalkService& talk = MakeDevice("Drive1");
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  std::string data(65536, '\0');
  // The fixed seed makes the 64 KiB pattern the same on every run.
  std::mt19937 random(9);
  for (char& byte : data) byte = static_cast<char>(random());

  TBlockWriter writer(*talkClient);
  bool written = false;
  writer.OnDone = [&](TBlockWriter&) { written = true; };
  // Put sets the target address 0x10000, and PutData adds the bytes that Execute then writes.
  writer.Put(talk, 0x10000, 0);
  writer.PutData(data);
  writer.Execute();
  ASSERT_TRUE(loop.RunUntil([&] { return written; }, 120000));
  EXPECT_EQ(writer.Result(), 0);

  TBlockReader reader(*talkClient);
  bool read = false;
  reader.OnDone = [&](TBlockReader&) { read = true; };
  reader.Put(talk, 0x10000, 65536);
  // The reader splits 65536 bytes into 261 records: 260 × 252 = 65520, and the remaining 16 bytes
  // make the last one.
  EXPECT_EQ(reader.Actor().GetCount(), 261u);  // 260 chunks of 252 bytes and one of 16
  reader.Execute();
  ASSERT_TRUE(loop.RunUntil([&] { return read; }, 120000));
  ASSERT_EQ(reader.Result(), 0);
  EXPECT_TRUE(reader.ReadBytes(65536) == data);
}

TEST_F(TalkServiceEndToEnd, UnsolicitedFramesReachOnlyTheirListeners) {
  // The simulator sends the given frame unsolicited, at the interval its option asks for.
  StartDrive({"--unsolicited", "100", "--unsolicited-frame", "8703A0860100"});
  TBasicTalkService& talk = MakeDevice("Drive1");
  std::vector<std::string> recorder, messages;
  // The recorder is registered for 0x87, the first byte of the simulated frame, and its user value
  // 7 is passed to every call.
  TTalkListener recorderListener(0x87, [&](const std::string& frame, uint32_t user) {
    EXPECT_EQ(user, 7u);
    recorder.push_back(frame);
  }, 7);
  // A listener registered for 0x04 must get none of these frames.
  TTalkListener messageListener(0x04, [&](const std::string& frame, uint32_t) { messages.push_back(frame); });
  recorderListener.Attach(talk);
  messageListener.Attach(talk);
  // Attach already added the recorder, so adding it again is refused.
  ExpectError([&] { talk.AddListener(recorderListener); }, "TTalkService.AddListener: listener already in list");
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  // Two frames show that unsolicited frames keep arriving, not just once.
  ASSERT_TRUE(loop.RunUntil([&] { return recorder.size() >= 2; }, kEventually));
  EXPECT_EQ(recorder[0], ByteString({0x87, 0x03, 0xA0, 0x86, 0x01, 0x00}));
  EXPECT_TRUE(messages.empty());
  recorderListener.Detach();
  // Detach already removed the recorder, so removing it again is refused.
  ExpectError([&] { talk.RemoveListener(recorderListener); }, "TTalkService.RemoveListener: listener not in list");
  const size_t seen = recorder.size();
  // The loop runs for 300 ms to give frames time to arrive, and none must reach the detached
  // recorder.
  loop.RunUntil([] { return false; }, 300);
  EXPECT_EQ(recorder.size(), seen);
}

TEST_F(TalkServiceEndToEnd, AMissingAnswerIsB2AndTheNextRequestGoesThrough) {
  // Answer 1 is the login's; every second answer after it is dropped.
  StartDrive({"--drop-every", "2"});
  TBasicTalkService& talk = MakeDevice("Drive1");
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  TTalkActor* actor = talkClient->GetActor();
  talk.Commands.WriteMemory.AddRequest(*actor, 0, 0x200, 0x5555);  // answer 2: dropped
  talk.Commands.ReadMemory.AddRequest(*actor, 0, 0x200);           // answer 3
  Run(*actor);
  // The dropped answer leaves the first record with the timeout status.
  EXPECT_EQ(actor->GetStatus(), kTalkTimeout);
  actor->Next();
  // The next answer is matched to its own request, so the batch goes on after the missing one.
  EXPECT_EQ(actor->GetStatus(), 0);
  // The write was carried out; only its answer went missing.
  EXPECT_EQ(talk.Commands.ReadMemory.GetValue(*actor), 0x5555u);
  talkClient->ReturnActor(actor);
}

TEST_F(TalkServiceEndToEnd, TheFinalAnswerFollowsAnInProgressAnswer) {
  // The simulator answers with an in-progress reply first, and the final answer follows after the
  // delay.
  StartDrive({"--busy-delay", "400"});
  TBasicTalkService& talk = MakeDevice("Drive1");
  StartDevice(talk);
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText();
  TTalkActor* actor = talkClient->GetActor();
  talk.Commands.WriteFlash.AddRequest(*actor, 0, 0x820000, 0x1234);
  talk.Commands.ReadMemory.AddRequest(*actor, 0, 0x820000);
  Run(*actor);
  // The flash write's record shows the final answer's status, not the in-progress one.
  EXPECT_EQ(actor->GetStatus(), 0);
  actor->Next();
  EXPECT_EQ(actor->GetStatus(), 0);
  // Reading the same address back shows the flash write took effect.
  EXPECT_EQ(talk.Commands.ReadMemory.GetValue(*actor), 0x1234u);
  talkClient->ReturnActor(actor);
}

TEST_F(TalkServiceEndToEnd, ASecondDeviceOnTheSamePortFindsItOccupied) {
  StartDrive({});
  TBasicTalkService& first = MakeDevice("Drive1");
  TBasicTalkService& second = MakeDevice("Drive2");
  StartDevice(first);
  ASSERT_EQ(first.State(), ssStarted) << first.ErrorText();
  StartDevice(second);
  // The second service ends in an error state with the server's refusal as its text.
  EXPECT_EQ(second.State(), ssError);
  EXPECT_EQ(second.ErrorText(), "TalkServer: port COM1 is occupied");
  // The refusal appears once in an error box and once as an error line in the log.
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"TalkServer: port COM1 is occupied"});
  EXPECT_NE(std::find(log.Lines.begin(), log.Lines.end(), "***ERROR: TalkServer: port COM1 is occupied"), log.Lines.end());
  // The first goes on working.
  EXPECT_EQ(ReadWord(first, 0x0), 0u);
}

}  // namespace
}  // namespace tolvek::testing
