// The status service: the poll task, the firmware commands and the set-up script.
#include "devices/status_service.h"

#include <algorithm>
#include <cctype>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "devices/talk_service.h"
#include "devices/module_service.h"
#include "platform/debug_log.h"
#include "platform/file_paths.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/interp/sl_context.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/tasks/script_task.h"

namespace tolvek {

// The actor comes from the Talk client and stays with the service until the destructor. Its OnDone
// routes every answer to AnswersArrived. The poll task starts at once, but PollStep sends nothing
// until Start has set talk_ and the Talk service is online.
TStatusService::TStatusService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient)
    : TDeviceService(device, profile), talkClient_(talkClient), actor_(talkClient.GetActor()), provider_(this) {
  actor_->OnDone = [this](TTalkActor&) { AnswersArrived(); };
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { PollStep(task); };
  task_->Start();
}

// The poll task goes first so that no PollStep runs on a half-destroyed service.
TStatusService::~TStatusService() {
  task_.reset();
  // The set-up script frees itself and may finish later, so its callback must not reach this
  // object any more.
  if (setupTask_) setupTask_->OnFinish = nullptr;
  actor_->OnDone = nullptr;
  // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
  if (!actor_->IsBusy()) talkClient_.ReturnActor(actor_);
}

// When either partner service is missing, the service stays stopped and talk_ and module_ keep
// their previous values.
void TStatusService::Start(bool&) {
  if (State() != ssStopped) return;
  if (!NeedServices({{"TalkService", "couldn't start status service: talk service not found"},
                     {"ModuleService", "couldn't start status service: module service not found"}}))
    return;
  talk_ = &Partner<TTalkService>("TalkService");
  module_ = &Partner<TModuleService>("ModuleService");
  // Failed polls from an earlier run must not count towards clearing the status word of this one.
  errorCount_ = 0;
  SetState(ssStarted);
  Wake();
}

void TStatusService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  handled = true;
  if (name == "StatusWord") value = FormatInt(statusWord_);
  else if (name == "Ready") value = IsReady() ? "1" : "0";
  else if (name == "ProgramRunning") value = IsProgramRunning() ? "1" : "0";
  else handled = false;
}

void TStatusService::Stop(bool& wait) {
  if (State() != ssStarted) return;
  // Without talk_, PollStep sends no new request. The stop then completes either in PollStep, once
  // the actor is not busy, or in AnswersArrived, when the last pending answer arrives.
  talk_ = nullptr;
  wait = true;
  requestState_ = rsStopping;
  SetState(ssStopping);
  Wake();
}

// All three command flags are cleared first, so the latest request wins. For example, RequestStop
// after an unsent RequestStart sends only the stop. A pending set-up is not affected. While a
// request is on its way, no wake is needed, because the new command goes out on the next idle
// slice.
void TStatusService::RequestCommand(bool& flag) {
  startRequested_ = stopRequested_ = resetRequested_ = false;
  flag = true;
  if (requestState_ == rsIdle) Wake();
}

void TStatusService::RequestStart() { RequestCommand(startRequested_); }
void TStatusService::RequestStop() { RequestCommand(stopRequested_); }
void TStatusService::RequestReset() { RequestCommand(resetRequested_); }

void TStatusService::RequestSetup(const std::string& fileName, bool debug) {
  std::string extension(ExtensionPart(fileName));
  // The extension is compared in upper case, so "fw.Hx2" gives ".HX2" and is accepted.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (extension != ".H86" && extension != ".GR2" && extension != ".HX2")
    throw EError(StrFormat("%s.Setup: unknown file extension %s", ClassName(), extension));
  setupFileName_ = fileName;
  setupDebug_ = debug;
  setupRequested_ = true;
  if (requestState_ == rsIdle) Wake();
}

void TStatusService::Wake() { signal_.SetSignal(true); }

// One slice of the poll task. When idle and online, it sends the next request. A pending request
// waits for its answers.
void TStatusService::PollStep(TMxTask& task) {
  switch (requestState_) {
    case rsIdle:
      if (talk_ && talk_->Online && !SendRequest()) return;  // the next slice runs at once
      break;
    case rsStopping:
      // Nothing is on its way any more: the stop is complete.
      if (!actor_->IsBusy()) {
        requestState_ = rsIdle;
        SetState(ssStopped);
      }
      break;
    default: break;
  }
  // The signal is cleared before waiting, so the wait ends at the next Wake or after kPollInterval
  // (500).
  signal_.SetSignal(false);
  task.WaitFor(signal_, kPollInterval);
}

