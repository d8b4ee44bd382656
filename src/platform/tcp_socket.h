// Asynchronous TCP sockets: a connection socket (connect, send, data and close events) and a
// listening socket (connection-available event, accept). The sockets of the process are served
// by one small event thread ("TcpSocketEvents") that poll()s them all; the callbacks run there.
// A connection socket may instead be served by a TTcpEventHost on a thread of its owner's.
//
// Callbacks run on the event thread, one at a time for the whole process (those of a host's
// sockets one at a time on the host's thread), so they must be short (hand the data on, wake a
// task) and must not wait for another socket's callback. A callback may close or even destroy
// its own socket. Closing or destroying a socket from
// another thread waits until a callback of that socket in progress has returned; after that no
// callback of it runs again. Do not hold a lock that a callback takes while closing a socket.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

struct TTcpWatch;
class TTcpPoller;
class TTcpEpollPoller;
class TTcpEventHost;

// One TCP connection, made by Connect or handed out by a listener's Accept.
class TTcpSocket {
public:
  enum TState : uint8_t { tsIdle, tsConnecting, tsConnected, tsClosed };
  using TSocketEvent = std::function<void(TTcpSocket& socket)>;
  using TReadEvent = std::function<void(TTcpSocket& socket, std::string_view text)>;

  // More unsent text than this is refused by Send: a peer that stops reading must not make the
  // sender's memory grow without end.
  static constexpr size_t kMaxPendingSend = 16u << 20;

  TTcpSocket();
  // Closes.
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Starts connecting to `host` (name or numeric address) on `port`; assign the callbacks
  // first. Success is OnConnect, failure (refused, unreachable, every address tried) is
  // OnClose with ErrorText set. Name resolution happens here, on the calling thread; a name
  // that does not resolve raises EError. "TTcpSocket.Connect: socket is in use" unless idle.
  void Connect(const std::string& host, const std::string& port);
  // Begins delivering the events of an accepted socket; assign the callbacks first.
  void Start();
  // Has the events of this socket served by `host` instead of the event thread; call before
  // Connect or Start. The host must outlive the socket's Close. "TTcpSocket.ServeOn: a socket
  // can be given a host only before it connects or starts" otherwise.
  void ServeOn(TTcpEventHost& host);
  // Sends `text` whole or not at all, from any thread: what the kernel does not take at once,
  // and what is sent while the connection is still being made, is kept and sent by the event
  // thread in order. False when neither connecting nor connected, when the connection has
  // failed, or when the unsent text would exceed kMaxPendingSend.
  bool Send(std::string_view text);
  // Stops (false) or resumes reading, so a receiver that falls behind can hold the peer back.
  void SetReceiving(bool receiving);
  // Shuts the connection down and closes it; OnClose is not called for a local close.
  void Close();

  TState State() const { return static_cast<TState>(state_.load(std::memory_order_acquire)); }
  bool Connected() const { return State() == tsConnected; }
  // The peer's numeric address ("127.0.0.1") and port, known once connected.
  std::string PeerAddress() const;
  uint16_t PeerPort() const;
  // "address:port" of the peer, or of the host asked for while not connected.
  std::string PeerText() const;
  // Why the connection ended (empty after a local Close).
  std::string ErrorText() const;

  // Called on the event thread when a Connect succeeds.
  TSocketEvent OnConnect;
  // Called on the event thread with each piece of text received, in order.
  TReadEvent OnRead;
  // Called on the event thread once when the connection ends other than by Close: peer closed,
  // reset, or a connect that failed.
  TSocketEvent OnClose;

private:
  friend class TTcpListener;

  // An accepted connection: connected, events not delivered until Start.
  TTcpSocket(int fd, const sockaddr_storage& peer, socklen_t peerLength);

  void HandleEvents(short revents);
  bool ConnectNextLocked();
  void Fail(const std::string& text);
  bool FlushLocked(std::string& error);
  void UpdateInterestLocked();
  void SetPeerLocked(const sockaddr_storage& peer, socklen_t length);

  struct TAddress {
    sockaddr_storage Address{};
    socklen_t Length = 0;
  };

  // Where the events are served; the event thread while null.
  TTcpPoller& Poller();

  std::shared_ptr<TTcpWatch> watch_;
  TTcpPoller* poller_ = nullptr;
  mutable std::mutex lock_;
  int fd_ = -1;
  std::atomic<uint8_t> state_{tsIdle};
  std::string pending_;
  size_t pendingSent_ = 0;
  bool receiving_ = true;
  bool started_ = false;
  int connectError_ = 0;
  std::vector<TAddress> candidates_;
  size_t nextCandidate_ = 0;
  std::string peerAddress_;
  uint16_t peerPort_ = 0;
  std::string target_;
  std::string errorText_;
};

// Serves sockets (see TTcpSocket::ServeOn) on a thread of its owner's instead of the socket
// event thread, so that what a connection brings is handled where it is used, without a
// hand-over between threads. The owner waits, on one thread, until Handle() polls readable and
// then calls Serve() there; the callbacks of the sockets served here run inside Serve, one at a
// time, and up to 16 sockets are served per call (the rest stay readable for the next). Sockets
// start, stop and change what they wait for from any thread, without waking the owner. Closing
// such a socket from another thread waits until its callback in progress has returned, as on
// the event thread. A connection the kernel will not let the host watch is closed, with
// "TTcpEventHost: a connection cannot be watched and is closed: <reason>" in the debug log, and
// its socket hears of it as of a broken connection. The host must outlive the Close of every
// socket it serves. Raises "TTcpEventHost: epoll_create1 failed: <reason>" (or "epoll_ctl").
class TTcpEventHost {
public:
  TTcpEventHost();
  ~TTcpEventHost();
  TTcpEventHost(const TTcpEventHost&) = delete;
  TTcpEventHost& operator=(const TTcpEventHost&) = delete;

  // Polls readable while a socket served here has an event.
  int Handle() const;
  // Calls back the sockets that have events; does not wait.
  void Serve();

private:
  friend class TTcpSocket;
  std::unique_ptr<TTcpEpollPoller> poller_;
};

// A socket that listens for connections.
class TTcpListener {
public:
  using TAcceptEvent = std::function<void(TTcpListener& listener)>;

  TTcpListener();
  // Closes.
  ~TTcpListener();
  TTcpListener(const TTcpListener&) = delete;
  TTcpListener& operator=(const TTcpListener&) = delete;

  // Listens on the numeric `address` ("0.0.0.0") and `port` ("0": any free port, see
  // LocalPort); assign OnAccept first. Raises EError when the address cannot be bound.
  void Listen(const std::string& address, const std::string& port);
  // The next waiting connection, or nullptr when none waits. The socket is connected; assign
  // its callbacks and Start it.
  std::unique_ptr<TTcpSocket> Accept();
  // The port actually listened on.
  uint16_t LocalPort() const;
  bool Listening() const;
  void Close();

  // Called on the event thread while connections wait; it should Accept them. A call that
  // accepts none makes the listener refuse (close) one waiting connection, so an unanswered
  // event cannot repeat for ever.
  TAcceptEvent OnAccept;

private:
  void HandleEvents(short revents);

  std::shared_ptr<TTcpWatch> watch_;
  mutable std::mutex lock_;
  int fd_ = -1;
  uint16_t port_ = 0;
  int acceptedInCall_ = 0;
  bool exhausted_ = false;
};

}  // namespace tolvek
