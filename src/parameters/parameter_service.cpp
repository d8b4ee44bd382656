// The parameter service: tree loading, the start-up sequence, the jobs and the visibility pass.
#include "parameters/parameter_service.h"

#include <algorithm>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_patterns.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "parameters/parameter_data_interface.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_tree_loader.h"
#include "platform/debug_log.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "script/interp/sl_context.h"
#include "script/name_compare.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/tasks/script_task.h"

namespace tolvek {

namespace {

// Depth-first pre-order walk below node; the node itself is not visited. The callback sees each
// node before its children. Because stop is shared by reference, setting it ends the walk at every
// level at once.
void WalkBelow(const TParameter& node, const std::function<void(TParameter&, bool&)>& callback, bool& stop) {
  for (int i = 0; i < node.ChildCount() && !stop; ++i) {
    TParameter& child = node.ChildAt(i);
    callback(child, stop);
    if (!stop) WalkBelow(child, callback, stop);
  }
}

// Each directory child is shown or hidden by its pmVisible mark. The walk recurses only into
// visible directories, so directories below a hidden one keep their earlier shown state.
void ShowDirectories(TParameter& node) {
  for (int i = 0; i < node.ChildCount(); ++i) {
    auto* dir = dynamic_cast<TGenericDirParameter*>(&node.ChildAt(i));
    if (!dir) continue;
    const bool visible = dir->Has(pmVisible);
    dir->ShowTreeNode(visible);
    if (visible) ShowDirectories(*dir);
  }
}

}  // namespace

// Builds the root and hangs its tree item under the device, captioned from the profile; without a
// profile it gets an empty caption and stays hidden. It then wires the start client to this
// service's own provider and creates the data interface that Start registers with the module
// service.
TParameterService::TParameterService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient)
    : TDeviceService(device, profile), talkClient_(talkClient), provider_(this) {
  root_ = std::make_unique<TRootDirParameter>(*this);
  if (TModelItem* node = root_->TreeNode()) {
    TModelUpdate bracket(node->Model());
    std::string caption;
    bool visible = false;
    if (profile) {
      if (profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
      if (profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
    }
    node->SetCaption(caption);
    node->SetShown(visible);
    device.TreeItem().AddChild(*node);
  }
  actor_ = talkClient_.GetActor();
  provider_.OnUpdate = [this](TServiceProvider& provider) { ProviderUpdateDone(provider); };
  startClient_.OnRequest = [this](TServiceClient& client) { StartRequest(client); };
  // Notifications from the provider simply let the start client go on.
  startClient_.OnNotify = [](TServiceClient& client, TDeviceService*) { client.Continue(); };
  startClient_.Connect(provider_);
  ownInterface_ = std::make_unique<TParameterDataInterface>(*this);
  dataInterface_ = ownInterface_.get();
}

// Closures check their weak pointer's expiry, which follows only when alive_ itself is destroyed
// after this body.
TParameterService::~TParameterService() {
  *alive_ = false;
  startClient_.Disconnect();
  // The finish handler is cleared before Abort so that an abort cannot start the next queued
  // script.
  if (scriptTask_) {
    scriptTask_->OnFinish = nullptr;
    if (scriptTask_->IsBusy()) scriptTask_->Abort();
  }
  actor_->OnDone = nullptr;
  // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
  if (!actor_->IsBusy()) talkClient_.ReturnActor(actor_);
  // jobList_ holds raw pointers into the tree, so it is emptied before root_ is destroyed.
  jobList_.clear();
  root_.reset();
}

void TParameterService::Init() { online_ = Device().DeviceType() == dtOnline; }

// Start is called repeatedly. From ssStopped it resolves the sibling services and moves to
// ssStarting. Later calls wait until the module, unit and talk services are started, then begin
// the start sequence, and set wait for as long as that sequence runs.
void TParameterService::Start(bool& wait) {
  if (State() == ssStopped) {
    module_ = Device().HasService("ModuleService") ? dynamic_cast<TModuleService*>(&Device().GetService("ModuleService")) : nullptr;
    unit_ = Device().HasService("UnitService") ? dynamic_cast<TUnitService*>(&Device().GetService("UnitService")) : nullptr;
    status_ = Device().HasService("StatusService") ? &Device().GetService("StatusService") : nullptr;
    talk_ = Device().HasService("TalkService") ? dynamic_cast<TTalkService*>(&Device().GetService("TalkService")) : nullptr;
    // The first missing dependency decides the message. The device type must lie between dtOnline
    // and dtArchive.
    const char* missing = !module_ ? "couldn't start parameter service: module service not found"
                          : !unit_ ? "couldn't start parameter service: unit service not found"
                          : !talk_ ? "couldn't start parameter service: talk service not found"
                          : (Device().DeviceType() < dtOnline || Device().DeviceType() > dtArchive)
                              ? "couldn't start parameter service: unknown device type"
                              : nullptr;
    if (missing) {
      DebugError(missing);
      SetState(ssError);
      return;
    }
    // A restart after Stop puts the tree item back under the device.
    if (TModelItem* node = root_->TreeNode(); node && !node->Parent()) {
      TModelUpdate bracket(node->Model());
      Device().TreeItem().AddChild(*node);
    }
    readPattern_ = std::make_unique<TCustomPattern>(*talk_, kReadCommand);
    writePattern_ = std::make_unique<TCustomPattern>(*talk_, kWriteCommand);
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  if (startStep_ != 0) {
    wait = true;
    return;
  }
  // Returns without setting wait, so the caller asks again later.
  if (module_->State() != ssStarted || unit_->State() != ssStarted || talk_->State() != ssStarted) return;
  if (dataInterface_) module_->RegisterDataInterface(*dataInterface_);
  // Set before Request so that the first StartRequest runs step 1.
  startStep_ = 1;
  startClient_.Request();
  wait = true;
}

void TParameterService::Stop(bool&) {
  if (State() != ssStarted) return;
  // An online device forgets its talk service on stop; the next Start resolves it again, and
  // TransferDone treats a missing one as a failed transfer.
  if (online_) talk_ = nullptr;
  if (module_ && dataInterface_) module_->UnregisterDataInterface(*dataInterface_);
  SetState(ssStopped);
  if (TModelItem* node = root_->TreeNode()) {
    TModelUpdate bracket(node->Model());
    if (node->Parent()) node->Parent()->RemoveChild(*node);
  }
}

// Unlike Stop, Kill neither unregisters the data interface nor detaches the tree item.
void TParameterService::Kill() { SetState(ssStopped); }

// ---- the start-up sequence -------------------------------------------------------------------

void TParameterService::StartRequest(TServiceClient& client) {
  // Steps run in order: 1 start script, 2 tree loading, 3 preload values, 4 visibility and
  // ssStarted. Each step advances startStep_ and pauses the client. Its completion continues the
  // client, which calls back here for the next step.
  switch (startStep_) {
    case 1:
      // Paused first: a step whose completion comes at once must find the client waiting.
      startStep_ = 2;
      client.Wait(kStartWait);
      RunStartScript();
      return;
    case 2:
      startStep_ = 3;
      client.Wait(kStartWait);
      LoadAllTrees();
      return;
    case 3:
      startStep_ = 4;
      client.Wait(kStartWait);
      // LoadPreloadParameters can raise before any transfer is sent, and then nothing would
      // continue the client.
      try {
        LoadPreloadParameters();
      } catch (const std::exception& failure) {
        // Without its values the tree is still usable; the start must not hang.
        DebugError(failure.what());
        ClearJobList();
        jobState_ = jsIdle;
        client.Continue();
      }
      return;
    case 4:
      // Trees without flag setters or preloaded values change nothing in the preload; their
      // marks and directory items still need one pass.
      try {
        UpdateVisibility();
      } catch (const std::exception& failure) {
        DebugError(failure.what());
      }
      // A service stopped during the sequence stays stopped.
      if (State() == ssStarting) SetState(ssStarted);
      startStep_ = 0;
      [[fallthrough]];
    default:
      client.UpdateRequest();
      client.Release();
      return;
  }
}

// Builds a script that defines the device name, then creates and connects the parameter and unit
// service script objects. A failure to build it is logged, and the queue runs anyway so that the
// start still moves on.
void TParameterService::RunStartScript() {
  TStorageManager* storage = TStorageManager::Current();
  try {
    if (!storage) throw EError(std::string(ClassName()) + ": no storage manager for the start script");
    // The name goes in as the encoder writes strings, so that a quote in it cannot end the text.
    TRef<TSLString> name = MakeRef<TSLString>(Device().Name());
    std::string quoted = storage->ObjToStr(name.Get());
    while (!quoted.empty() && quoted.back() == ' ') quoted.pop_back();
    const std::string text = "[B  /DeviceName " + quoted + " def" + "  /ParSrv Create:ParameterService def" +
                             "  DeviceName ParSrv.Connect" + "  /UniSrv Create:UnitService def" +
                             "  DeviceName UniSrv.Connect" + "]";
    QueueScript(CastObj<TSLBlock>(storage->StrToObj(text)));
  } catch (const std::exception& failure) {
    DebugError(failure.what());
  }
  // With an empty queue the continuation runs at once.
  RunScriptQueue([this] { startClient_.Continue(); });
}

void TParameterService::QueueScript(TSLBlock* block) { scriptQueue_.emplace_back(block); }

void TParameterService::RunScriptQueue(std::function<void()> done) {
  scriptDone_ = std::move(done);
  StartNextScript();
}

// Starts the first block that can run and returns; OnFinish calls back here for the next one. The
// task and its single context are made on first use and then reused, so later scripts run in the
// same context that ScriptContext() returns. When the queue is empty, the stored continuation runs
// once.
void TParameterService::StartNextScript() {
  while (!scriptQueue_.empty()) {
    TRef<TSLBlock> block = scriptQueue_.front();
    scriptQueue_.pop_front();
    try {
      if (!scriptTask_) {
        TStorageManager* storage = TStorageManager::Current();
        if (!storage) throw EError(std::string(ClassName()) + ": no storage manager for scripts");
        scriptTask_ = std::make_unique<TScriptTask>(storage);
        scriptTask_->SetContext(storage->CreateContext().Get());
        std::weak_ptr<bool> alive = alive_;
        scriptTask_->OnFinish = [this, alive](TScriptTask& task) {
          if (alive.expired()) return;
          if (task.GetFailed()) DebugError(task.GetErrorText());
          StartNextScript();
        };
      }
      scriptTask_->SetBlock(block.Get());
      scriptTask_->Start();
      return;
    } catch (const std::exception& failure) {
      // A script that cannot run is reported; the queue goes on with the next one.
      DebugError(failure.what());
    }
  }
  // The continuation is moved out and cleared before it is called, so one that starts a new queue
  // can install its own without it being lost.
  if (std::function<void()> done = std::move(scriptDone_)) {
    scriptDone_ = nullptr;
    done();
  }
}

TSLContextImplementation* TParameterService::ScriptContext() const {
  return scriptTask_ ? scriptTask_->GetContext() : nullptr;
}

// ---- tree loading ------------------------------------------------------------------------------

void TParameterService::LoadAllTrees() {
  // One model update bracket covers the whole reload, so views refresh once.
  TModelManager* model = Model();
  if (model) model->BeginUpdate();
  // A start after a stop loads the modules again, into an empty tree.
  ClearJobList();
  root_->ClearChildren();
  treeNames_.clear();
  appFlags_.clear();
  preLoadBit_ = 0;
  controller_.Clear();
  // Each module becomes one tree. A failing tree is shown to the user, but AfterTreeLoad still
  // runs so that indexes cover the nodes that were loaded.
  for (int i = 0; module_ && i < module_->ModuleCount(); ++i) {
    try {
      LoadTree(module_->ModuleAt(i));
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
    }
    AfterTreeLoad();
  }
  treesLoaded_ = true;
  root_->TreeLoaded(online_);
  ForEachParameter([this](TParameter& node, bool&) { node.TreeLoaded(online_); });
  // Scripts queued while loading run now, and step 3 follows when they finish.
  RunScriptQueue([this] { startClient_.Continue(); });
  if (model) model->EndUpdate();
}

void TParameterService::LoadTree(TModuleItem& module) {
  treeNames_.push_back(module.Name);
  // The tree number is the module's position, recorded even for a module without data, so numbers
  // follow module order.
  currentTree_ = static_cast<uint8_t>(treeNames_.size() - 1);
  if (!module.Data) return;
  TSLDictionary& data = *module.Data;
  try {
    LoadApplicationFlags(data);
  } catch (const std::exception& failure) {
    DebugError(failure.what());
  }
  if (unit_) unit_->AddDeviceUnits(data);
  controller_.LoadFlags(data);
  LoadParameters(data);
}

// Flags are merged across trees. A name already known with the same value is skipped; with another
// value it raises. The value of "PreLoad" is kept in preLoadBit_.
void TParameterService::LoadApplicationFlags(TSLDictionary& data) {
  if (!data.Known("ApplicationFlags")) return;
  TSLObject* value = data.GetObjWithName("ApplicationFlags");
  // An empty list of any kind defines nothing.
  if (auto* empty = dynamic_cast<TSLCollection*>(value); empty && empty->GetCount() == 0) return;
  auto* flags = CastObj<TSLNamedCollection>(value);
  for (int32_t i = 0; i < flags->GetCount(); ++i) {
    const std::string name = flags->GetNameAtIndex(i);
    const int64_t flag = CastObj<TSLLongint>(flags->GetObjAtIndex(i))->GetInt64();
    auto known = std::find_if(appFlags_.begin(), appFlags_.end(), [&](const auto& e) { return SameName(e.first, name); });
    if (known != appFlags_.end()) {
      if (known->second != flag)
        throw EError(StrFormat("%s.LoadApplicationFlags: flag with name %s alreay exists", ClassName(), name));
      continue;
    }
    appFlags_.emplace_back(name, flag);
    if (SameName(name, "PreLoad")) preLoadBit_ = static_cast<uint32_t>(flag);
  }
}

void TParameterService::LoadParameters(TSLDictionary& data) {
  if (!data.Known("ParameterArray")) return;
  TParameterManager* manager = TParameterManager::Current();
  if (!manager) throw EError(std::string(ClassName()) + ".LoadTree: no parameter manager");
  LoadParameterRecords(*this, *manager, *CastObj<TSLArray>(data.GetObjWithName("ParameterArray")), *root_);
}

// Runs after every tree. It renumbers all nodes by their name order and rebuilds classDirs_ in
// that order. Example: after tree 2 adds a name that sorts first, every earlier Index grows by
// one.
void TParameterService::AfterTreeLoad() {
  classDirs_.clear();
  for (size_t i = 0; i < nameList_.size(); ++i) {
    nameList_[i].second->Index = static_cast<int32_t>(i);
    if (auto* dir = dynamic_cast<TClassDirParameter*>(nameList_[i].second)) classDirs_.push_back(dir);
  }
}

// ---- queries -----------------------------------------------------------------------------------

std::pair<size_t, bool> TParameterService::FindName(const std::string& name) const {
  // The same sorted-list search as the manager's class registry, with the same name comparison.
  auto at = std::lower_bound(nameList_.begin(), nameList_.end(), name,
                             [](const auto& entry, const std::string& key) { return CompareNames(entry.first, key) < 0; });
  return {static_cast<size_t>(at - nameList_.begin()), at != nameList_.end() && SameName(at->first, name)};
}

// A name already used by any loaded tree raises.
void TParameterService::AddName(const std::string& name, TParameter& node) {
  auto [index, found] = FindName(name);
  if (found) throw EError("String list does not allow duplicates");
  nameList_.insert(nameList_.begin() + static_cast<std::ptrdiff_t>(index), {name, &node});
}

// Drops the node from the name list, the class directories and the pending jobs.
void TParameterService::RemoveName(TParameter& node) {
  auto at = std::find_if(nameList_.begin(), nameList_.end(), [&](const auto& entry) { return entry.second == &node; });
  if (at != nameList_.end()) nameList_.erase(at);
  classDirs_.erase(std::remove(classDirs_.begin(), classDirs_.end(), &node), classDirs_.end());
  jobList_.erase(std::remove(jobList_.begin(), jobList_.end(), &node), jobList_.end());
}

TParameter* TParameterService::FindParameter(const std::string& name) const {
  auto [index, found] = FindName(name);
  return found ? nameList_[index].second : nullptr;
}

// Captions compare exactly, not by SameName, and the first match in name order wins.
TClassDirParameter* TParameterService::FindClassDir(const std::string& caption) const {
  for (TClassDirParameter* dir : classDirs_)
    if (dir->Caption == caption) return dir;
  return nullptr;
}

std::vector<std::pair<std::string, TClassDirParameter*>> TParameterService::ListClassDirs() const {
  std::vector<std::pair<std::string, TClassDirParameter*>> list;
  for (TClassDirParameter* dir : classDirs_) list.emplace_back(dir->Caption, dir);
  return list;
}

int64_t TParameterService::GetAppFlag(const std::string& name) const {
  for (const auto& [flag, value] : appFlags_)
    if (SameName(flag, name)) return value;
  // An unknown flag reads as 0.
  return 0;
}

void TParameterService::ForEachParameter(const std::function<void(TParameter& node, bool& stop)>& callback) const {
  bool stop = false;
  WalkBelow(*root_, callback, stop);
}

TDeviceUnit* TParameterService::FindDeviceUnit(int64_t uuid) const { return unit_ ? unit_->FindDeviceUnit(uuid) : nullptr; }

uint8_t TParameterService::UserMask() const { return AccessMaskOf(Device().GetDeviceVar("UserName")); }

TModelManager* TParameterService::Model() const { return &Device().TreeItem().Model(); }

// Both patterns exist only after a Start that found all its services.
const TCustomPattern& TParameterService::ReadPattern() const {
  if (!readPattern_) throw EError(std::string(ClassName()) + ": not started");
  return *readPattern_;
}

const TCustomPattern& TParameterService::WritePattern() const {
  if (!writePattern_) throw EError(std::string(ClassName()) + ": not started");
  return *writePattern_;
}

bool TParameterService::ProgramRunning() const {
  // Asked by name, as scripts ask it, so that any status service answers.
  return status_ && status_->GetServiceInfo("ProgramRunning") == "1";
}

// ---- jobs --------------------------------------------------------------------------------------

void TParameterService::CheckCaller(TServiceClient& client, const char* operation) const {
  // Every job call must come from the provider's current client. The states go from jsIdle through
  // a Prepare call into jsUpdate, jsModify or jsSave, and back to jsIdle through Discard or the
  // end of the job.
  if (provider_.CurrentClient() != &client)
    throw EError(StrFormat("%s.%s: caller isn't the current client", ClassName(), operation));
}

void TParameterService::CheckState(TJobState state, const char* operation) const {
  if (jobState_ != state) throw EError(StrFormat("%s.%s: not allowed in current state", ClassName(), operation));
}

void TParameterService::ClearJobList() {
  for (TParameter* node : jobList_) node->Unmark(pmUpdateQueued | pmModifyQueued);
  jobList_.clear();
}

void TParameterService::PrepareUpdate(TServiceClient& client) {
  CheckCaller(client, "PrepareUpdate");
  CheckState(jsIdle, "PrepareUpdate");
  ClearJobList();
  jobState_ = jsUpdate;
}

void TParameterService::ParameterUpdate(TServiceClient& client, TParameter& node) {
  CheckCaller(client, "ParameterUpdate");
  CheckState(jsUpdate, "ParameterUpdate");
  // An update skips values already valid; a reread (next method) queues them anyway. A node queued
  // twice keeps one entry.
  if (node.IsValid() || node.Has(pmUpdateQueued)) return;
  node.Mark(pmUpdateQueued);
  jobList_.push_back(&node);
}

void TParameterService::ParameterReread(TServiceClient& client, TParameter& node) {
  CheckCaller(client, "ParameterReread");
  CheckState(jsUpdate, "ParameterReread");
  if (node.Has(pmUpdateQueued)) return;
  node.Mark(pmUpdateQueued);
  jobList_.push_back(&node);
}

void TParameterService::ExecuteUpdate(TServiceClient& client) {
  CheckCaller(client, "ExecuteUpdate");
  CheckState(jsUpdate, "ExecuteUpdate");
  jobIndex_ = 0;
  RunJob();
}

void TParameterService::DiscardUpdate(TServiceClient& client) {
  CheckCaller(client, "DiscardUpdate");
  CheckState(jsUpdate, "DiscardUpdate");
  ClearJobList();
  jobState_ = jsIdle;
}

void TParameterService::PrepareModify(TServiceClient& client) {
  CheckCaller(client, "PrepareModify");
  CheckState(jsIdle, "PrepareModify");
  DebugInfo("PrepareModify");
  ClearJobList();
  jobState_ = jsModify;
}

void TParameterService::ParameterModify(TServiceClient& client, TParameter& node) {
  CheckCaller(client, "ParameterModify");
  CheckState(jsModify, "ParameterModify");
  if (node.Has(pmModifyQueued)) return;
  node.Mark(pmModifyQueued);
  jobList_.push_back(&node);
}

void TParameterService::ExecuteModify(TServiceClient& client) {
  CheckCaller(client, "ExecuteModify");
  CheckState(jsModify, "ExecuteModify");
  DebugInfo("ExecuteModify");
  jobIndex_ = 0;
  RunJob();
}

void TParameterService::DiscardModify(TServiceClient& client) {
  CheckCaller(client, "DiscardModify");
  CheckState(jsModify, "DiscardModify");
  ClearJobList();
  jobState_ = jsIdle;
}

void TParameterService::PrepareSave(TServiceClient& client) {
  CheckCaller(client, "PrepareSave");
  CheckState(jsIdle, "PrepareSave");
  DebugInfo("PrepareSave");
  ClearJobList();
  jobState_ = jsSave;
}

void TParameterService::ExecuteSave(TServiceClient& client) {
  CheckCaller(client, "ExecuteSave");
  CheckState(jsSave, "ExecuteSave");
  DebugInfo("ExecuteSave");
  jobIndex_ = 0;
  RunJob();
}

// Allowed in any job state.
void TParameterService::ParameterInvalidate(TServiceClient& client, TParameter& node) {
  CheckCaller(client, "ParameterInvalidate");
  if (node.Has(pmKeepValid)) throw EError(std::string(ClassName()) + ".Invalidate: not allowed for this parameter");
  node.Unmark(pmValid);
}

// Queues every node that carries pmKeepValid and sends them as one update job, owned by the start
// client.
void TParameterService::LoadPreloadParameters() {
  CheckState(jsIdle, "LoadPreloadParameters");
  DebugInfo("LoadPreloadParameters");
  ClearJobList();
  jobState_ = jsUpdate;
  ForEachParameter([this](TParameter& node, bool&) {
    if (!node.Has(pmKeepValid) || node.Has(pmUpdateQueued)) return;
    node.Mark(pmUpdateQueued);
    jobList_.push_back(&node);
  });
  jobIndex_ = 0;
  RunJob();
}

void TParameterService::ContinueCurrent() {
  if (TServiceClient* client = provider_.CurrentClient()) client->Continue();
}

// The completion does nothing once the service is gone.
TParameter::TCompletion TParameterService::Completion() {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive](TTalkActor&) {
    if (!alive.expired()) TransferDone();
  };
}

// Walks the list from jobIndex_. The first node that sends something returns here, and
// TransferDone resumes the walk when its answer comes. An empty list goes idle and continues the
// client without a notification.
void TParameterService::RunJob() {
  if (jobList_.empty()) {
    jobState_ = jsIdle;
    ContinueCurrent();
    return;
  }
  try {
    while (jobIndex_ < jobList_.size()) {
      TParameter& node = *jobList_[jobIndex_];
      const uint32_t queued = jobState_ == jsUpdate ? pmUpdateQueued : pmModifyQueued;
      bool sent = false;
      if (node.UPID != -1 && talk_) {
        if (jobState_ == jsUpdate) {
          sent = node.SendUpdate(*actor_, *talk_, Completion());
        } else {
          // In a modify, a node not writable while running aborts the whole batch while the
          // controller runs.
          if ((node.AddrUsage & auWhileRunning) == 0 && ProgramRunning()) {
            UserInterface().ShowMessage(node.Caption + ": Before changing this parameter stop the controller.",
                                        TMsgDlgType::mtWarning);
            ClearJobList();
            jobState_ = jsIdle;
            ContinueCurrent();
            return;
          }
          sent = node.SendModify(*actor_, *talk_, Completion());
        }
      }
      if (sent) return;
      // Nothing travels for this node, so no completion will come: it leaves the job here.
      node.Unmark(queued);
      ++jobIndex_;
    }
  } catch (...) {
    ClearJobList();
    jobState_ = jsIdle;
    throw;
  }
  FinishJob();
}

void TParameterService::TransferDone() {
  try {
    // In the save state, the first completion ends the save and continues the client.
    if (jobState_ == jsSave) {
      jobState_ = jsIdle;
      ContinueCurrent();
      return;
    }
    // A completion that comes after the job ended or was cleared is ignored.
    if (jobState_ == jsIdle || jobIndex_ >= jobList_.size()) return;
    actor_->Reset();
    TParameter& node = *jobList_[jobIndex_];
    bool changed = false;
    try {
      // A service stopped while the batch was out has forgotten its Talk service: the answer
      // counts as a failed transfer.
      if (talk_) changed = jobState_ == jsUpdate ? node.TakeUpdate(*actor_, *talk_) : node.TakeModify(*actor_, *talk_);
      node.Unmark(jobState_ == jsUpdate ? pmUpdateQueued : pmModifyQueued);
    } catch (const std::exception& failure) {
      // An answer the node cannot read is a failed transfer; the job goes on.
      DebugError(failure.what());
      node.Unmark(pmUpdateQueued | pmModifyQueued);
    }
    // A changed value also marks visibility dirty, so FinishJob reruns the visibility pass.
    if (changed) valuesChanged_ = visibilityChanged_ = true;
    ++jobIndex_;
    // Each answer triggers the next send, so a batch travels one node at a time.
    if (jobIndex_ < jobList_.size()) RunJob();
    else FinishJob();
  } catch (const std::exception& failure) {
    DebugError(failure.what());
  }
}

// The visibility pass runs only when something changed. Scripts it queues run before the client is
// notified.
void TParameterService::FinishJob() {
  jobList_.clear();
  if (!visibilityChanged_) {
    EndJob();
    return;
  }
  try {
    UpdateVisibility();
  } catch (const std::exception& failure) {
    DebugError(failure.what());
  }
  std::weak_ptr<bool> alive = alive_;
  RunScriptQueue([this, alive] {
    if (!alive.expired()) EndJob();
  });
}

// Notifies the client, unlike the empty or aborted paths, which only continue it.
void TParameterService::EndJob() {
  jobState_ = jsIdle;
  provider_.NotifyCurrentClient(this);
}

void TParameterService::ProviderUpdateDone(TServiceProvider&) {
  DebugInfo("ProviderUpdateDone");
  // The change flags last until the provider has finished telling its clients about the update.
  treesLoaded_ = visibilityChanged_ = valuesChanged_ = false;
}

// ---- visibility --------------------------------------------------------------------------------

void TParameterService::UpdateVisibility() {
  // A fixed-point loop. Each pass rebuilds the visible marks from the parent and UseVFlag, lets
  // visible valid setters raise their flags, then has the controller evaluate. It repeats until
  // stable, failing after kMaxVisibilityPasses. Example: a setter hidden in pass 1 can be shown in
  // pass 2 by another setter's flag, and its own flags count then.
  controller_.ResetAll();
  int passes = 0;
  do {
    if (++passes > kMaxVisibilityPasses) throw EError("Visibility update needs to many recursions!");
    controller_.SnapshotAll();
    // The pre-order walk marks a parent before its children, so the parent test sees this pass's
    // mark.
    ForEachParameter([](TParameter& node, bool&) {
      node.Mark(pmVisible);
      const bool parentHidden = node.Parent() && !node.Parent()->Has(pmVisible);
      if (parentHidden || (node.UseVFlag && !node.UseVFlag->Value)) node.Unmark(pmVisible);
    });
    ForEachParameter([](TParameter& node, bool&) {
      const std::vector<TVisibilityFlag*>* flags = node.FlagsToSet();
      if (!flags || !node.Has(pmVisible)) return;
      // A setter whose read failed counts as false rather than ending the pass.
      if (!node.IsValid() || !node.GetBoolValue()) return;
      for (TVisibilityFlag* flag : *flags) flag->Value = true;
    });
    controller_.EvaluateAll();
  } while (!controller_.IsStable());
  // Directory items are shown once, after the marks have settled.
  if (TModelManager* model = Model()) {
    TModelUpdate bracket(*model);
    ShowDirectories(*root_);
  }
}

}  // namespace tolvek
