// The "VariableAccess" script class.
#include "scripthost/variable_access_script_class.h"

#include <exception>
#include <string>

#include "comm/service_client_pool.h"
#include "parameters/parameter.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "script/sl_array.h"
#include "script/sl_scalar.h"
#include "scripthost/script_host_system.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

using TSelf = TVariableAccessScriptObject;

// Every script error of this class starts with this text; for "Read" it gives
// "VariableAccess.Read: ".
std::string Prefix(const std::string& method) { return "VariableAccess." + method + ": "; }

// Quotes a (section, name) pair the way the error texts show it; {"Drive", "Speed"} gives
// 'Drive/Speed'.
std::string Path(const std::pair<std::string, std::string>& var) { return "'" + var.first + "/" + var.second + "'"; }

// The connected service, or null after raising "not connected" (or the binding's text once
// the device has gone).
TVariableService* Connected(TSelf& self, TContextInterface& context, const std::string& method) {
  // Checked before asking the binding, so a script that never connected, or has disconnected, gets
  // this class's own text rather than the binding's.
  if (!self.Service.IsBound()) {
    RaiseScriptError(context, Prefix(method) + "not connected");
    return nullptr;
  }
  try {
    // Get throws once the device no longer offers the service, and that text is raised as it
    // stands. The cast is unchecked because Connect only keeps a binding whose object passed the
    // dynamic_cast to TVariableService.
    return static_cast<TVariableService*>(&self.Service.Get("VariableAccess", method.c_str()));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return nullptr;
  }
}

// The marks of a variable whose request has not yet had its answer.
constexpr uint16_t kUnanswered = vmReadRequested | vmReadPending | vmWriteRequested | vmWritePending;

}  // namespace

// Looks up the section first and then the variable in it, so the error names the first part that
// is missing. Both failures are thrown as EError, for the caller's catch to raise as script
// errors.
TVarItem& FindScriptVariable(TVariableService& service, const std::string& method, const std::string& section,
                             const std::string& name) {
  TDirItem* dir = service.FindDir(section);
  if (!dir) throw EError(Prefix(method) + "no variable section named '" + section + "'");
  TVarItem* var = dir->FindVar(name);
  if (!var) throw EError(Prefix(method) + "section '" + section + "' has no variable named '" + name + "'");
  return *var;
}

// Removes the watcher, whose lambda holds this object's pointer, from the service while that
// service is still bound.
TVariableAccessScriptObject::~TVariableAccessScriptObject() { StopWatching(); }

void TVariableAccessScriptObject::Watch(TVariableService& service) {
  // Only one watcher at a time: an earlier one is removed before watched_ and watcher_ are
  // overwritten, since afterwards nothing would hold its handle.
  StopWatching();
  watched_ = &service;
  // Runs on each transfer of the service. It returns at the first pending variable that still
  // carries a read or write mark. Only when none does is the turn finished. A variable whose
  // section or name has vanished counts as answered here; FinishTransfer then raises the lookup
  // failure for it.
  watcher_ = service.AddTransferWatcher([this] {
    for (const auto& [section, name] : Pending) {
      TDirItem* dir = watched_->FindDir(section);
      TVarItem* var = dir ? dir->FindVar(name) : nullptr;
      if (var && var->Has(kUnanswered)) return;
    }
    // Stops watching before Done, so later transfers no longer run this check.
    StopWatching();
    Turn.Done();
  });
}

void TVariableAccessScriptObject::StopWatching() {
  // std::exchange clears watched_ first, so a second call returns at once. Disconnect followed by
  // the destructor is one such pair.
  TVariableService* watched = std::exchange(watched_, nullptr);
  if (!watched) return;
  // The service is followed only while the device still has it.
  try {
    // The watcher is removed only while the binding still yields the same service object. If the
    // device has gone, Get throws and the exception is swallowed here, so the failure does not
    // leave StopWatching.
    if (&Service.Get("VariableAccess", "StopWatching") == watched) watched->RemoveTransferWatcher(watcher_);
  } catch (const std::exception&) {
  }
}

