// The "MessageLog" script class.
#include "scripthost/message_log_script_class.h"

#include <exception>
#include <string>
#include <utility>

#include "messages/messages_service.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "script/sl_dictionary.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

using TSelf = TMessageLogScriptObject;

// For example, Prefix("Read") gives "MessageLog.Read: ", which starts every error text of that
// method.
std::string Prefix(const std::string& method) { return "MessageLog." + method + ": "; }

// Returns null only after raising a script error, and callers then return at once. The static_cast
// relies on Connect having accepted only a binding whose service passed the dynamic_cast to
// TMessagesService.
TMessagesService* Connected(TSelf& self, TContextInterface& context, const std::string& method) {
  if (!self.Service.IsBound()) {
    RaiseScriptError(context, Prefix(method) + "not connected");
    return nullptr;
  }
  try {
    return static_cast<TMessagesService*>(&self.Service.Get("MessageLog", method.c_str()));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return nullptr;
  }
}

}  // namespace

// Removes the read watcher, because its callback captures this object and must not outlive it.
TMessageLogScriptObject::~TMessageLogScriptObject() { StopWatching(); }

// Any earlier watcher is dropped first, so each object has at most one watcher registered. When
// the read ends, the callback records the decode result, unregisters itself, and marks the turn
// done.
void TMessageLogScriptObject::Watch(TMessagesService& service) {
  StopWatching();
  watched_ = &service;
  watcher_ = service.AddReadEndWatcher([this](bool decoded) {
    Decoded = decoded;
    StopWatching();
    Turn.Done();
  });
}

// std::exchange clears watched_ before anything else, so a second call, or a call from inside the
// watcher's callback, does nothing. The watcher is removed only while the binding still yields
// that same service object. If Get throws, nothing is removed.
void TMessageLogScriptObject::StopWatching() {
  TMessagesService* watched = std::exchange(watched_, nullptr);
  if (!watched) return;
  // The service is followed only while the device still has it.
  try {
    if (&Service.Get("MessageLog", "StopWatching") == watched) watched->RemoveReadEndWatcher(watcher_);
  } catch (const std::exception&) {
  }
}

const TMessageLogScriptClass::TMethod TMessageLogScriptClass::kMethods[] = {
    {"Connect", &TMessageLogScriptClass::Connect},
    {"Disconnect", &TMessageLogScriptClass::Disconnect},
    {"SetTimeout", &TMessageLogScriptClass::SetTimeout},
    {"Read", &TMessageLogScriptClass::Read},
    {"GetMessages", &TMessageLogScriptClass::GetMessages},
    {"Count", &TMessageLogScriptClass::Count},
    {"Clear", &TMessageLogScriptClass::Clear},
    {"ExportCsv", &TMessageLogScriptClass::ExportCsv},
    {"ExportFiltered", &TMessageLogScriptClass::ExportFiltered},
};

TMessageLogScriptClass::TMessageLogScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

