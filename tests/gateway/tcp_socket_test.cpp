// The asynchronous socket layer over the loopback interface: accepting, connecting and its
// failures, large sends that the kernel takes only in parts, and every way a connection ends.
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../kernel/kernel_test_support.h"
#include "platform/error.h"
#include "platform/event.h"

namespace tolvek::testing {
namespace {

// What one socket's callbacks saw, and on which thread.
struct TSeen {
  std::mutex Mutex;
  std::string Text;
  std::thread::id Reader;
  std::atomic<bool> Connected{false};
  std::atomic<bool> Closed{false};

  void Watch(TTcpSocket& socket) {
    socket.OnConnect = [this](TTcpSocket&) { Connected = true; };
    socket.OnRead = [this](TTcpSocket&, std::string_view text) {
      std::lock_guard lock(Mutex);
      Text.append(text);
      Reader = std::this_thread::get_id();
    };
    socket.OnClose = [this](TTcpSocket&) { Closed = true; };
  }
  std::thread::id ReaderThread() {
    std::lock_guard lock(Mutex);
    return Reader;
  }
  size_t Size() {
    std::lock_guard lock(Mutex);
    return Text.size();
  }
};

// A listener on a free loopback port that keeps what it accepts.
class TcpSocket : public ::testing::Test {
protected:
  TcpSocket() {
    listener.OnAccept = [this](TTcpListener& l) {
      while (auto socket = l.Accept()) {
        std::lock_guard lock(mutex);
        auto seen = std::make_unique<TSeen>();
        seen->Watch(*socket);
        if (TTcpEventHost* host = servedBy.load()) socket->ServeOn(*host);
        socket->Start();
        acceptedSeen.push_back(std::move(seen));
        accepted.push_back(std::move(socket));
      }
    };
    listener.Listen("127.0.0.1", "0");
    port = std::to_string(listener.LocalPort());
  }

  ~TcpSocket() override {
    // The sockets go before what their callbacks write into, and before their host.
    listener.Close();
    accepted.clear();
    if (hostThread.joinable()) {
      stopHost.SetEvent();
      hostThread.join();
    }
  }

