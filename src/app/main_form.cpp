// The assembly in its fixed order, the start options, the view lists and the program end.
#include "app/main_form.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "runtime/debug_file_target.h"
#include "runtime/debug_manager.h"
#include "runtime/installation.h"
#include "devices/log_window_manager.h"
#include "app/main_task.h"
#include "app/main_window_host.h"
#include "runtime/object_registry.h"
#include "app/system_assembly.h"
#include "app/task_queue.h"
#include "comm/comm_port_manager.h"
#include "comm/remote_node.h"
#include "comm/remote_server.h"
#include "comm/service_client_pool.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "devices/device_manager.h"
#include "devices/module_service.h"
#include "devices/unit_manager.h"
#include "devices/view_host.h"
#include "kernel/buffer.h"
#include "kernel/error_report.h"
#include "kernel/message.h"
#include "kernel/message_dispatcher.h"
#include "kernel/scheduler.h"
#include "platform/debug_log.h"
#include "platform/file_paths.h"
#include "platform/serial_device.h"
#include "platform/user_interface.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/tasks/housekeeping_task.h"
#include "script/tasks/script_task.h"
#include "script/tasks/script_task_manager.h"
#include "scripthost/plugin_script_class.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"
#include "scripthost/talk_interface_factory.h"

namespace tolvek {

namespace {

// The gateway's TCP port; TOLVEK_GATEWAY_PORT moves it (two test runs on one machine).
std::string GatewayPort() {
  const char* port = std::getenv("TOLVEK_GATEWAY_PORT");
  return port && *port ? port : "8000";
}

// The start-up script: the executable's name with ".sct", in the installation directory.
std::string DefaultStartupScript() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return InstallDir() + (error ? std::string("tolvek") : exe.stem().string()) + ".sct";
}

}  // namespace

const std::vector<std::string>& TMainForm::DebugWindowCaptions() {
  static const std::vector<std::string> captions = {
      "&Debug Window", "&Test Window",  "&Loader Demo",         "&Info Window",
      "&Unit Window",  "&Comm Window",  "&Script task manager"};
  return captions;
}

TMainForm::TMainForm(const std::vector<std::string>& args, TMainWindowHost& host) : host_(host) {
  try {
    Build(args);
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
    // A constructor that throws gets no destructor call: the members would go in declaration
    // order, the scheduler before the debug log's task that runs on it.
    TearDown();
    throw;
  }
}

TMainForm::~TMainForm() { TearDown(); }

void TMainForm::TearDown() {
  MxSetErrorHandler(nullptr);
  TScriptTaskManager::Instance().RemoveListener(this);
  housekeepingTask_.reset();
  mainTask_.reset();
  remoteServer_.reset();
  remoteNode_.reset();
  talkInterfaceFactory_.reset();
  for (THostedWindow* window : debugWindows_) debugMenuList_.Remove(window);
  // Ended script tasks wait in the pool with their objects, which hold actors of the Talk
  // client and references to devices: they go before the system they use.
  TRefObjManager::Instance().ReleasePool();
  if (scriptHostSystem_) {
    scriptHostSystem_->SetDeviceManager(nullptr);
    scriptHostSystem_->SetTalkServer(nullptr);
    scriptHostSystem_->SetTalkClient(nullptr);
    scriptHostSystem_->SetServiceClientPool(nullptr);
    scriptHostSystem_->SetCommPortManager(nullptr);
  }
  // Pooled clients disconnect from their providers, which the devices own.
  serviceClientPool_.reset();
  assembly_.reset();
  taskQueue_.reset();
  logWindowManager_.reset();
  storage_.reset();
  TRefObjManager::Instance().ReleasePool();
  // Script "Comm" objects hold drivers of the comm port manager: it goes after them.
  commPortManager_.reset();
  // The debug log's delivery task runs on the main scheduler: it goes first.
  debugManager_.reset();
  mainScheduler_.reset();
}

