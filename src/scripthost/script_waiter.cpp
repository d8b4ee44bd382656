// Waiting scripts of host objects.
#include "scripthost/script_waiter.h"

#include <utility>

#include "kernel/task.h"
#include "script/interp/context_interface.h"

namespace tolvek {

// The default wait passes kWaitForever to the kernel, so it must equal the kernel's infinite
// value.
static_assert(TScriptWaiter::kWaitForever == kMxInfinite);

void TScriptWaiter::Wait(TContextInterface& context, int32_t milliseconds) {
  context.Wait(nullptr, milliseconds);
  *context_ = &context;
  // The completion holds only a weak pointer to the slot. Once the waiter is gone it does nothing;
  // otherwise it clears the slot when the task ends.
  context.SetTaskEndCompletion(this, [weak = std::weak_ptr<TContextInterface*>(context_)] {
    if (std::shared_ptr<TContextInterface*> remembered = weak.lock()) *remembered = nullptr;
  });
}

void TScriptWaiter::Continue() {
  // The slot is cleared before continuing, so a second Continue finds nothing.
  TContextInterface* context = std::exchange(*context_, nullptr);
  if (!context) return;
  context->ClearTaskEndCompletion(this);
  if (!context->IsWaiting()) return;
  context->Continue(0);
}

void TScriptWaiter::ContinueAtStage(int32_t stage) {
  TContextInterface* context = *context_;
  // The re-execute stage is set only while the context still waits.
  if (context && context->IsWaiting()) context->SetReexec(stage);
  Continue();
}

void TScriptWaiter::Forget() {
  if (TContextInterface* context = std::exchange(*context_, nullptr)) context->ClearTaskEndCompletion(this);
}

}  // namespace tolvek
