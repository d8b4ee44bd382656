/*
 * Runs the program's top-level state machine as a task on the main scheduler. Each slice
 * dispatches on state_: Startup picks the first state from the command-line mode, and the three
 * login states build a device and start its services. WaitDevice then polls that device until it
 * is started or has failed, and Idle either ends the program or sleeps. Signal wakes a sleeping
 * slice, and every wait clears the signal before it blocks on it.
 */
#include "app/main_task.h"

#include "app/main_window_host.h"
#include "app/system_assembly.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/model_item.h"
#include "kernel/error_report.h"
#include "platform/debug_log.h"
#include "script/sl_dictionary.h"
#include "script/tasks/script_task_manager.h"

namespace tolvek {

TMainTask::TMainTask(TMainForm& form) : form_(form), task_(std::make_unique<TMxTask>()) {
  // The lambda captures this, so slices read this object's state; the destructor frees task_
  // explicitly.
  task_->OnExecute = [this](TMxTask& task) { Slice(task); };
  task_->Start();
}

TMainTask::~TMainTask() { task_.reset(); }

bool TMainTask::RequestLogin(TMainTaskState state) {
  // Only an idle task accepts a login; during start-up, server mode, another login or the wait for
  // a device the request is refused with false.
  if (state_ != TMainTaskState::Idle) return false;
  state_ = state;
  // Wakes the Idle wait so the next slice runs Login.
  Signal();
  return true;
}

void TMainTask::Slice(TMxTask& task) {
  try {
    switch (state_) {
      case TMainTaskState::Startup: Startup(); break;
      case TMainTaskState::Idle: Idle(task); break;
      case TMainTaskState::ServerMode: ServerMode(task); break;
      // All three login states share Login, which tells them apart by state_ again.
      case TMainTaskState::DialogLogin:
      case TMainTaskState::AutoLogin:
      case TMainTaskState::AxoLogin: Login(); break;
      case TMainTaskState::WaitDevice: WaitDevice(task); break;
    }
  } catch (const std::exception& e) {
    // Without its main task nothing would ever end the program: report as the scheduler
    // would, then end it.
    MxReportError("Unhandled Exception in Task", e.what());
    task.Stop();
    form_.SystemFailed(e.what());
  }
}

void TMainTask::HandOverLoginSection() {
  form_.loginDialog_.Fill(*form_.config_.ProgramRegistry.GetDirKey("Login"));
}

void TMainTask::Startup() {
  // Every case moves on from Startup; client and server also start the remote gateway, and server
  // mode skips the login dialog.
  switch (form_.commandLine_.Mode) {
    case TProgramMode::pmClient:
      DebugInfo("Started as CLIENT");
      form_.StartRemoteGateway();
      HandOverLoginSection();
      state_ = TMainTaskState::Idle;
      break;
    case TProgramMode::pmServer:
      DebugInfo("Started as SERVER");
      form_.StartRemoteGateway();
      state_ = TMainTaskState::ServerMode;
      break;
    case TProgramMode::pmDevelop:
      DebugInfo("Started as DEVELOP");
      HandOverLoginSection();
      state_ = TMainTaskState::Idle;
      break;
    case TProgramMode::pmNormal: {
      HandOverLoginSection();
      TSLDictionary& autoLogin = *form_.config_.AutoLogin;
      // Logs in automatically only when AUTOLOGIN has the key Auto and it is true; otherwise the
      // task idles until a login is requested.
      const bool automatic = autoLogin.Known("Auto") && autoLogin.GetBoolWithName("Auto");
      state_ = automatic ? TMainTaskState::AutoLogin : TMainTaskState::Idle;
      break;
    }
  }
}

void TMainTask::Idle(TMxTask& task) {
  // With -NoForm the program ends once all start-up steps are done and no script task is busy;
  // with windows it ends when the last view has closed.
  const bool noForm = form_.commandLine_.HasSwitch("NoForm");
  if (noForm) {
    if (form_.startupStepsDone_ == form_.startupStepsExpected_ &&
        TScriptTaskManager::Instance().BusyCount() == 0) {
      form_.Close();
      return;
    }
  } else if (form_.viewList_.empty()) {
    form_.Close();
    return;
  }
  // Otherwise sleeps until signalled (a view closed, a script changed) and checks again.
  Wait(task);
}

void TMainTask::ServerMode(TMxTask& task) {
  // Server mode stays in this state: each wakeup shows the main window again and sleeps.
  form_.host_.ShowMainWindow("Server");
  Wait(task);
}

void TMainTask::Wait(TMxTask& task) {
  // Clears the signal first so an earlier wake does not end this wait at once; 2147483647 is the
  // largest 32-bit signed value.
  signal_.SetSignal(false);
  task.WaitFor(signal_, 2147483647);
}

void TMainTask::Login() {
  try {
    // DialogLogin takes the dialog's result, AutoLogin the AUTOLOGIN section, and AxoLogin the Axo
    // fields.
    TDevice& device = state_ == TMainTaskState::DialogLogin ? CreateDialogDevice()
                      : state_ == TMainTaskState::AutoLogin ? CreateAutoLoginDevice()
                                                            : CreateAxoDevice();
    CompleteLogin(device);
  } catch (const std::exception& e) {
    // A device already created stays in the device manager.
    DebugError(e.what());
    loggingIn_ = nullptr;
    state_ = TMainTaskState::Idle;
  }
}

TDevice& TMainTask::CreateDialogDevice() {
  const TDeviceLoginDialog::TResult& login = form_.loginDialog_.Result();
  TDevice& device = form_.DeviceManager().CreateDevice(login.DeviceName, login.ProfileName);
  device.SetDeviceVar("PortName", login.PortName);
  device.SetDeviceVar("DeviceType", login.DeviceTypeName);
  device.SetDeviceVar("DefaultTolvek", login.DefaultTolvek);
  // The typed user name plays no part: the password alone makes a developer.
  device.SetDeviceVar("UserName", login.Password == TMainForm::kDeveloperPassword ? "DEVELOPER" : "USER");
  // The caption gets " offline" when no port was chosen, else " on " and the port, e.g. "Box" with
  // COM2 gives "Box on COM2".
  device.TreeItem().SetCaption(login.DeviceCaption +
                               (login.PortName.empty() ? " offline" : " on " + login.PortName));
  return device;
}

TDevice& TMainTask::CreateAutoLoginDevice() {
  TSLDictionary& autoLogin = *form_.config_.AutoLogin;
  TDevice& device = form_.DeviceManager().CreateDevice("Box1", autoLogin.GetStrWithName("Profile"));
  // The caption reads the port back from the device, so without ComPort it shows any PortName the
  // device already held, or "offline" when empty.
  if (autoLogin.Known("ComPort")) device.SetDeviceVar("PortName", autoLogin.GetStrWithName("ComPort"));
  device.SetDeviceVar("UserName", "USER");
  const std::string port = device.GetDeviceVar("PortName");
  device.TreeItem().SetCaption(port.empty() ? "Box1 offline" : "Box1 on " + port);
  return device;
}

TDevice& TMainTask::CreateAxoDevice() {
  // Uses the Axo fields as last set before RequestLogin(AxoLogin).
  TDevice& device = form_.DeviceManager().CreateDevice(AxoDeviceName, AxoProfileName);
  device.SetDeviceVar("PortName", AxoPortName);
  device.SetDeviceVar("UserName", "USER");
  return device;
}

void TMainTask::CompleteLogin(TDevice& device) {
  device.CreateServices();
  // loggingIn_ and the state are set before the services start, so even a callback made during
  // StartupServices finds its match.
  loggingIn_ = &device;
  state_ = TMainTaskState::WaitDevice;
  device.StartupServices([this](TDevice& started) {
    // Callbacks for any other device are ignored.
    if (&started == loggingIn_) Signal();
  });
}

void TMainTask::WaitDevice(TMxTask& task) {
  // Polled after each signal: dsStarted finishes the login, dsError deletes the device, and any
  // other state keeps waiting.
  const uint8_t deviceState = loggingIn_->DeviceState();
  if (deviceState == dsStarted) {
    loggingIn_ = nullptr;
    state_ = TMainTaskState::Idle;
  } else if (deviceState == dsError) {
    // Cleared before DeleteDevice so a callback made during the deletion no longer matches.
    TDevice* failed = loggingIn_;
    loggingIn_ = nullptr;
    form_.DeviceManager().DeleteDevice(failed);
    state_ = TMainTaskState::Idle;
  } else {
    Wait(task);
  }
}

}  // namespace tolvek