void TMainForm::Build(const std::vector<std::string>& args) {
  // 1-2: registry, debug log and log windows.
  objectRegistry_ = std::make_unique<TObjectRegistryManager>();
  debugManager_ = std::make_unique<TDebugManager>();
  objectRegistry_->RegisterObject(debugManager_.get(), "DebugManager", "TDebugManager", 1, 0);
  debugManager_->Subscribe(2, [this](const TDebugWriter& writer) { channelWriter_ = writer; }, this);
  debugManager_->EnableChannel(2);
  logWindowManager_ = std::make_unique<TLogWindowManager>(host_.LogWindowFactory());
  logWindowManager_->OnWindowOpened = [this](TLogWindow* window) { AddView(*window); };
  logWindowManager_->OnWindowClosed = [this](TLogWindow* window) { RemoveView(*window); };

  // 3-6: script values, storage and the script classes, before anything is read.
  TRefObjManager::Instance();
  storage_ = std::make_unique<TStorageManager>();
  objectRegistry_->RegisterObject(storage_.get(), "StorageManager", "TStorageManager", 1, 0);
  InstallStorage(*storage_, InstallDir());
  scriptHostSystem_ = std::make_unique<TScriptHostSystem>();
  AnnounceScriptClasses(*storage_, *scriptHostSystem_);
  AddLoadClassProcedure(*storage_);

  // 7: the task list wakes an idle main task (the end check).
  TScriptTaskManager::Instance().AddListener(this, [this](TScriptTaskManager&) {
    if (mainTask_ && mainTask_->State() == TMainTaskState::Idle) mainTask_->Signal();
  });

  // 8-12: command line and configuration.
  commandLine_ = ParseCommandLine(args, UserInterface());
  // The log file keeps every line also after the debug window has taken the log over.
  debugTarget_ = HeadlessDebugTarget(commandLine_.SwitchValue("DebugLog"));
  debugManager_->SetFileTarget(debugTarget_.get());
  commPortManager_ = std::make_unique<TCommPortManager>();
  scriptHostSystem_->SetCommPortManager(commPortManager_.get());
  ReadConfiguration();

  // 13-15: kernel, the service client pool, lists and the task queue.
  mainScheduler_ = std::make_unique<TMxScheduler>(&host_.MainLoop());
  objectRegistry_->RegisterObject(mainScheduler_.get(), "MainScheduler", "MxScheduler", 1, 0);
  debugManager_->DeliverOn(*mainScheduler_);
  MxSetErrorHandler([](const std::string& caption, const std::string& message) {
    DebugError(caption + ": " + message);
    UserInterface().ShowMessage(caption + ": " + message, TMsgDlgType::mtError);
  });
  MxBufferSegmentPool();
  MxMessagePool();
  MxMessageDispatcher();
  serviceClientPool_ = std::make_unique<TServiceClientPool>();
  scriptHostSystem_->SetServiceClientPool(serviceClientPool_.get());
  taskQueue_ = std::make_unique<TTaskQueue>();
  taskQueue_->OnError = [](const std::string& message) { UserInterface().ShowError(message); };

  // 16: the system assembly, then what scripts reach through it.
  assembly_ = std::make_unique<TSystemAssembly>(commandLine_, config_.ProgramRegistry, logWindowManager_.get());
  scriptHostSystem_->SetDeviceManager(&assembly_->DeviceManager());
  scriptHostSystem_->SetTalkServer(&assembly_->TalkServer());
  scriptHostSystem_->SetTalkClient(&assembly_->TalkClient());
  talkInterfaceFactory_ = std::make_unique<TTalkInterfaceFactoryImplementation>(*scriptHostSystem_);
  objectRegistry_->RegisterObject(talkInterfaceFactory_.get(), "TalkInterfaceFactory",
                                  "TalkInterfaceFactory", 1, 0);

  // 17-18: language and unit system of the last run.
  ApplyViewConfig();

  // 19-20: the main task, the pool drain and the start options.
  mainTask_ = std::make_unique<TMainTask>(*this);
  housekeepingTask_ = std::make_unique<THousekeepingTask>();
  QueueStartOptions();
}

