// The "ParameterService" script class.
#include "scripthost/parameter_service_script_class.h"

#include <exception>
#include <string>

#include "devices/unit_service.h"
#include "parameters/parameter.h"
#include "parameters/parameter_compare.h"
#include "parameters/parameter_tree_data.h"
#include "parameters/parameter_service.h"
#include "devices/device.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

using TSelf = TParameterServiceScriptObject;

// The second run of a method that waited.
constexpr int32_t kStageAgain = 1;

// True only when State equals `state` exactly. Otherwise it raises the plain "<method> isn't
// allowed in this state" text, which has no colon after the method name.
bool Allowed(TSelf& self, TContextInterface& context, const char* method, TSelf::TState state) {
  if (self.State == state) return true;
  RaiseScriptError(context, std::string(method) + " isn't allowed in this state");
  return false;
}

// The connected service, or null after raising "<method>: not connected" (or the binding's
// text once the device has gone) as a script error.
TParameterService* Connected(TSelf& self, TContextInterface& context, const char* method) {
  if (!self.Service.IsBound()) {
    RaiseScriptError(context, std::string(method) + ": not connected");
    return nullptr;
  }
  try {
    // The static_cast relies on Connect having stored a binding only after its dynamic_cast to
    // TParameterService succeeded.
    return static_cast<TParameterService*>(&self.Service.Get(self.ClassName(), method));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return nullptr;
  }
}

// Selects `name`; null after raising "select parameter before using <method>".
TParameter* Select(TSelf& self, TParameterService& service, TContextInterface& context, const std::string& name,
                   const char* method) {
  // Selected is overwritten even when the lookup fails, so a failed call leaves no earlier
  // parameter selected.
  self.Selected = service.FindParameter(name);
  if (!self.Selected) RaiseScriptError(context, std::string("select parameter before using ") + method);
  return self.Selected;
}

// Runs `operation`; a failure becomes a script error with its own text.
template <class Operation>
bool Guarded(TContextInterface& context, Operation&& operation) {
  // Only exceptions derived from std::exception become script errors; any other kind propagates to
  // the caller unchanged.
  try {
    operation();
    return true;
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return false;
  }
}

}  // namespace

// Wires the client's callbacks. A granted or continued turn goes to TurnHandler, a notification
// goes to JobDone, and updates are ignored.
TParameterServiceScriptObject::TParameterServiceScriptObject() {
  Client.OnRequest = [this](TServiceClient&) { TurnHandler(); };
  Client.OnUpdate = [](TServiceClient&) {};
  Client.OnNotify = [this](TServiceClient&, TDeviceService*) { JobDone(); };
}

// Called by the provider both when it grants the requested turn and when it continues the client
// at the end of a job; State tells the two cases apart. In any other state nothing happens.
void TParameterServiceScriptObject::TurnHandler() {
  if (State == psRequesting) {
    // The turn stays with the object until the script executes or discards its job.
    Client.Wait(TScriptWaiter::kWaitForever);
    State = psGranted;
    Waiter.Continue();
    return;
  }
  // An empty or abandoned job continues the client instead of notifying it.
  if (State == psUpdateExecuting || State == psModifyExecuting) {
    Client.Wait(TScriptWaiter::kWaitForever);
    JobDone();
  }
}

// Acts only while a job is executing. After the first call has set psGranted, a duplicate or late
// notification returns at once and cannot resume the script twice.
void TParameterServiceScriptObject::JobDone() {
  if (State != psUpdateExecuting && State != psModifyExecuting) return;
  State = psGranted;
  Waiter.Continue();
}

// Script-visible names mapped to the member functions that THostClass dispatches to.
const TParameterServiceScriptClass::TMethod TParameterServiceScriptClass::kMethods[] = {
    {"Connect", &TParameterServiceScriptClass::Connect},
    {"Disconnect", &TParameterServiceScriptClass::Disconnect},
    {"PrepareUpdate", &TParameterServiceScriptClass::PrepareUpdate},
    {"ExecuteUpdate", &TParameterServiceScriptClass::ExecuteUpdate},
    {"DiscardUpdate", &TParameterServiceScriptClass::DiscardUpdate},
    {"PrepareModify", &TParameterServiceScriptClass::PrepareModify},
    {"ExecuteModify", &TParameterServiceScriptClass::ExecuteModify},
    {"DiscardModify", &TParameterServiceScriptClass::DiscardModify},
    {"SelectParameter", &TParameterServiceScriptClass::SelectParameter},
    {"GetParameterValue", &TParameterServiceScriptClass::GetParameterValue},
    {"SetParameterValue", &TParameterServiceScriptClass::SetParameterValue},
    {"UpdateParameter", &TParameterServiceScriptClass::UpdateParameter},
    {"GetIntValue", &TParameterServiceScriptClass::GetIntValue},
    {"GetROMValue", &TParameterServiceScriptClass::GetROMValue},
    {"CompareWithFile", &TParameterServiceScriptClass::CompareWithFile},
};

