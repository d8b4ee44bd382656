// The loader service: clients' turns, the work states and the plug-ins.
#include "loader/loader_service.h"

#include <algorithm>

#include "comm/talk_client.h"
#include "devices/talk_service.h"
#include "loader/memory_plugins.h"
#include "loader/talk_command_plugin.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

struct TPluginRow {
  const char* Name;
  uint8_t WriteKind;  // 0: not a writer
  bool Reader;
};

// The plug-ins every started service offers; "TalkCommand" is the row with neither kind.
constexpr TPluginRow kPluginRows[] = {
    {"WriteMemory", 0x31, false},
    {"WriteFlash", 0x32, false},
    {"WriteFlashEnc", 0x37, false},
    {"ReadMemory", 0, true},
    {"TalkCommand", 0, false},
};

}  // namespace

TLoaderService::TLoaderService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient)
    : TDeviceService(device, profile), talkClient_(talkClient) {
  // Each time the task runs it calls WorkSlice; Wake sets the signal it waits on.
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { WorkSlice(task); };
  task_->Start();
}

// The task goes first, before the clients and plug-ins its slices use; the clients are left
// without a service and marked disconnected.
TLoaderService::~TLoaderService() {
  task_.reset();
  for (TLoaderClient* client : clients_) {
    client->service_ = nullptr;
    client->state_ = TLoaderClient::csDisconnected;
  }
  plugin_ = nullptr;
  plugins_.clear();
}

void TLoaderService::Start(bool&) {
  // Start acts only from the stopped state; if the Talk service is missing, NeedServices fails and
  // the service stays stopped.
  if (State() != ssStopped) return;
  if (!NeedServices({{"TalkService", "couldn't start loader service: talk service not found"}})) return;
  SetState(ssStarting);
  talk_ = &Partner<TTalkService>("TalkService");
  // With the Talk service offline no plug-ins are made, and SetCurrentPlugin then raises "not
  // found" for every name.
  if (talk_->Online) CreatePlugins();
  SetState(ssStarted);
}

// plugin_ is cleared first because it points into plugins_, which is about to be emptied.
void TLoaderService::CreatePlugins() {
  plugin_ = nullptr;
  plugins_.clear();
  for (const TPluginRow& row : kPluginRows) {
    std::unique_ptr<TLoaderPlugin> plugin;
    if (row.WriteKind != 0)
      plugin = std::make_unique<TMemoryWriterPlugin>(row.Name, *talk_, talkClient_, row.WriteKind);
    else if (row.Reader)
      plugin = std::make_unique<TMemoryReaderPlugin>(row.Name, *talk_, talkClient_);
    else
      plugin = std::make_unique<TTalkCommandPlugin>(row.Name, *talk_, talkClient_);
    plugins_.emplace(row.Name, std::move(plugin));
  }
}

void TLoaderService::Stop(bool&) {
  // The task will not reach wsError again, so the error is written to the log here, and
  // StopCurrentClient reports the turn to its client as failed.
  if (current_) {
    // The plug-ins go with the Talk service: the turn cannot go on.
    Fail("loader service stopped");
    if (dialog_) dialog_->AddLogText(errorText_);
    StopCurrentClient();
  }
  workState_ = wsSelect;
  // plugin_ is cleared before plugins_ so that it never points to a destroyed plug-in.
  plugin_ = nullptr;
  plugins_.clear();
  talk_ = nullptr;
  SetState(ssStopped);
}

void TLoaderService::Kill() {
  // Kill is a Stop whose wait flag is ignored.
  bool wait = false;
  Stop(wait);
}

TLoaderPlugin* TLoaderService::Plugin(const std::string& name) const {
  const auto found = plugins_.find(name);
  return found == plugins_.end() ? nullptr : found->second.get();
}

TLoaderDialog& TLoaderService::Dialog() {
  if (!dialog_) {
    dialog_ = NewLoaderDialog();
    // During a turn the button asks the current client to abort; with no turn running it hides the
    // dialog.
    dialog_->OnButton = [this] {
      if (current_) current_->RequestAbort();
      else if (dialog_) dialog_->Hide();
    };
  }
  return *dialog_;
}