void TMainForm::ReadConfiguration() {
  ReadStartupConfiguration(*storage_, commandLine_, InstallDir(), config_);
  // Port names of the configuration's map (the environment still wins, see the serial layer).
  TSLDictionary* communication = dynamic_cast<TSLDictionary*>(config_.ProgramRegistry.GetKey("COMMUNICATION"));
  if (communication && communication->Known("PortMap")) {
    TSLDictionary& map = *CastObj<TSLDictionary>(communication->GetObjWithName("PortMap"));
    TPortMap portMap;
    for (int32_t i = 0; i < map.GetCount(); ++i)
      portMap[map.GetNameAtIndex(i)] = CastObj<TSLString>(map.GetObjAtIndex(i))->GetText();
    SetSerialPortMap(portMap);
  }
}

void TMainForm::ApplyViewConfig() {
  TSLDictionary& viewConfig = *config_.ViewConfig;
  if (viewConfig.Known("Language")) axoLanguage_ = viewConfig.GetStrWithName("Language");
  UnitManager().SetUnitSystem(kDefaultUnitSystem);
  if (viewConfig.Known("UnitSystem"))
    UnitManager().SetUnitSystem(UnitSystemFromID(viewConfig.GetStrWithName("UnitSystem")));
}

void TMainForm::StartRemoteGateway() {
  if (commandLine_.Mode == TProgramMode::pmClient) {
    TBasicTalkService::SetNetworkClient(true);
    remoteNode_ = std::make_unique<TMxRemoteNode>();
    remoteNode_->ServeOnMainThread(host_.MainLoop());
    remoteNode_->Connect(commandLine_.ServerAddress, GatewayPort(), TBasicTalkService::kNetworkClientDomain);
    return;
  }
  for (THostedWindow* window : debugWindows_)
    if (window->Caption() == DebugWindowCaptions().front()) window->Show();
  std::vector<std::string> allow;
  TSLDictionary* communication = dynamic_cast<TSLDictionary*>(config_.ProgramRegistry.GetKey("COMMUNICATION"));
  if (communication && communication->Known("ServerAllow")) {
    TSLArray& list = *CastObj<TSLArray>(communication->GetObjWithName("ServerAllow"));
    for (int32_t i = 0; i < list.GetCount(); ++i) allow.push_back(CastObj<TSLString>(list.GetObjAtIndex(i))->GetText());
  }
  remoteServer_ = std::make_unique<TMxRemoteServer>(&assembly_->TalkServer().ThreadManager());
  remoteServer_->Listen(GatewayPort(), 100, std::move(allow));
}

TDeviceManager& TMainForm::DeviceManager() { return assembly_->DeviceManager(); }
TUnitManager& TMainForm::UnitManager() { return assembly_->UnitManager(); }
TMainTaskState TMainForm::State() const { return mainTask_->State(); }

// ---- views ----

void TMainForm::AddView(TListedWindow& window) {
  viewList_.push_back(&window);
  windowMenuList_.Add(window.Caption(), &window);
}

void TMainForm::RemoveView(TListedWindow& window) {
  auto it = std::find(viewList_.begin(), viewList_.end(), &window);
  if (it != viewList_.end()) {
    viewList_.erase(it);
    if (mainTask_) mainTask_->Signal();
  }
  windowMenuList_.Remove(&window);
}

void TMainForm::QueueCall(int32_t argument, std::function<void(int32_t)> callback) {
  taskQueue_->QueueCall(argument, std::move(callback));
}

