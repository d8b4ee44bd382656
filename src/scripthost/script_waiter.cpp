// Waiting scripts of host objects.
#include "scripthost/script_waiter.h"

#include <utility>

#include "kernel/task.h"
#include "script/interp/context_interface.h"
#include "script/interp/sl_context.h"

namespace tolvek {

void TScriptWaiter::Wait(TContextInterface& context) {
  context.Wait(nullptr, kMxInfinite);
  context_ = &context;
}

void TScriptWaiter::Continue() {
  TContextInterface* context = std::exchange(context_, nullptr);
  if (!context) return;
  if (auto* engine = dynamic_cast<TContextInterfaceImplementation*>(context))
    if (engine->GetContext().GetState() != csWait) return;
  context->Continue(0);
}

}  // namespace tolvek
