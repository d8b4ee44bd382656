// The parameter service of a device ("ParameterService"): builds the device's parameter tree
// from the parameter trees of its modules, keeps the visibility flags up to date, and runs the
// update (read), modify (write) and save jobs of its clients, one node per Talk batch on its
// one actor.
//
// Everything runs on the main scheduler. Clients use the service through its provider: job
// operations are allowed only to the provider's current client, in the job state the operation
// needs; a completed job notifies the client, an empty, save or abandoned job continues it.
//
// Failures: "%s.%s: caller isn't the current client", "%s.%s: not allowed in current state",
// "TParameterService.Invalidate: not allowed for this parameter", "%s.LoadTree: can't insert
// parameter '%s' at level %d", "%s.LoadApplicationFlags: flag with name %s alreay exists", and
// the start lines "couldn't start parameter service: ..." in the debug log. A module whose tree
// fails is shown in a message box; the other modules still load.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/service_client.h"
#include "comm/service_provider.h"
#include "devices/device_service.h"
#include "parameters/dir_parameters.h"
#include "parameters/parameter.h"
#include "parameters/visibility_controller.h"
#include "script/ref_obj.h"

namespace tolvek {

class TCustomPattern;
class TDataInterface;
class TModuleItem;
class TModuleService;
class TParameterManager;
class TScriptTask;
class TSLBlock;
class TSLContextImplementation;
class TSLDictionary;
class TTalkActor;
class TTalkClient;
class TTalkService;
class TUnitService;

class TParameterService : public TDeviceService, public TParameterOwner {
public:
  enum TJobState : uint8_t { jsIdle = 0, jsUpdate = 1, jsModify = 2, jsSave = 3 };
  static constexpr uint8_t kReadCommand = 0x88;
  static constexpr uint8_t kWriteCommand = 0x89;
  // Visibility passes before the pass gives up.
  static constexpr int kMaxVisibilityPasses = 20;
  static constexpr uint32_t kStartWait = 0x7FFFFFFF;

  // Takes its actor from `talkClient`; makes the root and hangs its item under the device's,
  // captioned by the profile's "Caption" and shown by its "Visible". Needs the main scheduler.
  TParameterService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient);
  ~TParameterService() override;

  const char* ClassName() const override { return "TParameterService"; }

  // Remembers whether the device is "Online".
  void Init() override;
  // "Stopped": finds the partner services and makes the patterns ("Starting"); "Starting":
  // once the module, unit and Talk services are "Started", runs the start-up sequence in the
  // start client's turns (wait), which ends in "Started".
  void Start(bool& wait) override;
  // "Started": forgets an online device's Talk service, takes the root's item out of the
  // device's, "Stopped".
  void Stop(bool& wait) override;
  void Kill() override;

  // Queries of the tree.
  TParameter* FindParameter(const std::string& name) const;
  TClassDirParameter* FindClassDir(const std::string& caption) const;
  int ClassDirCount() const { return static_cast<int>(classDirs_.size()); }
  TClassDirParameter& ClassDirAt(int index) const { return *classDirs_.at(static_cast<size_t>(index)); }
  // Caption and node of every class directory, in name order.
  std::vector<std::pair<std::string, TClassDirParameter*>> ListClassDirs() const;
  // The application flag's value; 0 for an unknown name.
  int64_t GetAppFlag(const std::string& name) const;
  // Pre-order walk below the root; the callback may set its stop switch.
  void ForEachParameter(const std::function<void(TParameter& node, bool& stop)>& callback) const;
  TRootDirParameter& Root() const { return *root_; }
  int ParameterCount() const { return static_cast<int>(nameList_.size()); }
  const std::vector<std::string>& TreeNames() const { return treeNames_; }

  // The job operations of the provider's current client.
  void PrepareUpdate(TServiceClient& client);
  void ParameterUpdate(TServiceClient& client, TParameter& node);
  // Queues `node` for reading even while it is valid: the read-back of a value just written,
  // for nodes that may not be invalidated. Nothing for a node already queued.
  void ParameterReread(TServiceClient& client, TParameter& node);
  void ExecuteUpdate(TServiceClient& client);
  void DiscardUpdate(TServiceClient& client);
  void PrepareModify(TServiceClient& client);
  void ParameterModify(TServiceClient& client, TParameter& node);
  void ExecuteModify(TServiceClient& client);
  void DiscardModify(TServiceClient& client);
  void PrepareSave(TServiceClient& client);
  void ExecuteSave(TServiceClient& client);
  void ParameterInvalidate(TServiceClient& client, TParameter& node);
  // Reads every node that must be valid from the start (the "PreLoad" flag, or setting
  // visibility flags); the start-up sequence's own job.
  void LoadPreloadParameters();