void TMainForm::OpenDeviceTreeWindow() {
  TViewHost* viewHost = ViewHost();
  if (!viewHost) return;
  THostedWindow* window = viewHost->OpenDeviceTreeWindow(DeviceManager().TreeModel());
  if (!window) return;
  AddView(*window);
  window->OnClosed = [this](THostedWindow& closed) { RemoveView(closed); };
  TSLDictionary& viewInfo = *config_.ViewInfo;
  if (viewInfo.Known("TolvekCaption")) window->SetCaption(viewInfo.GetStrWithName("TolvekCaption"));
  if (viewInfo.Known("IconFile") && FileExists(viewInfo.GetStrWithName("IconFile")))
    host_.SetApplicationIcon(NativePath(viewInfo.GetStrWithName("IconFile")));
  window->Show();
}

// ---- logins ----

std::string TMainForm::ProposedDeviceName() const {
  TDeviceManager& devices = assembly_->DeviceManager();
  int n = devices.DeviceCount() + 1;
  while (devices.DeviceExists("BOX" + std::to_string(n))) ++n;
  return "BOX" + std::to_string(n);
}

void TMainForm::RequestDeviceLogin() {
  // The dialog does not block the main loop, so a second request can come while it is open.
  if (mainTask_->State() != TMainTaskState::Idle || loginDialogOpen_ || !loginDialog_.Filled()) return;
  loginDialog_.Prepare(ProposedDeviceName());
  loginDialogOpen_ = true;
  host_.ShowLoginDialog(loginDialog_, [this](bool ok) {
    loginDialogOpen_ = false;
    if (!ok || !mainTask_->RequestLogin(TMainTaskState::DialogLogin)) mainTask_->Signal();
  });
}

void TMainForm::RequestAxoLogin(const std::string& profileName, const std::string& portName) {
  mainTask_->AxoProfileName = profileName;
  mainTask_->AxoPortName = portName;
  if (mainTask_->State() != TMainTaskState::Idle) return;
  mainTask_->AxoDeviceName = ProposedDeviceName();
  mainTask_->RequestLogin(TMainTaskState::AxoLogin);
}

// ---- scripts ----

void TMainForm::RunScriptFile(const std::string& fileName, bool debug) {
  StartScriptTask(fileName, debug, nullptr);
}

bool TMainForm::StartScriptTask(const std::string& fileName, bool debug,
                                std::function<void(TScriptTask& task)> onFinish) {
  std::unique_ptr<TScriptTaskInterface> task;
  try {
    task = storage_->CreateScriptTask();
    if (auto* scriptTask = dynamic_cast<TScriptTask*>(task.get()); scriptTask && onFinish)
      scriptTask->OnFinish = std::move(onFinish);
    task->SetDebug(debug);
    task->LoadFile(fileName);
    task->SetAutoFree(true);
    task->Start();
    task.release();  // frees itself when it ends
    return true;
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
    return false;
  }
}

void TMainForm::QueueStartOptions() {
  QueueCall(0, [this](int32_t) { EnterDebugWindows(); });
  if (!commandLine_.HasSwitch("NoForm") && config_.ViewInfo->Known("Name")) {
    // The configurator's windows are not part of this version: its configurations still get a
    // window to work in (and a program that does not end at once for want of a view).
    if (config_.ViewInfo->GetStrWithName("Name") == "Axo") {
      DebugWarning("the Axo configurator window is not available in this version");
      QueueCall(0, [](int32_t) {
        UserInterface().ShowMessage(
            "The Axo configurator is not available in this version; the device tree window is opened instead.",
            TMsgDlgType::mtInformation);
      });
    }
    QueueCall(0, [this](int32_t) { OpenDeviceTreeWindow(); });
  }
  startupStepsExpected_ = (commandLine_.HasSwitch("Script") ? 1 : 0) + (commandLine_.HasSwitch("NoAuto") ? 0 : 1);
  if (!commandLine_.HasSwitch("NoAuto")) QueueCall(0, [this](int32_t) { StartupScriptStep(); });
  QueueCall(0, [this](int32_t) { ScriptSwitchStep(); });
}

