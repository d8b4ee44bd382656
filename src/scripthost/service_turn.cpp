// Turns of script objects at device services.
#include "scripthost/service_turn.h"

#include <exception>
#include <utility>

#include "comm/service_client.h"
#include "comm/service_client_pool.h"
#include "script/interp/context_interface.h"

namespace tolvek {

void TServiceTurn::Begin(TContextInterface& context, TServiceClientPool& pool, TServiceProvider& provider,
                         int32_t milliseconds, TWork work) {
  Withdraw();
  Error.clear();
  // The provider serves the turn from its own task, never inside the request, so the script
  // can be set waiting after the request has been accepted.
  client_ = pool.NewRequest(provider, [this, work = std::move(work)](TServiceClient& client) { Serve(client, work); });
  context.SetReexec(kStageTimedOut);
  waiter_.Wait(context, milliseconds);
}

bool TServiceTurn::Run(TContextInterface& context, TServiceClientPool& pool, TServiceProvider* provider,
                       int32_t milliseconds, TWork work, const std::string& busyText) {
  const int32_t stage = context.GetReexec();
  if (stage == 0) {
    if (!provider) return false;
    try {
      Begin(context, pool, *provider, milliseconds, std::move(work));
    } catch (const std::exception& failure) {
      RaiseScriptError(context, failure.what());
    }
    return false;
  }
  context.SetReexec(0);
  if (stage == kStageTimedOut) {
    Withdraw();
    RaiseScriptError(context, busyText);
    return false;
  }
  if (!Error.empty()) {
    RaiseScriptError(context, Error);
    return false;
  }
  return true;
}

void TServiceTurn::Serve(TServiceClient& client, const TWork& work) {
  client_ = nullptr;
  bool goOn = true;
  try {
    goOn = work();
  } catch (const std::exception& failure) {
    Error = failure.what();
  }
  // The client goes back to its pool here; its handler runs from a copy.
  client.Release();
  if (goOn || !Error.empty()) Done();
}

void TServiceTurn::Withdraw() {
  // Back to its pool, which leaves the provider (a provider that went has let go already).
  if (TServiceClient* client = std::exchange(client_, nullptr)) client->Pool()->PutServiceClient(*client);
  waiter_.Forget();
}

}  // namespace tolvek
