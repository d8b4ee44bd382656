// The script a host object's request is waiting for: the object's method lets the script wait
// without time-out, and the request's completion continues it once.
//
// The completion may come after the script has ended (aborted while it waited) and its context
// has gone: the waiter forgets the context as soon as the task running it ends (or the context
// goes), so a late completion finds nothing to continue. The waiter never calls into the
// context from its destructor: it may be destroyed while the context releases its values.
#pragma once

#include <cstdint>
#include <memory>

namespace tolvek {

class TContextInterface;

class TScriptWaiter {
public:
  static constexpr int32_t kWaitForever = 2147483647;

  TScriptWaiter() = default;
  TScriptWaiter(const TScriptWaiter&) = delete;
  TScriptWaiter& operator=(const TScriptWaiter&) = delete;

  // Remembers `context` and makes it wait for Continue, without time-out by default.
  void Wait(TContextInterface& context, int32_t milliseconds = kWaitForever);
  // Continues the remembered context, if any, and forgets it. A context that waits no more
  // (its task was aborted meanwhile) is only forgotten.
  void Continue();
  // The same, with the re-execute value set to `stage` first, so that the method that waits
  // runs again at that stage.
  void ContinueAtStage(int32_t stage);
  // Forgets the context without continuing it (its wait ended otherwise, by its time-out).
  void Forget();
  bool Waiting() const { return *context_ != nullptr; }

private:
  // Shared with the task-end completion, which may outlive the waiter.
  std::shared_ptr<TContextInterface*> context_ = std::make_shared<TContextInterface*>(nullptr);
};

}  // namespace tolvek
