// The main loop on Qt's event loop: the main scheduler's idle handler runs from a zero-time
// timer that is active only while the scheduler has ready tasks, and a wake from any thread
// restarts it through a queued call. An idle program therefore sleeps in the event loop. Nothing
// in the program opens an event loop of its own, so a slice never runs inside another. A hosted
// descriptor is watched by a socket notifier of the same event loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <memory>

#include "platform/main_loop.h"

namespace tolvek {

class TQtMainLoop : public QObject, public TMainLoop {
  Q_OBJECT
public:
  // Lives on the thread that creates it (the GUI thread).
  explicit TQtMainLoop(QObject* parent = nullptr);
  ~TQtMainLoop() override;

  void SetIdleHandler(TIdleHandler handler) override;
  void Wake() override;
  // Through a socket notifier of Qt's event loop.
  bool HostDescriptor(int fd, std::function<void()> ready) override;
  void UnhostDescriptor() override;

  // Whether the timer is running (there is work, or a wake is being answered).
  bool Active() const { return timer_.isActive(); }
  // How often the handler was called (for tests and the benchmark).
  long HandlerCalls() const { return handlerCalls_; }

private:
  void RunHandler();
  void Start();

  TIdleHandler handler_;
  QTimer timer_;
  // Set by every wake, cleared before each handler call: a wake during a call keeps the timer.
  std::atomic<bool> woken_{false};
  // A queued start is on its way; later wakes need not post another.
  std::atomic<bool> posted_{false};
  long handlerCalls_ = 0;
  std::unique_ptr<QSocketNotifier> hosted_;
};

}  // namespace tolvek
