// The socket event thread and the connection and listening sockets it serves.
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/text_format.h"
#include "platform/thread.h"

namespace tolvek {

using TClock = std::chrono::steady_clock;

// What the event thread knows of one socket. It is shared between the socket and the thread,
// so the thread may finish a round with it after the socket has gone.
struct TTcpWatch {
  std::atomic<int> Fd{-1};
  std::atomic<short> Events{0};
  // Called with the poll result, or with 0 when `Due` has passed.
  std::function<void(short revents)> Handler;
  // Held while the handler runs; a remover takes it to wait for a handler in progress.
  std::recursive_mutex Busy;
  bool Removed = false;  // under Busy
  // A call of the handler asked for at a point in time (under the thread's list lock).
  std::optional<TClock::time_point> Due;
};

// Where a socket's events are served: the event thread, or a host's epoll set.
class TTcpPoller {
public:
  virtual void Add(const std::shared_ptr<TTcpWatch>& watch) = 0;
  // Once this returns the handler is not running (unless on the serving thread, from inside
  // it) and is not called again.
  virtual void Remove(const std::shared_ptr<TTcpWatch>& watch) = 0;
  // The descriptor or the interest of a watch changed.
  virtual void Changed(TTcpWatch& watch) = 0;
  // Calls the handler of an added watch with no events as soon as it can.
  virtual void CallSoon(TTcpWatch& watch) = 0;

protected:
  ~TTcpPoller() = default;
};

namespace {

constexpr size_t kReadChunk = 65536;
// Reads per event and socket, so one busy peer cannot starve the others.
constexpr int kReadsPerEvent = 4;
// How long a listener rests after the process ran out of descriptors.
constexpr int kExhaustedPauseMs = 100;

std::string ErrnoText(int error) { return std::strerror(error); }

void Dispatch(TTcpWatch& watch, short revents) {
  std::lock_guard busy(watch.Busy);
  if (!watch.Removed && watch.Handler) watch.Handler(revents);
}

// Marks the watch removed, waiting for its handler in progress.
void MarkRemoved(TTcpWatch& watch) {
  std::lock_guard busy(watch.Busy);
  watch.Removed = true;
}

class TTcpEventThread final : public TThread, public TTcpPoller {
public:
  static TTcpEventThread& Instance() {
    // Lives until the program ends; its thread is stopped by the exit handling of threads.
    static TTcpEventThread* thread = [] {
      auto* created = new TTcpEventThread;
      created->Start();
      return created;
    }();
    return *thread;
  }

  void Add(const std::shared_ptr<TTcpWatch>& watch) override {
    {
      std::lock_guard lock(listLock_);
      for (const auto& known : watches_)
        if (known == watch) return;
      watches_.push_back(watch);
    }
    wake_.SetEvent();
  }

  void Remove(const std::shared_ptr<TTcpWatch>& watch) override {
    MarkRemoved(*watch);
    {
      std::lock_guard lock(listLock_);
      for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (*it == watch) {
          watches_.erase(it);
          break;
        }
      }
    }
    wake_.SetEvent();
  }

  void CallAfter(TTcpWatch& watch, int delayMs) {
    {
      std::lock_guard lock(listLock_);
      watch.Due = TClock::now() + std::chrono::milliseconds(delayMs);
    }
    wake_.SetEvent();
  }

  // Poll again with the new interest.
  void Changed(TTcpWatch&) override {
    if (!IsCurrentThread()) wake_.SetEvent();
  }

  void CallSoon(TTcpWatch& watch) override { CallAfter(watch, 0); }