  // From now on the accepted sockets, and the clients of ConnectClient, are served by a host on
  // a thread of the test's, as the Talk scheduler serves the gateway server's connections and
  // the main loop a gateway client's.
  void ServeOnHost() {
    host = std::make_unique<TTcpEventHost>();
    hostThread = std::thread([this] {
      for (;;) {
        pollfd fds[2] = {{host->Handle(), POLLIN, 0}, {stopHost.Handle(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents) host->Serve();
      }
    });
    servedBy = host.get();
  }

  // Connects a client and waits until the server side has it.
  std::unique_ptr<TTcpSocket> ConnectClient(TSeen& seen) {
    auto client = std::make_unique<TTcpSocket>();
    seen.Watch(*client);
    if (TTcpEventHost* host = servedBy.load()) client->ServeOn(*host);
    const size_t before = AcceptedCount();
    client->Connect("127.0.0.1", port);
    EXPECT_TRUE(Eventually([&] { return seen.Connected.load() && AcceptedCount() > before; }));
    return client;
  }
  size_t AcceptedCount() {
    std::lock_guard lock(mutex);
    return accepted.size();
  }

  std::unique_ptr<TTcpEventHost> host;
  TEventFd stopHost;
  std::thread hostThread;
  std::atomic<TTcpEventHost*> servedBy{nullptr};
  TTcpListener listener;
  std::string port;
  std::mutex mutex;
  std::vector<std::unique_ptr<TTcpSocket>> accepted;
  std::vector<std::unique_ptr<TSeen>> acceptedSeen;
};

// The same connection tests with the accepted side served by the event thread and by a host.
class TcpConnection : public TcpSocket, public ::testing::WithParamInterface<bool> {
protected:
  TcpConnection() {
    if (GetParam()) ServeOnHost();
  }
  // The thread the callbacks must run on: the host's, or not the test's.
  void ExpectServedOnItsThread(TSeen& seen) {
    if (GetParam()) EXPECT_EQ(seen.ReaderThread(), hostThread.get_id());
    else EXPECT_NE(seen.ReaderThread(), std::this_thread::get_id());
  }
};
INSTANTIATE_TEST_SUITE_P(ServedBy, TcpConnection, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Host" : "EventThread"; });

TEST_P(TcpConnection, TextTravelsBothWaysAndThePeerIsKnown) {
  EXPECT_NE(listener.LocalPort(), 0);
  TSeen seen;
  auto client = ConnectClient(seen);
  EXPECT_EQ(client->PeerText(), "127.0.0.1:" + port);
  EXPECT_EQ(accepted[0]->PeerAddress(), "127.0.0.1");
  EXPECT_NE(accepted[0]->PeerPort(), 0);
  ASSERT_TRUE(client->Send("hello"));
  ASSERT_TRUE(accepted[0]->Send(std::string("back\0zero", 9)));
  EXPECT_TRUE(Eventually([&] { return acceptedSeen[0]->Size() == 5 && seen.Size() == 9; }));
  EXPECT_EQ(acceptedSeen[0]->Text, "hello");
  EXPECT_EQ(seen.Text, std::string("back\0zero", 9));
  ExpectServedOnItsThread(*acceptedSeen[0]);
  ExpectServedOnItsThread(seen);
}

TEST_P(TcpConnection, TextSentWhileConnectingGoesOutOnceConnected) {
  // Callbacks run one at a time: while another listener's callback holds the event thread, a
  // new connection cannot complete, so the client is certainly still connecting.
  TTcpListener holder;
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  holder.OnAccept = [&](TTcpListener& l) {
    holding = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (l.Accept()) {
    }
  };
  holder.Listen("127.0.0.1", "0");
  TTcpSocket knock;
  knock.Connect("127.0.0.1", std::to_string(holder.LocalPort()));
  ASSERT_TRUE(Eventually([&] { return holding.load(); }));

  TSeen seen;
  TTcpSocket client;
  seen.Watch(client);
  client.Connect("127.0.0.1", port);
  EXPECT_EQ(client.State(), TTcpSocket::tsConnecting);
  EXPECT_TRUE(client.Send("first "));
  EXPECT_TRUE(client.Send("second"));
  release = true;
  ASSERT_TRUE(Eventually([&] { return seen.Connected.load() && AcceptedCount() == 1; }));
  EXPECT_TRUE(Eventually([&] { return acceptedSeen[0]->Size() == 12; }));
  std::lock_guard lock(acceptedSeen[0]->Mutex);
  EXPECT_EQ(acceptedSeen[0]->Text, "first second");
}

TEST_P(TcpConnection, AReceiverThatPausesGetsEveryByteInOrderLater) {
  TSeen seen;
  auto client = ConnectClient(seen);
  TTcpSocket& server = *accepted[0];
  // Far more than the kernel buffers: the rest waits in the sender and goes out in parts as
  // the sender's side sees room, until the cap on unsent text refuses a send whole.
  auto sendUntilRefused = [](TTcpSocket& from) {
    std::string sent;
    for (int piece = 0; piece < 512; ++piece) {
      std::string text(128 * 1024, '\0');
      for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 31 + piece) & 0xFF);
      if (!from.Send(text)) return sent;
      sent += text;
    }
    ADD_FAILURE() << "the cap on unsent text never refused a send";
    return sent;
  };
  struct TWay {
    const char* what;
    TTcpSocket& receiver;
    TTcpSocket& sender;
    TSeen& seen;
  } ways[] = {
      {"to the accepted side", server, *client, *acceptedSeen[0]},
      {"from the accepted side", *client, server, seen},
  };
  for (const TWay& way : ways) {
    way.receiver.SetReceiving(false);
    const std::string sent = sendUntilRefused(way.sender);
    way.receiver.SetReceiving(true);
    EXPECT_TRUE(Eventually([&] { return way.seen.Size() >= sent.size(); })) << way.what;
    std::lock_guard lock(way.seen.Mutex);
    EXPECT_TRUE(way.seen.Text == sent) << way.what;
  }
  ExpectServedOnItsThread(*acceptedSeen[0]);
  ExpectServedOnItsThread(seen);
}

TEST_P(TcpConnection, EveryWayAConnectionEnds) {
  // The peer closes: the other side gets OnClose once, and sends are refused from then on.
  TSeen seen;
  auto client = ConnectClient(seen);
  accepted[0]->Close();
  EXPECT_FALSE(acceptedSeen[0]->Closed);  // no event for a local close
  EXPECT_TRUE(Eventually([&] { return seen.Closed.load(); }));
  EXPECT_EQ(client->State(), TTcpSocket::tsClosed);
  EXPECT_EQ(client->ErrorText(), "connection closed by peer");
  EXPECT_FALSE(client->Send("late"));

  // A socket that destroys itself in its own OnClose.
  TTcpSocket* selfDestroying = new TTcpSocket;
  std::atomic<bool> gone{false};
  selfDestroying->OnClose = [&gone](TTcpSocket& socket) {
    // The closure dies with the socket: take what is needed out of it first.
    std::atomic<bool>* flag = &gone;
    delete &socket;
    flag->store(true);
  };
  const size_t before = AcceptedCount();
  selfDestroying->Connect("127.0.0.1", port);
  ASSERT_TRUE(Eventually([&] { return AcceptedCount() > before; }));
  accepted.back().reset();
  EXPECT_TRUE(Eventually([&] { return gone.load(); }));

  // Destroyed from this thread while the peer keeps sending.
  TSeen busy;
  auto victim = ConnectClient(busy);
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop) accepted.back()->Send(std::string(4096, 'y'));
  });
  ASSERT_TRUE(Eventually([&] { return busy.Size() > 100000; }));
  victim.reset();
  stop = true;
  sender.join();
}