// The names scripts call, each paired with the handler it dispatches to.
const TVariableAccessScriptClass::TMethod TVariableAccessScriptClass::kMethods[] = {
    {"Connect", &TVariableAccessScriptClass::Connect},
    {"Disconnect", &TVariableAccessScriptClass::Disconnect},
    {"SetTimeout", &TVariableAccessScriptClass::SetTimeout},
    {"GetSections", &TVariableAccessScriptClass::GetSections},
    {"GetVariables", &TVariableAccessScriptClass::GetVariables},
    {"Read", &TVariableAccessScriptClass::Read},
    {"Write", &TVariableAccessScriptClass::Write},
    {"ReadBatch", &TVariableAccessScriptClass::ReadBatch},
    {"CreateVariable", &TVariableAccessScriptClass::CreateVariable},
    {"DeleteVariable", &TVariableAccessScriptClass::DeleteVariable},
    {"SetDisplayMode", &TVariableAccessScriptClass::SetDisplayMode},
    {"GetType", &TVariableAccessScriptClass::GetType},
};

// system_ gives the methods the device manager and the service client pool.
TVariableAccessScriptClass::TVariableAccessScriptClass(TScriptHostSystem& system)
    : THostClass(kMethods), system_(system) {}

void TVariableAccessScriptClass::Connect(TSelf& self, TContextInterface& context) {
  // Popped before anything can fail, so the argument leaves the stack whether or not binding
  // succeeds.
  const std::string deviceName = context.PopString();
  // Drops the old binding, watcher and turn first. A failed Connect therefore leaves the object
  // disconnected, not still on its former device.
  Disconnect(self, context);
  try {
    // Binds into a local and assigns only after the type check, so self.Service changes only when
    // the bound object really is a variable service.
    TServiceBinding candidate;
    // An object of another type is refused with EInvalidCast, which the catch raises like any
    // other failure.
    if (!dynamic_cast<TVariableService*>(&candidate.Bind(system_.DeviceManager(), deviceName, "VariableService")))
      throw EInvalidCast();
    self.Service = candidate;
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

void TVariableAccessScriptClass::Disconnect(TSelf& self, TContextInterface&) {
  // Order matters: the watcher is removed while the binding can still confirm the service, then
  // the turn is withdrawn, and only then is the binding released.
  self.StopWatching();
  self.Turn.Withdraw();
  self.Service.Unbind();
}

void TVariableAccessScriptClass::SetTimeout(TSelf& self, TContextInterface& context) {
  const int64_t ms = context.PopInt64();
  // Zero, negatives and anything above kWaitForever are refused before the narrowing cast to
  // int32_t.
  if (ms <= 0 || ms > TScriptWaiter::kWaitForever)
    return RaiseScriptError(context, Prefix("SetTimeout") + "a time-out is 1 to 2147483647 ms");
  self.Timeout = static_cast<int32_t>(ms);
}

void TVariableAccessScriptClass::GetSections(TSelf& self, TContextInterface& context) {
  TVariableService* service = Connected(self, context, "GetSections");
  if (!service) return;
  std::vector<std::string> names;
  // Walks the sections by index and leaves out those flagged dfDeleted; the array keeps the
  // service's order.
  for (int i = 0; i < service->DirCount(); ++i) {
    const TDirItem& dir = service->GetDirItem(i);
    if (!(dir.Flags & dfDeleted)) names.push_back(dir.Name);
  }
  PushStringArray(context, names);
}

void TVariableAccessScriptClass::GetVariables(TSelf& self, TContextInterface& context) {
  const std::string section = context.PopString();
  TVariableService* service = Connected(self, context, "GetVariables");
  if (!service) return;
  TDirItem* dir = service->FindDir(section);
  // Raises the same text as FindScriptVariable, here directly, since only the section is needed.
  if (!dir) return RaiseScriptError(context, Prefix("GetVariables") + "no variable section named '" + section + "'");
  std::vector<std::string> names;
  // Variables marked vmDeleted, as DeleteVariable leaves them, stay in the section but are not
  // listed.
  for (int i = 0; i < dir->VarCount(); ++i) {
    const TVarItem& var = dir->GetVarItem(i);
    if (!var.Has(vmDeleted)) names.push_back(var.Name());
  }
  PushStringArray(context, names);
}

void TVariableAccessScriptClass::StartTransfer(TSelf& self, TContextInterface& context, const char* method, bool write,
                                               const std::string& value) {
  TVariableService* service = Connected(self, context, method);
  if (!service) return;
  // Misspelt names and values the variable cannot take fail before anything waits.
  try {
    // Every pending variable is checked now, on the script's own run, so a misspelt name or an
    // unwritable value raises before any turn is asked for.
    for (const auto& [section, name] : self.Pending) {
      TVarItem& var = FindScriptVariable(*service, method, section, name);
      if (!write) continue;
      // A write also needs the variable's access to allow the service's current user mask.
      if (!MayWrite(var.Access, service->UserMask()))
        throw EError(Prefix(method) + Path({section, name}) + " may not be written");
      // ParseText throws the variable's own text for a value it cannot take, and the catch below
      // raises it.
      var.ParseText(value);
    }
    // Copied into a std::string so the lambda owns the method name for when the turn runs it
    // later.
    const std::string name = method;
    // The turn runs the lambda once the provider is free; the script waits at most self.Timeout ms
    // in all.
    self.Turn.Begin(context, system_.ServiceClientPool(), service->Provider(), self.Timeout,
                    [&self, name, write, value] {
                      // Inside the turn everything is looked up again through the binding, because
                      // the sections may have changed since the check above.
                      auto& turnService = static_cast<TVariableService&>(self.Service.Get("VariableAccess", name.c_str()));
                      std::vector<TVarItem*> vars;
                      for (const auto& [section, var] : self.Pending)
                        vars.push_back(&FindScriptVariable(turnService, name, section, var));
                      // Records the layout count at the moment of the request. FinishTransfer
                      // compares it to detect a rebuild during the transfer.
                      self.RequestedLayout = turnService.LayoutChanges();
                      // A write has exactly one pending variable, so front() is its target.
                      if (write) vars.front()->SetValueText(value);
                      // The requests are bracketed by BeginUpdate and EndOfUpdate. A failing
                      // request ends the update before rethrowing, so the bracket stays balanced.
                      turnService.BeginUpdate();
                      try {
                        for (TVarItem* var : vars) write ? turnService.RequestWrite(*var) : turnService.RequestRead(*var);
                      } catch (...) {
                        turnService.EndOfUpdate();
                        throw;
                      }
                      // The watcher is attached before the update ends, so it is already in place
                      // for the transfer that follows.
                      self.Watch(turnService);
                      turnService.EndOfUpdate();
                      // The InTurn works return true; this one returns false. This turn ends
                      // through Turn.Done, once the watcher sees that every variable has its
                      // answer.
                      return false;
                    });
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

bool TVariableAccessScriptClass::FinishTransfer(TSelf& self, TContextInterface& context, const char* method,
                                                bool write) {
  // GetReexec tells which stage brought the re-run. It is reset to 0 so the object's next script
  // call starts from the beginning.
  const int32_t stage = context.GetReexec();
  context.SetReexec(0);
  // The watcher goes in every outcome, timed out or answered.
  self.StopWatching();
  // On a time-out, TurnPending tells which wait ran out. If the turn was never granted, the
  // service was busy; if it was granted, the drive did not answer in time.
  if (stage == TServiceTurn::kStageTimedOut) {
    // Still waiting for the turn: a window or another script held the service all along.
    const bool busy = self.Turn.TurnPending();
    self.Turn.Withdraw();
    RaiseScriptError(context, Prefix(method) + (busy ? StrFormat("the variable service was busy for %d ms", self.Timeout)
                                                     : StrFormat("no answer from the drive within %d ms", self.Timeout)));
    return false;
  }
  // An error thrown by the turn's work is raised as it stands.
  if (!self.Turn.Error.empty()) {
    RaiseScriptError(context, self.Turn.Error);
    return false;
  }
  TVariableService* service = Connected(self, context, method);
  if (!service) return false;
  try {
    // Every pending variable must now be Valid. In a ReadBatch of three, an invalid second one
    // either starts the retry or raises a text naming that variable.
    for (size_t i = 0; i < self.Pending.size(); ++i) {
      const auto& pending = self.Pending[i];
      const TVarItem& var = FindScriptVariable(*service, method, pending.first, pending.second);
      if (var.Valid()) continue;
      // The sections were rebuilt while the answers were on their way (a parameter write does
      // that): the variables asked for are gone, so the drive is asked once more.
      if (!self.Retried && service->LayoutChanges() != self.RequestedLayout) {
        self.Retried = true;
        // Asks for a new turn with the stored WriteValue. Returning false keeps the caller from
        // pushing a result now.
        StartTransfer(self, context, method, write, self.WriteValue);
        return false;
      }
      // Thrown inside the try so it is raised the same way as the lookup failures.
      throw EError(Prefix(method) + (write ? "the drive refused the write of " : "the drive did not answer the read of ") +
                   Path(pending));
    }
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return false;
  }
  return true;
}

void TVariableAccessScriptClass::Read(TSelf& self, TContextInterface& context) {
  // Reexec 0 is the script's own call; any other value is the re-run after the wait. Arguments are
  // popped in reverse of the script's order.
  if (context.GetReexec() == 0) {
    const std::string name = context.PopString();
    const std::string section = context.PopString();
    // Pending is the only record of what was asked, since the arguments are gone by the re-run.
    self.Pending = {{section, name}};
    self.Retried = false;
    return StartTransfer(self, context, "Read", false, {});
  }
  // On failure FinishTransfer has already raised, so nothing is pushed.
  if (!FinishTransfer(self, context, "Read", false)) return;
  auto& service = static_cast<TVariableService&>(self.Service.Get("VariableAccess", "Read"));
  // The variable is found again by name, as in the turn's work, and its value text after the
  // answer is pushed.
  context.PushString(FindScriptVariable(service, "Read", self.Pending.front().first, self.Pending.front().second).GetValueText());
}

void TVariableAccessScriptClass::Write(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    // The script passes section, name and value; they come off the stack last-first.
    const std::string value = context.PopString();
    const std::string name = context.PopString();
    const std::string section = context.PopString();
    self.Pending = {{section, name}};
    self.Retried = false;
    // Kept so that FinishTransfer's retry can pass the value to StartTransfer again.
    self.WriteValue = value;
    return StartTransfer(self, context, "Write", true, value);
  }
  // A write pushes nothing: success is simply the absence of a raised error.
  FinishTransfer(self, context, "Write", true);
}

void TVariableAccessScriptClass::ReadBatch(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    // Checked where it lies, so a malformed list leaves the stack as the script left it.
    auto* list = dynamic_cast<TSLArray*>(context.ObjectAt(0));
    if (!list) throw EInvalidCast();
    std::vector<std::pair<std::string, std::string>> pending;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      auto* entry = dynamic_cast<TSLArray*>(list->GetObjAtIndex(i));
      // An entry counts only as an array of exactly two strings. An entry at index 1 holding one
      // element, or a number as its second, raises "entry 1 is no ..." and nothing has been
      // popped.
      TSLString* section = entry && entry->GetCount() == 2 ? dynamic_cast<TSLString*>(entry->GetObjAtIndex(0)) : nullptr;
      TSLString* name = entry && entry->GetCount() == 2 ? dynamic_cast<TSLString*>(entry->GetObjAtIndex(1)) : nullptr;
      if (!section || !name)
        return RaiseScriptError(context, Prefix("ReadBatch") + StrFormat("entry %d is no [A section name ] pair", i));
      pending.emplace_back(section->GetText(), name->GetText());
    }
    // The list leaves the stack only after every entry has parsed.
    context.Drop(1);
    self.Pending = std::move(pending);
    self.Retried = false;
    // An empty list answers an empty array at once, without asking for a turn.
    if (self.Pending.empty()) return PushStringArray(context, {});
    return StartTransfer(self, context, "ReadBatch", false, {});
  }
  if (!FinishTransfer(self, context, "ReadBatch", false)) return;
  auto& service = static_cast<TVariableService&>(self.Service.Get("VariableAccess", "ReadBatch"));
  std::vector<std::string> values;
  // The values come back in the same order as the script's list.
  for (const auto& [section, name] : self.Pending)
    values.push_back(FindScriptVariable(service, "ReadBatch", section, name).GetValueText());
  PushStringArray(context, values);
}

bool TVariableAccessScriptClass::InTurn(TSelf& self, TContextInterface& context, const char* method,
                                        TServiceTurn::TWork work) {
  // Only the first run looks up the service, raising "not connected" when there is none. On the
  // re-run the callers pass no work and a null provider is given, so Run's result alone decides
  // whether the caller pushes anything.
  TVariableService* service = context.GetReexec() == 0 ? Connected(self, context, method) : nullptr;
  return self.Turn.Run(context, system_.ServiceClientPool(), service ? &service->Provider() : nullptr, self.Timeout,
                       std::move(work), Prefix(method) + StrFormat("the variable service was busy for %d ms", self.Timeout));
}

void TVariableAccessScriptClass::CreateVariable(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    const std::string address = context.PopString();
    const std::string type = context.PopString();
    const std::string name = context.PopString();
    const std::string section = context.PopString();
    // The type and the address are both checked before the turn, so bad input raises on the
    // script's own run.
    if (VarTypeNumber(type) == vtNotDef)
      return RaiseScriptError(context, Prefix("CreateVariable") + "unknown variable type '" + type + "'");
    try {
      // parsed and bit are discarded; all that matters is whether ParseVarAddress throws.
      uint32_t parsed = 0;
      uint8_t bit = 0;
      ParseVarAddress(address, parsed, bit);
    } catch (const std::exception& failure) {
      return RaiseScriptError(context, failure.what());
    }
    InTurn(self, context, "CreateVariable", [&self, section, name, type, address] {
      auto& service = static_cast<TVariableService&>(self.Service.Get("VariableAccess", "CreateVariable"));
      TDirItem* dir = service.FindDir(section);
      // A missing section is created, so one call can make both the section and the variable.
      if (!dir) dir = &service.CreateDir(section);
      // ProviderBeginUpdate and ProviderEndOfUpdate bracket the change. The catch ends the update
      // before rethrowing.
      service.ProviderBeginUpdate();
      try {
        // The type goes to its number and back to a name, so the stored type is VarTypeName's
        // spelling of the script's text.
        TVarItem& var = dir->CreateVar(name, VarTypeName(VarTypeNumber(type)), true);
        var.SetAddressText(address);
        // Made keeps the name the new variable actually has; the re-run pushes it when the turn
        // succeeded.
        self.Made = var.Name();
      } catch (...) {
        service.ProviderEndOfUpdate();
        throw;
      }
      service.ProviderEndOfUpdate();
      return true;
    });
    return;
  }
  if (InTurn(self, context, "CreateVariable", nullptr)) context.PushString(self.Made);
}