// Only one request goes out per call, in this priority: start, stop, reset, set-up, and otherwise
// a status poll. Without a command set, the slice simply waits as usual.
bool TStatusService::SendRequest() {
  TTalkCommandSet* commands = talk_->StandardCommands();
  if (!commands) return true;
  actor_->Clear();
  bool setup = false;
  if (startRequested_) {
    // The module service reports the program start address in decimal. An empty answer means there
    // is no executable firmware, so the start request is dropped rather than retried.
    const std::string address = module_ ? module_->GetServiceInfo("ProgramStartAddr") : "";
    if (address.empty()) {
      DebugWarning("No executable firmware found");
      startRequested_ = false;
      return false;
    }
    commands->StartProgram.AddRequest(*actor_, rtStart, static_cast<uint32_t>(ParseInt(address)));
  } else if (stopRequested_) {
    commands->StopProgram.AddRequest(*actor_, rtStop);
  } else if (resetRequested_) {
    commands->ResetDevice.AddRequest(*actor_, rtReset);
  } else if (setupRequested_) {
    setup = true;
  } else {
    commands->DeviceStatus.AddRequest(*actor_, rtStatus, 0);
  }
  // The state is set before sending, because AnswersArrived ignores answers unless a request is
  // pending. A set-up stays pending until SetupFinished runs or the set-up fails to start.
  requestState_ = rsPending;
  if (setup) StartSetup();
  else actor_->Execute();
  return true;
}

void TStatusService::AnswersArrived() {
  // An answer that arrives during a stop is not evaluated. Its arrival means nothing is on its way
  // any more, so the stop completes.
  if (requestState_ == rsStopping) {
    requestState_ = rsIdle;
    SetState(ssStopped);
    return;
  }
  if (requestState_ != rsPending) return;
  TTalkCommandSet* commands = talk_ ? talk_->StandardCommands() : nullptr;
  actor_->Reset();
  // The records are read in the order they were added. Each record's user value tells which
  // request it answers.
  const uint32_t count = actor_->GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t status = actor_->GetStatus();
    switch (actor_->GetUserValue()) {
      // The command flags are cleared whatever the record's status, so a failed command is not
      // sent again.
      case rtStart: startRequested_ = false; break;
      case rtStop: stopRequested_ = false; break;
      case rtReset: resetRequested_ = false; break;
      case rtStatus:
        if (status != 0 || !commands) {
          // Failures count up in a row. The third one clears the status word. A sequence of fail,
          // fail, success resets the count to 0 and keeps the polled word.
          if (++errorCount_ >= kMaxFailedPolls) StoreStatus(0);
        } else {
          errorCount_ = 0;
          StoreStatus(commands->DeviceStatus.GetValue(*actor_));
        }
        break;
      default: break;
    }
    if (i + 1 < count) actor_->Next();
  }
  // The service returns to idle without a wake, so the next poll follows after kPollInterval.
  requestState_ = rsIdle;
}

void TStatusService::StoreStatus(uint32_t word) {
  // An unchanged word causes no update pass.
  if (word == statusWord_) return;
  // Watching clients hear of each change once, in the update pass that the bracket requests.
  bool bracketed = false;
  // If the update bracket cannot be opened, the word still changes, but watching clients get no
  // pass for this change.
  try {
    provider_.BeginUpdate();
    bracketed = true;
  } catch (const EError&) {
  }
  statusWord_ = word;
  if (bracketed) provider_.EndOfUpdate();
}

// Builds the set-up script task: it loads kSetupScript, stores DeviceName in the top dictionary,
// and pushes the file name as the parameter. The auto-free task owns itself once started, which is
// why the unique_ptr releases it at the end. OnFinish is only set when the task is a TScriptTask.
void TStatusService::StartSetup() {
  try {
    TStorageManager* storage = TStorageManager::Current();
    if (!storage) throw EError(StrFormat("%s.Setup: no storage manager", ClassName()));
    std::unique_ptr<TScriptTaskInterface> task = storage->CreateScriptTask();
    task->SetDebug(setupDebug_);
    auto* scriptTask = dynamic_cast<TScriptTask*>(task.get());
    if (scriptTask) scriptTask->OnFinish = [this](TScriptTask&) { SetupFinished(); };
    task->LoadFile(kSetupScript);
    TSLContextImplementation* context = task->GetContext();
    CastObj<TSLDictionary>(context->Dicts().Top(0))->SetStrWithName("DeviceName", Device().Name());
    task->PushParameter(TRef<TSLString>(MakeRef<TSLString>(setupFileName_)).Get());
    task->SetAutoFree(true);
    task->Start();
    // Remembered so that the destructor can detach OnFinish.
    setupTask_ = scriptTask;
    task.release();
  } catch (const std::exception& failure) {
    // A set-up that cannot start must not leave the poll task pending for ever.
    DebugError(failure.what());
    setupRequested_ = false;
    requestState_ = rsIdle;
  }
}

// The request state changes only when pending, because Stop may already have switched it to
// stopping. The wake lets waiting commands and polls go on at once instead of after the interval.
void TStatusService::SetupFinished() {
  setupTask_ = nullptr;
  setupRequested_ = false;
  if (requestState_ == rsPending) requestState_ = rsIdle;
  Wake();
}

}  // namespace tolvek
