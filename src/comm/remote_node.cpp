// A gateway connection: its send and receive tasks, its socket events, and what happens to the
// requests of a connection that ends.
#include "comm/remote_node.h"

#include "kernel/message.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// A send slice stops collecting once this much text is ready, so one slice stays short.
constexpr size_t kSendBatchLimit = 256 * 1024;

}  // namespace

// Sockets served on the main thread by the main loop, while it can host a descriptor.
class TMxMainThreadSockets {
public:
  explicit TMxMainThreadSockets(TMainLoop& loop)
      : loop_(loop), hosted_(loop.HostDescriptor(host_.Handle(), [this] { host_.Serve(); })) {}
  ~TMxMainThreadSockets() {
    if (hosted_) loop_.UnhostDescriptor();
  }
  TMxMainThreadSockets(const TMxMainThreadSockets&) = delete;
  TMxMainThreadSockets& operator=(const TMxMainThreadSockets&) = delete;

  // Null when the loop cannot host it.
  TTcpEventHost* Host() { return hosted_ ? &host_ : nullptr; }

private:
  TMainLoop& loop_;
  TTcpEventHost host_;
  bool hosted_;
};

TMxRemoteNode::TMxRemoteNode() : socket_(std::make_unique<TTcpSocket>()) {
  sendTask_ = std::make_unique<TMxTask>(scheduler_);
  sendTask_->OnExecute = [this](TMxTask& task) { SendSlice(task); };
  receiveTask_ = std::make_unique<TMxTask>(scheduler_);
  receiveTask_->OnExecute = [this](TMxTask& task) { ReceiveSlice(task); };
}

TMxRemoteNode::~TMxRemoteNode() {
  // In this order: no socket event can reach the buffer and no reconnect can begin, no slice is
  // left to use the socket or the queue's node, and only then is the node logged off (what is
  // still delivered waits in the queue, which frees it). The tasks go before the scheduler that
  // runs them.
  CloseForGood();
  sendTask_.reset();
  receiveTask_.reset();
  if (queue_.Node()) queue_.LogOff();
}

std::unique_ptr<TTcpSocket> TMxRemoteNode::NewSocket() {
  auto socket = std::make_unique<TTcpSocket>();
  if (eventHost_) socket->ServeOn(*eventHost_);
  const uint32_t generation = generation_.fetch_add(1) + 1;
  socket->OnConnect = [this](TTcpSocket& connected) {
    everConnected_.store(true);
    DebugInfo(StrFormat("TMxRemoteNode: domain %d connected to %s", domain_, connected.PeerText()));
  };
  socket->OnRead = [this, generation](TTcpSocket& from, std::string_view text) { HandleRead(from, text, generation); };
  socket->OnClose = [this, generation](TTcpSocket& closed) { HandleClose(closed, generation); };
  return socket;
}

void TMxRemoteNode::Connect(const std::string& host, const std::string& port, uint8_t domain) {
  if (attached_) throw EError("TMxRemoteNode.Connect: node is in use");
  if (domain == 0) throw EError("TMxRemoteNode.Connect: domain 0 is this process");
  // Logged on first: the domain may be taken, and then nothing must have gone out. The socket
  // is in place before it can raise an event.
  std::unique_ptr<TTcpSocket> socket = NewSocket();
  // Read by the sending threads from the log-on on.
  client_ = true;
  host_ = host;
  port_ = port;
  domain_ = domain;
  try {
    queue_.LogOn(domain, [this](TMxMessage* message) { HandleOutgoing(message); });
  } catch (...) {
    domain_ = 0;
    throw;
  }
  {
    std::lock_guard lock(socketLock_);
    socket_ = std::move(socket);
  }
  try {
    socket_->Connect(host, port);
  } catch (...) {
    queue_.LogOff();
    domain_ = 0;
    throw;
  }
  StartTasks();
}

void TMxRemoteNode::Accept(std::unique_ptr<TTcpSocket> socket, uint8_t domain) {
  if (attached_) throw EError("TMxRemoteNode.Accept: node is in use");
  if (domain == 0) throw EError("TMxRemoteNode.Accept: domain 0 is this process");
  domain_ = domain;
  try {
    queue_.LogOn(domain, [this](TMxMessage* message) { HandleOutgoing(message); });
  } catch (...) {
    domain_ = 0;
    socket->Close();
    throw;
  }
  everConnected_.store(true);
  const uint32_t generation = generation_.fetch_add(1) + 1;
  socket->OnRead = [this, generation](TTcpSocket& from, std::string_view text) { HandleRead(from, text, generation); };
  socket->OnClose = [this, generation](TTcpSocket& closed) { HandleClose(closed, generation); };
  {
    std::lock_guard lock(socketLock_);
    socket_ = std::move(socket);
  }
  StartTasks();
  socket_->Start();
}

void TMxRemoteNode::StartTasks() {
  attached_ = true;
  sendTask_->Start();
  receiveTask_->Start();
}

