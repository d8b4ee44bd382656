// One TCP connection of the message gateway, on either side: a domain of the process's
// dispatcher whose messages travel to the other process, and whose received frames are
// dispatched here as if sent from that domain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/remote_buffer.h"
#include "comm/remote_message_converter.h"
#include "comm/remote_requests.h"
#include "kernel/queue.h"
#include "kernel/scheduler.h"
#include "kernel/task.h"
#include "platform/main_loop.h"
#include "platform/tcp_socket.h"

namespace tolvek {

class TMxMainThreadSockets;

// Every message addressed to the domain is encoded onto the socket at once, on the sender's
// thread, while a connection is up or being made; otherwise it lands in the node's queue (a
// domain node), where the send task deals with it. Received text is cut into frames on the
// thread that serves the socket as it arrives (the socket event thread, or the host given to
// ServeOn or by the server: the main thread for a client, the Talk scheduler's for a server),
// and each frame is sent from there through the queue's node, so the sender domain becomes this
// node's domain while the sender node stays as received: a frame costs no hand-over to another
// thread on either side of the connection.
//
// The send and receive tasks run on the node's own scheduler thread ("TMxRemoteNode"): the
// send task takes what the sending threads could not send, the receive task the ends of
// connections. Messages sent while a client's connection is still being made go out once it
// is up. A protocol error of the peer closes this connection only.
//
// When a connection ends (the peer went away, a connect failed, a protocol error, Close) the
// client's Talk requests still waiting for their answer are answered at once by the node
// itself, as lost ones (status 0xB2; control commands "ERROR"), and so are requests sent
// while no connection is up: nobody would ever answer them otherwise. Other messages for the
// domain are dropped. A client node whose connection ended connects again when the next
// message for its domain comes (after Close it does not); an accepted node never does.
//
// The socket is replaced only on the node's thread and only under socketLock_. A socket is
// never closed while that lock is held, since its callbacks may end in a send on this node
// (a frame dispatched to a node that answers at once), which takes it; the callbacks use the
// socket they are called for, never socket_.
class TMxRemoteNode {
public:
  // Needs the process's dispatcher (created on first use). Starts the node's thread.
  TMxRemoteNode();
  // Closes the connection, logs the domain off, and stops the tasks and the thread.
  ~TMxRemoteNode();
  TMxRemoteNode(const TMxRemoteNode&) = delete;
  TMxRemoteNode& operator=(const TMxRemoteNode&) = delete;

  // Client side, before Connect, on the main thread: the connections' events are served there,
  // between the main scheduler's slices, when `loop` can host a descriptor (otherwise on the
  // socket event thread), so that answers reach the actors there without a hand-over between
  // threads. The node must then be destroyed on the main thread, before `loop`.
  void ServeOnMainThread(TMainLoop& loop);
  // Client side: logs on as `domain` and connects to `host` on `port`. Raises EError for
  // domain 0, a domain already taken, a host that does not resolve, or a node in use; a
  // connection that fails later is written to the debug log.
  void Connect(const std::string& host, const std::string& port, uint8_t domain);
  // Server side: takes over an accepted connection and logs on as `domain` (raises as Connect;
  // the socket is closed then).
  void Accept(std::unique_ptr<TTcpSocket> socket, uint8_t domain);
  // Ends the connection; the node stays, without it, and does not connect again.
  void Close();
  // Which nodes of the other process are the Talk server's request and control queues (0 and
  // 1 in a server process); only requests to them are answered when a connection ends.
  void SetTalkServerNodes(uint16_t requestNode, uint16_t controlNode);

  bool Connected() const;
  uint8_t Domain() const { return domain_; }
  // "address:port" of the other end.
  std::string PeerText() const;
  std::string PeerAddress() const;
  // Frames dispatched here, and frames dropped because their receiver does not exist.
  uint32_t ReceivedCount() const { return receivedFrames_.load(std::memory_order_relaxed); }
  uint32_t DroppedCount() const { return droppedFrames_.load(std::memory_order_relaxed); }
  // Requests answered by the node itself because their connection ended or was not up.
  uint32_t FailedCount() const { return failedRequests_.load(std::memory_order_relaxed); }
  // Connections made again after one ended.
  uint32_t ReconnectCount() const { return reconnects_.load(std::memory_order_relaxed); }

private:
  // A socket for the next connection with this node's callbacks, which know its generation.
  std::unique_ptr<TTcpSocket> NewSocket();
  void StartTasks();
  // Marks the node closed by its user, so the socket is no longer replaced, and closes it.
  void CloseForGood();
  void SendSlice(TMxTask& task);
  void ReceiveSlice(TMxTask& task);
  // With decodeLock_: dispatches the frames the converter holds; false after a protocol error.
  bool DecodeReceived(TTcpSocket& from);
  void Dispatch(const TMxRemoteFrame& frame, TTcpSocket& from);
  // Delivers a message from the other side (sender domain: this node's); `from` names the peer
  // in the log.
  bool Deliver(TMxMessage* message, uint16_t receiverNode, const TTcpSocket& from);
  // Node thread: the current connection has ended. Answers its outstanding requests and
  // forgets the rest of a frame it left. Once per connection.
  void EndConnection();
  // Node thread: a client whose connection ended connects again.
  void Reconnect();
  // A message for the domain, on the sender's thread.
  void HandleOutgoing(TMxMessage* message);
  // Serving thread: decodes and dispatches the text of connection `generation`.
  void HandleRead(TTcpSocket& socket, std::string_view text, uint32_t generation);
  void HandleClose(TTcpSocket& socket, uint32_t generation);
  TTcpSocket::TState SocketState() const { return socket_->State(); }

  // Destroyed last: the tasks below must be gone first, and the sockets before their host.
  std::unique_ptr<TMxMainThreadSockets> mainThreadSockets_;
  TMxScheduler scheduler_{"TMxRemoteNode"};
  TMxQueue queue_;
  TMxRemoteBuffer buffer_;
  std::unique_ptr<TMxTask> sendTask_;
  std::unique_ptr<TMxTask> receiveTask_;
  // Written on the node's thread (and before the tasks start) under socketLock_, which every
  // sending thread holds while it encodes and sends, so frames leave in the order they were
  // taken.
  mutable std::mutex socketLock_;
  std::unique_ptr<TTcpSocket> socket_;
  bool closedByUser_ = false;  // under socketLock_
  std::string outgoing_;       // under socketLock_
  uint8_t domain_ = 0;
  bool attached_ = false;
  std::atomic<bool> everConnected_{false};
  // Client side: where to connect again, and who serves the connections (null: the socket
  // event thread).
  bool client_ = false;
  TTcpEventHost* eventHost_ = nullptr;
  std::string host_;
  std::string port_;
  // Counts the connections; a socket's callbacks carry the number of theirs.
  std::atomic<uint32_t> generation_{0};

  // The decoder is fed on the event thread and reset on the node's thread when a connection
  // ends; the last connection whose end was handled is no longer decoded. Written under
  // decodeLock_.
  std::mutex decodeLock_;
  TMxRemoteMessageConverter converter_;
  uint32_t endedGeneration_ = UINT32_MAX;
  // Noted by the sending threads, crossed off on the event thread, failed on the node's thread.
  std::mutex requestsLock_;
  TMxRemoteRequests requests_;

  std::atomic<uint32_t> receivedFrames_{0};
  std::atomic<uint32_t> droppedFrames_{0};
  std::atomic<uint32_t> failedRequests_{0};
  std::atomic<uint32_t> reconnects_{0};
};

}  // namespace tolvek
