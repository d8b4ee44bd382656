// The module service: module discovery, parameter tree files and configuration runs.
#include "devices/module_service.h"

#include <algorithm>

#include "devices/log_window_manager.h"
#include "devices/talk_service.h"
#include "devices/configuration_file.h"
#include "devices/module_check_dialog.h"
#include "devices/status_service.h"
#include "platform/debug_log.h"
#include "platform/file_paths.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "script/name_compare.h"
#include "script/storage_manager.h"

namespace tolvek {

namespace {


// The installation path of a module's parameter tree file.
std::string TreeFileName(const std::string& moduleName) {
  // Example: module "M_S_V1S2" gives InstallDir() followed by "ParTrees\M_S_V1S2.IN2".
  return InstallDir() + "ParTrees\\" + moduleName + ".IN2";
}

// Appends only when the text is absent, comparing exactly and case-sensitively, so the list keeps
// the first occurrence.
void AddOnce(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The controller families the Axo configurator can set up.
constexpr int64_t kAxoDeviceTypes[] = {0x411, 0x421, 0x431, 0x441, 0x451, 0x461};

// A single pointer for the whole program, set through SetCurrent; it is null when no Axo checks
// apply.
TAxoModuleChecks* axoChecks = nullptr;

}  // namespace

void TAxoModuleChecks::SetCurrent(TAxoModuleChecks* checks) { axoChecks = checks; }
TAxoModuleChecks* TAxoModuleChecks::Current() { return axoChecks; }

// Example: name "Drv", subname "Main", version 2, subversion 5 and no extra give "Drv_Main_V2S5";
// an extra "X" appends "_X".
std::string ModuleName(const TInfoNodeItem& node) {
  std::string name = node.Name() + "_" + node.SubName() + "_V" + FormatInt(node.Version()) + "S" +
                     FormatInt(node.Subversion());
  const std::string extra = node.Extra();
  if (!extra.empty()) name += "_" + extra;
  return name;
}

// The execute control drives configuration runs. Each idle call lets ConfigurationStep advance the
// run one step, ExecuteCurrent runs the operation that step handed over, and log text goes to the
// run's log window.
TModuleService::TModuleService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient)
    : TDeviceService(device, profile), talkClient_(talkClient), infoNodes_(talkClient), provider_(this),
      control_(this) {
  control_.OnIdle = [this](TExecuteControl& control, int) { ConfigurationStep(control); };
  control_.OnExecute = [this](TExecuteControl& control, int) { ExecuteCurrent(control); };
  control_.OnLog = [this](const std::string& text) { LogLine(text); };
}

// A log window left open by an unfinished run is closed, so the manager does not keep a window
// whose abort callback refers to this service.
TModuleService::~TModuleService() {
  if (logWindow_ && logWindowManager_) logWindowManager_->CloseLogWindow(logWindow_);
}


// Start runs in two phases and is called repeatedly. From ssStopped, an online device only looks
// up its talk service and moves to ssStarting, while offline and archive devices load their tree
// files and start at once. In ssStarting, an online device waits until talk has started, checks
// the controller family when Axo checks are set, then requests the info nodes and sets `wait`.
// ModulesFound completes the start.
void TModuleService::Start(bool& wait) {
  const uint8_t type = Device().DeviceType();
  if (State() == ssStopped) {
    if (type == dtOnline) {
      if (!Device().HasService("TalkService")) {
        DebugError("couldn't start module service: talk service not found");
        return SetState(ssError);
      }
      talk_ = &Partner<TTalkService>("TalkService");
      return SetState(ssStarting);
    }
    if (type == dtOffline || type == dtArchive) {
      if (LoadModules(false)) SetState(ssStarted);
      return;
    }
    DebugError("couldn't start module service: unknown device type");
    return SetState(ssError);
  }
  if (State() != ssStarting) return;
  if (type == dtOnline) {
    if (!talk_ || talk_->State() != ssStarted) return;
    // The family check runs only while the info-node list is idle, that is, before a read has been
    // requested.
    if (TAxoModuleChecks* axo = TAxoModuleChecks::Current(); axo && infoNodes_.State() == TInfoNodeList::nsIdle) {
      int64_t deviceType = -1;
      // A device type that cannot be parsed keeps -1, which is in no family, so it is refused.
      TryParseInt(talk_->GetServiceInfo("DeviceType"), deviceType);
      if (std::find(std::begin(kAxoDeviceTypes), std::end(kAxoDeviceTypes), deviceType) == std::end(kAxoDeviceTypes)) {
        UserInterface().ShowMessage(axo->AxoText("WrongDeviceType"), TMsgDlgType::mtError);
        return SetState(ssError);
      }
    }
    wait = true;
    // While a read is in progress the call only waits, so the completion is registered once.
    if (infoNodes_.State() != TInfoNodeList::nsIdle) return;
    try {
      infoNodes_.ReadInfoNodes(*talk_, 0, [this](TInfoNodeList& list) { ModulesFound(list); });
    } catch (const std::exception& failure) {
      wait = false;
      DebugError(failure.what());
      SetState(ssError);
    }
    return;
  }
  if (type == dtOffline) {
    if (LoadModules(false)) SetState(ssStarted);
    return;
  }
  DebugError("couldn't start module service: startup sequence error");
  SetState(ssError);
}

void TModuleService::Stop(bool&) { SetState(ssStopped); }

// Answers only the names it knows and otherwise leaves `handled` untouched for other services.
// "ProgramStartAddr" is answered only when an executable node was found; "ModuleNames" gives, for
// example, "A, B".
void TModuleService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  if (name == "ProgramStartAddr" && ExecutableNode()) {
    value = FormatInt(ExecutableNode()->StartAddress());
    handled = true;
  } else if (name == "ModuleCount") {
    value = FormatInt(ModuleCount());
    handled = true;
  } else if (name == "ModuleNames") {
    value.clear();
    for (const auto& module : modules_) {
      if (!value.empty()) value += ", ";
      value += module->Name;
    }
    handled = true;
  }
}