  void Terminate() override {
    TThread::Terminate();
    wake_.SetEvent();
  }

protected:
  void Execute() override {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<TTcpWatch>> polled, due;
    while (!Terminated()) {
      fds.assign(1, pollfd{wake_.Handle(), POLLIN, 0});
      polled.clear();
      int timeout = -1;
      {
        std::lock_guard lock(listLock_);
        const auto now = TClock::now();
        for (const auto& watch : watches_) {
          const int fd = watch->Fd.load(std::memory_order_acquire);
          const short events = watch->Events.load(std::memory_order_acquire);
          // A socket that waits for nothing is left out, also its hang-up: it is seen once the
          // socket waits again.
          if (fd >= 0 && events != 0) {
            fds.push_back(pollfd{fd, events, 0});
            polled.push_back(watch);
          }
          if (watch->Due) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*watch->Due - now).count();
            const int wait = left <= 0 ? 0 : static_cast<int>(left) + 1;
            if (timeout < 0 || wait < timeout) timeout = wait;
          }
        }
      }
      // No spin before this sleep: watching sockets costs a system call per look, and on a
      // shared machine the time spun is taken from the threads that would answer.
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0 && errno != EINTR) {
        // Nothing sensible is left to do but not to spin.
        ::usleep(10000);
        continue;
      }
      if (ready > 0) {
        if (fds[0].revents) wake_.ResetEvent();
        for (size_t i = 1; i < fds.size(); ++i)
          if (fds[i].revents) Dispatch(*polled[i - 1], fds[i].revents);
      }
      due.clear();
      {
        std::lock_guard lock(listLock_);
        const auto now = TClock::now();
        for (const auto& watch : watches_) {
          if (watch->Due && *watch->Due <= now) {
            watch->Due.reset();
            due.push_back(watch);
          }
        }
      }
      for (const auto& watch : due) Dispatch(*watch, 0);
    }
  }

private:
  TTcpEventThread() : TThread("TcpSocketEvents") {}

  std::mutex listLock_;
  std::vector<std::shared_ptr<TTcpWatch>> watches_;
  TEventFd wake_;
};

}  // namespace

// The sockets of one host in an epoll set, level-triggered, each under a key of its own (0 is
// the kick). Keys rather than pointers travel through the kernel: a watch may be removed, and
// freed, between the wait and its dispatch.
class TTcpEpollPoller final : public TTcpPoller {
public:
  TTcpEpollPoller() : fd_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (fd_ < 0) throw EError(StrFormat("TTcpEventHost: epoll_create1 failed: %s", ErrnoText(errno)));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0;
    if (::epoll_ctl(fd_, EPOLL_CTL_ADD, kick_.Handle(), &event) != 0) {
      const int error = errno;
      ::close(fd_);
      throw EError(StrFormat("TTcpEventHost: epoll_ctl failed: %s", ErrnoText(error)));
    }
  }
  ~TTcpEpollPoller() { ::close(fd_); }

  int Handle() const { return fd_; }

  void Add(const std::shared_ptr<TTcpWatch>& watch) override {
    std::lock_guard lock(lock_);
    for (const TEntry& entry : entries_)
      if (entry.Watch == watch) return;
    entries_.push_back(TEntry{watch, ++lastKey_});
    UpdateLocked(entries_.back());
  }

  void Remove(const std::shared_ptr<TTcpWatch>& watch) override {
    MarkRemoved(*watch);
    std::lock_guard lock(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->Watch == watch) {
        // Still open: a closed descriptor has left the set with its close, and its number may
        // belong to a newer socket by now.
        if (it->Fd >= 0 && watch->Fd.load(std::memory_order_acquire) == it->Fd)
          ::epoll_ctl(fd_, EPOLL_CTL_DEL, it->Fd, nullptr);
        entries_.erase(it);
        return;
      }
    }
  }

  void Changed(TTcpWatch& watch) override {
    std::lock_guard lock(lock_);
    if (TEntry* entry = FindLocked(watch)) UpdateLocked(*entry);
  }

  void CallSoon(TTcpWatch& watch) override {
    std::lock_guard lock(lock_);
    if (TEntry* entry = FindLocked(watch)) {
      entry->Due = true;
      kick_.SetEvent();
    }
  }

  void Serve() {
    epoll_event events[kEventsPerServe];
    const int count = ::epoll_wait(fd_, events, kEventsPerServe, 0);
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 == 0) {
        ServeKicked();
        continue;
      }
      std::shared_ptr<TTcpWatch> watch;
      {
        std::lock_guard lock(lock_);
        for (const TEntry& entry : entries_) {
          if (entry.Key == events[i].data.u64) {
            watch = entry.Watch;
            break;
          }
        }
      }
      // The poll() names of the events have the same values as the epoll ones.
      if (watch) Dispatch(*watch, static_cast<short>(events[i].events & (EPOLLIN | EPOLLOUT | EPOLLERR | EPOLLHUP)));
    }
  }