void TVariableAccessScriptClass::DeleteVariable(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    const std::string name = context.PopString();
    const std::string section = context.PopString();
    InTurn(self, context, "DeleteVariable", [&self, section, name] {
      auto& service = static_cast<TVariableService&>(self.Service.Get("VariableAccess", "DeleteVariable"));
      TVarItem& var = FindScriptVariable(service, "DeleteVariable", section, name);
      // The sections made from the parameters are the service's: their variables come back
      // with the next build, so only the user's own can go.
      if (!var.IsUser) throw EError(Prefix("DeleteVariable") + Path({section, name}) + " is no user variable");
      service.ProviderBeginUpdate();
      // Deletion only marks the variable; GetVariables then leaves it out.
      var.Mark(vmDeleted);
      service.ChangeFlags |= 0x04;
      service.ProviderEndOfUpdate();
      return true;
    });
    return;
  }
  InTurn(self, context, "DeleteVariable", nullptr);
}

void TVariableAccessScriptClass::SetDisplayMode(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    const std::string mode = context.PopString();
    const std::string name = context.PopString();
    const std::string section = context.PopString();
    // Only these four exact upper-case texts pass; "hex", for one, is refused.
    if (mode != "SCALED" && mode != "DEC" && mode != "HEX" && mode != "BIN")
      return RaiseScriptError(context, Prefix("SetDisplayMode") + "the display mode is SCALED, DEC, HEX or BIN, not '" +
                                           mode + "'");
    InTurn(self, context, "SetDisplayMode", [&self, section, name, mode] {
      auto& service = static_cast<TVariableService&>(self.Service.Get("VariableAccess", "SetDisplayMode"));
      TVarItem& var = FindScriptVariable(service, "SetDisplayMode", section, name);
      // The same rule as DeleteVariable: only user variables may change.
      if (!var.IsUser) throw EError(Prefix("SetDisplayMode") + Path({section, name}) + " is no user variable");
      service.ProviderBeginUpdate();
      var.DisplayMode = mode;
      // The attribute change is marked inside the provider update, like the deletion mark.
      var.Mark(vmAttrChanged);
      service.ProviderEndOfUpdate();
      return true;
    });
    return;
  }
  InTurn(self, context, "SetDisplayMode", nullptr);
}

// Answered directly from the service, without a turn, like the lists.
void TVariableAccessScriptClass::GetType(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  const std::string section = context.PopString();
  TVariableService* service = Connected(self, context, "GetType");
  if (!service) return;
  try {
    context.PushString(VarTypeName(FindScriptVariable(*service, "GetType", section, name).TypeNumber()));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

}  // namespace tolvek