TModuleItem& TModuleService::ModuleAt(int index) const {
  if (index < 0 || index >= ModuleCount()) throw EError(StrFormat("%s.ModuleAt: index out of bounds", ClassName()));
  return *modules_[static_cast<size_t>(index)];
}

// Returns the first executable node found by ModulesFound, or null before any list has arrived or
// when no node was executable.
const TInfoNodeItem* TModuleService::ExecutableNode() const {
  if (executableNode_ < 0 || executableNode_ >= infoNodes_.NodeCount()) return nullptr;
  return &infoNodes_.NodeAt(executableNode_);
}

// Rebuilds the module list from the info nodes. It remembers the first executable node, turns each
// module node into a TModuleItem named by ModuleName, and then requires every module's tree file
// to be installed. When Axo checks are set, a version mismatch or a missing "Axo" node refuses the
// whole list. Each refusal ends in ssError; only a complete list is loaded, and the service is
// started only while it is still in ssStarting.
void TModuleService::ModulesFound(TInfoNodeList& list) {
  modules_.clear();
  executableNode_ = -1;
  TAxoModuleChecks* axo = TAxoModuleChecks::Current();
  bool axoFound = false;
  for (int i = 0; i < list.NodeCount(); ++i) {
    const TInfoNodeItem& node = list.NodeAt(i);
    if (node.NodeType() == ntExecutable && executableNode_ < 0) executableNode_ = i;
    // The controller firmware announces itself in the block named "Axo" (on the demo drive its
    // executable block): definitions made for another version would misread its tables.
    if (axo && node.Name() == "Axo") {
      axoFound = true;
      // The version must match exactly, and only a newer subversion is refused. Example: checks
      // for 3.2 accept 3.0 through 3.2 and refuse 3.3, 2.x and 4.x.
      const char* refusal = node.Version() > axo->AxoVersion()      ? "AxoVersionTooNew"
                            : node.Version() < axo->AxoVersion()    ? "AxoVersionTooOld"
                            : node.Subversion() > axo->AxoSubVersion() ? "AxoSubVersionTooNew"
                                                                      : nullptr;
      if (refusal) {
        modules_.clear();
        UserInterface().ShowMessage(axo->AxoText(refusal), TMsgDlgType::mtError);
        return SetState(ssError);
      }
    }
    if (node.NodeType() != ntModule) continue;
    auto module = std::make_unique<TModuleItem>();
    module->Name = ModuleName(node);
    module->NodeName = node.Name();
    module->NodeSubName = node.SubName();
    module->NodeExtra = node.Extra();
    module->Version = node.Version();
    module->Subversion = node.Subversion();
    module->NodeType = node.NodeType();
    modules_.push_back(std::move(module));
  }
  if (axo && !axoFound) {
    UserInterface().ShowMessage(axo->AxoText("NoAxoModule"), TMsgDlgType::mtError);
    return SetState(ssError);
  }
  // Every missing file is collected for a single message, for example "A.IN2, B.IN2".
  std::string missing;
  for (const auto& module : modules_) {
    if (FileExists(TreeFileName(module->Name))) continue;
    if (!missing.empty()) missing += ", ";
    missing += module->Name + ".IN2";
  }
  if (!missing.empty()) {
    if (axo) missing += " " + axo->AxoText("MissingTreeFiles");
    UserInterface().ShowMessage("Parameter tree files not found: " + missing, TMsgDlgType::mtError);
    return SetState(ssError);
  }
  if (LoadModules(false) && State() == ssStarting) SetState(ssStarted);
}

