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

void TQtMainLoop::Start() {
  if (holdCount_ == 0 && handler_ && !timer_.isActive()) timer_.start();
}

void TQtMainLoop::Hold() {
  ++holdCount_;
  timer_.stop();
}

void TQtMainLoop::Release() {
  if (holdCount_ > 0 && --holdCount_ == 0) {
    // Wakes while held were only recorded; whatever they announced is still waiting.
    woken_.store(true);
    Start();
  }
}

void TQtMainLoop::RunHandler() {
  if (inHandler_) {
    // A nested event loop opened inside a slice (a modal dialog) must not start another
    // slice; the timer resumes when the outer slice returns.
    timer_.stop();
    skipped_ = true;
    return;
  }
  if (holdCount_ > 0 || !handler_) {
    timer_.stop();
    return;
  }
  woken_.store(false);
  skipped_ = false;
  bool done = true;
  struct TInHandler {
    bool& flag;
    explicit TInHandler(bool& f) : flag(f) { flag = true; }
    ~TInHandler() { flag = false; }
  } guard(inHandler_);
  ++handlerCalls_;
  handler_(done);
  if (!done || woken_.load() || skipped_) Start();
  else timer_.stop();
}

}  // namespace tolvek
