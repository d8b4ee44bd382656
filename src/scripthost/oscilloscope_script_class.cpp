// The "Oscilloscope" script class.
#include "scripthost/oscilloscope_script_class.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_client.h"
#include "oscilloscope/osci_csv.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_recording.h"
#include "oscilloscope/osci_service.h"
#include "oscilloscope/osci_settings.h"
#include "devices/device.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "script/sl_dictionary.h"
#include "scripthost/osci_picture.h"
#include "scripthost/script_host_system.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

using TSelf = TOscilloscopeScriptObject;

// For example, Prefix("Start") gives "Oscilloscope.Start: ".
std::string Prefix(const std::string& method) { return "Oscilloscope." + method + ": "; }

// Returns null only after raising a script error. The static_cast relies on Connect's dynamic_cast
// check of the bound service.
TOsciService* Connected(TSelf& self, TContextInterface& context, const std::string& method) {
  if (!self.Service.IsBound()) {
    RaiseScriptError(context, Prefix(method) + "not connected");
    return nullptr;
  }
  try {
    return static_cast<TOsciService*>(&self.Service.Get("Oscilloscope", method.c_str()));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return nullptr;
  }
}

// The selected oscilloscope, or null after raising why there is none.
TOsciClient* Selected(TSelf& self, TContextInterface& context, const std::string& method) {
  if (!Connected(self, context, method)) return nullptr;
  if (!self.Scope) {
    RaiseScriptError(context, Prefix(method) + "no oscilloscope selected");
    return nullptr;
  }
  // Live checks that the service still lists the client, so a client deleted elsewhere gives "the
  // oscilloscope was deleted" rather than a pointer that is followed.
  TOsciClient* scope = self.Live();
  if (!scope) RaiseScriptError(context, Prefix(method) + "the oscilloscope was deleted");
  return scope;
}

// The same inside a turn, where failures are raised.
TOsciClient& SelectedInTurn(TSelf& self, const std::string& method) {
  // The call is made only so that it throws when the binding can no longer give the service. Its
  // result is unused.
  self.Service.Get("Oscilloscope", method.c_str());
  TOsciClient* scope = self.Live();
  if (!scope) throw EError(Prefix(method) + "the oscilloscope was deleted");
  return *scope;
}

// Every state other than rsIdle counts as running.
bool Running(const TOsciClient& scope) { return scope.RunState() != TOsciClient::rsIdle; }

// Takes address, scaling, type and size of each entry that names a section and a variable from
// that variable; "channel 0 names no variable 'Monitor/Speed'" for one the device lacks. A
// variable name alone only labels an entry addressed by its own fields.
template <class TEntry>
void Resolve(const TVariableService& service, std::vector<TEntry>& entries, const char* what) {
  // Entries without a section name are skipped and keep their own address fields. The index in the
  // error text is the entry's position in the vector.
  for (size_t i = 0; i < entries.size(); ++i) {
    TEntry& entry = entries[i];
    if (entry.DirName.empty()) continue;
    TDirItem* dir = service.FindDir(entry.DirName);
    const TVarItem* var = dir ? dir->FindVar(entry.VarName) : nullptr;
    if (!var)
      throw EError(StrFormat("%s %d names no variable '%s/%s'", what, static_cast<int>(i), entry.DirName.c_str(),
                             entry.VarName.c_str()));
    entry.VarRamAddr = var->Address;
    entry.VarScale = var->Scale;
    entry.VarOffset = var->Offset;
    entry.VarUnit = var->UnitStr;
    entry.VarType = var->TypeNumber();
    entry.BitValue = var->BitAddress;
    entry.VarSize = static_cast<int32_t>(var->GetData().size());
  }
}

// The dictionary's entries replace the current ones from the first on; the others stay.
template <class TEntry>
void Merge(std::vector<TEntry>& current, std::vector<TEntry>& given) {
  // With 4 current channels and 2 given, channels 0 and 1 are replaced and channels 2 and 3 are
  // kept. With 5 given, all 4 are replaced and one is appended.
  for (size_t i = 0; i < given.size(); ++i) {
    if (i < current.size()) current[i] = std::move(given[i]);
    else current.push_back(std::move(given[i]));
  }
}

}  // namespace

TOscilloscopeScriptObject::TOscilloscopeScriptObject() = default;

