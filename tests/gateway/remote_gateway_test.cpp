// The message gateway end to end inside one process: a server and client nodes over
// 127.0.0.1, each joined to the same dispatcher under its own domain.
#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "comm/remote_node.h"
#include "comm/remote_server.h"
#include "gateway_test_support.h"
#include "platform/tcp_socket.h"

namespace tolvek::testing {
namespace {

constexpr uint8_t kClientDomain = 22;

class RemoteGateway : public ::testing::Test {
protected:
  ~RemoteGateway() override {
    client.reset();
    server.reset();
  }

  void StartServer(uint16_t first = 100, std::vector<std::string> allow = {}) {
    server = std::make_unique<TMxRemoteServer>();
    server->Listen("0", first, std::move(allow));
    port = std::to_string(server->LocalPort());
  }

  // A client node on domain 22, connected and accepted as the server's next connection.
  void ConnectClient(TMxQueue* requests = nullptr, TMxQueue* control = nullptr) {
    const uint16_t number = server->ConnectionCount();
    client = std::make_unique<TMxRemoteNode>();
    if (requests && control) client->SetTalkServerNodes(requests->Node()->Number(), control->Node()->Number());
    client->Connect("127.0.0.1", port, kClientDomain);
    ASSERT_TRUE(Eventually([&] { return client->Connected() && server->Node(number); })) << log.Text();
  }

  // A bare socket to the server (no gateway node behind it).
  std::unique_ptr<TTcpSocket> RawConnection(std::atomic<bool>& closed) {
    auto socket = std::make_unique<TTcpSocket>();
    socket->OnClose = [&closed](TTcpSocket&) { closed = true; };
    socket->Connect("127.0.0.1", port);
    EXPECT_TRUE(Eventually([&] { return socket->Connected() || closed; }));
    return socket;
  }

  // A message from `local` to the server's `target` over the gateway, and `target`'s answer
  // back: both arrive with the other side's domain and the sender's node.
  void ExpectRoundTrip(const std::string& body) {
    SendTo(local, target.Node()->Number(), kClientDomain, 7, body);
    TMxMessage* request = Arrival(target);
    ASSERT_NE(request, nullptr) << log.Text();
    EXPECT_EQ(request->SenderNode, local.Node()->Number());
    EXPECT_EQ(request->SenderDomain, 100);
    EXPECT_EQ(request->Kind, 7);
    EXPECT_TRUE(request->AsString() == body);
    TMxMessage* reply = NewMessage();
    SetReplyTo(*reply, *request);
    reply->SetString("re:" + body);
    FreeMessage(request);
    target.SendMessage(reply);
    TMxMessage* answer = Arrival(local);
    ASSERT_NE(answer, nullptr) << log.Text();
    EXPECT_EQ(answer->SenderNode, target.Node()->Number());
    EXPECT_EQ(answer->SenderDomain, kClientDomain);
    EXPECT_EQ(answer->Kind, 7);
    EXPECT_TRUE(answer->AsString() == "re:" + body);
    FreeMessage(answer);
  }

  TLockedLog log;
  TMxQueue local;   // a node of the "client process"
  TMxQueue target;  // a node of the "server process"
  std::unique_ptr<TMxRemoteServer> server;
  std::unique_ptr<TMxRemoteNode> client;
  std::string port;