// Loads each module's parameter tree through the current storage manager; when `reload` is false,
// modules that already have data are skipped. A failure clears only that module's data and is
// reported. The result is always true, so callers go on to start the service.
bool TModuleService::LoadModules(bool reload) {
  // One unreadable tree file must not cost the whole device: emptying the list here left the
  // services that wait for the modules "Starting" for ever, so the login never ended. The
  // broken module stays without data, which every reader of the modules already skips.
  for (const auto& module : modules_) {
    if (module->Data && !reload) continue;
    const std::string file = TreeFileName(module->Name);
    try {
      TStorageManager* storage = TStorageManager::Current();
      // Without a storage manager, every module fails this way and each one is reported
      // separately.
      if (!storage) throw EError("no storage manager");
      module->Data = CastObj<TSLDictionary>(storage->GetObject(file)->GetData());
    } catch (const std::exception& failure) {
      module->Data = nullptr;
      DebugError(StrFormat("couldn't load module '%s' (%s)", module->Name, failure.what()));
      // Syntax errors carry the file and line; a file that decodes to something other than a
      // dictionary does not, so the message names the file itself.
      UserInterface().ShowMessage(StrFormat("Parameter tree file '%s' could not be read (%s); the parameters of module '%s' are not available.",
                                            NativePath(file), failure.what(), module->Name),
                                  TMsgDlgType::mtError);
    }
  }
  return true;
}

// Throws EError for an interface already registered, or for any type name already known, whether
// from another interface or repeated within this one. dataTypes_ stays sorted by CompareNames so
// that FindDataInterface can binary-search it. interfaces_ keeps registration order, which is the
// order in which runs hand operations to interfaces.
void TModuleService::RegisterDataInterface(TDataInterface& dataInterface) {
  if (std::find(interfaces_.begin(), interfaces_.end(), &dataInterface) != interfaces_.end())
    throw EError(StrFormat("%s.RegisterDataInterface: interface '%s' already registered", ClassName(),
                           dataInterface.Name));
  // The type names are checked first, so a refused type leaves nothing half registered.
  std::vector<std::string> types;
  for (int i = 0; i < dataInterface.TypeCount(); ++i) {
    std::string type = dataInterface.TypeName(i);
    if (FindDataInterface(type) || Contains(types, type))
      throw EError(StrFormat("%s.RegisterDataInterface: data type '%s' already registered", ClassName(), type));
    types.push_back(std::move(type));
  }
  interfaces_.push_back(&dataInterface);
  for (std::string& type : types) {
    // Inserting at lower_bound keeps the order sorted; duplicates were ruled out above.
    auto position = std::lower_bound(dataTypes_.begin(), dataTypes_.end(), type,
                                     [](const auto& entry, const std::string& name) { return CompareNames(entry.first, name) < 0; });
    dataTypes_.insert(position, {std::move(type), &dataInterface});
  }
}

// An unknown interface changes nothing. When the current operation belongs to this interface it is
// dropped, so ExecuteCurrent will not call the interface.
void TModuleService::UnregisterDataInterface(TDataInterface& dataInterface) {
  interfaces_.erase(std::remove(interfaces_.begin(), interfaces_.end(), &dataInterface), interfaces_.end());
  std::erase_if(dataTypes_, [&](const auto& entry) { return entry.second == &dataInterface; });
  if (current_.Interface == &dataInterface) current_ = TCurrent();
}