// Removes the run watcher, because its callback captures this object.
TOscilloscopeScriptObject::~TOscilloscopeScriptObject() { StopWatching(); }

// Scope's address is only compared with each client the service lists. Null is returned when Scope
// is unlisted, or when Get throws because the service cannot be reached.
TOsciClient* TOscilloscopeScriptObject::Live() const {
  if (!Scope) return nullptr;
  try {
    // Compared, never followed, until the service shows that it still lists it.
    auto& service = static_cast<TOsciService&>(Service.Get("Oscilloscope", "Live"));
    for (int i = 0; i < service.Count(); ++i)
      if (&service.At(i) == Scope) return Scope;
  } catch (const std::exception&) {
  }
  return nullptr;
}

// The watcher ignores code 0 and, on any other code, unregisters and resumes the script at
// kStageDone. The stage is set to kStageTimedOut before the wait, so a wait that ends by time-out
// re-enters with that stage. WaitMs keeps the limit for the error text.
void TOscilloscopeScriptObject::WaitForRunEnd(TContextInterface& context, TOsciClient& scope, int32_t milliseconds) {
  StopWatching();
  watched_ = &scope;
  watcher_ = scope.AddRunWatcher([this](int code) {
    if (code == 0) return;  // started
    StopWatching();
    RunWaiter.ContinueAtStage(TServiceTurn::kStageDone);
  });
  WaitMs = milliseconds;
  context.SetReexec(TServiceTurn::kStageTimedOut);
  RunWaiter.Wait(context, milliseconds);
}

// The watcher is removed only while the client is still live, because a deleted client must not be
// touched.
void TOscilloscopeScriptObject::StopWatching() {
  TOsciClient* watched = std::exchange(watched_, nullptr);
  if (watched && watched == Live()) watched->RemoveRunWatcher(watcher_);
}

const TOscilloscopeScriptClass::TMethod TOscilloscopeScriptClass::kMethods[] = {
    {"Connect", &TOscilloscopeScriptClass::Connect},
    {"Disconnect", &TOscilloscopeScriptClass::Disconnect},
    {"SetTimeout", &TOscilloscopeScriptClass::SetTimeout},
    {"GetNames", &TOscilloscopeScriptClass::GetNames},
    {"Create", &TOscilloscopeScriptClass::Create},
    {"Select", &TOscilloscopeScriptClass::Select},
    {"GetName", &TOscilloscopeScriptClass::GetName},
    {"SetSettings", &TOscilloscopeScriptClass::SetSettings},
    {"GetSettings", &TOscilloscopeScriptClass::GetSettings},
    {"Start", &TOscilloscopeScriptClass::Start},
    {"Wait", &TOscilloscopeScriptClass::Wait},
    {"Stop", &TOscilloscopeScriptClass::Stop},
    {"Abort", &TOscilloscopeScriptClass::Abort},
    {"IsRunning", &TOscilloscopeScriptClass::IsRunning},
    {"HasData", &TOscilloscopeScriptClass::HasData},
    {"GetChannel", &TOscilloscopeScriptClass::GetChannel},
    {"GetTimes", &TOscilloscopeScriptClass::GetTimes},
    {"GetSamplePeriod", &TOscilloscopeScriptClass::GetSamplePeriod},
    {"GetXStart", &TOscilloscopeScriptClass::GetXStart},
    {"ExportQvo", &TOscilloscopeScriptClass::ExportQvo},
    {"ExportCsv", &TOscilloscopeScriptClass::ExportCsv},
    {"SavePicture", &TOscilloscopeScriptClass::SavePicture},
};

TOscilloscopeScriptClass::TOscilloscopeScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

// Binds into a local candidate and keeps it only when the service is an oscilloscope service.
// Disconnect runs first, so a failure leaves the object unbound.
void TOscilloscopeScriptClass::Connect(TSelf& self, TContextInterface& context) {
  const std::string deviceName = context.PopString();
  Disconnect(self, context);
  try {
    TServiceBinding candidate;
    if (!dynamic_cast<TOsciService*>(&candidate.Bind(system_.DeviceManager(), deviceName, "OsciService")))
      throw EInvalidCast();
    self.Service = candidate;
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

// StopWatching runs while Scope and Service are still set, because it checks liveness through
// both. Scope is cleared before Unbind.
void TOscilloscopeScriptClass::Disconnect(TSelf& self, TContextInterface&) {
  self.StopWatching();
  self.RunWaiter.Forget();
  self.Turn.Withdraw();
  self.Scope = nullptr;
  self.Service.Unbind();
}

// Accepts 1 to kWaitForever milliseconds. Both 0 and negative values raise the error.
void TOscilloscopeScriptClass::SetTimeout(TSelf& self, TContextInterface& context) {
  const int64_t ms = context.PopInt64();
  if (ms <= 0 || ms > TScriptWaiter::kWaitForever)
    return RaiseScriptError(context, Prefix("SetTimeout") + "a time-out is 1 to 2147483647 ms");
  self.Timeout = static_cast<int32_t>(ms);
}

// At stage 0 the service is resolved, and an unconnected object raises at that point. On re-entry
// no provider is passed. Create pushes its result only when this returns true.
bool TOscilloscopeScriptClass::InTurn(TSelf& self, TContextInterface& context, const char* method,
                                      TServiceTurn::TWork work) {
  TOsciService* service = context.GetReexec() == 0 ? Connected(self, context, method) : nullptr;
  return self.Turn.Run(context, system_.ServiceClientPool(), service ? &service->Provider() : nullptr, self.Timeout,
                       std::move(work), Prefix(method) + StrFormat("the oscilloscope service was busy for %d ms", self.Timeout));
}

// Names come in the service's order, and an empty service gives an empty array.
void TOscilloscopeScriptClass::GetNames(TSelf& self, TContextInterface& context) {
  TOsciService* service = Connected(self, context, "GetNames");
  if (!service) return;
  std::vector<std::string> names;
  for (int i = 0; i < service->Count(); ++i) names.push_back(service->At(i).Name());
  PushStringArray(context, names);
}

// The name is popped only on the first entry and captured by value, because the work runs later in
// the turn. The new client becomes the selection, and its name is kept in Made for the re-entry to
// push.
void TOscilloscopeScriptClass::Create(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    const std::string name = context.PopString();
    InTurn(self, context, "Create", [&self, name] {
      auto& service = static_cast<TOsciService&>(self.Service.Get("Oscilloscope", "Create"));
      // Without a current manager, null default settings are passed to CreateOscilloscope.
      TOsciManager* manager = TOsciManager::Current();
      service.Provider().BeginUpdate();
      try {
        self.Scope = &service.CreateOscilloscope(name, manager ? manager->DefaultSettings() : nullptr);
      } catch (...) {
        // EndOfUpdate also runs before the rethrow, so every BeginUpdate is matched even when
        // creation fails.
        service.Provider().EndOfUpdate();
        throw;
      }
      service.Provider().EndOfUpdate();
      self.Made = self.Scope->Name();
      return true;
    });
    return;
  }
  if (InTurn(self, context, "Create", nullptr)) context.PushString(self.Made);
}

void TOscilloscopeScriptClass::Select(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  TOsciService* service = Connected(self, context, "Select");
  if (!service) return;
  const int index = service->IndexOf(name);
  if (index < 0) return RaiseScriptError(context, Prefix("Select") + "no oscilloscope named '" + name + "'");
  self.StopWatching();
  self.Scope = &service->At(index);
}

void TOscilloscopeScriptClass::GetName(TSelf& self, TContextInterface& context) {
  if (TOsciClient* scope = Selected(self, context, "GetName")) context.PushString(scope->Name());
}

void TOscilloscopeScriptClass::SetSettings(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    // The dictionary is read in place at the top of the stack and dropped only once parsing has
    // succeeded.
    auto* dict = dynamic_cast<TSLDictionary*>(context.ObjectAt(0));
    if (!dict) throw EInvalidCast();
    TOsciClient* scope = Selected(self, context, "SetSettings");
    if (!scope) return;
    if (Running(*scope)) return RaiseScriptError(context, Prefix("SetSettings") + "a recording is still running");
    // The current lists are moved aside and the moved-from vectors are cleared, so ReadFrom fills
    // only the entries the dictionary gives. Merge then lays those over the old lists by index.
    // For example, a scope with 4 channels and a dictionary naming 1 gets channel 0 replaced and
    // channels 1 to 3 kept.
    TGeneralSettings next = scope->UserSettings;
    std::vector<TChannelSettings> channels = std::move(next.Channels);
    std::vector<TTriggerSettings> triggers = std::move(next.Triggers);
    next.Channels.clear();
    next.Triggers.clear();
    try {
      next.ReadFrom(*dict);
      Merge(channels, next.Channels);
      Merge(triggers, next.Triggers);
      next.Channels = std::move(channels);
      next.Triggers = std::move(triggers);
    } catch (const std::exception& failure) {
      return RaiseScriptError(context, Prefix("SetSettings") + failure.what());
    }
    context.Drop(1);
    // Kept on the object because both later turns run after this call has returned.
    self.Next = std::make_unique<TGeneralSettings>(std::move(next));
    // Every written parameter makes the variable service build its sections anew; the names
    // are looked up in a turn of that service, which comes after such a rebuild, never amid it.
    TVariableService* variables = nullptr;
    try {
      // Phase is set before the turn begins, so the re-entry knows the variable service's turn is
      // the one coming back. A missing variable makes Resolve throw, and its text becomes the
      // turn's error.
      variables = dynamic_cast<TVariableService*>(&scope->Service().Device().GetService("VariableService"));
      if (!variables) throw EInvalidCast();
      self.Phase = TSelf::kResolving;
      self.Turn.Begin(context, system_.ServiceClientPool(), variables->Provider(), self.Timeout, [&self, variables] {
        Resolve(*variables, self.Next->Channels, "channel");
        Resolve(*variables, self.Next->Triggers, "trigger");
        return true;
      });
    } catch (const std::exception& failure) {
      RaiseScriptError(context, failure.what());
    }
    return;
  }
  // Phase moves to kApplying before the checks, so a re-entry after the second turn goes to the
  // final InTurn.
  if (self.Phase == TSelf::kResolving) {
    const int32_t stage = context.GetReexec();
    context.SetReexec(0);
    self.Phase = TSelf::kApplying;
    if (stage == TServiceTurn::kStageTimedOut) {
      self.Turn.Withdraw();
      return RaiseScriptError(context,
                              Prefix("SetSettings") + StrFormat("the variable service was busy for %d ms", self.Timeout));
    }
    if (!self.Turn.Error.empty()) return RaiseScriptError(context, Prefix("SetSettings") + self.Turn.Error);
    // The second turn, at the oscilloscope service, takes the settings over.
    context.SetReexec(0);
    // With the stage at 0, InTurn looks up the oscilloscope service afresh. The work checks again
    // for deletion and a running recording, because either can change while it waits for the turn.
    InTurn(self, context, "SetSettings", [&self] {
      TOsciClient& turnScope = SelectedInTurn(self, "SetSettings");
      if (Running(turnScope)) throw EError(Prefix("SetSettings") + "a recording is still running");
      turnScope.UserSettings = *self.Next;
      turnScope.ApplySettings();
      return true;
    });
    return;
  }
  // The third entry lets Turn.Run report how the second turn ended.
  InTurn(self, context, "SetSettings", nullptr);
}