TParameterServiceScriptClass::TParameterServiceScriptClass(TScriptHostSystem& system)
    : THostClass(kMethods), system_(system) {}

void TParameterServiceScriptClass::Connect(TSelf& self, TContextInterface& context) {
  // The device name is popped before the state check, so the operand is consumed even when the
  // call is refused.
  const std::string deviceName = context.PopString();
  // Reconnecting is allowed only when no turn is requested or held and no job is prepared or
  // running.
  if (self.State != TSelf::psDisconnected && self.State != TSelf::psConnected) {
    RaiseScriptError(context, "Connect isn't allowed in this state");
    return;
  }
  // Drops any earlier connection first, so a failed bind below leaves the object disconnected
  // rather than still on the old device.
  Disconnect(self, context);
  Guarded(context, [&] {
    // Binds into a local candidate: self.Service and State change only after the bind, the type
    // check and the client connection have all succeeded.
    TServiceBinding candidate;
    auto* service = dynamic_cast<TParameterService*>(&candidate.Bind(system_.DeviceManager(), deviceName, "ParameterService"));
    // A service under that name but of another type is reported through Guarded with the
    // exception's own text.
    if (!service) throw EInvalidCast();
    // Only the connection: the service's own start script connects while its start client
    // holds the turn, so waiting here for a turn or for "Started" would never end.
    self.Client.Connect(service->Provider());
    self.Service = candidate;
    self.State = TSelf::psConnected;
  });
}

// Accepted in every state, unlike the job methods, and always ends at psDisconnected.
void TParameterServiceScriptClass::Disconnect(TSelf& self, TContextInterface&) {
  // A held turn goes with the connection; a script waiting for it is not continued.
  self.Waiter.Forget();
  self.Client.Disconnect();
  self.Service.Unbind();
  self.Selected = nullptr;
  self.State = TSelf::psDisconnected;
}

void TParameterServiceScriptClass::Prepare(TSelf& self, TContextInterface& context, const char* method,
                                           void (TParameterService::*prepare)(TServiceClient&),
                                           TSelf::TState prepared) {
  // Each job method runs up to twice. The first run asks for something and may suspend the script.
  // Waiter.Continue then reruns the method with the reexec stage set to kStageAgain, and the
  // method carries on from there.
  const bool again = context.GetReexec() == kStageAgain;
  if (!again) {
    if (!Allowed(self, context, method, TSelf::psConnected)) return;
    if (!Connected(self, context, method)) return;
    // Set before Request: if the provider grants the turn inside Request, TurnHandler must find
    // psRequesting to keep the turn and move to psGranted.
    self.State = TSelf::psRequesting;
    if (!Guarded(context, [&] { self.Client.Request(); })) {
      self.State = TSelf::psConnected;
      return;
    }
    // A provider with nobody else may hand the turn over at once.
    if (self.State == TSelf::psRequesting) {
      // The stage is marked before suspending, so the rerun after TurnHandler's Continue skips the
      // request and goes straight to the prepare call.
      context.SetReexec(kStageAgain);
      self.Waiter.Wait(context);
      return;
    }
  }
  // Clears the stage so that the next call starts at its first run.
  context.SetReexec(0);
  if (!Allowed(self, context, method, TSelf::psGranted)) return;
  TParameterService* service = Connected(self, context, method);
  if (!service) return;
  // `prepare` selects PrepareUpdate or PrepareModify. On success State becomes `prepared`, the
  // state that SetParameterValue, UpdateParameter and the matching Execute/Discard check for.
  if (Guarded(context, [&] { (service->*prepare)(self.Client); })) {
    self.State = prepared;
    return;
  }
  // Without a job the turn is of no use to anyone.
  self.Client.Release();
  self.State = TSelf::psConnected;
}

