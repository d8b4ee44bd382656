// The Talk service's login walk against a stand-in for the Talk server: the test reads each
// control command and login request and answers it by hand, so failures the real server and
// drive rarely produce can be played.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/program_registry.h"
#include "devices/talk_service.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/debug_log.h"
#include "platform/user_interface.h"
#include "script/object_text.h"
#include "talk_test_support.h"
#include "../support/recording_ports.h"

namespace tolvek::testing {
namespace {
// Tests the Talk service's login walk by acting as the Talk server by hand. The fixture logs on a
// request queue and a control queue, and creates a device on port "COM7:0" whose service sends to
// those nodes. Take waits for the next message on a queue and returns its body in readable form.
// Reply sends an answer to a taken message and frees that message. Each test starts the service,
// takes the open command, the login request and the close command in the order the service sends
// them, and answers each one to steer the walk into a started, error or stopped state. Message
// kinds and statuses are checked along the way.
class TalkServiceTest : public TMainSchedulerFixture {
protected:
  TalkServiceTest() {
    SetDebugLog(&log);
    SetUserInterface(&ui);
    requests.LogOn();
    control.LogOn();
    configuration.SetKey("Devices", StrToObj("[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A ] ] ] ]").Get());
    devices = std::make_unique<TDeviceManager>(configuration);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM7:0");
    talk = &dynamic_cast<TBasicTalkService&>(
        device.CreateService("TalkService", CastObj<TSLDictionary>(profile.Get())));
    talk->RequestNode = requests.Node()->Number();
    talk->ControlNode = control.Node()->Number();
  }
  ~TalkServiceTest() override {
    devices.reset();
    SetUserInterface(nullptr);
    SetDebugLog(nullptr);
  }

  // The next message at `queue`, its body in readable form (TAB as ",", CR as "|").
  std::string Take(TMxQueue& queue, TMxMessage*& message) {
    message = nullptr;
    // The assignment inside the condition keeps the message that was found, so the caller can
    // reply to it.
    EXPECT_TRUE(RunUntil([&] { return (message = queue.GetMessage()) != nullptr; }));
    if (!message) return "<none>";
    std::string body = message->AsString();
    for (char& c : body) c = c == '\t' ? ',' : c == '\r' ? '|' : c;
    return body;
  }
  void Reply(TMxQueue& queue, TMxMessage* request, std::string body) {
    // The readable separators are turned back into TAB and CR before sending.
    for (char& c : body) c = c == ',' ? '\t' : c == '|' ? '\r' : c;
    TMxMessage* reply = NewMessage();
    // The reply's address is taken from the request before the request is freed.
    SetReplyTo(*reply, *request);
    FreeMessage(request);
    reply->SetString(body);
    queue.SendMessage(reply);
  }
  void Start() {
    bool wait = false;
    talk->Start(wait);
    // Start must ask the caller to wait, since the walk goes on through messages.
    EXPECT_TRUE(wait);
    EXPECT_EQ(talk->State(), ssStarting);
  }

  TRecordingLog log;
  TRecordingUserInterface ui;
  TMxQueue requests, control;
  TRef<TSLObject> profile = StrToObj("[D /Name 'TalkService' ]");
  TProgramRegistry configuration;
  std::unique_ptr<TDeviceManager> devices;
  TBasicTalkService* talk = nullptr;
};

TEST_F(TalkServiceTest, LogsInWithTheLoginAnswerAndClosesOnStop) {
  Start();
  TMxMessage* m;
  EXPECT_EQ(Take(control, m), "OpenDevice,COM7:0,5");
  // The open command is sent as kind 1, and the close and login request below as kinds 2 and 3.
  EXPECT_EQ(m->Kind, 1);
  Reply(control, m, "OpenDevice,OK,12");
  // The device number 12 from the open answer is written in hex as "C" in the login request, and
  // again in the close at 633.
  EXPECT_EQ(Take(requests, m), "FF,C,1,1");
  EXPECT_EQ(m->Kind, 3);
  // This login answer sets the link values checked below.
  Reply(requests, m, "FF,0,23,1,0,20,4,2,1,FA,0,1,2,0,0,0,0,0,0,0,0,80,51,56,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssStarted; }));
  EXPECT_EQ(talk->DeviceNumber, 12u);
  EXPECT_EQ(talk->Link.AddressWidth, 4);
  EXPECT_EQ(talk->Link.DataWidth, 2);
  EXPECT_EQ(talk->Link.AddressStep, 1);
  EXPECT_EQ(talk->Link.MaxFrameLength, 250);
  EXPECT_EQ(talk->Link.DeviceType(), 2);
  EXPECT_EQ(talk->Link.FlashBase, 0x80000000u);
  EXPECT_EQ(talk->Link.DeviceName(), "QV");
  EXPECT_EQ(talk->Commands.ReadBlock.GetMaxSize(), 248u);

  bool wait = false;
  talk->Stop(wait);
  EXPECT_TRUE(wait);
  EXPECT_EQ(Take(control, m), "CloseDevice,C");
  EXPECT_EQ(m->Kind, 2);
  Reply(control, m, "CloseDevice,OK");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssStopped; }));
  EXPECT_FALSE(talk->Online);
  EXPECT_TRUE(ui.Boxes.empty());
  // Kill is not supported and raises an error.
  ExpectError([&] { talk->Kill(); }, "kill not implemented");
}