// lower_bound only yields the first entry not less than the name, so SameName must confirm the
// hit; unknown types give null.
TDataInterface* TModuleService::FindDataInterface(const std::string& typeName) const {
  auto position = std::lower_bound(dataTypes_.begin(), dataTypes_.end(), typeName,
                                   [](const auto& entry, const std::string& name) { return CompareNames(entry.first, name) < 0; });
  if (position != dataTypes_.end() && SameName(position->first, typeName)) return position->second;
  return nullptr;
}

// ---- Configuration runs ----

void TModuleService::StartRun(uint8_t operation, bool all, bool anySubversion) {
  // A run already in progress makes the call do nothing. `all` skips the choice dialog of its
  // operation. A control parked on this service is woken so that the first step runs.
  if (operation_ != opNone) return;
  operation_ = operation;
  importAll_ = operation == opLoad && all;
  saveAll_ = operation == opSave && all;
  ignoreSubversion_ = anySubversion;
  cancelled_ = false;
  asked_ = false;
  step_ = 0;
  index_ = 0;
  if (control_.WaitObject() == this) control_.Continue(this);
}

// Advances the run one step per idle call, driven by step_. Step 0 opens the log, and step 1 sends
// doBegin to each interface. Step 2 asks for the data types (save) or reads the file (load) and
// builds the items. Step 3 hands doRead (save) or doPrepare (load) to each item. Step 4 writes the
// file (save) or hands doWrite to each item (load). Finally doEnd goes to each interface, then
// EndRun.
void TModuleService::ConfigurationStep(TExecuteControl& control) {
  // With no run active, the counters are reset and the control waits on this service until
  // StartRun continues it.
  if (operation_ == opNone) {
    step_ = 0;
    index_ = 0;
    control.Wait(this);
    return;
  }
  const bool save = operation_ == opSave;
  switch (step_) {
    case 0:
      OpenLog(save ? "Save" : "Load");
      step_ = 1;
      index_ = 0;
      break;
    case 1: HandInterface(control, doBegin, 2); break;
    case 2:
      // First the choice of data, which may leave the control waiting for the user's answer;
      // then the items.
      if (!asked_) {
        asked_ = true;
        if (save) ChooseSaveTypes(control);
        else ReadConfigurationFile(control);
        // While an answer is pending, asked_ stays set and the step stays at 2, so when the answer
        // continues the control this step goes straight to building the items.
        if (control.WaitObject()) break;
      }
      asked_ = false;
      if (save) BuildSaveItems();
      else BuildLoadItems();
      step_ = 3;
      index_ = 0;
      break;
    case 3: HandItem(control, save ? doRead : doPrepare, 4); break;
    case 4:
      if (save) {
        WriteConfigurationFile();
        step_ = 5;
        index_ = 0;
      } else {
        HandItem(control, doWrite, 5);
      }
      break;
    default:
      HandInterface(control, doEnd, 6);
      // HandInterface moves step_ to 6 only in the call after the last interface received doEnd,
      // so the run ends exactly once.
      if (step_ == 6) EndRun();
      break;
  }
}

// Hands `code` to the next interface in registration order and lets the control execute it through
// ExecuteCurrent. Once all interfaces have had it, the index resets and step_ moves on without
// executing anything in that call.
void TModuleService::HandInterface(TExecuteControl& control, uint8_t code, int nextStep) {
  if (index_ >= static_cast<int>(interfaces_.size())) {
    step_ = nextStep;
    index_ = 0;
    return;
  }
  TDataInterface* dataInterface = interfaces_[static_cast<size_t>(index_++)];
  current_ = {dataInterface, code, nullptr};
  dataInterface->Control = &control;
  control.Execute(this);
}

// Each item goes to the interface registered for its type. An item whose type has no interface is
// skipped with a warning, and the next call goes on with the next item.
void TModuleService::HandItem(TExecuteControl& control, uint8_t code, int nextStep) {
  if (index_ >= static_cast<int>(items_.size())) {
    step_ = nextStep;
    index_ = 0;
    return;
  }
  TDataItem* item = items_[static_cast<size_t>(index_++)].get();
  try {
    const std::string type = item->Type();
    TDataInterface* dataInterface = FindDataInterface(type);
    if (!dataInterface) throw EError(StrFormat("no data interface found for type with name '%s'", type));
    current_ = {dataInterface, code, item};
    dataInterface->Control = &control;
    control.Execute(this);
  } catch (const std::exception& failure) {
    DebugWarning(failure.what());
  }
}