// Reports UserSettings, the settings a script set, not ActiveSettings.
void TOscilloscopeScriptClass::GetSettings(TSelf& self, TContextInterface& context) {
  TOsciClient* scope = Selected(self, context, "GetSettings");
  if (!scope) return;
  TRef<TSLDictionary> settings = MakeRef<TSLDictionary>();
  scope->UserSettings.WriteTo(*settings);
  context.PushObject(settings.Get());
}

void TOscilloscopeScriptClass::Start(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() == 0) {
    TOsciClient* scope = Selected(self, context, "Start");
    if (!scope) return;
    if (Running(*scope)) return RaiseScriptError(context, Prefix("Start") + "a recording is still running");
    bool anyOn = false;
    // An empty channel list also ends in "no channel is on".
    for (const TChannelSettings& channel : scope->UserSettings.Channels) anyOn = anyOn || channel.ChannelOn;
    if (!anyOn) return RaiseScriptError(context, Prefix("Start") + "no channel is on");
    if (!scope->Service().DriveReady()) return RaiseScriptError(context, Prefix("Start") + "the drive is not ready");
    // The running check is repeated inside the turn, because a recording can start while the turn
    // is pending.
    InTurn(self, context, "Start", [&self] {
      TOsciClient& turnScope = SelectedInTurn(self, "Start");
      if (Running(turnScope)) throw EError(Prefix("Start") + "a recording is still running");
      turnScope.Start();
      return true;
    });
    return;
  }
  InTurn(self, context, "Start", nullptr);
}