void TLoaderService::ClientAction(TLoaderClient& client, uint8_t action, const std::string& text, int value) {
  const auto stateError = [this] { return EError(StrFormat("%s.ClientAction: client state error", ClassName())); };
  switch (action) {
    case caConnect:
      // Connect, disconnect and execute each demand one client state and throw otherwise; the
      // texts and progress of a client that is not current are dropped without an error.
      if (client.State() != TLoaderClient::csDisconnected) throw stateError();
      clients_.push_back(&client);
      client.SetClientState(*this, TLoaderClient::csConnected);
      return;
    case caDisconnect:
      if (client.State() != TLoaderClient::csConnected) throw stateError();
      clients_.erase(std::remove(clients_.begin(), clients_.end(), &client), clients_.end());
      client.SetClientState(*this, TLoaderClient::csDisconnected);
      return;
    case caExecute:
      if (client.State() != TLoaderClient::csConnected) throw stateError();
      client.SetClientState(*this, TLoaderClient::csRequested);
      Wake();
      return;
    // Execute only marks the client as requested and wakes the task; its turn begins when wsSelect
    // picks it.
    case caActionText:
      if (&client == current_) Dialog().SetActionText(text);
      return;
    case caProgress:
      if (&client == current_) Dialog().SetProgress(value);
      return;
    case caLogText:
      if (&client == current_) Dialog().AddLogText(text);
      return;
    case caSetPlugin:
      if (&client != current_ || client.State() != TLoaderClient::csCurrent) throw stateError();
      // A plug-in can be chosen only from within the client's callback, while the work state is
      // wsCallback.
      if (workState_ != wsCallback) throw EError(StrFormat("%s.ClientAction: work state error", ClassName()));
      SetCurrentPlugin(text);
      return;
    default: throw EError(StrFormat("%s.ClientAction: unknown action", ClassName()));
  }
}

void TLoaderService::SetCurrentPlugin(const std::string& name) {
  // A turn must finish or abort an open plug-in before it chooses another one.
  if (plugin_ && plugin_->IsOpen())
    throw EError(StrFormat("%s.SetCurrentPlugin: plugin %s contains unprocessed data", ClassName(), plugin_->ClassName()));
  TLoaderPlugin* plugin = Plugin(name);
  if (!plugin) throw EError(StrFormat("%s.SetCurrentPlugin: plugin %s not found", ClassName(), name));
  plugin_ = plugin;
}

void TLoaderService::ForgetClient(TLoaderClient& client) {
  // Once current_ is cleared, wsSelect will not call StopCurrentClient, so the client that went
  // away gets no OnTurnEnded.
  if (&client == current_) {
    // Its callback must not run again, and the plug-in must not touch its data again.
    if (plugin_) plugin_->Cancel();
    current_ = nullptr;
    // A transfer on its way must end before the next client's turn, so wsClosing waits for it;
    // otherwise selection follows at once.
    workState_ = plugin_ && plugin_->IsBusy() ? wsClosing : wsSelect;
    Wake();
  }
  clients_.erase(std::remove(clients_.begin(), clients_.end(), &client), clients_.end());
  client.service_ = nullptr;
  client.state_ = TLoaderClient::csDisconnected;
}

// turnFailed_ stays set until the next turn begins, so every later step and the final report see
// the turn as failed.
void TLoaderService::Fail(const std::string& text) {
  errorText_ = text;
  turnFailed_ = true;
  workState_ = wsError;
}

void TLoaderService::WorkSlice(TMxTask& task) {
  bool more = true;
  try {
    more = WorkStep();
  } catch (const EError& failure) {
    // A failed step ends the turn, whatever raised it: a client callback, a plug-in, a state.
    if (workState_ == wsError || !current_) {
      DebugError(failure.Message());
      workState_ = current_ ? wsClosing : wsSelect;
    } else {
      Fail(failure.Message());
    }
  }
  // The signal is cleared only when a step has nothing more to do; otherwise the task runs again
  // at once, and a plug-in's callback sets the signal to wake it.
  if (!more) signal_.SetSignal(false);
  task.WaitFor(signal_, kMxInfinite);
}

