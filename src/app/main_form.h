// The program's spine: the hidden main window's logic. Its construction builds the whole
// system in one fixed order (registries, debug log, storage manager and script classes, command
// line and configuration, kernel, the system assembly, unit system, main task), queues the
// start options, and keeps the lists of open views and debug windows. The main task logs
// devices in and closes the main window (which ends the program) when the last view closed,
// or, without windows, when the start-up scripts are done. Windows reach it through the
// TMainWindowHost and TViewHost ports, so the same code runs with Qt and without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "app/device_login.h"
#include "app/menu_list.h"
#include "runtime/startup_configuration.h"

namespace tolvek {

class TCommPortManager;
class TDebugManager;
class TDebugOutputTarget;
class TDeviceManager;
class THostedWindow;
class THousekeepingTask;
class TListedWindow;
class TLogWindowManager;
class TMainTask;
class TMainWindowHost;
class TMxRemoteNode;
class TMxRemoteServer;
class TMxScheduler;
class TObjectRegistryManager;
class TScriptHostSystem;
class TServiceClientPool;
class TScriptTask;
class TStorageManager;
class TSystemAssembly;
class TTalkInterfaceFactoryImplementation;
class TTaskQueue;
class TUnitManager;

// Main task states, with their stored values.
enum class TMainTaskState : uint8_t {
  Startup = 0,
  Idle = 1,
  ServerMode = 2,
  DialogLogin = 3,
  AutoLogin = 4,
  WaitDevice = 5,
  AxoLogin = 7,
};

class TMainForm {
public:
  // The developer password of the login dialog (compared exactly).
  static constexpr const char* kDeveloperPassword = "fenwobic";
  // The debug windows entered in the debug menu, in this order.
  static const std::vector<std::string>& DebugWindowCaptions();
  // Exit statuses of the program: a start-up script failed; the system could not be built or
  // its main task stopped.
  static constexpr int kExitScriptFailed = 1;
  static constexpr int kExitSystemFailed = 2;

  // Builds the system (the assembly) with the command-line arguments (without the program
  // name). A failure shows its text in a message box and passes on; what was built is freed.
  TMainForm(const std::vector<std::string>& args, TMainWindowHost& host);
  // Frees the system in reverse order. Devices still logged in are not stopped.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Views: top-level windows such as device tree windows and log windows. The program runs
  // while one is listed (with windows).
  void AddView(TListedWindow& window);
  void RemoveView(TListedWindow& window);
  const std::vector<TListedWindow*>& ViewList() const { return viewList_; }
  TMenuList& WindowMenuList() { return windowMenuList_; }
  TMenuList& DebugMenuList() { return debugMenuList_; }

  // A deferred call, run in a slice of the task queue's task.
  void QueueCall(int32_t argument, std::function<void(int32_t argument)> callback);

  // Opens a further device tree window through the view host (nothing without one).
  void OpenDeviceTreeWindow();

  // The login action of a device tree window: only while the main task is idle and no login
  // dialog is open, proposes "BOX" + n, shows the login dialog and, on OK, logs the device in.
  void RequestDeviceLogin();
  // The Axo configurator's login: stores profile and port; only while idle starts the login.
  void RequestAxoLogin(const std::string& profileName, const std::string& portName);
  // The name the next login proposes: "BOX" + n, n from the device count + 1 upwards past
  // names in use.
  std::string ProposedDeviceName() const;

  // Starts a script file as a self-freeing script task (under the debugger when asked). A
  // failure to load or start is shown in a message box.
  void RunScriptFile(const std::string& fileName, bool debug);

  // The close handler of the main window: writes ViewConfig.ini when language or unit system
  // changed, then ends the main loop. Called by the main task's end check.
  void Close();
  bool Closed() const { return closed_; }
  // 0, or kExitScriptFailed / kExitSystemFailed.
  int ExitStatus() const { return exitStatus_; }

  TMainTaskState State() const;
  const TCommandLine& CommandLine() const { return commandLine_; }
  TStartupConfiguration& Configuration() { return config_; }
  TStorageManager& Storage() { return *storage_; }
  TDebugManager& DebugManager() { return *debugManager_; }
  // The serial ports opened directly (the terminal window, the "Comm" script class).
  TCommPortManager& CommPortManager() { return *commPortManager_; }
  TLogWindowManager& LogWindowManager() { return *logWindowManager_; }
  // The process's pool of single-turn service clients (views and script classes take theirs here).
  TServiceClientPool& ServiceClientPool() { return *serviceClientPool_; }
  TObjectRegistryManager& ObjectRegistry() { return *objectRegistry_; }
  TSystemAssembly& Assembly() { return *assembly_; }
  TDeviceManager& DeviceManager();
  TUnitManager& UnitManager();
  TDeviceLoginDialog& LoginDialog() { return loginDialog_; }
  TMainWindowHost& Host() { return host_; }
  const std::string& AxoLanguage() const { return axoLanguage_; }

private:
  // Frees the system in its order; safe on a partly built form and when called twice.
  void TearDown();
  friend class TMainTask;

  void Build(const std::vector<std::string>& args);
  void ReadConfiguration();
  void StartRemoteGateway();
  void ApplyViewConfig();
  void QueueStartOptions();
  void EnterDebugWindows();
  void StartupScriptStep();
  void ScriptSwitchStep();
  // Starts a self-freeing script task; a failure is shown and answered with false.
  bool StartScriptTask(const std::string& fileName, bool debug, std::function<void(TScriptTask& task)> onFinish);
  // Runs a start-up script like RunScriptFile and remembers whether it failed.
  void RunStartupScript(const std::string& fileName, bool debug);
  void StartupScriptDone();
  bool ViewConfigChanged();
  void SystemFailed(const std::string& message);

  TMainWindowHost& host_;
  // In creation order; freed in reverse.
  std::unique_ptr<TObjectRegistryManager> objectRegistry_;
  std::unique_ptr<TDebugManager> debugManager_;
  std::unique_ptr<TDebugOutputTarget> debugTarget_;
  std::unique_ptr<TLogWindowManager> logWindowManager_;
  std::unique_ptr<TStorageManager> storage_;
  std::unique_ptr<TScriptHostSystem> scriptHostSystem_;
  TCommandLine commandLine_;
  std::unique_ptr<TCommPortManager> commPortManager_;
  TStartupConfiguration config_;
  std::unique_ptr<TMxScheduler> mainScheduler_;
  std::unique_ptr<TServiceClientPool> serviceClientPool_;
  std::unique_ptr<TTaskQueue> taskQueue_;
  std::unique_ptr<TSystemAssembly> assembly_;
  std::unique_ptr<TTalkInterfaceFactoryImplementation> talkInterfaceFactory_;
  std::unique_ptr<TMxRemoteNode> remoteNode_;
  std::unique_ptr<TMxRemoteServer> remoteServer_;
  std::unique_ptr<TMainTask> mainTask_;
  std::unique_ptr<THousekeepingTask> housekeepingTask_;

  std::vector<TListedWindow*> viewList_;
  TMenuList windowMenuList_{true, true};
  TMenuList debugMenuList_{false, false};
  std::vector<THostedWindow*> debugWindows_;
  TDeviceLoginDialog loginDialog_;
  bool loginDialogOpen_ = false;
  std::string axoLanguage_ = "English";
  std::function<void(uint16_t, const std::string&)> channelWriter_;
  int startupStepsExpected_ = 0;
  int startupStepsDone_ = 0;
  bool closed_ = false;
  int exitStatus_ = 0;
};

}  // namespace tolvek