// Disconnects first, so a failed Connect leaves the object unbound. The device is bound into a
// local candidate, and that candidate is stored only once the bound service proves to be a
// messages service.
void TMessageLogScriptClass::Connect(TSelf& self, TContextInterface& context) {
  const std::string deviceName = context.PopString();
  Disconnect(self, context);
  try {
    TServiceBinding candidate;
    if (!dynamic_cast<TMessagesService*>(&candidate.Bind(system_.DeviceManager(), deviceName, "MessagesService")))
      throw EInvalidCast();
    self.Service = candidate;
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

// StopWatching runs before Unbind because it needs Service.Get to check that the watched service
// is still the bound one.
void TMessageLogScriptClass::Disconnect(TSelf& self, TContextInterface&) {
  self.StopWatching();
  self.Turn.Withdraw();
  self.Service.Unbind();
}

// Values of 0 or less, and values above kWaitForever, are rejected before the cast to int32_t. For
// example, 500 is stored, while 0 raises the range error.
void TMessageLogScriptClass::SetTimeout(TSelf& self, TContextInterface& context) {
  const int64_t ms = context.PopInt64();
  if (ms <= 0 || ms > TScriptWaiter::kWaitForever)
    return RaiseScriptError(context, Prefix("SetTimeout") + "a time-out is 1 to 2147483647 ms");
  self.Timeout = static_cast<int32_t>(ms);
}

// Read runs in two calls, told apart by the re-exec stage. Stage 0 starts a turn whose work runs
// once the turn is granted. Any later stage reports how that turn ended.
void TMessageLogScriptClass::Read(TSelf& self, TContextInterface& context) {
  const int32_t stage = context.GetReexec();
  if (stage == 0) {
    TMessagesService* service = Connected(self, context, "Read");
    if (!service) return;
    self.Decoded = false;
    try {
      // The work captures self by reference because it runs after this call has returned.
      self.Turn.Begin(context, system_.ServiceClientPool(), service->Provider(), self.Timeout, [&self] {
        auto& turnService = static_cast<TMessagesService&>(self.Service.Get("MessageLog", "Read"));
        self.Watch(turnService);
        // A read a window started is joined: its end is what the script waits for.
        if (turnService.ReadState() == TMessagesService::rsIdle) turnService.ReadMessages();
        // If the state is still idle after ReadMessages, no read started. The watcher is removed
        // before throwing so that none stays registered.
        if (turnService.ReadState() == TMessagesService::rsIdle) {
          self.StopWatching();
          throw EError(Prefix("Read") + "the device cannot read its messages");
        }
        // Returning false leaves the turn open. The watcher's Turn.Done ends it when the read
        // finishes.
        return false;
      });
    } catch (const std::exception& failure) {
      RaiseScriptError(context, failure.what());
    }
    return;
  }
  // Resetting the stage to 0 makes the next call of Read start afresh. StopWatching also clears a
  // watcher left behind by a time-out.
  context.SetReexec(0);
  self.StopWatching();
  // TurnPending separates the two time-outs. With a 30000 ms time-out, a turn never granted gives
  // "the messages service was busy for 30000 ms". A read that never ended gives "no answer from
  // the drive within 30000 ms".
  if (stage == TServiceTurn::kStageTimedOut) {
    // Still waiting for the turn: a window or another script held the service all along.
    const bool busy = self.Turn.TurnPending();
    self.Turn.Withdraw();
    return RaiseScriptError(context, Prefix("Read") + (busy ? StrFormat("the messages service was busy for %d ms", self.Timeout)
                                                             : StrFormat("no answer from the drive within %d ms", self.Timeout)));
  }
  if (!self.Turn.Error.empty()) return RaiseScriptError(context, self.Turn.Error);
  // A turn without an error can still end in a read that never reached decoding, and this reports
  // that case.
  if (!self.Decoded) return RaiseScriptError(context, Prefix("Read") + "the drive's message log could not be read");
}

// Pushes one dictionary per message, then the count, and calls the script function carr on them.
// An empty log pushes only the count 0.
void TMessageLogScriptClass::GetMessages(TSelf& self, TContextInterface& context) {
  TMessagesService* service = Connected(self, context, "GetMessages");
  if (!service) return;
  const int count = service->MessageCount();
  for (int i = 0; i < count; ++i) {
    const TMessage& message = service->MessageAt(i);
    TRef<TSLDictionary> item = MakeRef<TSLDictionary>();
    item->SetStrWithName("Time", message.TimeText);
    item->SetStrWithName("Source", message.SourceCaption);
    item->SetStrWithName("Text", message.Text);
    context.PushObject(item.Get());
  }
  context.PushInt64(count);
  context.CallName("carr");
}

// When not connected, nothing is pushed beyond the raised error.
void TMessageLogScriptClass::Count(TSelf& self, TContextInterface& context) {
  if (TMessagesService* service = Connected(self, context, "Count")) context.PushInt64(service->MessageCount());
}

// The service is looked up only on the first entry, at stage 0. Re-entries pass no provider to
// Turn.Run. The work refuses to clear while a read runs, and otherwise clears and returns true to
// finish.
void TMessageLogScriptClass::Clear(TSelf& self, TContextInterface& context) {
  TMessagesService* service = context.GetReexec() == 0 ? Connected(self, context, "Clear") : nullptr;
  self.Turn.Run(
      context, system_.ServiceClientPool(), service ? &service->Provider() : nullptr, self.Timeout,
      [&self] {
        auto& turnService = static_cast<TMessagesService&>(self.Service.Get("MessageLog", "Clear"));
        if (turnService.ReadState() != TMessagesService::rsIdle) throw EError(Prefix("Clear") + "a read is under way");
        turnService.ClearMessages();
        return true;
      },
      Prefix("Clear") + StrFormat("the messages service was busy for %d ms", self.Timeout));
}

void TMessageLogScriptClass::ExportCsv(TSelf& self, TContextInterface& context) { Export(self, context, "ExportCsv", {}); }

// The filter is popped before Export pops the file name below it. ExportCsv passes an empty
// filter.
void TMessageLogScriptClass::ExportFiltered(TSelf& self, TContextInterface& context) {
  const std::string filter = context.PopString();
  Export(self, context, "ExportFiltered", filter);
}

// Pops the file name before checking the connection, so the operand is consumed even when an error
// is raised. On success, the result of the service's ExportCsv is pushed as an integer.
void TMessageLogScriptClass::Export(TSelf& self, TContextInterface& context, const char* method,
                                    const std::string& filter) {
  const std::string fileName = context.PopString();
  TMessagesService* service = Connected(self, context, method);
  if (!service) return;
  try {
    context.PushInt64(static_cast<int64_t>(service->ExportCsv(fileName, filter)));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

}  // namespace tolvek
