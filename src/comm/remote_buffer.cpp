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

void TMxRemoteBuffer::Take(std::string& into) {
  into.clear();
  std::lock_guard lock(textLock_);
  // Swapped, so both strings keep their capacity and steady traffic allocates nothing.
  text_.swap(into);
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
  if (!text_.empty())
    CompleteAtOnce(task, wrOk);
  else if (timeout < 0)
    CompleteAtOnce(task, wrUnavailable);
  else
    Enqueue(task, timeout);
}

}  // namespace tolvek