// Runs the operation set up by HandInterface or HandItem. The interface asks to be called again by
// setting control.Repeat; a thrown exception clears Repeat, so a failing operation is not
// repeated. Only when no repeat is asked is the interface's control cleared and the operation
// dropped.
void TModuleService::ExecuteCurrent(TExecuteControl& control) {
  if (!current_.Interface) return;
  try {
    TDataOperation operation{control, current_.Code, current_.Item};
    current_.Interface->ExecuteOperation(operation);
  } catch (const std::exception& failure) {
    control.Repeat = false;
    DebugWarning(failure.what());
  }
  // current_.Interface is checked again because the operation may have unregistered its own
  // interface, which resets current_.
  if (!control.Repeat && current_.Interface) {
    current_.Interface->Control = nullptr;
    current_ = TCurrent();
  }
}

// The answer stores the chosen type names, or marks the run cancelled, and continues the control
// only if it still waits on asked_, whether the answer comes during Execute or later.
void TModuleService::AskTypes(TExecuteControl& control, const std::string& caption, const std::string& rootCaption,
                              std::vector<TModuleCheckChoice> choices) {
  // The control waits before the question is asked: the answer may come before it returns.
  control.Wait(&asked_);
  TModuleCheckDialog::Execute(UserInterface(), caption, rootCaption, std::move(choices),
                              answerGuard_.Guard([this](std::optional<std::vector<std::string>> chosen) {
                                if (chosen) {
                                  chosenTypes_ = std::move(*chosen);
                                } else {
                                  cancelled_ = true;
                                  chosenTypes_.clear();
                                }
                                if (control_.WaitObject() == &asked_) control_.Continue(&asked_);
                              }));
}

// Every interface name starts out chosen, once even when interfaces share a name; with saveAll_
// nothing is asked and everything is saved.
void TModuleService::ChooseSaveTypes(TExecuteControl& control) {
  items_.clear();
  chosenTypes_.clear();
  std::vector<TModuleCheckChoice> choices;
  for (TDataInterface* dataInterface : interfaces_) {
    if (Contains(chosenTypes_, dataInterface->Name)) continue;
    chosenTypes_.push_back(dataInterface->Name);
    choices.push_back({dataInterface->Name, dataInterface->ImageIndex});
  }
  if (!saveAll_) AskTypes(control, "Select the data to be saved.", "Save All", std::move(choices));
}

void TModuleService::BuildSaveItems() {
  // A cancelled choice builds nothing, and then nothing is written either: writing would
  // replace the file with an empty configuration.
  if (cancelled_) return;
  // Items are built interface by interface, in registration order. A failing interface keeps the
  // items added before its failure, and the remaining interfaces still run.
  for (TDataInterface* dataInterface : interfaces_) {
    if (!Contains(chosenTypes_, dataInterface->Name)) continue;
    try {
      const int count = dataInterface->ItemCount();
      for (int i = 0; i < count; ++i) {
        items_.push_back(std::make_unique<TDataItem>());
        dataInterface->InitItem(i, *items_.back());
      }
    } catch (const std::exception& failure) {
      DebugWarning(failure.what());
    }
  }
}

// A cancelled choice writes nothing. A failed write is only logged, and the run still goes on to
// doEnd.
void TModuleService::WriteConfigurationFile() {
  if (cancelled_) return;
  try {
    WriteConfiguration(ConfigurationFileName, MakeConfiguration(items_).Get());
  } catch (const std::exception& failure) {
    DebugError(StrFormat("couldn't save file '%s' (%s)", ConfigurationFileName, failure.what()));
  }
}

