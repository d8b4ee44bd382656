// Waiting scripts of host objects.
#include "scripthost/script_waiter.h"

#include <utility>

#include "kernel/task.h"
#include "script/interp/context_interface.h"

namespace tolvek {

void TScriptWaiter::Wait(TContextInterface& context) {
  context.Wait(nullptr, kMxInfinite);
  *context_ = &context;
  context.SetTaskEndCompletion(this, [weak = std::weak_ptr<TContextInterface*>(context_)] {
    if (std::shared_ptr<TContextInterface*> remembered = weak.lock()) *remembered = nullptr;
  });
}

void TScriptWaiter::Continue() {
  TContextInterface* context = std::exchange(*context_, nullptr);
  if (!context) return;
  context->ClearTaskEndCompletion(this);
  if (!context->IsWaiting()) return;
  context->Continue(0);
}

}  // namespace tolvek
