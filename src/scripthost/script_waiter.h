// The script a host object's request is waiting for: the object's method lets the script wait
// without time-out, and the request's completion continues it once.
#pragma once

namespace tolvek {

class TContextInterface;

class TScriptWaiter {
public:
  // Remembers `context` and makes it wait without time-out for Continue.
  void Wait(TContextInterface& context);
  // Continues the remembered context, if any, and forgets it. A context that waits no more
  // (its task was aborted meanwhile) is only forgotten.
  void Continue();
  bool Waiting() const { return context_ != nullptr; }

private:
  TContextInterface* context_ = nullptr;
};

}  // namespace tolvek