private:
  static constexpr int kEventsPerServe = 16;

  struct TEntry {
    std::shared_ptr<TTcpWatch> Watch;
    uint64_t Key = 0;
    int Fd = -1;          // registered under this descriptor; -1: not in the set
    bool Refused = false;  // the set did not take the descriptor
    bool Due = false;      // CallSoon asked for a call
  };

  TEntry* FindLocked(TTcpWatch& watch) {
    for (TEntry& entry : entries_)
      if (entry.Watch.get() == &watch) return &entry;
    return nullptr;
  }

  void UpdateLocked(TEntry& entry) {
    const int fd = entry.Watch->Fd.load(std::memory_order_acquire);
    const short events = entry.Watch->Events.load(std::memory_order_acquire);
    if (fd < 0) {
      entry.Fd = -1;
      return;
    }
    // A socket that waits for nothing is left out, also its hang-up, as on the event thread.
    if (events == 0) {
      if (entry.Fd == fd) ::epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr);
      entry.Fd = -1;
      return;
    }
    epoll_event event{};
    event.events = static_cast<uint16_t>(events);
    event.data.u64 = entry.Key;
    if (entry.Fd == fd && ::epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &event) == 0) return;
    // A new descriptor, or one closed since under the same number (the set forgot it with its
    // close: a connect that tries the next address).
    if (::epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event) == 0 ||
        (errno == EEXIST && ::epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &event) == 0)) {
      entry.Fd = fd;
      return;
    }
    // Without a watch the connection would never be served: it is ended, and hears of it as of
    // a broken connection on the serving thread.
    DebugWarning(StrFormat("TTcpEventHost: a connection cannot be watched and is closed: %s", ErrnoText(errno)));
    ::shutdown(fd, SHUT_RDWR);
    entry.Fd = -1;
    entry.Refused = true;
    kick_.SetEvent();
  }

  // The sockets the set refused hear of a broken connection, those due are called with no events.
  void ServeKicked() {
    kick_.ResetEvent();
    std::vector<std::pair<std::shared_ptr<TTcpWatch>, short>> calls;
    {
      std::lock_guard lock(lock_);
      for (TEntry& entry : entries_) {
        if (entry.Refused || entry.Due) calls.emplace_back(entry.Watch, entry.Refused ? POLLERR | POLLHUP : 0);
        entry.Refused = entry.Due = false;
      }
    }
    for (const auto& [watch, revents] : calls) Dispatch(*watch, revents);
  }

  const int fd_;
  TEventFd kick_;
  std::mutex lock_;
  std::vector<TEntry> entries_;
  uint64_t lastKey_ = 0;
};

TTcpEventHost::TTcpEventHost() : poller_(std::make_unique<TTcpEpollPoller>()) {}
TTcpEventHost::~TTcpEventHost() = default;
int TTcpEventHost::Handle() const { return poller_->Handle(); }
void TTcpEventHost::Serve() { poller_->Serve(); }