void TOscilloscopeScriptClass::Wait(TSelf& self, TContextInterface& context) {
  const int32_t stage = context.GetReexec();
  // The time-out is checked before the selection. If nothing is running, HasData is pushed at once
  // and no wait takes place. Otherwise the wait lasts ms, not the object's Timeout.
  if (stage == 0) {
    const int64_t ms = context.PopInt64();
    if (ms <= 0 || ms > TScriptWaiter::kWaitForever)
      return RaiseScriptError(context, Prefix("Wait") + "a time-out is 1 to 2147483647 ms");
    TOsciClient* scope = Selected(self, context, "Wait");
    if (!scope) return;
    if (!Running(*scope)) return context.PushBoolean(scope->HasData);
    self.WaitForRunEnd(context, *scope, static_cast<int32_t>(ms));
    return;
  }
  context.SetReexec(0);
  // A time-out aborts a run still in progress. A failure of Abort is swallowed so that the
  // time-out error is still raised, with WaitMs in its text.
  if (stage == TServiceTurn::kStageTimedOut) {
    self.StopWatching();
    self.RunWaiter.Forget();
    // A script that gives up on a recording leaves no run behind on the drive.
    if (TOsciClient* scope = self.Live()) {
      try {
        if (Running(*scope)) scope->Abort();
      } catch (const std::exception&) {
      }
    }
    return RaiseScriptError(context,
                            Prefix("Wait") + StrFormat("the recording did not end within %d ms; it was aborted", self.WaitMs));
  }
  // The kStageDone re-entry pushes whether the ended run left data.
  if (TOsciClient* scope = Selected(self, context, "Wait")) context.PushBoolean(scope->HasData);
}