TEST_F(TcpSocket, ASocketIsGivenAHostOnlyBeforeItConnectsOrStarts) {
  TTcpEventHost host;
  const std::string refused = "TTcpSocket.ServeOn: a socket can be given a host only before it connects or starts";
  TSeen seen;
  auto client = ConnectClient(seen);
  ExpectError([&] { client->ServeOn(host); }, refused);
  ExpectError([&] { accepted[0]->ServeOn(host); }, refused);
}

TEST_P(TcpConnection, AConnectionRefusedIsReportedAsAClose) {
  // A port bound but not listened on refuses connections, and, unlike a port just given up,
  // cannot be handed to a listener of a test running beside this one meanwhile.
  const int bound = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(bound, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
  struct TCloseBound {
    int fd;
    ~TCloseBound() { ::close(fd); }
  } closeBound{bound};
  const std::string freePort = std::to_string(ntohs(address.sin_port));
  TSeen seen;
  TTcpSocket client;
  seen.Watch(client);
  if (GetParam()) client.ServeOn(*host);
  client.Connect("127.0.0.1", freePort);
  EXPECT_TRUE(Eventually([&] { return seen.Closed.load(); }));
  EXPECT_FALSE(seen.Connected);
  EXPECT_EQ(client.ErrorText(), "Connection refused");
  EXPECT_FALSE(client.Send("x"));
  ExpectError([&] { client.Connect("127.0.0.1", freePort); }, "TTcpSocket.Connect: socket is in use");
}

TEST_F(TcpSocket, AListenerThatAcceptsNothingRefusesTheWaitingConnection) {
  TTcpListener lazy;
  std::atomic<int> calls{0};
  lazy.OnAccept = [&](TTcpListener&) { ++calls; };
  lazy.Listen("127.0.0.1", "0");
  TSeen seen;
  TTcpSocket client;
  seen.Watch(client);
  client.Connect("127.0.0.1", std::to_string(lazy.LocalPort()));
  EXPECT_TRUE(Eventually([&] { return seen.Closed.load(); }));
  EXPECT_EQ(calls, 1);
  ExpectError([&] { lazy.Listen("127.0.0.1", "0"); }, "TTcpListener.Listen: already listening");
  try {
    TTcpListener().Listen("127.0.0.1", port);
    ADD_FAILURE() << "a port in use was listened on twice";
  } catch (const EError& e) {
    EXPECT_EQ(e.Message(), "TTcpListener.Listen: cannot listen on 127.0.0.1:" + port + ": Address already in use");
  }
}

}  // namespace
}  // namespace tolvek::testing