namespace {

std::string NumericHost(const sockaddr_storage& address, socklen_t length, uint16_t& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "";
  port = static_cast<uint16_t>(std::atoi(service));
  return host;
}

void CloseDescriptor(int fd) {
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd >= 0) ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TTcpSocket::TTcpSocket() : watch_(std::make_shared<TTcpWatch>()) {
  watch_->Handler = [this](short revents) { HandleEvents(revents); };
}

TTcpSocket::TTcpSocket(int fd, const sockaddr_storage& peer, socklen_t peerLength) : TTcpSocket() {
  fd_ = fd;
  watch_->Fd.store(fd);
  SetPeerLocked(peer, peerLength);
  state_.store(tsConnected);
}

TTcpSocket::~TTcpSocket() { Close(); }

void TTcpSocket::SetPeerLocked(const sockaddr_storage& peer, socklen_t length) {
  peerAddress_ = NumericHost(peer, length, peerPort_);
}

void TTcpSocket::Connect(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  std::lock_guard lock(lock_);
  if (State() != tsIdle) throw EError("TTcpSocket.Connect: socket is in use");
  const int result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (result != 0 || !found)
    throw EError(StrFormat("TTcpSocket.Connect: cannot resolve %s:%s: %s", host, port, ::gai_strerror(result)));
  candidates_.clear();
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    TAddress address;
    std::memcpy(&address.Address, entry->ai_addr, entry->ai_addrlen);
    address.Length = entry->ai_addrlen;
    candidates_.push_back(address);
  }
  ::freeaddrinfo(found);
  target_ = host + ":" + port;
  nextCandidate_ = 0;
  started_ = true;
  state_.store(tsConnecting, std::memory_order_release);
  Poller().Add(watch_);
  // Even a failure at once is reported on the serving thread, like every other.
  if (!ConnectNextLocked()) Poller().CallSoon(*watch_);
}

bool TTcpSocket::ConnectNextLocked() {
  while (nextCandidate_ < candidates_.size()) {
    const TAddress& address = candidates_[nextCandidate_++];
    CloseDescriptor(fd_);
    fd_ = ::socket(address.Address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) {
      connectError_ = errno;
      continue;
    }
    // Messages are small and answered one by one: do not let them wait for more.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // An interrupted connect goes on in the background, like one in progress.
    const int result = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address.Address), address.Length);
    if (result == 0 || errno == EINPROGRESS || errno == EINTR) {
      watch_->Fd.store(fd_, std::memory_order_release);
      watch_->Events.store(POLLOUT, std::memory_order_release);
      Poller().Changed(*watch_);
      return true;
    }
    connectError_ = errno;
  }
  CloseDescriptor(fd_);
  fd_ = -1;
  watch_->Fd.store(-1, std::memory_order_release);
  watch_->Events.store(0, std::memory_order_release);
  Poller().Changed(*watch_);
  return false;
}

TTcpPoller& TTcpSocket::Poller() {
  if (poller_) return *poller_;
  return TTcpEventThread::Instance();
}

void TTcpSocket::ServeOn(TTcpEventHost& host) {
  std::lock_guard lock(lock_);
  if (started_) throw EError("TTcpSocket.ServeOn: a socket can be given a host only before it connects or starts");
  poller_ = host.poller_.get();
}

void TTcpSocket::Start() {
  std::lock_guard lock(lock_);
  if (started_ || State() != tsConnected) return;
  started_ = true;
  UpdateInterestLocked();
  Poller().Add(watch_);
}

void TTcpSocket::UpdateInterestLocked() {
  short events = 0;
  if (State() == tsConnecting) events = POLLOUT;
  else if (State() == tsConnected) events = static_cast<short>((receiving_ ? POLLIN : 0) | (pending_.empty() ? 0 : POLLOUT));
  if (watch_->Events.exchange(events, std::memory_order_acq_rel) != events) Poller().Changed(*watch_);
}

bool TTcpSocket::Send(std::string_view text) {
  std::lock_guard lock(lock_);
  // While connecting, text waits and goes out first once the connection is up.
  if (State() == tsConnecting || (State() == tsConnected && !pending_.empty())) {
    if (pending_.size() - pendingSent_ + text.size() > kMaxPendingSend) return false;
    pending_.append(text);
    return true;
  }
  if (State() != tsConnected || fd_ < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t sent = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (text.size() - done > kMaxPendingSend) return false;
      pending_.assign(text.substr(done));
      pendingSent_ = 0;
      UpdateInterestLocked();
      return true;
    } else {
      // A reset or broken connection: the event thread sees it too and closes the socket.
      // What went out already cannot be taken back, so the stream is not to be trusted now.
      if (done > 0) ::shutdown(fd_, SHUT_RDWR);
      return false;
    }
  }
  return true;
}

