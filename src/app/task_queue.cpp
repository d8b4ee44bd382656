/*
 * Runs queued calls one per slice of its own task; an empty queue clears the signal and sleeps
 * until QueueCall sets it again.
 */
#include "app/task_queue.h"

#include <exception>
#include <string>

namespace tolvek {

TTaskQueue::TTaskQueue() : task_(std::make_unique<TMxTask>()) {
  task_->OnExecute = [this](TMxTask& task) { Slice(task); };
  task_->Start();
}

TTaskQueue::~TTaskQueue() { task_.reset(); }

void TTaskQueue::QueueCall(int32_t argument, std::function<void(int32_t)> callback) {
  items_.push_back(TTaskItem{std::move(callback), argument});
  signal_.SetSignal(true);
}

void TTaskQueue::Slice(TMxTask& task) {
  if (items_.empty()) {
    signal_.SetSignal(false);
    task.WaitFor(signal_, 2147483647);
    return;
  }
  // The item is moved out and popped before the call, so a callback that queues more calls leaves
  // the running one untouched.
  TTaskItem item = std::move(items_.front());
  items_.pop_front();
  try {
    if (item.Callback) item.Callback(item.Argument);
  } catch (const std::exception& e) {
    // Without OnError the failure is dropped; either way the next slice takes the next item.
    if (OnError) OnError(e.what());
  }
}

}  // namespace tolvek
