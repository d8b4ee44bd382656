// The main task: a state machine on the main scheduler that logs devices in (from the login
// dialog, from the AUTOLOGIN section, for the Axo configurator), waits for their services to
// start, and decides when the program ends.
#pragma once

#include <memory>
#include <string>

#include "app/main_form.h"
#include "kernel/task.h"
#include "kernel/task_control.h"

namespace tolvek {

class TDevice;
class TSLDictionary;

class TMainTask {
public:
  // Creates and starts the task.
  explicit TMainTask(TMainForm& form);
  ~TMainTask();
  TMainTask(const TMainTask&) = delete;
  TMainTask& operator=(const TMainTask&) = delete;

  TMainTaskState State() const { return state_; }
  // Wakes the task (a view closed, a login was requested, the script list changed, ...).
  void Signal() { signal_.SetSignal(true); }
  // A login request moves an idle task to `state`; answers whether it did.
  bool RequestLogin(TMainTaskState state);

  // What the Axo configurator asked for last.
  std::string AxoDeviceName;
  std::string AxoProfileName;
  std::string AxoPortName;

private:
  void Slice(TMxTask& task);
  void Startup();
  void Idle(TMxTask& task);
  void ServerMode(TMxTask& task);
  // The three login states: create the device their way, then start its services.
  void Login();
  TDevice& CreateDialogDevice();
  TDevice& CreateAutoLoginDevice();
  TDevice& CreateAxoDevice();
  void CompleteLogin(TDevice& device);
  void WaitDevice(TMxTask& task);
  void Wait(TMxTask& task);
  void HandOverLoginSection();

  TMainForm& form_;
  TMainTaskState state_ = TMainTaskState::Startup;
  TMxSignal signal_;
  TDevice* loggingIn_ = nullptr;
  std::unique_ptr<TMxTask> task_;
};

}  // namespace tolvek
