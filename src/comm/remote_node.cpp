// A gateway connection: its send and receive tasks and its socket events.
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

TMxRemoteNode::TMxRemoteNode() : socket_(std::make_unique<TTcpSocket>()) {
  sendTask_ = std::make_unique<TMxTask>(scheduler_);
  sendTask_->OnExecute = [this](TMxTask& task) { SendSlice(task); };
  receiveTask_ = std::make_unique<TMxTask>(scheduler_);
  receiveTask_->OnExecute = [this](TMxTask& task) { ReceiveSlice(task); };
}

TMxRemoteNode::~TMxRemoteNode() {
  // In this order: no socket event can reach the buffer, no slice is left to use the socket or
  // the queue's node, and only then is the node logged off (what is still delivered waits in
  // the queue, which frees it). The tasks go before the scheduler that runs them.
  socket_->Close();
  sendTask_.reset();
  receiveTask_.reset();
  if (queue_.Node()) queue_.LogOff();
}

void TMxRemoteNode::Connect(const std::string& host, const std::string& port, uint8_t domain) {
  if (attached_) throw EError("TMxRemoteNode.Connect: node is in use");
  if (domain == 0) throw EError("TMxRemoteNode.Connect: domain 0 is this process");
  auto socket = std::make_unique<TTcpSocket>();
  socket->OnConnect = [this](TTcpSocket& connected) {
    everConnected_.store(true);
    DebugInfo(StrFormat("TMxRemoteNode: domain %d connected to %s", domain_, connected.PeerText()));
  };
  socket->OnRead = [this](TTcpSocket&, std::string_view text) { HandleRead(text); };
  socket->OnClose = [this](TTcpSocket& closed) { HandleClose(closed); };
  // Logged on first: the domain may be taken, and then nothing must have gone out. The socket
  // is in place before it can raise an event.
  queue_.LogOn(domain);
  domain_ = domain;
  socket_ = std::move(socket);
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
  try {
    queue_.LogOn(domain);
  } catch (...) {
    socket->Close();
    throw;
  }
  domain_ = domain;
  everConnected_.store(true);
  socket->OnRead = [this](TTcpSocket&, std::string_view text) { HandleRead(text); };
  socket->OnClose = [this](TTcpSocket& closed) { HandleClose(closed); };
  socket_ = std::move(socket);
  StartTasks();
  socket_->Start();
}

void TMxRemoteNode::StartTasks() {
  attached_ = true;
  sendTask_->Start();
  receiveTask_->Start();
}

void TMxRemoteNode::Close() { socket_->Close(); }

std::string TMxRemoteNode::PeerText() const { return socket_->PeerText(); }
std::string TMxRemoteNode::PeerAddress() const { return socket_->PeerAddress(); }

void TMxRemoteNode::HandleRead(std::string_view text) {
  std::lock_guard lock(flowLock_);
  if (buffer_.Append(text) > kReceiveHighWater && !paused_) {
    paused_ = true;
    socket_->SetReceiving(false);
  }
}

void TMxRemoteNode::HandleClose(TTcpSocket& socket) {
  if (everConnected_.load())
    DebugInfo(StrFormat("TMxRemoteNode: connection of domain %d to %s closed: %s", domain_, socket.PeerText(),
                        socket.ErrorText()));
  else
    DebugWarning(StrFormat("TMxRemoteNode: domain %d could not connect to %s: %s", domain_, socket.PeerText(),
                           socket.ErrorText()));
}

void TMxRemoteNode::SendSlice(TMxTask& task) {
  outgoing_.clear();
  try {
    while (outgoing_.size() < kSendBatchLimit) {
      TMxMessage* message = queue_.GetMessage();
      if (!message) break;
      // Messages for a connection still being made wait in the socket; those for a connection
      // that has ended are dropped: the senders' own time-outs are what tells them.
      if (socket_->State() != TTcpSocket::tsClosed) {
        try {
          TMxRemoteMessageConverter::Encode(*message, outgoing_);
        } catch (const EError& failure) {
          DebugWarning(StrFormat("TMxRemoteNode: message to node %d of domain %d dropped: %s", message->ReceiverNode,
                                 domain_, failure.Message()));
        }
      }
      FreeMessage(message);
    }
    if (!outgoing_.empty() && !socket_->Send(outgoing_))
      DebugWarning(StrFormat("TMxRemoteNode: %d bytes for %s dropped: the connection does not take them",
                             outgoing_.size(), socket_->PeerText()));
  } catch (const std::exception& failure) {
    DebugError(StrFormat("TMxRemoteNode.SendSlice: %s", failure.what()));
  }
  task.WaitFor(queue_, kMxInfinite);
}

void TMxRemoteNode::ReceiveSlice(TMxTask& task) {
  {
    std::lock_guard lock(flowLock_);
    buffer_.Take(receivedText_);
    if (paused_) {
      paused_ = false;
      socket_->SetReceiving(true);
    }
  }
  converter_.Feed(receivedText_);
  TMxRemoteFrame frame;
  for (;;) {
    const auto result = converter_.Next(frame);
    if (result == TMxRemoteMessageConverter::drFrame) {
      Dispatch(frame);
    } else if (result == TMxRemoteMessageConverter::drProtocolError) {
      DebugWarning(StrFormat("TMxRemoteNode: protocol error from %s (domain %d): %s; connection closed",
                             socket_->PeerText(), domain_, converter_.ErrorText()));
      socket_->Close();
      converter_.Reset();
      buffer_.Clear();
      break;
    } else {
      break;
    }
  }
  task.WaitFor(buffer_, kMxInfinite);
}

void TMxRemoteNode::Dispatch(const TMxRemoteFrame& frame) {
  TMxMessage* message = NewMessage();
  message->SenderNode = frame.SenderNode;
  message->ReceiverNode = frame.ReceiverNode;
  message->ReceiverDomain = 0;
  message->Kind = frame.Kind;
  message->Body().Assign(frame.Body);
  try {
    // The message belongs to the dispatcher from here on, also when this raises.
    queue_.SendMessage(message);
    receivedFrames_.fetch_add(1, std::memory_order_relaxed);
  } catch (const std::exception& failure) {
    droppedFrames_.fetch_add(1, std::memory_order_relaxed);
    DebugWarning(StrFormat("TMxRemoteNode: frame from %s for node %d dropped: %s", socket_->PeerText(),
                           frame.ReceiverNode, failure.what()));
  }
}

}  // namespace tolvek
