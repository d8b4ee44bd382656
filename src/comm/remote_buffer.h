// The received text of a gateway connection that its receive task has not decoded yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "kernel/task_control.h"

namespace tolvek {

// Filled on the socket's event thread, emptied by the receive task on the node's scheduler.
// The text is handed over under a lock, so the task never sees half an append.
//
// Lock order: the text lock, then the control lock of the waiting ring.
class TMxRemoteBuffer : public TMxTaskControl {
public:
  // Appends `text` and resumes the first waiting task with wrOk; answers the size now held.
  size_t Append(std::string_view text);
  // Notes that connection `generation` has ended (after its last text) and resumes the
  // first waiting task with wrOk.
  void MarkEnded(uint32_t generation);
  // Moves the whole text into `into` (whose old content is dropped), leaving the buffer empty.
  // Answers whether an end was noted since the last Take, and which connection's.
  bool Take(std::string& into, uint32_t* endedGeneration = nullptr);
  void Clear();
  size_t Size() const;
  // Text held or an end noted: wrOk at once; neither: a poll answers wrUnavailable, else the
  // task waits.
  void Wait(TMxTask& task, int32_t timeout) override;

private:
  mutable std::mutex textLock_;
  std::string text_;
  bool ended_ = false;
  uint32_t endedGeneration_ = 0;
};

}  // namespace tolvek