void TParameterServiceScriptClass::Execute(TSelf& self, TContextInterface& context, const char* method,
                                           TSelf::TState prepared, void (TParameterService::*execute)(TServiceClient&),
                                           TSelf::TState executing) {
  const bool again = context.GetReexec() == kStageAgain;
  if (!again) {
    if (!Allowed(self, context, method, prepared)) return;
    TParameterService* service = Connected(self, context, method);
    if (!service) return;
    // Set before calling the service, because JobDone and TurnHandler only react in the executing
    // states. For example, a job that sends nothing and ends inside the call already leaves
    // psGranted behind, so no wait follows.
    self.State = executing;
    if (!Guarded(context, [&] { (service->*execute)(self.Client); })) {
      self.Client.Release();
      self.State = TSelf::psConnected;
      return;
    }
    // A job that sends nothing may already have ended inside the call.
    if (self.State == executing) {
      context.SetReexec(kStageAgain);
      self.Waiter.Wait(context);
      return;
    }
  }
  context.SetReexec(0);
  // psGranted here means JobDone or TurnHandler ended the job. Any other state, such as a
  // Disconnect made while waiting, is refused.
  if (!Allowed(self, context, method, TSelf::psGranted)) return;
  Guarded(context, [&] {
    // Whether or not these calls throw, State returns to psConnected below, so a failed release
    // never leaves the object stuck in a job state.
    self.Client.UpdateRequest();
    self.Client.Release();
  });
  self.State = TSelf::psConnected;
}

void TParameterServiceScriptClass::Discard(TSelf& self, TContextInterface& context, const char* method,
                                           TSelf::TState prepared, void (TParameterService::*discard)(TServiceClient&)) {
  // Discarding never waits: the service is told, the turn is released and the object is ready for
  // the next Prepare in one run.
  if (!Allowed(self, context, method, prepared)) return;
  TParameterService* service = Connected(self, context, method);
  if (!service) return;
  // The turn goes back even when the service refuses: the script has nothing left to do in it.
  Guarded(context, [&] { (service->*discard)(self.Client); });
  self.Client.Release();
  self.State = TSelf::psConnected;
}

void TParameterServiceScriptClass::PrepareUpdate(TSelf& self, TContextInterface& context) {
  Prepare(self, context, "PrepareUpdate", &TParameterService::PrepareUpdate, TSelf::psUpdatePrepared);
}

void TParameterServiceScriptClass::ExecuteUpdate(TSelf& self, TContextInterface& context) {
  Execute(self, context, "ExecuteUpdate", TSelf::psUpdatePrepared, &TParameterService::ExecuteUpdate,
          TSelf::psUpdateExecuting);
}

void TParameterServiceScriptClass::DiscardUpdate(TSelf& self, TContextInterface& context) {
  Discard(self, context, "DiscardUpdate", TSelf::psUpdatePrepared, &TParameterService::DiscardUpdate);
}

void TParameterServiceScriptClass::PrepareModify(TSelf& self, TContextInterface& context) {
  Prepare(self, context, "PrepareModify", &TParameterService::PrepareModify, TSelf::psModifyPrepared);
}

void TParameterServiceScriptClass::ExecuteModify(TSelf& self, TContextInterface& context) {
  Execute(self, context, "ExecuteModify", TSelf::psModifyPrepared, &TParameterService::ExecuteModify,
          TSelf::psModifyExecuting);
}

void TParameterServiceScriptClass::DiscardModify(TSelf& self, TContextInterface& context) {
  Discard(self, context, "DiscardModify", TSelf::psModifyPrepared, &TParameterService::DiscardModify);
}

void TParameterServiceScriptClass::SelectParameter(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  // Unlike the other parameter methods, an unknown name here leaves Selected null without raising.
  if (TParameterService* service = Connected(self, context, "SelectParameter")) self.Selected = service->FindParameter(name);
}

void TParameterServiceScriptClass::GetParameterValue(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  TParameterService* service = Connected(self, context, "GetParameterValue");
  if (!service) return;
  TParameter* node = Select(self, *service, context, name, "GetParameterValue");
  if (!node) return;
  std::string value;
  std::string unit;
  // The unit text is discarded and only the value text is pushed. On failure nothing is pushed.
  if (Guarded(context, [&] { node->GetValueText(value, unit, TDeviceUnit::CurrentSystem()); }))
    context.PushString(value);
}

void TParameterServiceScriptClass::SetParameterValue(TSelf& self, TContextInterface& context) {
  // The value text is popped first, so it is the last operand and the parameter name comes before
  // it.
  const std::string text = context.PopString();
  const std::string name = context.PopString();
  // Values can be written only between PrepareModify and ExecuteModify.
  if (!Allowed(self, context, "SetParameterValue", TSelf::psModifyPrepared)) return;
  TParameterService* service = Connected(self, context, "SetParameterValue");
  if (!service) return;
  TParameter* node = Select(self, *service, context, name, "SetParameterValue");
  if (!node) return;
  Guarded(context, [&] {
    node->SetValueText(text, TDeviceUnit::CurrentSystem());
    // The text is converted in the current unit system, then the parameter is queued into the
    // client's modify job, which ExecuteModify sends.
    node->RequestModify(self.Client);
  });
}