bool TTcpSocket::FlushLocked(std::string& error) {
  while (pendingSent_ < pending_.size()) {
    const ssize_t sent = ::send(fd_, pending_.data() + pendingSent_, pending_.size() - pendingSent_, MSG_NOSIGNAL);
    if (sent > 0) {
      pendingSent_ += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Keep the unsent rest at the front so appending stays cheap.
      if (pendingSent_ > pending_.size() / 2) {
        pending_.erase(0, pendingSent_);
        pendingSent_ = 0;
      }
      return true;
    } else {
      error = sent < 0 ? ErrnoText(errno) : "send failed";
      return false;
    }
  }
  pending_.clear();
  pendingSent_ = 0;
  UpdateInterestLocked();
  return true;
}

void TTcpSocket::SetReceiving(bool receiving) {
  std::lock_guard lock(lock_);
  receiving_ = receiving;
  UpdateInterestLocked();
}

void TTcpSocket::Fail(const std::string& text) {
  {
    std::lock_guard lock(lock_);
    if (State() == tsClosed) return;
    errorText_ = text;
    CloseDescriptor(fd_);
    fd_ = -1;
    watch_->Fd.store(-1, std::memory_order_release);
    pending_.clear();
    pendingSent_ = 0;
    state_.store(tsClosed, std::memory_order_release);
  }
  // On the serving thread, inside this socket's handler: nothing to wait for.
  Poller().Remove(watch_);
  // Last use of `this`: OnClose may destroy the socket.
  if (OnClose) OnClose(*this);
}

void TTcpSocket::HandleEvents(short revents) {
  // Kept here: a callback may destroy the socket, and the watch tells whether it did.
  const std::shared_ptr<TTcpWatch> watch = watch_;
  if (State() == tsConnecting) {
    int error = 0;
    {
      std::lock_guard lock(lock_);
      if (fd_ >= 0) {
        socklen_t length = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0 && !(revents & POLLOUT)) {
          if (!(revents & (POLLERR | POLLHUP | POLLNVAL))) return;
          error = ECONNREFUSED;
        }
      } else {
        error = connectError_ ? connectError_ : ECONNREFUSED;
      }
      if (error == 0) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0) SetPeerLocked(peer, length);
        state_.store(tsConnected, std::memory_order_release);
        UpdateInterestLocked();
      } else {
        connectError_ = error;
        if (ConnectNextLocked()) return;
      }
    }
    if (error != 0) {
      Fail(ErrnoText(error));
      return;
    }
    if (OnConnect) OnConnect(*this);
    return;
  }
  if (State() != tsConnected || revents == 0) return;
  if (revents & POLLOUT) {
    std::string error;
    bool flushed;
    {
      std::lock_guard lock(lock_);
      flushed = fd_ < 0 || FlushLocked(error);
    }
    if (!flushed) {
      Fail(error);
      return;
    }
  }
  if (!(revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return;
  char buffer[kReadChunk];
  for (int reads = 0; reads < kReadsPerEvent;) {
    ssize_t received;
    {
      std::lock_guard lock(lock_);
      if (fd_ < 0 || !receiving_) return;
      received = ::recv(fd_, buffer, sizeof buffer, 0);
    }
    if (received > 0) {
      ++reads;
      if (OnRead) OnRead(*this, std::string_view(buffer, static_cast<size_t>(received)));
      if (watch->Removed) return;
      // A short read emptied the socket: asking again would only answer EAGAIN, a system call
      // per message for nothing. What arrives meanwhile, or the peer's close, makes the next
      // poll report it.
      if (static_cast<size_t>(received) < sizeof buffer) return;
    } else if (received == 0) {
      Fail("connection closed by peer");
      return;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else {
      Fail(ErrnoText(errno));
      return;
    }
  }
}

void TTcpSocket::Close() {
  Poller().Remove(watch_);
  std::lock_guard lock(lock_);
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    CloseDescriptor(fd_);
    fd_ = -1;
  }
  watch_->Fd.store(-1, std::memory_order_release);
  pending_.clear();
  pendingSent_ = 0;
  // A closed socket is not reused, not even one that never connected.
  started_ = true;
  state_.store(tsClosed, std::memory_order_release);
}

std::string TTcpSocket::PeerAddress() const {
  std::lock_guard lock(lock_);
  return peerAddress_;
}

uint16_t TTcpSocket::PeerPort() const {
  std::lock_guard lock(lock_);
  return peerPort_;
}

std::string TTcpSocket::PeerText() const {
  std::lock_guard lock(lock_);
  if (peerAddress_.empty()) return target_;
  return peerAddress_ + ":" + std::to_string(peerPort_);
}

std::string TTcpSocket::ErrorText() const {
  std::lock_guard lock(lock_);
  return errorText_;
}

// ---------------------------------------------------------------------------------------------

TTcpListener::TTcpListener() : watch_(std::make_shared<TTcpWatch>()) {
  watch_->Handler = [this](short revents) { HandleEvents(revents); };
}

TTcpListener::~TTcpListener() { Close(); }

void TTcpListener::Listen(const std::string& address, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int result = ::getaddrinfo(address.c_str(), port.c_str(), &hints, &found);
  if (result != 0 || !found)
    throw EError(StrFormat("TTcpListener.Listen: invalid address %s:%s: %s", address, port, ::gai_strerror(result)));
  std::string failure;
  int fd = -1;
  for (addrinfo* entry = found; entry && fd < 0; entry = entry->ai_next) {
    fd = ::socket(entry->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
      failure = ErrnoText(errno);
      continue;
    }
    // A restarted server must get its port back while old connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      failure = ErrnoText(errno);
      CloseDescriptor(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) throw EError(StrFormat("TTcpListener.Listen: cannot listen on %s:%s: %s", address, port, failure));
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  uint16_t localPort = 0;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) NumericHost(local, length, localPort);
  {
    std::lock_guard lock(lock_);
    if (fd_ >= 0) {
      CloseDescriptor(fd);
      throw EError("TTcpListener.Listen: already listening");
    }
    fd_ = fd;
    port_ = localPort;
    watch_->Fd.store(fd, std::memory_order_release);
    watch_->Events.store(POLLIN, std::memory_order_release);
  }
  TTcpEventThread::Instance().Add(watch_);
}

std::unique_ptr<TTcpSocket> TTcpListener::Accept() {
  std::lock_guard lock(lock_);
  if (fd_ < 0) return nullptr;
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      ++acceptedInCall_;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::unique_ptr<TTcpSocket>(new TTcpSocket(fd, peer, length));
    }
    // A connection that was reset while it waited is simply gone; try the next.
    if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) exhausted_ = true;
    return nullptr;
  }
}

