// The hand-over of connection ends to a gateway connection's receive task.
#include "comm/remote_buffer.h"

#include "kernel/scheduler.h"

namespace tolvek {

void TMxRemoteBuffer::MarkEnded(uint32_t generation) {
  TMxDeferredWakes wakes;
  std::lock_guard lock(endLock_);
  ended_ = true;
  endedGeneration_ = generation;
  // Taken while endLock_ is still held, so a Wait cannot check ended_ between its setting and the
  // search for a waiting task.
  std::lock_guard controlLock(lock_);
  if (TMxTask* waiting = FirstWaiting()) Release(*waiting, wrOk);
}

bool TMxRemoteBuffer::TakeEnded(uint32_t& generation) {
  std::lock_guard lock(endLock_);
  const bool ended = ended_;
  if (ended) generation = endedGeneration_;
  // Cleared even when no end was noted; a second end before a take overwrites the generation, so
  // only the latest is reported.
  ended_ = false;
  return ended;
}

void TMxRemoteBuffer::Wait(TMxTask& task, int32_t timeout) {
  std::lock_guard lock(endLock_);
  if (ended_)
    CompleteAtOnce(task, wrOk);
  else if (timeout < 0)
    CompleteAtOnce(task, wrUnavailable);
  else
    Enqueue(task, timeout);
}

}  // namespace tolvek