void TMxRemoteNode::CloseForGood() {
  TTcpSocket* socket;
  {
    std::lock_guard lock(socketLock_);
    closedByUser_ = true;
    socket = socket_.get();
  }
  // Outside the lock: closing waits for a callback of the socket in progress, and a callback
  // that dispatches a frame may lead to a send on this very node. Once the mark is set the
  // socket is no longer replaced, so it outlives this.
  socket->Close();
}

void TMxRemoteNode::Close() {
  CloseForGood();
  // A local close raises no event: the receive task learns of the end here.
  buffer_.MarkEnded(generation_.load());
}

void TMxRemoteNode::SetTalkServerNodes(uint16_t requestNode, uint16_t controlNode) {
  std::lock_guard lock(requestsLock_);
  requests_.SetServerNodes(requestNode, controlNode);
}

bool TMxRemoteNode::Connected() const {
  std::lock_guard lock(socketLock_);
  return socket_ && socket_->Connected();
}

std::string TMxRemoteNode::PeerText() const {
  std::lock_guard lock(socketLock_);
  return socket_->PeerText();
}

std::string TMxRemoteNode::PeerAddress() const {
  std::lock_guard lock(socketLock_);
  return socket_->PeerAddress();
}

void TMxRemoteNode::HandleRead(TTcpSocket& socket, std::string_view text, uint32_t generation) {
  bool intact;
  {
    std::lock_guard lock(decodeLock_);
    // A connection whose end the node's thread has handled already is no longer decoded: its
    // text would land in the next connection's decoder.
    if (endedGeneration_ == generation) return;
    converter_.Feed(text);
    intact = DecodeReceived(socket);
  }
  if (!intact) {
    // Closed from inside its own callback, so no other thread's lock is waited for here; a
    // local close raises no event, so the node's thread learns of the end from the buffer.
    socket.Close();
    buffer_.MarkEnded(generation);
  }
}

void TMxRemoteNode::HandleClose(TTcpSocket& socket, uint32_t generation) {
  if (everConnected_.load())
    DebugInfo(StrFormat("TMxRemoteNode: connection of domain %d to %s closed: %s", domain_, socket.PeerText(),
                        socket.ErrorText()));
  else
    DebugWarning(StrFormat("TMxRemoteNode: domain %d could not connect to %s: %s", domain_, socket.PeerText(),
                           socket.ErrorText()));
  buffer_.MarkEnded(generation);
}

void TMxRemoteNode::HandleOutgoing(TMxMessage* message) {
  {
    std::lock_guard lock(socketLock_);
    const TTcpSocket::TState state = socket_->State();
    // Behind messages still queued it waits its turn; without a connection the send task
    // decides.
    if ((state == TTcpSocket::tsConnecting || state == TTcpSocket::tsConnected) && queue_.Count() == 0) {
      outgoing_.clear();
      try {
        TMxRemoteMessageConverter::Encode(*message, outgoing_);
      } catch (const EError& failure) {
        DebugWarning(StrFormat("TMxRemoteNode: message to node %d of domain %d dropped: %s", message->ReceiverNode,
                               domain_, failure.Message()));
        FreeMessage(message);
        return;
      }
      if (client_) {
        std::lock_guard requestsLock(requestsLock_);
        requests_.Sent(*message);
      }
      if (socket_->Send(outgoing_)) {
        FreeMessage(message);
        return;
      }
      // The connection ended under it: the send task answers it as one that found none.
      if (client_) {
        std::lock_guard requestsLock(requestsLock_);
        requests_.Answered(message->ReceiverNode, message->SenderNode, message->Kind);
      }
    }
  }
  queue_.PutMessage(message);
}

void TMxRemoteNode::SendSlice(TMxTask& task) {
  try {
    // The requests of a connection that ended are answered before newer ones, in order.
    if (SocketState() == TTcpSocket::tsClosed) EndConnection();
    bool reconnect = false;
    for (;;) {
      TMxMessage* message;
      bool closed;
      {
        // Taken and sent under the lock, so that no message sent directly overtakes it.
        std::lock_guard lock(socketLock_);
        message = queue_.GetMessage();
        if (!message) break;
        // Messages for a connection still being made wait in the socket; requests that no
        // connection can carry are answered at once, other messages dropped.
        closed = socket_->State() == TTcpSocket::tsClosed;
        if (!closed) {
          outgoing_.clear();
          try {
            TMxRemoteMessageConverter::Encode(*message, outgoing_);
            if (client_) {
              std::lock_guard requestsLock(requestsLock_);
              requests_.Sent(*message);
            }
            if (!socket_->Send(outgoing_))
              DebugWarning(StrFormat("TMxRemoteNode: %d bytes for %s dropped: the connection does not take them",
                                     outgoing_.size(), socket_->PeerText()));
          } catch (const EError& failure) {
            DebugWarning(StrFormat("TMxRemoteNode: message to node %d of domain %d dropped: %s",
                                   message->ReceiverNode, domain_, failure.Message()));
          }
        }
      }
      if (closed && client_) {
        TMxMessage* answer = NewMessage();
        bool request;
        {
          std::lock_guard requestsLock(requestsLock_);
          request = requests_.FailureOf(*message, *answer, "TMxRemoteNode: no connection to the server");
        }
        if (request) {
          failedRequests_.fetch_add(1, std::memory_order_relaxed);
          Deliver(answer, message->SenderNode, *socket_);
        } else {
          FreeMessage(answer);
        }
        reconnect = true;
      }
      FreeMessage(message);
    }
    if (reconnect) Reconnect();
  } catch (const std::exception& failure) {
    DebugError(StrFormat("TMxRemoteNode.SendSlice: %s", failure.what()));
  }
  task.WaitFor(queue_, kMxInfinite);
}