void TParameterServiceScriptClass::UpdateParameter(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  // Only while an update is prepared; the queued parameter is read from the drive by
  // ExecuteUpdate.
  if (!Allowed(self, context, "UpdateParameter", TSelf::psUpdatePrepared)) return;
  TParameterService* service = Connected(self, context, "UpdateParameter");
  if (!service) return;
  TParameter* node = Select(self, *service, context, name, "UpdateParameter");
  if (!node) return;
  Guarded(context, [&] { node->RequestUpdate(self.Client); });
}

// Needs no particular state, only a connection and a known name. The value is read from the
// parameter as it stands.
void TParameterServiceScriptClass::GetIntValue(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  TParameterService* service = Connected(self, context, "GetIntValue");
  if (!service) return;
  TParameter* node = Select(self, *service, context, name, "GetIntValue");
  if (!node) return;
  int64_t value = 0;
  if (Guarded(context, [&] { value = node->GetIntValue(); })) context.PushInt64(value);
}

void TParameterServiceScriptClass::GetROMValue(TSelf& self, TContextInterface& context) {
  Connected(self, context, "GetROMValue");
}

void TParameterServiceScriptClass::CompareWithFile(TSelf& self, TContextInterface& context) {
  constexpr const char* method = "CompareWithFile";
  // Second run, after the job's callback resumed the script: it answers either the count of
  // differing rows or the failure's text.
  if (context.GetReexec() == kStageAgain) {
    context.SetReexec(0);
    if (self.CompareFailure.empty()) context.PushInt64(self.Differences);
    else RaiseScriptError(context, self.CompareFailure);
    return;
  }
  const std::string csvName = context.PopString();
  const std::string fileName = context.PopString();
  // The compare job asks for turns of its own: with the object's turn held they never come.
  if (self.Comparing) {
    RaiseScriptError(context, std::string(method) + " isn't allowed in this state");
    return;
  }
  // Connection is checked before state, so a disconnected object gets "CompareWithFile: not
  // connected" rather than the state message.
  TParameterService* service = Connected(self, context, method);
  if (!service) return;
  if (!Allowed(self, context, method, TSelf::psConnected)) return;
  const std::string device = service->Device().Name();
  // The comparison needs a started service on an online device; anything else is reported as "not
  // logged in".
  if (service->State() != ssStarted || service->Device().DeviceType() != dtOnline) {
    RaiseScriptError(context, StrFormat("%s: device '%s' is not logged in", method, device));
    return;
  }
  // Names containing "://" skip the existence check and go straight to LoadFromFile, whose failure
  // is reported below.
  if (fileName.find("://") == std::string::npos && !FileExists(fileName)) {
    RaiseScriptError(context, StrFormat("%s: file '%s' not found", method, fileName));
    return;
  }
  TParameterTreeData file;
  try {
    file.LoadFromFile(fileName);
  } catch (const std::exception& failure) {
    RaiseScriptError(context, StrFormat("%s: '%s' is not a parameter configuration (%s)", method, fileName, failure.what()));
    return;
  }
  if (!ClassDirOf(*service, file)) {
    RaiseScriptError(context, StrFormat("%s: no parameter of '%s' is known to device '%s'", method, fileName, device));
    return;
  }
  // A new job replaces the previous one, which has finished because Comparing was false.
  self.Compare = std::make_unique<TParameterCompareJob>();
  self.Comparing = true;
  self.CompareFailure.clear();
  self.Differences = 0;
  context.SetReexec(kStageAgain);
  const bool started = Guarded(context, [&] {
    // csvName is captured by copy because the callback runs after this call has returned. self is
    // captured by reference and outlives the job it owns.
    self.Compare->Start(*service, file, [&self, csvName](std::vector<TCompareRow> rows) {
      try {
        WriteCompareCsv(rows, csvName);
        self.Differences = 0;
        // The CSV is written before counting, so a write failure leaves Differences at 0 and
        // CompareFailure set. For example, three rows of which one differs give 1.
        for (const TCompareRow& row : rows) self.Differences += row.Different() ? 1 : 0;
      } catch (const std::exception& failure) {
        self.CompareFailure = failure.what();
      }
      // Cleared on success and failure alike, so a later CompareWithFile is accepted once the
      // script has resumed.
      self.Comparing = false;
      self.Waiter.Continue();
    });
  });
  // When Start throws, the stage and flag are reset so the error stands as this call's result and
  // a later call can start again.
  if (!started) {
    context.SetReexec(0);
    self.Comparing = false;
    return;
  }
  // The drive's side is read in the job's own turns, so the answer always comes later.
  if (self.Comparing) self.Waiter.Wait(context);
}

}  // namespace tolvek