  // Recomputes the visibility flags and marks and shows or hides the directory items.
  void UpdateVisibility();
  // Appends a script block to run after the next job that changes values (and at tree load).
  void QueueScript(TSLBlock* block);

  TJobState JobState() const { return jobState_; }
  int JobCount() const { return static_cast<int>(jobList_.size()); }
  // Change marks read by the clients' update handlers, cleared after each update pass.
  bool TreesLoaded() const { return treesLoaded_; }
  bool VisibilityChanged() const { return visibilityChanged_; }
  bool ValuesChanged() const { return valuesChanged_; }
  uint8_t StartStep() const { return startStep_; }
  // Whether the device's firmware program runs: the status service's "ProgramRunning"; false
  // without a status service.
  bool ProgramRunning() const;

  TServiceProvider& Provider() { return provider_; }
  TVisibilityController& Controller() override { return controller_; }
  // The context the start script leaves DeviceName, ParSrv and UniSrv in (nullptr before).
  TSLContextImplementation* ScriptContext() const;
  // The interface through which drive configurations save and load parameters; registered with
  // the module service when the service starts, when set.
  void SetDataInterface(TDataInterface* dataInterface) { dataInterface_ = dataInterface; }

  // TParameterOwner
  void AddName(const std::string& name, TParameter& node) override;
  void RemoveName(TParameter& node) override;
  uint8_t CurrentTreeIndex() const override { return currentTree_; }
  uint32_t PreLoadBit() const override { return preLoadBit_; }
  TDeviceUnit* FindDeviceUnit(int64_t uuid) const override;
  uint8_t UserMask() const override;
  TModelManager* Model() const override;
  const TCustomPattern& ReadPattern() const override;
  const TCustomPattern& WritePattern() const override;
  void RequestUpdate(TServiceClient& client, TParameter& node) override { ParameterUpdate(client, node); }
  void RequestModify(TServiceClient& client, TParameter& node) override { ParameterModify(client, node); }
  void Invalidate(TServiceClient& client, TParameter& node) override { ParameterInvalidate(client, node); }

private:
  void CheckCaller(TServiceClient& client, const char* operation) const;
  void CheckState(TJobState state, const char* operation) const;
  // Drops the job list, taking the queued marks off the nodes still in it.
  void ClearJobList();
  void RunJob();
  void TransferDone();
  void FinishJob();
  void EndJob();
  void ContinueCurrent();
  TParameter::TCompletion Completion();

  void StartRequest(TServiceClient& client);
  void RunStartScript();
  void LoadAllTrees();
  void LoadTree(TModuleItem& module);
  void LoadApplicationFlags(TSLDictionary& data);
  void LoadParameters(TSLDictionary& data);
  void AfterTreeLoad();
  void RunScriptQueue(std::function<void()> done);
  void StartNextScript();
  void ProviderUpdateDone(TServiceProvider& provider);
  std::pair<size_t, bool> FindName(const std::string& name) const;

  TTalkClient& talkClient_;
  bool online_ = false;
  std::unique_ptr<TRootDirParameter> root_;
  std::vector<std::pair<std::string, TParameter*>> nameList_;
  std::vector<std::string> treeNames_;
  uint8_t currentTree_ = 0;
  std::vector<TClassDirParameter*> classDirs_;
  std::vector<std::pair<std::string, int64_t>> appFlags_;
  uint32_t preLoadBit_ = 0;
  TVisibilityController controller_;
  TModuleService* module_ = nullptr;
  TUnitService* unit_ = nullptr;
  TDeviceService* status_ = nullptr;
  TTalkService* talk_ = nullptr;
  std::unique_ptr<TCustomPattern> readPattern_;
  std::unique_ptr<TCustomPattern> writePattern_;
  TTalkActor* actor_ = nullptr;
  TServiceProvider provider_;
  TServiceClient startClient_;
  uint8_t startStep_ = 0;
  TJobState jobState_ = jsIdle;
  std::vector<TParameter*> jobList_;
  size_t jobIndex_ = 0;
  bool treesLoaded_ = false;
  bool visibilityChanged_ = false;
  bool valuesChanged_ = false;
  std::unique_ptr<TScriptTask> scriptTask_;
  std::deque<TRef<TSLBlock>> scriptQueue_;
  std::function<void()> scriptDone_;
  TDataInterface* dataInterface_ = nullptr;
  // The "Parameters" interface every service brings along; a caller may set another.
  std::unique_ptr<TDataInterface> ownInterface_;
  // Set by the destructor, so that a completion arriving late leaves the service alone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvek
