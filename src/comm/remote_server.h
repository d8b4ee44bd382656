// The server side of the message gateway: listens for connections from other processes and
// makes each accepted one a gateway node whose domain is its connection number.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/remote_node.h"
#include "kernel/thread_manager.h"
#include "platform/tcp_socket.h"

namespace tolvek {

// Connection numbers count up from the first one and are never reused; a number is the
// domain of its node, so numbers beyond 255 cannot be given out and such connections are
// refused. Every accepted and refused connection is written to the debug log with the peer's
// address. Accepting happens on the socket event thread. What the connections receive is
// handled on the thread of the thread manager given at construction (the Talk server's, whose
// scheduler the requests go to), or on the socket event thread without one.
class TMxRemoteServer {
public:
  static constexpr uint16_t kLastConnection = 255;

  // `host` serves the connections (see above) and must outlive this; it takes one client of
  // `host`, or none when `host` has none left (the socket event thread serves them then).
  explicit TMxRemoteServer(TThreadManager* host = nullptr);
  // Stops listening, then closes and destroys every node.
  ~TMxRemoteServer();
  TMxRemoteServer(const TMxRemoteServer&) = delete;
  TMxRemoteServer& operator=(const TMxRemoteServer&) = delete;

  // Listens on 0.0.0.0 at `port` ("0": any free port, see LocalPort); connections get the
  // numbers `firstConnection` (1 to 255), and up. A non-empty `allow` list names the numeric
  // peer addresses ("192.168.1.20") that may connect; others are refused. Raises EError when
  // the port cannot be listened on or the first number is not a domain.
  void Listen(const std::string& port, uint16_t firstConnection, std::vector<std::string> allow = {});
  // Stops listening, then closes and destroys every node.
  void Close();

  uint16_t LocalPort() const { return listener_.LocalPort(); }
  // The node of connection `number`, or nullptr. It lives until Close.
  TMxRemoteNode* Node(uint16_t number) const;
  uint16_t FirstConnection() const;
  // The number the next connection gets.
  uint16_t ConnectionCount() const;

private:
  void AcceptConnections();
  bool Allowed(const std::string& address) const;

  // Before the listener and the nodes, so that they are gone first.
  std::unique_ptr<TTcpEventHost> eventHost_;
  TThreadClient* hostClient_ = nullptr;
  TTcpListener listener_;
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TMxRemoteNode>> nodes_;  // by connection number - first
  uint16_t first_ = 0;
  uint16_t count_ = 0;
  std::vector<std::string> allow_;
};

}  // namespace tolvek