void TTcpListener::HandleEvents(short revents) {
  const std::shared_ptr<TTcpWatch> watch = watch_;
  if (revents == 0) {
    // The rest after running out of descriptors is over.
    watch->Events.store(POLLIN, std::memory_order_release);
    return;
  }
  {
    std::lock_guard lock(lock_);
    acceptedInCall_ = 0;
    exhausted_ = false;
  }
  if (OnAccept) OnAccept(*this);
  if (watch->Removed) return;
  bool pause = false;
  {
    std::lock_guard lock(lock_);
    if (fd_ < 0) return;
    if (acceptedInCall_ == 0 && !exhausted_) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (fd >= 0) CloseDescriptor(fd);
      else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) exhausted_ = true;
    }
    pause = exhausted_;
  }
  if (pause) {
    // The waiting connection stays readable while no descriptor is free: rest instead of
    // spinning on it.
    watch->Events.store(0, std::memory_order_release);
    TTcpEventThread::Instance().CallAfter(*watch, kExhaustedPauseMs);
  }
}

uint16_t TTcpListener::LocalPort() const {
  std::lock_guard lock(lock_);
  return port_;
}

bool TTcpListener::Listening() const {
  std::lock_guard lock(lock_);
  return fd_ >= 0;
}

void TTcpListener::Close() {
  TTcpEventThread::Instance().Remove(watch_);
  std::lock_guard lock(lock_);
  CloseDescriptor(fd_);
  fd_ = -1;
  watch_->Fd.store(-1, std::memory_order_release);
}

}  // namespace tolvek
