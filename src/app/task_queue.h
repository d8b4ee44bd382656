// Deferred calls on the main scheduler: each queued call runs in a slice of the queue's own
// task, one per slice, in the order queued, so start-up work runs after the main loop started
// and in between the other tasks' slices.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "kernel/task.h"
#include "kernel/task_control.h"

namespace tolvek {

// One deferred call: the callback and the integer it is called with.
struct TTaskItem {
  std::function<void(int32_t argument)> Callback;
  int32_t Argument = 0;
};

class TTaskQueue {
public:
  // Creates and starts the queue's task on the main scheduler.
  TTaskQueue();
  ~TTaskQueue();
  TTaskQueue(const TTaskQueue&) = delete;
  TTaskQueue& operator=(const TTaskQueue&) = delete;

  // Appends a call and wakes the queue's task.
  void QueueCall(int32_t argument, std::function<void(int32_t argument)> callback);
  int Count() const { return static_cast<int>(items_.size()); }

  // A failing call is handed here (the program shows it); the queue goes on with the next.
  std::function<void(const std::string& message)> OnError;

private:
  void Slice(TMxTask& task);

  std::deque<TTaskItem> items_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
};

}  // namespace tolvek