TEST_F(TalkServiceTest, ALoginFailureIsReportedAndTheDeviceClosed) {
  Start();
  TMxMessage* m;
  Take(control, m);
  Reply(control, m, "OpenDevice,OK,0");
  Take(requests, m);
  // Only a non-zero status comes back, so the login fails and that status forms the error text.
  Reply(requests, m, "FF,91");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssError; }));
  EXPECT_EQ(talk->ErrorText(), "Device login error: 91");
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"Device login error: 91"});
  // The log records where the error came from, then the error itself.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"***INFO: Error in TalkService.Work", "***ERROR: Device login error: 91"}));
  // The opened device is closed again, and the service ends "Stopped".
  EXPECT_EQ(Take(control, m), "CloseDevice,0");
  Reply(control, m, "CloseDevice,OK");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssStopped; }));
}

TEST_F(TalkServiceTest, ALoginAnswerCutShortIsAFailure) {
  Start();
  TMxMessage* m;
  Take(control, m);
  Reply(control, m, "OpenDevice,OK,0");
  Take(requests, m);
  // The answer holds fewer fields than a full login answer, and the service reports this as its
  // own login error.
  Reply(requests, m, "FF,0,4,1,0,20,3");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssError; }));
  EXPECT_EQ(talk->ErrorText(), "Device login error: BE");
  EXPECT_FALSE(talk->Online);
  Take(control, m);
  Reply(control, m, "CloseDevice,OK");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssStopped; }));
}

TEST_F(TalkServiceTest, AFailedOpenEndsInErrorWithoutAClose) {
  Start();
  TMxMessage* m;
  Take(control, m);
  Reply(control, m, "OpenDevice,ERROR,TalkServer: port COM7:0 is unknown");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssError; }));
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"TalkServer: port COM7:0 is unknown"});
  RunReady();
  // A failed open sends no close, because no device was opened.
  EXPECT_EQ(control.Count(), 0u);
  // From "Error" the service can be stopped, and then started again.
  bool wait = false;
  talk->Stop(wait);
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssStopped; }));
  Start();
  EXPECT_EQ(Take(control, m), "OpenDevice,COM7:0,5");
  // The message is freed because the test does not answer it.
  FreeMessage(m);
}

TEST_F(TalkServiceTest, AFailedCloseIsNotRepeatedForEver) {
  Start();
  TMxMessage* m;
  Take(control, m);
  Reply(control, m, "OpenDevice,OK,3");
  Take(requests, m);
  Reply(requests, m, "FF,B2");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssError; }));
  Take(control, m);
  // The close also fails, which adds a second error box.
  Reply(control, m, "CloseDevice,ERROR,TalkServer.CloseDevice: device doesn't exist");
  ASSERT_TRUE(RunUntil([&] { return ui.Boxes.size() == 2; }));
  RunReady();
  EXPECT_EQ(talk->State(), ssError);
  // The failed close is not sent again: the queue stays empty, and the login walk has gone back to
  // idle.
  EXPECT_EQ(control.Count(), 0u);
  EXPECT_EQ(talk->LoginState(), TTalkService::lsIdle);
}

TEST_F(TalkServiceTest, LoginDataIsTakenWithoutALoginRequest) {
  talk->Device().SetDeviceVar("LoginData", "0302020X");
  // Init reads the device variables again, so the new LoginData is used. The nodes are set again
  // afterwards, the same way as in the constructor.
  talk->Init();
  talk->RequestNode = requests.Node()->Number();
  talk->ControlNode = control.Node()->Number();
  Start();
  TMxMessage* m;
  Take(control, m);
  Reply(control, m, "OpenDevice,OK,0");
  ASSERT_TRUE(RunUntil([&] { return talk->State() == ssError; }));
  EXPECT_EQ(talk->ErrorText(), "TBasicTalkService: invalid LoginData '0302020X'");
  // LoginData is checked in place of a login request, and no request is ever sent.
  EXPECT_EQ(requests.Count(), 0u);
  // The close that follows the failure is taken and freed without an answer.
  Take(control, m);
  FreeMessage(m);
}

}  // namespace
}  // namespace tolvek::testing