// Reads every dictionary in the configuration file, collects the parameter-tree names they refer
// to and offers each interface with items in the file once. Every referenced tree must suit at
// least one loaded module, ignoring subversions when the run asked for it; otherwise the user is
// told and nothing is kept, so BuildLoadItems finds no items. A failed read likewise returns
// without asking.
void TModuleService::ReadConfigurationFile(TExecuteControl& control) {
  items_.clear();
  fileItems_.clear();
  chosenTypes_.clear();
  configurationTrees_.clear();
  compatibleTrees_.clear();
  std::vector<TRef<TSLDictionary>> dictionaries;
  try {
    dictionaries = ReadConfiguration(ConfigurationFileName);
  } catch (const std::exception& failure) {
    DebugError(StrFormat("couldn't load file '%s' (%s)", ConfigurationFileName, failure.what()));
    return;
  }
  std::vector<TModuleCheckChoice> choices;
  for (const auto& dictionary : dictionaries) {
    const std::string type = ItemType(*dictionary);
    if (type == kParametersType) {
      const std::string tree = ParameterTreeName(*dictionary);
      if (!tree.empty()) AddOnce(configurationTrees_, tree);
    }
    if (TDataInterface* dataInterface = FindDataInterface(type); dataInterface && !Contains(chosenTypes_, dataInterface->Name)) {
      chosenTypes_.push_back(dataInterface->Name);
      choices.push_back({dataInterface->Name, dataInterface->ImageIndex});
    }
  }
  // Example: with trees T1 and T2, where only T1 suits a module, compatibleTrees_ ends one shorter
  // than configurationTrees_ and the whole file is refused.
  for (const std::string& tree : configurationTrees_) {
    for (const auto& module : modules_) {
      if (TreesCompatible(tree, module->Name, ignoreSubversion_)) {
        compatibleTrees_.push_back(tree);
        break;
      }
    }
  }
  if (compatibleTrees_.size() != configurationTrees_.size()) {
    std::vector<std::string> moduleNames;
    for (const auto& module : modules_) moduleNames.push_back(module->Name);
    UserInterface().ShowMessage(IncompatibleTreesMessage(moduleNames, configurationTrees_), TMsgDlgType::mtError);
    return;
  }
  fileItems_ = std::move(dictionaries);
  if (!importAll_) AskTypes(control, "Select the data to be imported.", "Import All", std::move(choices));
}

// Takes the dictionaries kept by ReadConfigurationFile, so each file read is used once. Only the
// types the user kept are imported, in file order. A parameters item met while the controller
// program runs stops the building: items before it are still imported, while it and all later ones
// are not.
void TModuleService::BuildLoadItems() {
  std::vector<TRef<TSLDictionary>> dictionaries = std::exchange(fileItems_, {});
  if (cancelled_) return;
  for (const auto& dictionary : dictionaries) {
    const std::string type = ItemType(*dictionary);
    if (type == kParametersType && ProgramRunning()) {
      UserInterface().ShowMessage("Stop the controller before importing a parameters configuration!",
                                  TMsgDlgType::mtWarning);
      break;
    }
    TDataInterface* dataInterface = FindDataInterface(type);
    if (dataInterface && Contains(chosenTypes_, dataInterface->Name))
      items_.push_back(std::make_unique<TDataItem>(dictionary.Get()));
  }
}

// Returns false when the device has no status service or that service is not a TStatusService.
bool TModuleService::ProgramRunning() const {
  if (!Device().HasService("StatusService")) return false;
  auto* status = dynamic_cast<TStatusService*>(&Device().GetService("StatusService"));
  return status && status->IsProgramRunning();
}

// The abort callback forgets the window before closing it, so EndRun and the destructor do not
// close it again. It closes through the manager that was current when the window opened.
void TModuleService::OpenLog(const std::string& caption) {
  if (!logWindowManager_) return;
  TLogWindowManager* manager = logWindowManager_;
  logWindow_ = manager->OpenLogWindow(caption, [this, manager] {
    TLogWindow* window = logWindow_;
    logWindow_ = nullptr;
    manager->CloseLogWindow(window);
  });
}

// Each line also goes to the debug log, whether or not a window is open.
void TModuleService::LogLine(const std::string& text) {
  if (logWindow_ && logWindowManager_) logWindowManager_->AddLine(logWindow_, text);
  DebugInfo(text);
}

// Resets the run so that StartRun accepts a new one, closes the log window, and lets a client
// paused on the service provider continue before OnRunFinished reports the end.
void TModuleService::EndRun() {
  operation_ = opNone;
  step_ = 0;
  index_ = 0;
  if (logWindow_ && logWindowManager_) logWindowManager_->CloseLogWindow(logWindow_);
  logWindow_ = nullptr;
  if (provider_.State() == TServiceProvider::psPaused && provider_.CurrentClient())
    provider_.CurrentClient()->Continue();
  if (OnRunFinished) OnRunFinished(*this);
}

}  // namespace tolvek
