// A Talk service in network-client mode reaching, through the gateway over 127.0.0.1, the
// Talk server of the same process, which owns a simulated drive on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/program_registry.h"
#include "comm/remote_node.h"
#include "comm/remote_server.h"
#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "comm/talk_status.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/user_interface.h"
#include "script/object_text.h"
#include "../support/drivesim_process.h"
#include "gateway_test_support.h"

namespace tolvek::testing {
namespace {

constexpr const char* kDevices =
    "[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile "
    "'Devices\\ServiceProfiles\\Talk' ] ] ] ] /ServiceProfiles [D /Talk [D /Name 'TalkService' ] ] ]";

class GatewayTalk : public ::testing::Test {
protected:
  GatewayTalk() {
    SetUserInterface(&ui);
    sim = std::make_unique<TSimProcess>(std::vector<std::string>{"--name", "QUARVO NET", "--drop-every", "4"});
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    talkServer = std::make_unique<TTalkServer>();
    EXPECT_TRUE(talkServer->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    gatewayServer = std::make_unique<TMxRemoteServer>(&talkServer->ThreadManager());
    gatewayServer->Listen("0", 100);
    gatewayClient = std::make_unique<TMxRemoteNode>();
    gatewayClient->ServeOnMainThread(loop);
    gatewayClient->SetTalkServerNodes(talkServer->RequestQueue().Node()->Number(),
                                      talkServer->ControlQueue().Node()->Number());
    gatewayClient->Connect("127.0.0.1", std::to_string(gatewayServer->LocalPort()), TTalkService::kNetworkClientDomain);
    // Whatever is sent before the connection is up is dropped. The client's connection is
    // served on this thread, by the loop.
    EXPECT_TRUE(loop.RunUntil([&] { return gatewayClient->Connected() && gatewayServer->Node(100); }, kEventually));
    TTalkService::SetNetworkClient(true);
    talkClient.RegisterStandardPatterns();
    configuration.SetKey("Devices", StrToObj(kDevices).Get());
    devices = std::make_unique<TDeviceManager>(configuration);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
  }
  ~GatewayTalk() override {
    devices.reset();
    gatewayClient.reset();
    gatewayServer.reset();
    talkServer.reset();
    TTalkService::SetNetworkClient(false);
    ::unsetenv("TOLVEK_PORT_COM1");
    SetUserInterface(nullptr);
  }

  TBasicTalkService& StartDevice() {
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    EXPECT_EQ(talk.ServerDomain, TTalkService::kNetworkClientDomain);
    // The server's queues are nodes 0 and 1 in a server process; here other nodes came first.
    talk.RequestNode = talkServer->RequestQueue().Node()->Number();
    talk.ControlNode = talkServer->ControlQueue().Node()->Number();
    bool done = false;
    device.StartupServices([&](TDevice&) { done = true; });
    EXPECT_TRUE(loop.RunUntil([&] { return done; }, kEventually));
    return talk;
  }

  uint8_t ReadWord(TBasicTalkService& talk, uint32_t address, uint32_t& value) {
    TTalkActor* actor = talkClient.GetActor();
    talk.Commands.ReadMemory.AddRequest(*actor, 0, address);
    actor->Execute();
    EXPECT_TRUE(loop.RunUntil([&] { return !actor->IsBusy(); }, 60000));
    const uint8_t status = actor->GetStatus();
    value = status == 0 ? talk.Commands.ReadMemory.GetValue(*actor) : 0;
    talkClient.ReturnActor(actor);
    return status;
  }

  TLockedLog log;
  THeadlessUserInterface ui;
  THeadlessMainLoop loop;
  TMxScheduler scheduler{&loop};
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> talkServer;
  std::unique_ptr<TMxRemoteServer> gatewayServer;
  std::unique_ptr<TMxRemoteNode> gatewayClient;
  TTalkClient talkClient;
  TProgramRegistry configuration;
  std::unique_ptr<TDeviceManager> devices;
};

TEST_F(GatewayTalk, LoginReadsAndATimeOutTravelThroughTheGateway) {
  TBasicTalkService& talk = StartDevice();
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText() << "\n" << log.Text();
  EXPECT_EQ(talk.Link.DeviceName(), "QUARVO NET");
  EXPECT_EQ(talk.Link.AddressWidth, 3);

  TTalkActor* actor = talkClient.GetActor();
  talk.Commands.WriteMemory.AddRequest(*actor, 0, 0x100, 0xBEEF);
  actor->Execute();
  ASSERT_TRUE(loop.RunUntil([&] { return !actor->IsBusy(); }, 60000));
  EXPECT_EQ(actor->GetStatus(), 0);
  talkClient.ReturnActor(actor);
  uint32_t value = 0;
  EXPECT_EQ(ReadWord(talk, 0x100, value), 0);
  EXPECT_EQ(value, 0xBEEFu);
  EXPECT_GT(gatewayServer->Node(100)->ReceivedCount(), 0u);
  EXPECT_GT(gatewayClient->ReceivedCount(), 0u);

  // Answer 4 (login, write and read came first) is lost: the server's time-out comes back over
  // the gateway as the record's status, and the next request goes through again.
  EXPECT_EQ(ReadWord(talk, 0x100, value), kTalkTimeout);
  EXPECT_EQ(ReadWord(talk, 0x100, value), 0);
  EXPECT_EQ(value, 0xBEEFu);

  // The server side of the gateway goes away under the client: the client's node notices, and
  // the whole stack still comes down in order.
  gatewayServer.reset();
  EXPECT_TRUE(loop.RunUntil([&] { return !gatewayClient->Connected(); }, kEventually));
  EXPECT_TRUE(log.Eventually({"connection of domain 22", "closed"})) << log.Text();
}

TEST_F(GatewayTalk, ARequestPendingWhenTheServerGoesAwayEndsAtOnceWithTheTimeOutStatus) {
  TBasicTalkService& talk = StartDevice();
  ASSERT_EQ(talk.State(), ssStarted) << talk.ErrorText() << "\n" << log.Text();
  uint32_t value = 0;
  EXPECT_EQ(ReadWord(talk, 0x100, value), 0);
  EXPECT_EQ(ReadWord(talk, 0x100, value), 0);
  // The drive drops the fourth answer and the server would wait ten minutes for it: only the
  // gateway can end this request now.
  talkServer->SetAnswerTimeouts(600000, 600000);
  TTalkActor* actor = talkClient.GetActor();
  talk.Commands.ReadMemory.AddRequest(*actor, 0, 0x100);
  const uint32_t arrived = gatewayServer->Node(100)->ReceivedCount();
  actor->Execute();
  EXPECT_TRUE(loop.RunUntil([&] { return gatewayServer->Node(100)->ReceivedCount() > arrived; }, kEventually));
  EXPECT_TRUE(actor->IsBusy());

  gatewayServer.reset();
  // Well before the actor's own watchdog (half a minute): the answer is the gateway's.
  ASSERT_TRUE(loop.RunUntil([&] { return !actor->IsBusy(); }, kEventually)) << log.Text();
  EXPECT_EQ(actor->GetStatus(), kTalkTimeout);
  EXPECT_EQ(gatewayClient->FailedCount(), 1u);
  talkClient.ReturnActor(actor);

  // Nothing carries a new request: it ends at once the same way, and the node tries to connect
  // again.
  EXPECT_EQ(ReadWord(talk, 0x100, value), kTalkTimeout);
  EXPECT_EQ(gatewayClient->FailedCount(), 2u);
  EXPECT_TRUE(Eventually([&] { return gatewayClient->ReconnectCount() == 1; }));
}

}  // namespace
}  // namespace tolvek::testing
