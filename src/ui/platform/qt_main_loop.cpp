// The main loop on Qt's event loop.
#include "ui/platform/qt_main_loop.h"

#include <QThread>

namespace tolvek {

TQtMainLoop::TQtMainLoop(QObject* parent) : QObject(parent) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, [this] { RunHandler(); });
}

TQtMainLoop::~TQtMainLoop() { timer_.stop(); }

void TQtMainLoop::SetIdleHandler(TIdleHandler handler) {
  handler_ = std::move(handler);
  if (handler_) Start();
  else timer_.stop();
}

// woken_ is set before anything else, so a wake that arrives while the handler runs keeps the
// timer going. From another thread, at most one queued start is posted until that start has run.
void TQtMainLoop::Wake() {
  woken_.store(true);
  if (QThread::currentThread() == thread()) {
    Start();
    return;
  }
  if (posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_.store(false);
        Start();
      },
      Qt::QueuedConnection);
}

bool TQtMainLoop::HostDescriptor(int fd, std::function<void()> ready) {
  // Only one descriptor is watched at a time; a second one, or a negative descriptor, is refused.
  if (hosted_ || fd < 0) return false;
  hosted_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(hosted_.get(), &QSocketNotifier::activated, this, [ready = std::move(ready)] { ready(); });
  return true;
}

void TQtMainLoop::UnhostDescriptor() { hosted_.reset(); }

void TQtMainLoop::Start() {
  if (handler_ && !timer_.isActive()) timer_.start();
}

void TQtMainLoop::RunHandler() {
  if (!handler_) {
    timer_.stop();
    return;
  }
  woken_.store(false);
  bool done = true;
  ++handlerCalls_;
  handler_(done);
  // The handler sets done to false when work is left. A wake during its call also keeps the timer
  // running; otherwise the loop sleeps.
  if (!done || woken_.load()) Start();
  else timer_.stop();
}

}  // namespace tolvek
