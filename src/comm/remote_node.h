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
#include "kernel/queue.h"
#include "kernel/scheduler.h"
#include "kernel/task.h"
#include "platform/tcp_socket.h"

namespace tolvek {

// Its queue, logged on as a domain node, takes every message addressed to the domain; the send
// task encodes them onto the socket. The socket's data lands in the receive buffer; the
// receive task cuts frames off it and sends each through the queue's node, so the sender
// domain becomes this node's domain while the sender node stays as received.
//
// Both tasks run on the node's own scheduler thread ("TMxRemoteNode"). Messages sent while a
// client's connection is still being made go out once it is up. A connection that ends stays
// ended: messages for the domain are dropped from then on, and nothing reconnects. A protocol
// error of the peer closes this connection only.
class TMxRemoteNode {
public:
  // Received text beyond which reading pauses until the receive task has caught up.
  static constexpr size_t kReceiveHighWater = 4u << 20;

  // Needs the process's dispatcher (created on first use). Starts the node's thread.
  TMxRemoteNode();
  // Closes the connection, logs the domain off, and stops the tasks and the thread.
  ~TMxRemoteNode();
  TMxRemoteNode(const TMxRemoteNode&) = delete;
  TMxRemoteNode& operator=(const TMxRemoteNode&) = delete;

  // Client side: logs on as `domain` and connects to `host` on `port`. Raises EError for
  // domain 0, a domain already taken, a host that does not resolve, or a node in use; a
  // connection that fails later is written to the debug log.
  void Connect(const std::string& host, const std::string& port, uint8_t domain);
  // Server side: takes over an accepted connection and logs on as `domain` (raises as Connect;
  // the socket is closed then).
  void Accept(std::unique_ptr<TTcpSocket> socket, uint8_t domain);
  // Ends the connection; the node stays, without it.
  void Close();

  bool Connected() const { return socket_ && socket_->Connected(); }
  uint8_t Domain() const { return domain_; }
  // "address:port" of the other end.
  std::string PeerText() const;
  std::string PeerAddress() const;
  // Frames dispatched here, and frames dropped because their receiver does not exist.
  uint32_t ReceivedCount() const { return receivedFrames_.load(std::memory_order_relaxed); }
  uint32_t DroppedCount() const { return droppedFrames_.load(std::memory_order_relaxed); }

private:
  void StartTasks();
  void SendSlice(TMxTask& task);
  void ReceiveSlice(TMxTask& task);
  void Dispatch(const TMxRemoteFrame& frame);
  void HandleRead(std::string_view text);
  void HandleClose(TTcpSocket& socket);

  // Destroyed last: the tasks below must be gone first.
  TMxScheduler scheduler_{"TMxRemoteNode"};
  TMxQueue queue_;
  TMxRemoteBuffer buffer_;
  std::unique_ptr<TMxTask> sendTask_;
  std::unique_ptr<TMxTask> receiveTask_;
  std::unique_ptr<TTcpSocket> socket_;
  uint8_t domain_ = 0;
  bool attached_ = false;
  std::atomic<bool> everConnected_{false};

  // Receive task only.
  TMxRemoteMessageConverter converter_;
  std::string receivedText_;
  // Send task only.
  std::string outgoing_;

  // Pausing and resuming the socket's reading, decided together with the buffer's size.
  std::mutex flowLock_;
  bool paused_ = false;

  std::atomic<uint32_t> receivedFrames_{0};
  std::atomic<uint32_t> droppedFrames_{0};
};

}  // namespace tolvek
