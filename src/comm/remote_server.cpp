// The gateway's listening side.
#include "comm/remote_server.h"

#include <algorithm>

#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

TMxRemoteServer::TMxRemoteServer(TThreadManager* host) {
  // Without a host, eventHost_ stays null and AcceptConnections leaves each socket on the socket
  // event thread.
  if (!host) return;
  eventHost_ = std::make_unique<TTcpEventHost>();
  try {
    hostClient_ = host->NewThreadClient();
  } catch (const EError& failure) {
    DebugWarning(StrFormat("TMxRemoteServer: connections served on the socket event thread: %s", failure.Message()));
    eventHost_.reset();
    return;
  }
  // The host's thread waits on the event host's handle and, when it is signalled, serves the
  // sockets placed on that host.
  hostClient_->OnSignal = [this](TThreadClient&) { eventHost_->Serve(); };
  hostClient_->SetWaitHandle(eventHost_->Handle());
}

TMxRemoteServer::~TMxRemoteServer() {
  Close();
  // No socket is served here any more; once released, the host does not call in again.
  if (hostClient_) hostClient_->ReleaseClient();
}

void TMxRemoteServer::Listen(const std::string& port, uint16_t firstConnection, std::vector<std::string> allow) {
  // Both checks come before any field is written, so a refused call leaves the earlier settings as
  // they were.
  if (firstConnection == 0 || firstConnection > kLastConnection)
    throw EError(StrFormat("TMxRemoteServer.Listen: first connection number %d is not a domain (1 to %d)",
                           firstConnection, kLastConnection));
  if (listener_.Listening()) throw EError("TMxRemoteServer.Listen: already listening");
  {
    // AcceptConnections reads these fields on the socket event thread, hence lock_.
    std::lock_guard lock(lock_);
    first_ = count_ = firstConnection;
    allow_ = std::move(allow);
  }
  // The handler is set before Listen, so a connection that arrives at once already has one.
  listener_.OnAccept = [this](TTcpListener&) { AcceptConnections(); };
  listener_.Listen("0.0.0.0", port);
  DebugInfo(StrFormat("TMxRemoteServer: listening on port %d", listener_.LocalPort()));
}

void TMxRemoteServer::Close() {
  // The listener first: once it is closed no accept is in progress or can begin.
  listener_.Close();
  std::vector<std::unique_ptr<TMxRemoteNode>> nodes;
  {
    std::lock_guard lock(lock_);
    // The nodes are taken out under lock_ and destroyed after it is released. Each destructor
    // closes its connection and stops its thread, and Node callers are not held up meanwhile;
    // afterwards they get nullptr.
    nodes.swap(nodes_);
  }
  nodes.clear();
}

bool TMxRemoteServer::Allowed(const std::string& address) const {
  // An empty list admits every peer; otherwise the numeric address must equal an entry exactly.
  return allow_.empty() || std::find(allow_.begin(), allow_.end(), address) != allow_.end();
}

void TMxRemoteServer::AcceptConnections() {
  // Takes every pending connection until Accept returns none. A refused socket is dropped at the
  // end of its iteration.
  while (std::unique_ptr<TTcpSocket> socket = listener_.Accept()) {
    const std::string peer = socket->PeerText();
    std::lock_guard lock(lock_);
    if (!Allowed(socket->PeerAddress())) {
      DebugWarning(StrFormat("TMxRemoteServer: connection from %s refused: address not allowed", peer));
      continue;
    }
    const uint16_t number = count_;
    // count_ is raised only past this check, so it stops at 256. For example, a first number of
    // 250 gives the numbers 250 to 255, six connections, and every later one is refused.
    if (number > kLastConnection) {
      DebugWarning(StrFormat("TMxRemoteServer: connection from %s refused: no connection number left (the last is %d)",
                             peer, kLastConnection));
      continue;
    }
    // The number is used up either way, so a failing one is not tried again.
    ++count_;
    try {
      auto node = std::make_unique<TMxRemoteNode>();
      // The socket goes onto the host before the node takes it, so its reads are served on the
      // host's thread from the start.
      if (eventHost_) socket->ServeOn(*eventHost_);
      node->Accept(std::move(socket), static_cast<uint8_t>(number));
      // The vector is indexed by number minus first_. For example, with first 3: if connection 4
      // failed and 5 then succeeds, the size becomes 3 and slot 1 stays null, so Node(4) returns
      // nullptr.
      nodes_.resize(number - first_ + 1);
      nodes_[number - first_] = std::move(node);
      DebugInfo(StrFormat("TMxRemoteServer: connection %d accepted from %s", number, peer));
    } catch (const std::exception& failure) {
      DebugWarning(StrFormat("TMxRemoteServer: connection %d from %s refused: %s", number, peer, failure.what()));
    }
  }
}

TMxRemoteNode* TMxRemoteServer::Node(uint16_t number) const {
  std::lock_guard lock(lock_);
  // Before Listen, first_ is 0 and nodes_ is empty, so every number gives nullptr.
  if (number < first_ || number - first_ >= static_cast<int>(nodes_.size())) return nullptr;
  return nodes_[number - first_].get();
}

uint16_t TMxRemoteServer::FirstConnection() const {
  std::lock_guard lock(lock_);
  return first_;
}

uint16_t TMxRemoteServer::ConnectionCount() const {
  std::lock_guard lock(lock_);
  return count_;
}

}  // namespace tolvek
