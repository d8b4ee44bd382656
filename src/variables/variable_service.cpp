// The variable service: start and stop, sections, the request bracket, the transfer cycle and
// the jobs that build the sections from the parameter tree.
#include "variables/variable_service.h"

#include <algorithm>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_patterns.h"
#include "devices/device.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "parameters/bool_parameters.h"
#include "parameters/dir_parameters.h"
#include "parameters/int_parameters.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "parameters/string_parameters.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_data_interface.h"
#include "variables/variable_manager.h"

namespace tolvek {

namespace {

constexpr int kServiceImage = 35;

// Uppercase hex without leading zeros; the do-while makes 0 give "0", and 0x1A3 gives "1A3".
std::string HexDigits(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

// The class directory a node lies in, or none.
TClassDirParameter* ClassDirAbove(const TParameter& node) {
  // Walks up from the parent, so the node itself never counts, and returns the nearest class
  // directory.
  for (TParameter* parent = node.Parent(); parent; parent = parent->Parent())
    if (auto* dir = dynamic_cast<TClassDirParameter*>(parent)) return dir;
  return nullptr;
}

}  // namespace

TVariableService::TVariableService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient)
    : TDeviceService(device, profile), talkClient_(talkClient), provider_(this) {
  TModelManager& model = device.TreeItem().Model();
  {
    // The tree node is created and captioned inside one model update; without a profile it has an
    // empty caption and is hidden.
    TModelUpdate bracket(model);
    node_ = &model.NewItem<TModelItem>(this);
    std::string caption;
    bool visible = false;
    if (profile) {
      if (profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
      if (profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
    }
    node_->SetCaption(caption);
    node_->SetImageIndex(kServiceImage);
    node_->SetShown(visible);
    node_->SetViewFactory(TVariableManager::SectionViewFactory());
    device.TreeItem().AddChild(*node_);
  }
  // The interface is built here but registered with the module service only once Start finds every
  // needed service started.
  dataInterface_ = std::make_unique<TVariableDataInterface>(*this);
  provider_.OnUpdate = [this](TServiceProvider& provider) { ProviderUpdateDone(provider); };
  provider_.OnExecuteJob = [this](TServiceJob& job, bool& handled) { ExecuteJob(job, handled); };
  // The transfer client stays connected for the service's lifetime; its requests drive
  // TransferRequest.
  transferClient_.OnRequest = [this](TServiceClient& client) { TransferRequest(client); };
  transferClient_.Connect(provider_);
}

TVariableService::~TVariableService() {
  *alive_ = false;
  // Unregisters only when started, matching the registration done in Start.
  if (module_ && State() == ssStarted) module_->UnregisterDataInterface(*dataInterface_);
  if (actor_) {
    // The callback is cleared first so a late answer cannot reach this object.
    actor_->OnDone = nullptr;
    // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
    if (!actor_->IsBusy()) talkClient_.ReturnActor(actor_);
  }
  parameterClient_.reset();
  unitClient_.Disconnect();
  transferClient_.Disconnect();
  dirs_.clear();
  if (node_) {
    TModelUpdate bracket(node_->Model());
    if (node_->Parent()) node_->Parent()->RemoveChild(*node_);
    node_->ReleaseItem();
  }
}

void TVariableService::Start(bool&) {
  // From stopped, this looks up the other services and moves to starting; later calls retry the
  // second half until every service found is started.
  if (State() == ssStopped) {
    module_ = Device().HasService("ModuleService") ? dynamic_cast<TModuleService*>(&Device().GetService("ModuleService")) : nullptr;
    talk_ = Device().HasService("TalkService") ? dynamic_cast<TTalkService*>(&Device().GetService("TalkService")) : nullptr;
    unit_ = Device().HasService("UnitService") ? dynamic_cast<TUnitService*>(&Device().GetService("UnitService")) : nullptr;
    parameters_ = Device().HasService("ParameterService")
                      ? dynamic_cast<TParameterService*>(&Device().GetService("ParameterService"))
                      : nullptr;
    const uint8_t type = Device().DeviceType();
    // Checked in order: the module service is always required, the talk service only for online
    // devices, and the device type must lie from dtOnline to dtArchive.
    const char* missing = !module_ ? "couldn't start variable service: module service not found"
                          : (!talk_ && type == dtOnline) ? "couldn't start variable service: talk service not found"
                          : (type < dtOnline || type > dtArchive) ? "couldn't start variable service: unknown device type"
                                                                   : nullptr;
    if (missing) {
      DebugError(missing);
      SetState(ssError);
      return;
    }
    if (node_ && !node_->Parent()) {
      TModelUpdate bracket(node_->Model());
      Device().TreeItem().AddChild(*node_);
    }
    // Device types other than online may run without a talk service; then no patterns exist and
    // TransferRequest never starts a transfer.
    if (talk_) {
      getBlock_ = std::make_unique<TGetBlockPattern>(*talk_, 0x30);
      setBlock_ = std::make_unique<TSetBlockPattern>(*talk_, 0x31);
      setBit_ = std::make_unique<TSetBitPattern>(*talk_, 0x13);
    }
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  // An absent optional service counts as started.
  auto started = [](TDeviceService* service) { return !service || service->State() == ssStarted; };
  if (module_->State() != ssStarted || !started(talk_) || !started(unit_) || !started(parameters_)) return;
  module_->RegisterDataInterface(*dataInterface_);
  if (unit_ && !unitClient_.Connected()) unitClient_.Connect(unit_->Provider());
  if (parameters_) {
    parameterClient_ = std::make_unique<TServiceClient>();
    parameterClient_->OnUpdate = [this](TServiceClient& client) { ParameterUpdate(client); };
    parameterClient_->Connect(parameters_->Provider());
  }
  // Queued in this order so the build follows the deletion.
  QueueJob(TVariableJob::jtDeleteParameterSections);
  QueueJob(TVariableJob::jtBuildFromParameters);
  SetState(ssStarted);
}

void TVariableService::Stop(bool&) {
  if (State() != ssStarted) return;
  // All sections are deleted within one provider update.
  provider_.BeginUpdate();
  for (const auto& dir : dirs_) dir->DeleteSection();
  provider_.EndOfUpdate();
  parameterClient_.reset();
  unitClient_.Disconnect();
  if (module_) module_->UnregisterDataInterface(*dataInterface_);
  if (node_ && node_->Parent()) {
    TModelUpdate bracket(node_->Model());
    node_->Parent()->RemoveChild(*node_);
  }
  SetState(ssStopped);
}

// Only changes the state, with none of the cleanup Stop does.
void TVariableService::Kill() { SetState(ssStopped); }

void TVariableService::ParameterUpdate(TServiceClient&) {
  // Any reload of the parameter trees or change in visibility triggers the same delete-and-rebuild
  // pair as Start.
  if (parameters_ && (parameters_->TreesLoaded() || parameters_->VisibilityChanged())) {
    QueueJob(TVariableJob::jtDeleteParameterSections);
    QueueJob(TVariableJob::jtBuildFromParameters);
  }
}

// ---- sections ------------------------------------------------------------------------------------

TDirItem& TVariableService::CreateDir(const std::string& name) {
  // Names match exactly and deleted sections are ignored, so a name can be reused after its
  // section is deleted.
  if (FindDir(name))
    throw EError(StrFormat("%s.CreateDir: variable section with name '%s' allready exists", ClassName(), name));
  provider_.BeginUpdate();
  dirs_.push_back(std::make_unique<TDirItem>(*this, name, dfNew, node_));
  // This bit is one of those ProviderUpdateDone counts as a layout change.
  ChangeFlags |= 0x08;
  provider_.EndOfUpdate();
  return *dirs_.back();
}

TDirItem* TVariableService::FindDir(const std::string& name) const {
  for (const auto& dir : dirs_)
    if (!(dir->Flags & dfDeleted) && dir->Name == name) return dir.get();
  return nullptr;
}

TDirItem& TVariableService::GetDirItem(int index) const {
  // Unlike FindDir, indexes every entry in dirs_, deleted ones included, until ProviderUpdateDone
  // erases them.
  if (index < 0 || index >= DirCount())
    throw EError(StrFormat("%s.GetDirItem: index (%d) out of bounds (%d)", ClassName(), index, DirCount()));
  return *dirs_[static_cast<size_t>(index)];
}

const std::string& TVariableService::GetDirName(int index) const {
  if (index < 0 || index >= DirCount()) throw EError(std::string(ClassName()) + ".GetDirName: DirIndex out of bounds");
  return dirs_[static_cast<size_t>(index)]->Name;
}

// ---- requests and the transfer -------------------------------------------------------------------

void TVariableService::BeginUpdate() {
  if (transferRunning_) throw EError(std::string(ClassName()) + ".BeginUpdate: previous update not completed");
  // Nested brackets just count: Begin, Begin, End leaves 1 and sends nothing; the second End
  // reaches 0 and asks for a transfer. Beginning during a running transfer throws.
  ++updateCount_;
}

void TVariableService::EndOfUpdate() {
  if (updateCount_ <= 0) throw EError(std::string(ClassName()) + ".EndOfUpdate: missing previous BeginUpdate");
  if (--updateCount_ != 0) return;
  transferWanted_ = true;
  // A request already pending will see transferWanted_ when granted, so none is added.
  if (!transferClient_.Pending()) transferClient_.Request();
}

void TVariableService::RequestRead(TVarItem& var) {
  // Marks are only set here; the request to transfer comes from the outermost EndOfUpdate.
  if (transferRunning_) throw EError("internal error");
  var.Mark(vmReadRequested);
  if (var.Section()) var.Section()->HasRequests = true;
  transferWanted_ = true;
}

void TVariableService::RequestWrite(TVarItem& var) {
  if (transferRunning_) throw EError("internal error");
  var.Mark(vmWriteRequested);
  if (var.Section()) var.Section()->HasRequests = true;
  transferWanted_ = true;
}

// In this code only StartTransfer and TransferDone call it, both once getBlock_ exists.
TVarPatterns TVariableService::Patterns() const { return {*getBlock_, *setBlock_, *setBit_}; }

uint32_t TVariableService::MaxStringSize() const {
  if (getBlock_ && talk_ && talk_->Online) {
    try {
      // Clamped to 255; any failure or offline state gives kDefaultMaxStringSize.
      return static_cast<uint32_t>(std::min<size_t>(getBlock_->GetMaxSize(), 255));
    } catch (const std::exception&) {
    }
  }
  return kDefaultMaxStringSize;
}

uint8_t TVariableService::UserMask() const { return AccessMaskOf(Device().GetDeviceVar("UserName")); }

void TVariableService::TransferRequest(TServiceClient& client) {
  // Step 0 means the client was released without waiting, so TransferDone must not continue it.
  transferStep_ = 0;
  if (!transferWanted_) {
    client.Release();
    return;
  }
  if (!talk_ || !talk_->Online || !getBlock_) {
    // Nothing can travel now; the marks stay and the next EndOfUpdate asks again, while
    // every other client and job of the provider goes on.
    client.Release();
    return;
  }
  // Paused first: an answer that comes at once must find the client waiting.
  transferStep_ = 1;
  client.Wait(kNoTimeout);
  bool sent = false;
  try {
    // Returns false when no variable produced a request or on an exception; either way the client
    // is resumed and watchers are told at once.
    sent = StartTransfer();
  } catch (const std::exception& failure) {
    DebugError(failure.what());
  }
  if (!sent) {
    transferRunning_ = transferWanted_ = false;
    client.Continue();
    NotifyTransferWatchers();
  }
}

bool TVariableService::StartTransfer() {
  transferRunning_ = true;
  // Reuses an actor kept from a transfer that sent nothing; otherwise takes a new one from the
  // talk client.
  if (!actor_) actor_ = talkClient_.GetActor();
  actor_->Clear();
  const TVarPatterns patterns = Patterns();
  for (const auto& dir : dirs_) {
    if (!dir->HasRequests) continue;
    // Only sections flagged by a request are asked; each variable adds its own requests to the
    // actor.
    for (int i = 0; i < dir->VarCount(); ++i) dir->GetVarItem(i).SendRequests(*actor_, patterns);
  }
  if (actor_->GetCount() == 0) {
    // Nothing to send: all request flags are cleared here, since no TransferDone will run.
    for (const auto& dir : dirs_) dir->HasRequests = false;
    return false;
  }
  // The weak pointer lets a late callback detect that the service has been destroyed.
  std::weak_ptr<bool> alive = alive_;
  actor_->OnDone = [this, alive](TTalkActor& actor) {
    if (!alive.expired()) TransferDone(actor);
  };
  ++transferCount_;
  actor_->Execute();
  return true;
}

void TVariableService::TransferDone(TTalkActor& actor) {
  actor.Reset();
  // The replies of all sections land in a single provider update.
  provider_.BeginUpdate();
  const TVarPatterns patterns = Patterns();
  for (const auto& dir : dirs_) {
    if (!dir->HasRequests) continue;
    for (int i = 0; i < dir->VarCount(); ++i) {
      try {
        dir->GetVarItem(i).TakeReplies(actor, patterns);
      } catch (const std::exception& failure) {
        // One unreadable answer must not leave the transfer running for good.
        DebugError(failure.what());
      }
    }
    // Cleared even when a variable failed, so the next transfer starts clean.
    dir->HasRequests = false;
  }
  provider_.EndOfUpdate();
  actor.OnDone = nullptr;
  actor.Clear();
  // Returned after the callback and queue are cleared, and forgotten so the next StartTransfer
  // takes a new actor.
  talkClient_.ReturnActor(actor_);
  actor_ = nullptr;
  transferRunning_ = transferWanted_ = false;
  // Only a client that waited in TransferRequest is continued.
  if (transferStep_ == 1) transferClient_.Continue();
  NotifyTransferWatchers();
}

int TVariableService::AddTransferWatcher(std::function<void()> watcher) {
  // Tokens start at 1 and are never reused.
  transferWatchers_.emplace(++nextWatcher_, std::move(watcher));
  return nextWatcher_;
}

void TVariableService::NotifyTransferWatchers() {
  // A copy of the tokens: a watcher may remove itself or another while it is told.
  std::vector<int> tokens;
  for (const auto& entry : transferWatchers_) tokens.push_back(entry.first);
  for (int token : tokens) {
    auto found = transferWatchers_.find(token);
    if (found == transferWatchers_.end()) continue;
    // The function is copied so it stays valid if the watcher removes itself during the call.
    std::function<void()> watcher = found->second;
    watcher();
  }
}

// ---- jobs ----------------------------------------------------------------------------------------

void TVariableService::QueueJob(int tag, const std::string& section) {
  // The job is passed to the provider; the provider's OnExecuteJob hook routes it to ExecuteJob.
  auto* job = new TVariableJob(tag, section);
  job->Execute(provider_);
}

void TVariableService::ExecuteJob(TServiceJob& job, bool& handled) {
  auto* variableJob = dynamic_cast<TVariableJob*>(&job);
  // Jobs of other types are left unhandled for other handlers.
  if (!variableJob) return;
  handled = true;
  switch (variableJob->Tag) {
    case TVariableJob::jtDeleteSection:
      if (TDirItem* dir = FindDir(variableJob->Section)) {
        provider_.BeginUpdate();
        dir->DeleteSection();
        provider_.EndOfUpdate();
      }
      break;
    case TVariableJob::jtCreateSection:
      // A duplicate name only logs a warning.
      try {
        CreateDir(variableJob->Section);
      } catch (const std::exception& failure) {
        DebugWarning(failure.what());
      }
      break;
    case TVariableJob::jtDeleteParameterSections:
      provider_.BeginUpdate();
      for (const auto& dir : dirs_)
        if (dir->Flags & dfParameters) dir->DeleteSection();
      provider_.EndOfUpdate();
      break;
    case TVariableJob::jtBuildFromParameters:
      BuildFromParameters();
      break;
    default:
      DebugWarning("undefined job info tag in TVariableService.ProviderExecuteJob");
      break;
  }
}

void TVariableService::BuildFromParameters() {
  // Does nothing without the parameter service or either class registry.
  if (!parameters_) return;
  TParameterManager* parameterClasses = TParameterManager::Current();
  TVariableManager* variableClasses = TVariableManager::Current();
  if (!parameterClasses || !variableClasses) return;
  provider_.BeginUpdate();
  // The flag bit is looked up once per build and stored; a zero bit makes AddFromParameter skip
  // every node.
  osciVarBit_ = static_cast<uint32_t>(parameters_->GetAppFlag("OsciVar"));
  const uint8_t mask = UserMask();
  parameters_->ForEachParameter([&](TParameter& node, bool&) { AddFromParameter(node, osciVarBit_, mask); });
  provider_.EndOfUpdate();
}

void TVariableService::AddFromParameter(TParameter& node, uint32_t osciVarBit, uint8_t mask) {
  TParameterManager* parameterClasses = TParameterManager::Current();
  TVariableManager* variableClasses = TVariableManager::Current();
  if (!parameterClasses || !variableClasses) return;
  // A node needs the stored flag, visibility and at least one permission bit shared with the
  // user's access mask.
  if (!osciVarBit || (node.AppFlags & osciVarBit) == 0 || !node.Has(pmVisible) || (node.Permission & mask) == 0) return;
  // Directory nodes never become variables themselves.
  if (dynamic_cast<TGenericDirParameter*>(&node)) return;
  TClassDirParameter* classDir = ClassDirAbove(node);
  if (!classDir) return;
  std::string typeName;
  try {
    typeName = parameterClasses->GetParameterClassName(node);
  } catch (const std::exception& failure) {
    DebugWarning(failure.what());
    return;
  }
  // A node of a class without a variable of its own, or whose caption the section has,
  // is left out; the nodes after it still get theirs.
  if (!variableClasses->HasVariableClass(typeName)) {
    DebugWarning(StrFormat("%s: parameter '%s' of class %s has no variable class, skipped", ClassName(), node.Name(), typeName));
    return;
  }
  TDirItem* dir = nullptr;
  for (const auto& candidate : dirs_)
    if (!(candidate->Flags & dfDeleted) && candidate->Name == classDir->Caption) dir = candidate.get();
  if (dir && dir->FindVar(node.Caption)) {
    DebugWarning(StrFormat("%s: section '%s' already has a variable '%s', skipped", ClassName(), dir->Name, node.Caption));
    return;
  }
  if (!dir) {
    // Sections made here carry the system and parameter flags, so the data interface never saves
    // them and the parameter-section job deletes them.
    dirs_.push_back(std::make_unique<TDirItem>(*this, classDir->Caption, dfSystem | dfParameters | dfNew, node_));
    dir = dirs_.back().get();
    ChangeFlags |= 0x08;
  }
  TVarItem* var = nullptr;
  try {
    var = &dir->CreateVar(node.Name(), typeName, false);
    var->Access = node.Permission;
    TRef<TSLDictionary> record = MakeRef<TSLDictionary>();
    record->SetStrWithName("Caption", node.Caption);
    // For a RAM address 0x1A3 the address is "1A3"; a Bool16 parameter with bit 5 gets "1A3.5".
    std::string address = HexDigits(node.GetRamAddress());
    if (dynamic_cast<TBool16Parameter*>(&node)) address += "." + HexDigits(node.GetRamBitAddress());
    record->SetStrWithName("Address", address);
    if (auto* integer = dynamic_cast<TGenericIntParameter*>(&node)) {
      var->Unit = integer->Unit;
      record->SetStrWithName("DisplayMode", node.DisplayMode);
    }
    if (auto* text = dynamic_cast<TStringParameter*>(&node)) record->SetInt64WithName("MaxSize", text->MaxSize);
    // The record is applied last; if it or anything before it throws, a variable already created
    // is marked deleted and the build goes on with the next node.
    var->FromRecord(*record);
  } catch (const std::exception& failure) {
    DebugWarning(failure.what());
    if (var) var->Mark(vmDeleted);
  }
}

void TVariableService::ProviderUpdateDone(TServiceProvider&) {
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    // Deleted sections are erased here, at the end of a provider update; the others are purged.
    if ((*it)->Flags & dfDeleted) {
      it = dirs_.erase(it);
      continue;
    }
    (*it)->Purge();
    ++it;
  }
  // Either the 0x08 bit set on section creation or the other bit of 0x0C counts one layout change;
  // the flags are then reset for the next update.
  if (ChangeFlags & 0x0C) ++layoutChanges_;
  ChangeFlags = 0;
}

}  // namespace tolvek