bool TLoaderService::WorkStep() {
  switch (workState_) {
    case wsSelect: {
      // The previous turn is ended here, so its OnTurnEnded runs before the next client is chosen.
      if (current_) StopCurrentClient();
      // The search always starts at the front, so among requested clients the earliest connected
      // one goes first.
      const auto next = std::find_if(clients_.begin(), clients_.end(),
                                     [](TLoaderClient* c) { return c->State() == TLoaderClient::csRequested; });
      if (next == clients_.end()) return false;
      current_ = *next;
      current_->SetClientState(*this, TLoaderClient::csCurrent);
      current_->abortRequested_ = false;
      // The error text starts each turn at its initial value, and the failed flag and plug-in
      // choice are reset with it.
      errorText_ = kInitialErrorText;
      turnFailed_ = false;
      plugin_ = nullptr;
      workState_ = wsCallback;
      ShowLoaderDialog();
      return true;
    }
    case wsCallback:
      ExecuteLoaderCallback();
      return true;
    case wsTransfer:
      // The error is checked before the busy flag, so a plug-in that failed and closed is not
      // mistaken for a finished transfer.
      if (plugin_ && plugin_->HasError()) {
        Fail("*** ERROR: plugin error ***");
        return true;
      }
      if (!plugin_ || !plugin_->IsBusy()) {
        workState_ = wsCallback;
        return true;
      }
      // The task sleeps until the plug-in's callback wakes it.
      return false;
    case wsClosing:
      if (plugin_ && plugin_->IsBusy()) return false;
      // The last block goes out when the turn is finished: a refusal then still fails the turn.
      if (plugin_ && plugin_->HasError() && !turnFailed_) {
        Fail("*** ERROR: plugin error ***");
        return true;
      }
      workState_ = wsSelect;
      return true;
    case wsError:
      // The error is reported only after any transfer on its way has ended, so the plug-in's own
      // text is complete.
      if (plugin_ && plugin_->IsBusy()) return false;
      Dialog().AddLogText(errorText_);
      if (plugin_ && plugin_->HasError()) Dialog().AddLogText(plugin_->ErrorText());
      DebugError(plugin_ && plugin_->HasError() ? errorText_ + " " + plugin_->ErrorText() : errorText_);
      // The state is set before Close because Close calls the owner back, which wakes the task.
      workState_ = wsClosing;
      if (plugin_ && plugin_->IsOpen()) plugin_->Close(true);
      return true;
    default:
      workState_ = wsSelect;
      return true;
  }
}

void TLoaderService::StopCurrentClient() {
  TLoaderClient* client = current_;
  // Raises if the current client is not in its current state, with current_ still set.
  if (client->State() != TLoaderClient::csCurrent)
    throw EError(StrFormat("%s.StopCurrentClient: client state error", ClassName()));
  client->SetClientState(*this, TLoaderClient::csConnected);
  current_ = nullptr;
  if (dialog_) dialog_->SetButtonCaption("Close");
  std::string text = errorText_;
  // The plug-in's account is added only for a failed turn, after a newline.
  if (turnFailed_ && plugin_ && plugin_->HasError()) text += "\n" + plugin_->ErrorText();
  if (client->OnTurnEnded) client->OnTurnEnded(*client, turnFailed_, text);
}

void TLoaderService::ShowLoaderDialog() {
  if (!current_) throw EError(StrFormat("%s.ShowLoaderDialog: no current client", ClassName()));
  Dialog().ShowForClient(current_->Caption);
}

void TLoaderService::ExecuteLoaderCallback() {
  TLoaderClient& client = *current_;
  if (!client.onLoaderCallback_) throw EError(StrFormat("%s.ExecuteLoaderCallback: not assigned", ClassName()));
  // The command is reset first, so a callback that sets none ends in "missing client action".
  client.command_ = TLoaderClient::lcNone;
  client.inCallback_ = true;
  // inCallback_ is cleared on both the normal and the throwing path before the command is read or
  // the error moves on.
  try {
    client.onLoaderCallback_(client);
  } catch (...) {
    client.inCallback_ = false;
    throw;
  }
  client.inCallback_ = false;
  switch (client.command_) {
    case TLoaderClient::lcSetData:
      if (!plugin_) {
        Fail("*** ERROR: no plugin selected ***");
        return;
      }
      // The plug-in is opened on the first data of a turn, with a callback that only wakes the
      // task.
      if (!plugin_->IsOpen()) plugin_->Open([this](TLoaderPlugin&) { Wake(); });
      plugin_->PutData(client.address_, client.data_, client.last_, client.count_);
      // With no error and no transfer started, the state stays wsCallback, so the client is called
      // again at once for more data.
      if (plugin_->HasError()) Fail("*** ERROR: plugin error ***");
      else if (plugin_->IsBusy()) workState_ = wsTransfer;
      return;
    case TLoaderClient::lcFinish:
      // Close(false) may start the last block; wsClosing waits for it and then checks its outcome.
      if (plugin_) plugin_->Close(false);
      workState_ = wsClosing;
      return;
    case TLoaderClient::lcAbort:
      if (plugin_) plugin_->Close(true);
      workState_ = wsClosing;
      return;
    default: Fail("*** ERROR: missing client action ***"); return;
  }
}

}  // namespace tolvek