void TMainForm::EnterDebugWindows() {
  TViewHost* viewHost = ViewHost();
  if (!viewHost) return;
  for (const std::string& caption : DebugWindowCaptions())
    if (THostedWindow* window = viewHost->OpenWindow(caption)) {
      debugWindows_.push_back(window);
      debugMenuList_.Add(caption, window);
    }
}

void TMainForm::StartupScriptStep() {
  const std::string script = DefaultStartupScript();
  if (FileExists(script)) RunStartupScript(script, false);
  StartupScriptDone();
}

void TMainForm::ScriptSwitchStep() {
  if (!commandLine_.HasSwitch("Script")) return;
  std::error_code error;
  const std::filesystem::path script = std::filesystem::absolute(NativePath(commandLine_.SwitchValue("Script")), error);
  if (!error) {
    std::filesystem::current_path(script.parent_path(), error);
    if (FileExists(script.string())) {
      RunStartupScript(script.string(), commandLine_.HasSwitch("Debug"));
    } else {
      // Automation must learn that its script never ran.
      DebugError("script file '" + script.string() + "' not found");
      std::fprintf(stderr, "script file '%s' not found\n", script.string().c_str());
      exitStatus_ = kExitScriptFailed;
    }
  }
  StartupScriptDone();
}

void TMainForm::RunStartupScript(const std::string& fileName, bool debug) {
  const bool started = StartScriptTask(fileName, debug, [this](TScriptTask& finished) {
    if (!finished.GetFailed()) return;
    exitStatus_ = kExitScriptFailed;
    if (commandLine_.HasSwitch("NoForm")) std::fprintf(stderr, "%s\n", finished.GetErrorText().c_str());
  });
  if (!started) exitStatus_ = kExitScriptFailed;
}

void TMainForm::StartupScriptDone() {
  ++startupStepsDone_;
  // The end check runs again now, also when the step found no script to run.
  mainTask_->Signal();
}

// ---- program end ----

bool TMainForm::ViewConfigChanged() {
  TSLDictionary& viewConfig = *config_.ViewConfig;
  if (!viewConfig.Known("Language") || !viewConfig.Known("UnitSystem")) return true;
  return viewConfig.GetStrWithName("Language") != axoLanguage_ ||
         UnitSystemFromID(viewConfig.GetStrWithName("UnitSystem")) != UnitManager().UnitSystem();
}

void TMainForm::Close() {
  if (closed_) return;
  closed_ = true;
  try {
    if (ViewConfigChanged()) {
      TSLDictionary& viewConfig = *config_.ViewConfig;
      const std::string unitSystem = UnitSystemID(UnitManager().UnitSystem());
      // Missing keys are created, so the close never fails on an old file.
      for (const auto& [key, value] : {std::pair<const char*, std::string>{"Language", axoLanguage_},
                                       std::pair<const char*, std::string>{"UnitSystem", unitSystem}}) {
        if (viewConfig.Known(key)) config_.ViewRegistry.SetStringKey(std::string("ViewConfig\\") + key, value);
        else viewConfig.AddObject(key, MakeRef<TSLString>(value).Get());
      }
      const std::string name = RewritableFileName(config_.InstallDir, "ViewConfig.ini");
      const std::string file = NativePath(name);
      struct stat status {};
      if (::stat(file.c_str(), &status) == 0 && !(status.st_mode & S_IWUSR))
        ::chmod(file.c_str(), status.st_mode | S_IWUSR);
      config_.ViewRegistry.SaveToStorage(*storage_, name);
    }
  } catch (const std::exception& e) {
    // The program still ends; the settings of this run are lost, and the user is told.
    UserInterface().ShowError(e.what());
  }
  host_.EndMainLoop();
}

void TMainForm::SystemFailed(const std::string& message) {
  DebugError(message);
  exitStatus_ = kExitSystemFailed;
  closed_ = true;
  host_.EndMainLoop();
}

}  // namespace tolvek