  void SetUp() override {
    local.LogOn();
    target.LogOn();
  }
};

TEST_F(RemoteGateway, MessagesAndAnswersCrossTheConnection) {
  StartServer(100, {"10.9.8.7", "127.0.0.1"});
  ConnectClient();
  EXPECT_TRUE(log.Has({"accepted", "connection 100", "127.0.0.1:"}));
  EXPECT_EQ(server->ConnectionCount(), 101);
  EXPECT_EQ(server->Node(100)->Domain(), 100);
  // Named by the thread itself once it runs.
  EXPECT_TRUE(Eventually([] { return ThreadNamed("TMxRemoteNode"); }));
  ExpectRoundTrip("ABCDE");
  ExpectRoundTrip("");
  std::string binary;
  for (int i = 0; i < 300000; ++i) binary.push_back(static_cast<char>(i % 251));
  ExpectRoundTrip(binary);
  // Many in a row keep their order.
  for (int i = 0; i < 200; ++i) SendTo(local, target.Node()->Number(), kClientDomain, 1, std::to_string(i));
  for (int i = 0; i < 200; ++i) {
    TMxMessage* message = Arrival(target);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->AsString(), std::to_string(i));
    FreeMessage(message);
  }
}

TEST_F(RemoteGateway, AFrameForAMissingNodeIsDroppedAndTheNextArrives) {
  StartServer();
  ConnectClient();
  SendTo(local, 60000, kClientDomain, 0, "nobody");
  ExpectRoundTrip("after");
  EXPECT_EQ(server->Node(100)->DroppedCount(), 1u);
  EXPECT_TRUE(log.Has({"node 60000 dropped", "Message receiver node doesn't exist"})) << log.Text();
}

TEST_F(RemoteGateway, AProtocolErrorClosesOnlyThatConnection) {
  StartServer();
  ConnectClient();
  const std::string frames[] = {"99999999" "00000" "00000" "000", "HELO gateway\r\n"};
  uint16_t number = 101;
  for (const std::string& garbage : frames) {
    std::atomic<bool> closed{false};
    auto intruder = RawConnection(closed);
    ASSERT_TRUE(Eventually([&] { return server->Node(number) != nullptr; }));
    ASSERT_TRUE(intruder->Send(garbage));
    EXPECT_TRUE(Eventually([&] { return closed.load(); })) << garbage;
    EXPECT_TRUE(log.Eventually({"protocol error", "domain " + std::to_string(number)})) << log.Text();
    // The closed node stays, without its connection.
    EXPECT_FALSE(server->Node(number)->Connected());
    ExpectRoundTrip("still there");
    ++number;
  }
}

TEST_F(RemoteGateway, AReceiverThatAnswersOnDeliveryGetsItsFramesOnTheSocketThreadAndCloseDoesNotWaitForIt) {
  // A node that answers every message at once, from inside its delivery: the answer goes back
  // over the gateway from within the socket callback that dispatched the request.
  std::mutex threadsLock;
  std::set<std::string> threads;
  TMxMessageNode echo;
  echo.OnMsgEvent = [&](TMxMessage* request) {
    char name[16] = "";
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    {
      std::lock_guard lock(threadsLock);
      threads.insert(name);
    }
    TMxMessage* reply = NewMessage();
    SetReplyTo(*reply, *request);
    reply->SetString(request->AsString());
    FreeMessage(request);
    echo.SendMessage(reply);
  };
  echo.LogOn(MxMessageDispatcher());
  StartServer();
  for (int round = 0; round < 20; ++round) {
    ConnectClient();
    const uint16_t number = static_cast<uint16_t>(server->ConnectionCount() - 1);
    for (int i = 0; i < 50; ++i) SendTo(local, echo.Number(), kClientDomain, 3, std::to_string(i));
    // The first answers are awaited, the rest still in flight while both ends close: a close
    // that held the node's lock while it waited for the callback would wait for ever here.
    for (int i = 0; i < 5; ++i) {
      TMxMessage* answer = Arrival(local);
      ASSERT_NE(answer, nullptr) << log.Text();
      EXPECT_EQ(answer->AsString(), std::to_string(i));
      FreeMessage(answer);
    }
    server->Node(number)->Close();
    client.reset();
    while (TMxMessage* late = local.GetMessage()) FreeMessage(late);
  }
  echo.LogOff();
  // No hand-over to another thread between the socket and the receiver.
  std::lock_guard lock(threadsLock);
  EXPECT_EQ(threads, std::set<std::string>{"TcpSocketEvents"});
}

TEST_F(RemoteGateway, ConnectionsAreRefusedOutsideTheAllowListAndBeyondNumber255) {
  StartServer(255, {"10.1.2.3"});
  std::atomic<bool> closed{false};
  auto stranger = RawConnection(closed);
  EXPECT_TRUE(Eventually([&] { return closed.load(); }));
  EXPECT_TRUE(log.Has({"refused", "127.0.0.1:", "not allowed"})) << log.Text();
  EXPECT_EQ(server->ConnectionCount(), 255);
  server.reset();

  StartServer(255);
  ConnectClient();
  EXPECT_EQ(server->Node(255)->Domain(), 255);
  std::atomic<bool> refused{false};
  auto extra = RawConnection(refused);
  EXPECT_TRUE(Eventually([&] { return refused.load(); }));
  EXPECT_TRUE(log.Has({"refused", "no connection number left"})) << log.Text();
  ExpectError([&] { TMxRemoteServer().Listen("0", 256); },
              "TMxRemoteServer.Listen: first connection number 256 is not a domain (1 to 255)");
}

TEST_F(RemoteGateway, AConnectionThatEndsLeavesTheNodeAndDropsItsMessages) {
  // Nobody listens: the node stays, unconnected, and what is sent to its domain is dropped.
  {
    TTcpListener gone;
    gone.Listen("127.0.0.1", "0");
    port = std::to_string(gone.LocalPort());
  }
  client = std::make_unique<TMxRemoteNode>();
  client->Connect("127.0.0.1", port, kClientDomain);
  EXPECT_TRUE(log.Eventually({"could not connect", "127.0.0.1:" + port, "Connection refused"})) << log.Text();
  SendTo(local, 5, kClientDomain, 0, "into the void");
  ExpectError([&] { TMxRemoteNode().Connect("127.0.0.1", port, kClientDomain); }, "RegisterDomain: domain ID conflict");
  client.reset();

  // The server goes away under a connected client: the client notes it and goes on dropping.
  StartServer();
  ConnectClient();
  ExpectRoundTrip("before");
  server.reset();
  EXPECT_TRUE(Eventually([&] { return !client->Connected(); }));
  EXPECT_TRUE(log.Eventually({"connection of domain 22", "closed"})) << log.Text();
  SendTo(local, target.Node()->Number(), kClientDomain, 0, "after");
  EXPECT_EQ(target.Count(), 0u);
}

TEST_F(RemoteGateway, RequestsLostWithTheConnectionAreAnsweredAndTheClientConnectsAgainWhenAsked) {
  // The Talk server's queues on the server's side, which never answer here.
  TMxQueue requests, control;
  requests.LogOn();
  control.LogOn();
  StartServer();
  ConnectClient(&requests, &control);
  const uint16_t requestNode = requests.Node()->Number();
  SendTo(local, requestNode, kClientDomain, 9, "2\t0\t4\t10\t0\t1\t0\r2\t0\t4\t10\t2\t1\t0");
  SendTo(local, control.Node()->Number(), kClientDomain, 1, "OpenDevice\tCOM1\t5");
  SendTo(local, target.Node()->Number(), kClientDomain, 4, "no request");
  for (TMxQueue* on : {&requests, &control, &target}) {
    TMxMessage* arrived = Arrival(*on);
    ASSERT_NE(arrived, nullptr) << log.Text();
    FreeMessage(arrived);
  }

  server.reset();
  struct TAnswer {
    uint16_t from;
    uint8_t kind;
    std::string body;
  };
  auto expectAnswer = [&](const TAnswer& expected) {
    TMxMessage* answer = Arrival(local);
    ASSERT_NE(answer, nullptr) << log.Text();
    EXPECT_EQ(answer->SenderNode, expected.from);
    EXPECT_EQ(answer->SenderDomain, kClientDomain);
    EXPECT_EQ(answer->Kind, expected.kind);
    EXPECT_EQ(answer->AsString().substr(0, expected.body.size()), expected.body);
    FreeMessage(answer);
  };
  expectAnswer({requestNode, 9, "2\tB2\r2\tB2"});
  expectAnswer({control.Node()->Number(), 1, "OpenDevice\tERROR\tTMxRemoteNode: connection to 127.0.0.1:"});
  EXPECT_EQ(client->FailedCount(), 2u);

  // Asked again while nobody listens: answered at once, and the connection is tried again.
  SendTo(local, requestNode, kClientDomain, 10, "3\t0\t1\t2");
  expectAnswer({requestNode, 10, "3\tB2"});
  EXPECT_TRUE(log.Eventually({"connecting again", "127.0.0.1:" + port})) << log.Text();
  EXPECT_TRUE(log.Eventually({"could not connect", "127.0.0.1:" + port})) << log.Text();

  // The server is back: the next request still finds no connection, but starts one that holds.
  server = std::make_unique<TMxRemoteServer>();
  server->Listen(port, 100);
  SendTo(local, requestNode, kClientDomain, 11, "4\t0\t1\t2");
  expectAnswer({requestNode, 11, "4\tB2"});
  ASSERT_TRUE(Eventually([&] { return client->Connected() && server->Node(100); })) << log.Text();
  EXPECT_EQ(client->ReconnectCount(), 2u);
  ExpectRoundTrip("again");
  EXPECT_EQ(local.Count(), 0u);
  EXPECT_EQ(client->FailedCount(), 4u);

  // Closed on purpose: it stays closed, and requests still end at once.
  client->Close();
  SendTo(local, requestNode, kClientDomain, 12, "5\t0\t1\t2");
  expectAnswer({requestNode, 12, "5\tB2"});
  EXPECT_EQ(client->ReconnectCount(), 2u);
  EXPECT_FALSE(client->Connected());
}

}  // namespace
}  // namespace tolvek::testing
