// What the socket's event thread hands to a gateway connection's receive task.
#pragma once

#include <cstdint>
#include <mutex>

#include "kernel/task_control.h"

namespace tolvek {

// The received text itself is decoded and dispatched on the event thread as it arrives: a
// hand-over of every frame to the node's own thread would cost a thread wake-up per frame. What
// is left for the receive task is the end of a connection, whose outstanding requests it
// answers and after which a client may connect again; that work belongs on the node's thread.
//
// Lock order: the buffer's lock, then the control lock of the waiting ring.
class TMxRemoteBuffer : public TMxTaskControl {
public:
  // Notes that connection `generation` has ended (after its last text was dispatched) and
  // resumes the first waiting task with wrOk.
  void MarkEnded(uint32_t generation);
  // Answers whether an end was noted since the last call, and which connection's.
  bool TakeEnded(uint32_t& generation);
  // An end noted: wrOk at once; none: a poll answers wrUnavailable, else the task waits.
  void Wait(TMxTask& task, int32_t timeout) override;

private:
  std::mutex endLock_;
  bool ended_ = false;
  uint32_t endedGeneration_ = 0;
};

}  // namespace tolvek