void TMxRemoteNode::Reconnect() {
  EndConnection();
  std::unique_ptr<TTcpSocket> old;
  {
    std::lock_guard lock(socketLock_);
    if (closedByUser_) return;
    old = std::move(socket_);
    socket_ = NewSocket();
    everConnected_.store(false);
    // Counted before the connection can be up, so that whoever sees it up sees the count.
    reconnects_.fetch_add(1, std::memory_order_relaxed);
    try {
      socket_->Connect(host_, port_);
    } catch (const std::exception& failure) {
      // Tried again by the next message.
      DebugWarning(StrFormat("TMxRemoteNode: domain %d could not connect again to %s:%s: %s", domain_, host_, port_,
                             failure.what()));
      socket_->Close();
    }
  }
  DebugInfo(StrFormat("TMxRemoteNode: domain %d connecting again to %s:%s", domain_, host_, port_));
}

void TMxRemoteNode::EndConnection() {
  const uint32_t generation = generation_.load();
  {
    // Answers that arrived before the end have been dispatched already; a rest of a frame
    // left in the decoder is no answer, and the next connection starts afresh.
    std::lock_guard lock(decodeLock_);
    if (endedGeneration_ == generation) return;
    endedGeneration_ = generation;
    converter_.Reset();
  }
  size_t outstanding;
  {
    std::lock_guard lock(requestsLock_);
    outstanding = requests_.Count();
  }
  if (outstanding == 0) return;
  const std::string reason = StrFormat("TMxRemoteNode: connection to %s ended", socket_->PeerText());
  DebugInfo(StrFormat("TMxRemoteNode: %d requests of domain %d answered as lost: the connection ended", outstanding,
                      domain_));
  for (;;) {
    TMxMessage* answer = NewMessage();
    bool taken;
    {
      std::lock_guard lock(requestsLock_);
      taken = requests_.TakeFailure(*answer, reason);
    }
    if (!taken) {
      FreeMessage(answer);
      break;
    }
    failedRequests_.fetch_add(1, std::memory_order_relaxed);
    Deliver(answer, answer->ReceiverNode, *socket_);
  }
}

void TMxRemoteNode::ReceiveSlice(TMxTask& task) {
  uint32_t endedGeneration = 0;
  // An end of an earlier connection (reported after a reconnect began) is no end of this one.
  if (buffer_.TakeEnded(endedGeneration) && endedGeneration == generation_.load()) EndConnection();
  task.WaitFor(buffer_, kMxInfinite);
}

bool TMxRemoteNode::DecodeReceived(TTcpSocket& from) {
  TMxRemoteFrame frame;
  for (;;) {
    const auto result = converter_.Next(frame);
    if (result == TMxRemoteMessageConverter::drFrame) {
      Dispatch(frame, from);
    } else if (result == TMxRemoteMessageConverter::drProtocolError) {
      DebugWarning(StrFormat("TMxRemoteNode: protocol error from %s (domain %d): %s; connection closed",
                             from.PeerText(), domain_, converter_.ErrorText()));
      return false;
    } else {
      return true;
    }
  }
}

void TMxRemoteNode::Dispatch(const TMxRemoteFrame& frame, TTcpSocket& from) {
  if (client_) {
    std::lock_guard lock(requestsLock_);
    requests_.Answered(frame.SenderNode, frame.ReceiverNode, frame.Kind);
  }
  TMxMessage* message = NewMessage();
  message->SenderNode = frame.SenderNode;
  message->Kind = frame.Kind;
  message->Body().Assign(frame.Body);
  if (Deliver(message, frame.ReceiverNode, from)) receivedFrames_.fetch_add(1, std::memory_order_relaxed);
  else droppedFrames_.fetch_add(1, std::memory_order_relaxed);
}

bool TMxRemoteNode::Deliver(TMxMessage* message, uint16_t receiverNode, const TTcpSocket& from) {
  message->ReceiverNode = receiverNode;
  message->ReceiverDomain = 0;
  try {
    // The message belongs to the dispatcher from here on, also when this raises.
    queue_.SendMessage(message);
    return true;
  } catch (const std::exception& failure) {
    DebugWarning(StrFormat("TMxRemoteNode: frame from %s for node %d dropped: %s", from.PeerText(), receiverNode,
                           failure.what()));
    return false;
  }
}

void TMxRemoteNode::ServeOnMainThread(TMainLoop& loop) {
  if (attached_) throw EError("TMxRemoteNode.ServeOnMainThread: node is in use");
  mainThreadSockets_ = std::make_unique<TMxMainThreadSockets>(loop);
  eventHost_ = mainThreadSockets_->Host();
}

}  // namespace tolvek
