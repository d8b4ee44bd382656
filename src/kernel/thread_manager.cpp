// The thread manager's client list and its poll loop.
#include "kernel/thread_manager.h"

#include <array>
#include <cerrno>

#include "kernel/error_report.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

// Clearing invalid_ lets a descriptor that poll() reported invalid be watched again, and setting
// listChanged_ makes a wait already in progress rebuild its handles.
void TThreadClient::SetWaitHandle(int fd, short events) {
  {
    std::lock_guard lock(manager_.listLock_);
    waitFd_ = fd;
    waitEvents_ = events;
    invalid_ = false;
  }
  manager_.listChanged_.SetEvent();
}

void TThreadClient::ReleaseClient() {
  // The manager's thread may free this client as soon as the lock is let go: after that only
  // the local reference is used.
  TThreadManager& manager = manager_;
  {
    std::lock_guard lock(manager.listLock_);
    // Because Serve holds listLock_ while OnSignal runs, this flag is set either after a call
    // finishes or before the next one, which then sees it and skips the client.
    releaseRequested_ = true;
  }
  manager.listChanged_.SetEvent();
}

// Only this constructor starts a thread; the hosted one leaves serving to PollOnce.
TThreadManager::TThreadManager() : TThreadManager(THosted{}) { Start(); }

TThreadManager::TThreadManager(THosted) : TOurThread("TThreadManager") { clients_.reserve(kMaxClients); }

// Clients are deleted only after Stop returns.
TThreadManager::~TThreadManager() {
  Stop();
  for (TThreadClient* client : clients_) delete client;
}

TThreadClient* TThreadManager::NewThreadClient() {
  TThreadClient* client;
  {
    std::lock_guard lock(listLock_);
    if (clients_.size() >= kMaxClients)
      throw EError(StrFormat("%s.NewThreadClient: maximum of clients reached", ClassName()));
    client = new TThreadClient(*this);
    clients_.push_back(client);
  }
  // The wake makes a pending poll() rebuild its handles, so the new client is watched in the next
  // round.
  listChanged_.SetEvent();
  return client;
}

size_t TThreadManager::ClientCount() const {
  std::lock_guard lock(listLock_);
  return clients_.size();
}

void TThreadManager::Terminate() {
  TOurThread::Terminate();
  // Wakes a thread blocked in poll() with no time-out so that it sees Terminated.
  listChanged_.SetEvent();
}

void TThreadManager::FreeReleasedClients() {
  std::lock_guard lock(listLock_);
  // Walking backwards keeps the unvisited lower indices valid after an erase; with three clients
  // it visits 2, 1, 0.
  for (size_t i = clients_.size(); i-- > 0;) {
    if (clients_[i]->releaseRequested_) {
      delete clients_[i];
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TThreadManager::Serve(TThreadClient& client, int fd, short revents) {
  std::lock_guard lock(listLock_);
  const bool ownEvent = client.waitFd_ < 0;
  // Released, or switched to another descriptor, since the poll began.
  if (client.releaseRequested_ || fd != (ownEvent ? client.event_.Handle() : client.waitFd_)) return;
  // The own event is reset before OnSignal, so a SetEvent made during the callback stays set for
  // the next round.
  if (ownEvent) client.event_.ResetEvent();
  // An invalid descriptor still gets this one OnSignal; after that CollectHandles leaves it out.
  if (revents & POLLNVAL) client.invalid_ = true;
  if (!client.OnSignal) return;
  try {
    client.OnSignal(client);
  } catch (const std::exception& e) {
    MxReportError(Name(), e.what());
  }
}

// With a wakeFd and three clients the count is 5: the list event at 0, wakeFd at 1, and the
// clients at 2 to 4.
size_t TThreadManager::CollectHandles(std::array<pollfd, kMaxHandles>& handles,
                                      std::array<TThreadClient*, kMaxHandles>& owners, int wakeFd) {
  size_t count = 0;
  handles[count] = {listChanged_.Handle(), POLLIN, 0};
  owners[count++] = nullptr;
  if (wakeFd >= 0) {
    handles[count] = {wakeFd, POLLIN, 0};
    owners[count++] = nullptr;
  }
  std::lock_guard lock(listLock_);
  for (TThreadClient* client : clients_) {
    if (client->releaseRequested_ || client->invalid_) continue;
    const bool ownEvent = client->waitFd_ < 0;
    handles[count] = {ownEvent ? client->event_.Handle() : client->waitFd_,
                      ownEvent ? short(POLLIN) : client->waitEvents_, 0};
    owners[count++] = client;
  }
  return count;
}

bool TThreadManager::PollOnce(int timeoutMs, int wakeFd) {
  std::array<pollfd, kMaxHandles> handles;
  std::array<TThreadClient*, kMaxHandles> owners;
  const size_t count = CollectHandles(handles, owners, wakeFd);
  if (poll(handles.data(), count, timeoutMs) < 0) {
    // An interrupted poll() serves nobody and reports no wake.
    if (errno == EINTR) return false;
    throw EError("TThreadManager: WaitForMultipleObjects failed");
  }
  if (Terminated()) return false;
  // Slot 1 holds wakeFd only when one was given.
  const bool woken = wakeFd >= 0 && handles[1].revents != 0;
  if (handles[0].revents) {
    // List changes first: the handles of this round may be out of date.
    listChanged_.ResetEvent();
    FreeReleasedClients();
    // Client events seen in this round are not lost: poll() reports them again while they stay
    // ready.
    return woken;
  }
  // Slot 0 and any wakeFd slot have no owner, so only client slots are served.
  for (size_t k = 1; k < count; ++k)
    if (owners[k] && handles[k].revents) Serve(*owners[k], handles[k].fd, handles[k].revents);
  return woken;
}

bool TThreadManager::InputWaiting() {
  std::array<pollfd, kMaxHandles> handles;
  std::array<TThreadClient*, kMaxHandles> owners;
  const size_t count = CollectHandles(handles, owners, -1);
  return poll(handles.data(), count, 0) > 0;
}

// No wakeFd and no time-out here; Terminate's SetEvent ends the wait.
void TThreadManager::Execute() {
  while (!Terminated()) PollOnce(-1);
}

}  // namespace tolvek
