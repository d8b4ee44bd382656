/*
 * Passes frames from any thread that calls Put to the deliver callback, which runs on a scheduler
 * task. Put wraps each frame in a queued message and raises the pending count. The task takes one
 * message per slice, copies it into frame_, frees it, calls deliver_ and then lowers the count.
 * Open must come before Put and Start, since both use the queue it creates.
 */
#include "comm/frame_delivery.h"

#include "kernel/message.h"
#include "kernel/queue.h"
#include "kernel/task.h"

namespace tolvek {

TFrameDelivery::TFrameDelivery(std::function<void(const std::string&)> deliver)
    : deliver_(std::move(deliver)) {}

TFrameDelivery::~TFrameDelivery() { Close(); }

void TFrameDelivery::Open() { queue_ = std::make_unique<TMxQueue>(); }

void TFrameDelivery::Put(const std::string& frame) {
  TMxMessage* message = NewMessage();
  message->SetString(frame);
  pending_.fetch_add(1, std::memory_order_acq_rel);
  queue_->PutMessage(message);
}

void TFrameDelivery::Start(TMxScheduler& scheduler) {
  task_ = std::make_unique<TMxTask>(scheduler);
  task_->SetPriority(3);
  task_->OnExecute = [this](TMxTask&) { DeliverNext(); };
  task_->Start();
}

void TFrameDelivery::Close() {
  task_.reset();
  if (queue_) {
    while (TMxMessage* message = queue_->GetMessage()) FreeMessage(message);
    queue_.reset();
    pending_.store(0, std::memory_order_release);
  }
}

void TFrameDelivery::DeliverNext() {
  if (TMxMessage* message = queue_->GetMessage()) {
    message->Body().AsString(frame_);
    FreeMessage(message);
    try {
      deliver_(frame_);
    } catch (...) {
      // Lowered when the callback throws too, so Pending does not stay above the frames really
      // waiting; the exception still leaves the slice.
      pending_.fetch_sub(1, std::memory_order_acq_rel);
      throw;
    }
    pending_.fetch_sub(1, std::memory_order_acq_rel);
  }
  task_->WaitFor(*queue_, kMxInfinite);
}

}  // namespace tolvek