void TOscilloscopeScriptClass::Stop(TSelf& self, TContextInterface& context) {
  TOsciClient* scope = Selected(self, context, "Stop");
  // Nothing happens when no scope is selected or none is running. Stop does not wait for the run
  // to end.
  if (!scope || !Running(*scope)) return;
  try {
    scope->Stop();
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

void TOscilloscopeScriptClass::Abort(TSelf& self, TContextInterface& context) {
  const int32_t stage = context.GetReexec();
  if (stage == 0) {
    TOsciClient* scope = Selected(self, context, "Abort");
    if (!scope || !Running(*scope)) return;
    try {
      scope->Abort();
    } catch (const std::exception& failure) {
      return RaiseScriptError(context, failure.what());
    }
    // A run that is still going after Abort is waited for, up to the object's Timeout. A re-entry
    // at kStageDone pushes nothing.
    if (Running(*scope)) self.WaitForRunEnd(context, *scope, self.Timeout);
    return;
  }
  context.SetReexec(0);
  if (stage == TServiceTurn::kStageTimedOut) {
    self.StopWatching();
    self.RunWaiter.Forget();
    RaiseScriptError(context, Prefix("Abort") + StrFormat("the run did not end within %d ms", self.WaitMs));
  }
}

void TOscilloscopeScriptClass::IsRunning(TSelf& self, TContextInterface& context) {
  if (TOsciClient* scope = Selected(self, context, "IsRunning")) context.PushBoolean(Running(*scope));
}

void TOscilloscopeScriptClass::HasData(TSelf& self, TContextInterface& context) {
  if (TOsciClient* scope = Selected(self, context, "HasData")) context.PushBoolean(scope->HasData);
}

// The index is popped before the scope is checked. The checks run in order, and for 4 channels,
// index 5 gives "no channel 5 (0 to 3)".
const TChanData* TOscilloscopeScriptClass::RecordedChannel(TSelf& self, TContextInterface& context, const char* method) {
  const int64_t index = context.PopInt64();
  TOsciClient* scope = Selected(self, context, method);
  if (!scope) return nullptr;
  std::string failure;
  if (Running(*scope)) failure = "a recording is still running";
  else if (!scope->HasData) failure = "there is no recording";
  else if (index < 0 || index >= static_cast<int64_t>(scope->Channels.size()))
    failure = StrFormat("no channel %lld (0 to %d)", static_cast<long long>(index),
                        static_cast<int>(scope->Channels.size()) - 1);
  else if (!scope->Channels[static_cast<size_t>(index)].ChanOn)
    failure = StrFormat("channel %lld was not recorded", static_cast<long long>(index));
  if (!failure.empty()) {
    RaiseScriptError(context, Prefix(method) + failure);
    return nullptr;
  }
  return &scope->Channels[static_cast<size_t>(index)];
}

void TOscilloscopeScriptClass::GetChannel(TSelf& self, TContextInterface& context) {
  const TChanData* channel = RecordedChannel(self, context, "GetChannel");
  if (!channel) return;
  // Pushes each sample, then the count, and calls carr to build the array.
  for (int32_t i = 0; i < channel->Count(); ++i) context.PushDouble(channel->Value(i));
  context.PushInt64(channel->Count());
  context.CallName("carr");
}

void TOscilloscopeScriptClass::GetTimes(TSelf& self, TContextInterface& context) {
  const TChanData* channel = RecordedChannel(self, context, "GetTimes");
  if (!channel) return;
  // Each time is XStart + i × SamplePeriod. For example, XStart −0.01 with period 0.001 gives
  // −0.007 at i = 3.
  for (int32_t i = 0; i < channel->Count(); ++i) context.PushDouble(channel->XStart + i * channel->SamplePeriod);
  context.PushInt64(channel->Count());
  context.CallName("carr");
}

void TOscilloscopeScriptClass::GetSamplePeriod(TSelf& self, TContextInterface& context) {
  // The base time times the active sample divider. For example, 0.0001 and 4 give 0.0004. No
  // recording is needed.
  if (TOsciClient* scope = Selected(self, context, "GetSamplePeriod"))
    context.PushDouble(scope->Service().BaseTime() * static_cast<double>(scope->ActiveSettings.SampleDivider));
}

void TOscilloscopeScriptClass::GetXStart(TSelf& self, TContextInterface& context) {
  if (TOsciClient* scope = Selected(self, context, "GetXStart")) context.PushDouble(scope->XStart);
}

// The file name is popped first, and the same running and no-recording checks apply as for CSV.
void TOscilloscopeScriptClass::ExportQvo(TSelf& self, TContextInterface& context) {
  const std::string fileName = context.PopString();
  TOsciClient* scope = Selected(self, context, "ExportQvo");
  if (!scope) return;
  if (Running(*scope)) return RaiseScriptError(context, Prefix("ExportQvo") + "a recording is still running");
  if (!scope->HasData) return RaiseScriptError(context, Prefix("ExportQvo") + "there is no recording");
  try {
    SaveRecording(fileName, *scope);
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

void TOscilloscopeScriptClass::ExportCsv(TSelf& self, TContextInterface& context) {
  const std::string fileName = context.PopString();
  TOsciClient* scope = Selected(self, context, "ExportCsv");
  if (!scope) return;
  if (Running(*scope)) return RaiseScriptError(context, Prefix("ExportCsv") + "a recording is still running");
  if (!scope->HasData) return RaiseScriptError(context, Prefix("ExportCsv") + "there is no recording");
  try {
    // The :: qualification is needed because the member ExportCsv hides the free function inside
    // the class.
    WriteCsvFile(fileName, ::tolvek::ExportCsv(scope->ActiveSettings, scope->Channels));
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
}

void TOscilloscopeScriptClass::SavePicture(TSelf& self, TContextInterface& context) {
  // The operands are popped in reverse order, height first.
  const int64_t height = context.PopInt64();
  const int64_t width = context.PopInt64();
  const std::string fileName = context.PopString();
  TOsciClient* scope = Selected(self, context, "SavePicture");
  if (!scope) return;
  // The size is checked after the selection, so selection errors come first. A missing painter or
  // a failed write pushes false and raises no error.
  if (width < 1 || width > 10000 || height < 1 || height > 10000)
    return RaiseScriptError(context, Prefix("SavePicture") + "width and height are 1 to 10000 pixels");
  context.PushBoolean(PaintOsciPicture(*scope, fileName, static_cast<int>(width), static_cast<int>(height)));
}

}  // namespace tolvek
