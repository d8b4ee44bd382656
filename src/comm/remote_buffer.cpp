// The receive buffer of a gateway connection.
#include "comm/remote_buffer.h"

namespace tolvek {

size_t TMxRemoteBuffer::Append(std::string_view text) {
  std::lock_guard lock(textLock_);
  text_.append(text);
  std::lock_guard controlLock(lock_);
  if (TMxTask* waiting = FirstWaiting()) Release(*waiting, wrOk);
  return text_.size();
}

void TMxRemoteBuffer::MarkEnded(uint32_t generation) {
  std::lock_guard lock(textLock_);
  ended_ = true;
  endedGeneration_ = generation;
  std::lock_guard controlLock(lock_);
  if (TMxTask* waiting = FirstWaiting()) Release(*waiting, wrOk);
}

bool TMxRemoteBuffer::Take(std::string& into, uint32_t* endedGeneration) {
  into.clear();
  std::lock_guard lock(textLock_);
  // Swapped, so both strings keep their capacity and steady traffic allocates nothing.
  text_.swap(into);
  // Taken together with the text: a connection's text all comes before its end.
  const bool ended = ended_;
  if (ended && endedGeneration) *endedGeneration = endedGeneration_;
  ended_ = false;
  return ended;
}

void TMxRemoteBuffer::Clear() {
  std::lock_guard lock(textLock_);
  text_.clear();
}

size_t TMxRemoteBuffer::Size() const {
  std::lock_guard lock(textLock_);
  return text_.size();
}

void TMxRemoteBuffer::Wait(TMxTask& task, int32_t timeout) {
  std::lock_guard lock(textLock_);
  if (!text_.empty() || ended_)
    CompleteAtOnce(task, wrOk);
  else if (timeout < 0)
    CompleteAtOnce(task, wrUnavailable);
  else
    Enqueue(task, timeout);
}

}  // namespace tolvek
