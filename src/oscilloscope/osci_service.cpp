// The oscilloscope service: its start, the oscilloscope list and the acquisition engine.
#include "oscilloscope/osci_service.h"

#include <algorithm>
#include <cmath>

#include "comm/block_reader.h"
#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_patterns.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "oscilloscope/osci_data_interface.h"
#include "oscilloscope/osci_manager.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/user_interface.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

// Reads `width` bytes at `offset` as an unsigned little-endian number. For example, the bytes 0x10
// 0x27 give 0x2710 = 10000. Throws when the answer ends before offset + width.
int64_t Little(const std::string& answer, size_t offset, size_t width) {
  if (answer.size() < offset + width)
    throw EError("TOsciService: the recorder's answer is too short (" + FormatInt(static_cast<int64_t>(answer.size())) +
                 " bytes)");
  int64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<int64_t>(static_cast<uint8_t>(answer[offset + i])) << (8 * i);
  return value;
}

// Appends the low `width` bytes of `value`, least significant first, and drops any higher bytes.
// For example, 300 with width 2 appends 0x2C 0x01, and a negative value appends its two's
// complement bytes.
void PutLittle(std::string& out, int64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out += static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
}

// Each int becomes one char, so values are taken modulo 256.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// Tells whether trigger `index` gets its real settings under `cond`. The other triggers are sent
// as six zero bytes by the trigger step.
bool SendsTrigger(TTrigCond cond, int index) {
  switch (cond) {
    case TTrigCond::TrigA: return index == 0;
    case TTrigCond::TrigB: return index == 1;
    case TTrigCond::TrigAAndB:
    case TTrigCond::TrigAOrB: return index == 0 || index == 1;
    default: return false;
  }
}

}  // namespace

// Creates this service's tree item and connects the callbacks of the engine. Answers from the
// actor go to Completed, finished block reads go to BlockDone, and each run of the task goes to
// Step. Without a given manager, the current one is used.
TOsciService::TOsciService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient, TOsciManager* manager)
    : TDeviceService(device, profile),
      talkClient_(talkClient),
      manager_(manager ? manager : TOsciManager::Current()),
      provider_(this),
      actor_(talkClient.GetActor()) {
  treeItem_ = &device.TreeItem().Model().NewItem<TModelItem>(this);
  std::string caption;
  bool visible = false;
  if (profile && profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
  if (profile && profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
  {
    TModelUpdate update(treeItem_->Model());
    treeItem_->SetCaption(caption);
    treeItem_->SetImageIndex(kTreeImage);
    treeItem_->SetShown(visible);
    treeItem_->SetViewFactory(TOsciManager::ItemsViewFactory());
    device.TreeItem().AddChild(*treeItem_);
  }
  // Each time the provider's update callback runs, every oscilloscope's NewData flag is cleared.
  provider_.OnUpdate = [this](TServiceProvider&) {
    for (auto& client : clients_) client->NewData = false;
  };
  dataInterface_ = std::make_unique<TOsciDataInterface>(*this);
  actor_->OnDone = [this](TTalkActor&) { Completed(); };
  reader_ = std::make_unique<TBlockReader>(talkClient);
  reader_->OnDone = [this](TBlockReader&) { BlockDone(); };
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { Step(task); };
}

// The task is dropped first so that Step cannot run during teardown. The callbacks are cleared
// before the actor is handed back, so a late answer no longer reaches this object.
TOsciService::~TOsciService() {
  task_.reset();
  if (listener_) listener_->Detach();
  reader_->OnDone = nullptr;
  actor_->OnDone = nullptr;
  // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
  if (!actor_->IsBusy()) talkClient_.ReturnActor(actor_);
  // Exceptions from unregistering are swallowed so that the destructor never throws.
  if (modules_ && dataInterface_) {
    try {
      modules_->UnregisterDataInterface(*dataInterface_);
    } catch (const std::exception&) {
    }
  }
  current_ = nullptr;
  TModelUpdate update(treeItem_->Model());
  for (auto& client : clients_)
    if (client->Node) client->Node->ReleaseItem();
  clients_.clear();
  treeItem_->ReleaseItem();
}

// Runs in two phases across calls. From stopped, it checks that the partner services exist, takes
// pointers to them and moves to starting. Later calls wait until every partner has started, then
// register the data interface and start the engine at esCreate with wait set. The state becomes
// started only once the engine reaches esStarted.
void TOsciService::Start(bool& wait) {
  if (State() == ssStopped) {
    static const std::pair<const char*, const char*> kNeeds[] = {
        {"TalkService", "couldn't start oscilloscope service: talk service does not exist"},
        {"StatusService", "couldn't start oscilloscope service: status service does not exist"},
        {"VariableService", "couldn't start oscilloscope service: variable service does not exist"},
        {"ModuleService", "couldn't start oscilloscope service: module service does not exist"},
        {"UnitService", "couldn't start oscilloscope service: unit service does not exist"},
    };
    for (const auto& [name, text] : kNeeds)
      if (!Device().HasService(name)) {
        DebugError(text);
        // A missing partner puts the service in error, and no partner pointers are taken.
        return SetState(ssError);
      }
    talk_ = &Partner<TTalkService>("TalkService");
    status_ = &Partner<TStatusService>("StatusService");
    variables_ = &Partner<TVariableService>("VariableService");
    modules_ = &Partner<TModuleService>("ModuleService");
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  if (engineRunning_) {
    wait = true;
    return;
  }
  // Returns with wait untouched until each partner reports started.
  for (const char* name : {"TalkService", "StatusService", "ModuleService", "VariableService", "UnitService"})
    if (Device().GetService(name).State() != ssStarted) return;
  modules_->RegisterDataInterface(*dataInterface_);
  // Puts back the tree item that Stop removed.
  if (treeItem_->Parent() == nullptr) {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().AddChild(*treeItem_);
  }
  wait = true;
  engineRunning_ = true;
  state_ = esCreate;
  task_->Start();
}

void TOsciService::Stop(bool&) {
  // Acts only from started or error. It takes the tree item out of the tree and marks the service
  // stopped, and Start adds the item again later.
  if (State() != ssStarted && State() != ssError) return;
  {
    TModelUpdate update(treeItem_->Model());
    if (treeItem_->Parent()) treeItem_->Parent()->RemoveChild(*treeItem_);
  }
  SetState(ssStopped);
}

// Answers "OsciCount" and "EngineState". For any other name, handled stays false.
void TOsciService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  handled = true;
  if (name == "OsciCount") value = FormatInt(Count());
  else if (name == "EngineState") value = FormatInt(state_);
  else handled = false;
}

bool TOsciService::DriveReady() const { return status_ && status_->IsReady(); }

TVarItem* TOsciService::FindVariable(const std::string& dir, const std::string& name) const {
  if (!variables_ || name.empty()) return nullptr;
  TDirItem* section = variables_->FindDir(dir);
  return section ? section->FindVar(name) : nullptr;
}

// ---- The oscilloscopes ----

std::string TOsciService::UniqueName(const std::string& name, const TOsciClient* except) const {
  // Trailing spaces are stripped, along with a trailing " (digits)" suffix holding at least one
  // digit. Numbering then starts at 2: for "Scope (3)", when "Scope" is taken the result is "Scope
  // (2)" if that is free. An empty result becomes "Untitled".
  std::string base = name;
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (!base.empty() && base.back() == ')') {
    const size_t open = base.rfind(" (");
    if (open != std::string::npos && open + 3 < base.size() &&
        std::all_of(base.begin() + static_cast<long>(open) + 2, base.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
      base.erase(open);
    while (!base.empty() && base.back() == ' ') base.pop_back();
  }
  if (base.empty()) base = "Untitled";
  // `except` lets an oscilloscope being renamed keep its current name.
  auto taken = [&](const std::string& candidate) {
    for (const auto& client : clients_)
      if (client.get() != except && client->Name() == candidate) return true;
    return false;
  };
  if (!taken(base)) return base;
  for (int n = 2;; ++n) {
    const std::string candidate = base + " (" + FormatInt(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

// Errors in the general settings are shown and creation goes on with the defaults. Errors in the
// display settings propagate to the caller. The oscilloscope is listed before Connect, and its
// node opens the graph view.
TOsciClient& TOsciService::CreateOscilloscope(const std::string& name, TSLDictionary* defaults) {
  auto client = std::make_unique<TOsciClient>(*this, UniqueName(name));
  if (defaults && defaults->Known("GeneralSettings")) {
    try {
      client->UserSettings.ReadFrom(*CastObj<TSLDictionary>(defaults->GetObjWithName("GeneralSettings")));
    } catch (const std::exception& failure) {
      UserInterface().ShowMessage(failure.what(), TMsgDlgType::mtError);
    }
  }
  if (defaults && defaults->Known("DisplaySettings"))
    client->DisplaySettings.ReadFrom(*CastObj<TSLDictionary>(defaults->GetObjWithName("DisplaySettings")));
  client->UserSettings.Name = client->Name();
  TOsciClient& made = *client;
  clients_.push_back(std::move(client));
  made.Connect();
  TModelUpdate update(treeItem_->Model());
  made.Node = &treeItem_->Model().NewItem<TModelItem>(&made);
  made.Node->SetCaption(made.Name());
  made.Node->SetImageIndex(kTreeImage);
  made.Node->SetViewFactory(TOsciManager::GraphViewFactory());
  treeItem_->AddChild(*made.Node);
  return made;
}

void TOsciService::Delete(int index) {
  TOsciClient& client = At(index);
  // ClientAbort asks the drive to abort but leaves current_ set, so the next line clears it. An
  // answer that is still on the line then finds no oscilloscope, and the engine falls back to
  // idle.
  if (current_ == &client) ClientAbort(client);
  if (current_ == &client) current_ = nullptr;
  {
    TModelUpdate update(treeItem_->Model());
    if (client.Node) client.Node->ReleaseItem();
  }
  clients_.erase(clients_.begin() + index);
}

// Deleting from the end keeps the remaining indexes valid.
void TOsciService::DeleteAll() {
  while (Count() > 0) Delete(Count() - 1);
}

void TOsciService::Rename(int index, const std::string& name) {
  TOsciClient& client = At(index);
  // Passing the client as `except` means renaming to its own name keeps that name instead of
  // numbering it.
  client.SetName(UniqueName(name, &client));
  client.UserSettings.Name = client.Name();
  if (client.Node) {
    TModelUpdate update(treeItem_->Model());
    client.Node->SetCaption(client.Name());
  }
}

int TOsciService::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < clients_.size(); ++i)
    if (clients_[i]->Name() == name) return static_cast<int>(i);
  return -1;
}

TOsciClient& TOsciService::At(int index) const {
  // Any index outside 0..Count()-1 throws.
  if (index < 0 || index >= Count()) throw EError(std::string(ClassName()) + ".At: index out of bounds");
  return *clients_[static_cast<size_t>(index)];
}

void TOsciService::ClientConnect(TOsciClient& client) {
  // Only checks the precondition: it throws when another connected oscilloscope has the same name.
  for (const auto& other : clients_)
    if (other.get() != &client && other->Connected() && other->Name() == client.Name())
      throw EError(std::string(ClassName()) + ".ClientConnect: already connected");
}

void TOsciService::ClientDisconnect(TOsciClient& client) {
  // Throws while the engine is serving this client or when the client is not connected. Otherwise
  // it changes nothing.
  if (current_ == &client) throw EError(std::string(ClassName()) + ".ClientDisconnect: is current client");
  if (!client.Connected()) throw EError(std::string(ClassName()) + ".ClientDisconnect: not connected");
}

void TOsciService::ClientRequest(TOsciClient& client) {
  // Throws when the client is not connected, already has a request set, or is already being
  // served.
  if (!client.Connected()) throw EError(std::string(client.ClassName()) + ".Request: not connected");
  if (client.Requested()) throw EError(std::string(client.ClassName()) + ".Request: request already set");
  if (current_ == &client) throw EError(std::string(client.ClassName()) + ".Request: already current client");
}

void TOsciService::RequestPosted() {
  // Wakes the engine only when it is idle with nothing on the line. A busy engine picks up the
  // request through PickNext once it is back to idle.
  if (!busy_ && state_ == esIdle) Wake();
}

// Ends continuous mode, so the run finishes after its next read instead of arming again. Nothing
// is sent to the drive.
void TOsciService::ClientStop(TOsciClient& client) {
  if (current_ != &client) return;
  client.SetRunState(TOsciClient::rsStopping);
  continuous_ = false;
}

// An engine that is idle while it waits for a trigger goes straight to esAbort. In other cases
// Completed substitutes esAbort when the current answer arrives.
void TOsciService::ClientAbort(TOsciClient& client) {
  if (current_ != &client) return;
  if (!busy_ && state_ == esIdle) state_ = esAbort;
  abortRequested_ = true;
  continuous_ = false;
  Wake();
}

void TOsciService::ClientRelease(TOsciClient& client) {
  // Throws unless the client is the current one. Otherwise it only clears current_.
  if (current_ != &client) throw EError(std::string(client.ClassName()) + ".Release: not current client");
  current_ = nullptr;
}

// ---- The engine ----

void TOsciService::Step(TMxTask& task) {
  // Each pass either sends one request (and waits for its completion) or moves on at once.
  for (int guard = 0; guard < 64 && !busy_; ++guard) {
    // The loop keeps stepping so that chains of states that send nothing, such as esCreate to
    // esDescribe, finish in one call. Each pass can send at most one request. The guard caps the
    // number of passes at 64.
    const uint8_t before = state_;
    const TOsciClient* currentBefore = current_;
    TakeEvents();
    try {
      RunState();
    } catch (const std::exception& failure) {
      RunFailed(failure.what());
    }
    // Stops once nothing was sent and the engine sits idle with the same state and the same
    // current client.
    if (!busy_ && state_ == before && current_ == currentBefore && state_ == esIdle) break;
    if (!engineRunning_) break;
  }
  // The signal is cleared before waiting, so only a signal set after this point resumes the task.
  signal_.SetSignal(false);
  task.WaitFor(signal_, kMxInfinite);
}

// Frames from the listener are taken in arrival order, and byte 1 holds their code. Code 3 carries
// the base time in nanoseconds in bytes 2..5 and is taken even when no client is served: 10000 ns
// gives 1e-5 s.
void TOsciService::TakeEvents() {
  while (!events_.empty()) {
    const std::string frame = std::move(events_.front());
    events_.pop_front();
    if (frame.size() < 2) continue;
    const uint8_t code = static_cast<uint8_t>(frame[1]);
    if (code == 3 && frame.size() >= 6) {
      baseTime_ = static_cast<double>(Little(frame, 2, 4)) * 1e-9;
      continue;
    }
    if (!current_) continue;
    if (code == 0) {
      samplingStarted_ = true;
      current_->StatusText("Sampling started");
    } else if (code == 2) {
      current_->StatusText("Sampling end");
      if (!continuous_ || current_->ActiveSettings.ShowResult) {
        state_ = esStatus;
      } else if (!abortRequested_) {
        state_ = esArm;
        if (current_->ActiveSettings.TrigCond != TTrigCond::None) current_->StatusText("Waiting for trigger");
      }
    }
  }
}

// Events are only queued here. Step handles them through TakeEvents before each state.
void TOsciService::OnEvent(const std::string& frame) {
  events_.push_back(frame);
  Wake();
}

// Records the kind and the next state for Completed, and marks the engine busy so that Step stops
// looping until the answer arrives.
void TOsciService::Send(TRequestKind kind, const std::string& payload, uint8_t next) {
  TCustomPattern& pattern = kind == rkQuery ? *query_ : kind == rkSetup ? *setup_ : *control_;
  kind_ = kind;
  next_ = next;
  busy_ = true;
  actor_->Clear();
  pattern.AddRequest(*actor_, state_, payload);
  actor_->Execute();
}

// A refused command during esCreate, esDescribe or esReset puts the service in error. A refused
// query throws and ends the run through RunFailed. A refused set-up or control command goes
// through SetupFailed. Status 0xA4 and 0xA5 get their own texts.
void TOsciService::Completed() {
  busy_ = false;
  const uint8_t state = state_;
  try {
    actor_->Reset();
    const uint8_t status = actor_->GetStatus();
    if (status != 0) {
      if (state == esCreate || state == esDescribe || state == esReset) {
        // A drive without a recorder: the service cannot serve anyone.
        DebugError(std::string("couldn't start oscilloscope service: the drive refused the recorder's commands (status ") +
                   FormatInt(status) + ")");
        engineRunning_ = false;
        state_ = esIdle;
        SetState(ssError);
        return;
      }
      if (kind_ == rkQuery) throw EError("Actor Result = " + FormatInt(status));
      SetupFailed(status == 0xA4   ? "Error: Sampling size too large."
                  : status == 0xA5 ? "Error: Pretrigger value too large."
                                   : "Error: Actor result = " + FormatInt(status));
      Wake();
      return;
    }
    TCustomPattern& pattern = kind_ == rkQuery ? *query_ : kind_ == rkSetup ? *setup_ : *control_;
    const std::string answer = pattern.GetBlock(*actor_);
    // state_ takes the planned next state before TakeAnswer, so TakeAnswer can replace it, for
    // example with esAddresses or through EndRun.
    state_ = next_;
    TakeAnswer(state, answer);
    // The pending abort is settled once its own answer has arrived.
    if (state == esAbort) abortRequested_ = false;
    // A requested abort takes the place of whatever set-up step came next; one that came while
    // the arm request was on the line finds the engine idle, waiting for the trigger.
    if (abortRequested_ && current_ && ((state_ >= esFirstSetup && state_ <= esArm) || state_ == esPrepare ||
                                        state_ == esIdle))
      state_ = esAbort;
  } catch (const std::exception& failure) {
    RunFailed(failure.what());
  }
  Wake();
}

// Interprets an answer by the state that sent it. The description holds the base time in
// nanoseconds (bytes 0..3), the maximum number of samples (4..5), the channel count (6) and the
// trigger count (7).
void TOsciService::TakeAnswer(uint8_t sent, const std::string& answer) {
  TOsciClient* c = current_;
  // The oscilloscope may have been deleted while its request was on the line.
  if (!c && sent >= esStatus) {
    state_ = esIdle;
    return;
  }
  switch (sent) {
    case esDescribe:
      baseTime_ = static_cast<double>(Little(answer, 0, 4)) * 1e-9;
      maxSamples_ = static_cast<int32_t>(Little(answer, 4, 2));
      channelCount_ = static_cast<int32_t>(Little(answer, 6, 1));
      triggerCount_ = static_cast<int32_t>(Little(answer, 7, 1));
      return;
    case esStatus: {
      if (!c) {
        state_ = esIdle;
        return;
      }
      const int64_t word = Little(answer, 0, 2);
      // The run ends with event 1, reading no data, when bit 1 of the status word is set, when bit
      // 0 is clear, or when no sampling-start event came.
      if ((word & 2) != 0 || (word & 1) == 0 || !samplingStarted_) return EndRun(1);
      index_ = 0;
      state_ = esAddresses;
      return;
    }
    case esAddresses:
      // One address per drive channel is read, each as wide as the link's address width. After the
      // last one, the start index is read.
      c->Channels[static_cast<size_t>(index_)].Address = Little(answer, 0, talk_->Link.AddressWidth);
      if (++index_ >= channelCount_) {
        index_ = 0;
        state_ = esStartIndex;
      }
      return;
    case esStartIndex: startIndex_ = static_cast<int32_t>(Little(answer, 0, 2)); return;
    case esTriggerOffset:
      // The offset is a signed 16-bit value. An offset of 50 with a sample period of 1e-6 s gives
      // XStart -5e-5 s, and 0xFFF6 stands for -10.
      triggerOffset_ = static_cast<int16_t>(static_cast<uint16_t>(Little(answer, 0, 2)));
      c->XStart = -static_cast<double>(triggerOffset_) * timing_.SamplePeriod;
      return;
    case esValidCount:
      validCount_ = static_cast<int32_t>(Little(answer, 0, 2));
      // Opens the provider's update bracket. ReadChannel, BlockDone or RunFailed closes it.
      provider_.BeginUpdate();
      bracketOpen_ = true;
      index_ = 0;
      return;
    default: return;
  }
}

void TOsciService::RunState() {
  TOsciClient* c = current_;
  // Without a current client, every state that serves a client falls back to idle.
  if (!c && (state_ == esPrepare || (state_ >= esFirstSetup && state_ <= esArm) || state_ >= esStatus)) state_ = esIdle;
  switch (state_) {
    case esCreate:
      // Each request kind gets its own pattern, and the listener passes frames to OnEvent.
      query_ = std::make_unique<TCustomPattern>(*talk_, 0x84);
      setup_ = std::make_unique<TCustomPattern>(*talk_, 0x85);
      control_ = std::make_unique<TCustomPattern>(*talk_, 0x86);
      listener_ = std::make_unique<TTalkListener>(0x87, [this](const std::string& frame, uint32_t) { OnEvent(frame); });
      talk_->AddListener(*listener_);
      state_ = esDescribe;
      return;
    case esDescribe: return Send(rkQuery, Bytes({0x21}), esReset);
    case esReset: return Send(rkSetup, Bytes({0x00, 0x08}), esStarted);
    case esStarted:
      state_ = esIdle;
      SetState(ssStarted);
      // Oscilloscopes made before the drive was described take its numbers now.
      for (auto& client : clients_) {
        // Brings oscilloscopes made before the drive was described up to the drive's channel and
        // trigger counts.
        client->UserSettings.PadTo(channelCount_, triggerCount_);
        client->ActiveSettings.PadTo(channelCount_, triggerCount_);
        if (client->Channels.size() < static_cast<size_t>(channelCount_)) client->Channels.resize(static_cast<size_t>(channelCount_));
        client->UserSettings.MaxSamples = maxSamples_;
        client->ApplySettings();
      }
      return;
    case esIdle:
      if (!current_) PickNext();
      return;
    case esPrepare: return Send(rkControl, Bytes({0x01}), esFirstSetup);
    case esFirstSetup: return Send(rkSetup, Bytes({0x00, 0x0F}), esTiming);
    case esTiming: {
      timing_ = ComputeWireTiming(c->ActiveSettings, baseTime_);
      // Fewer than two samples count as a sample size error, so the run goes to the status
      // readout.
      if (timing_.Error.empty() && c->ActiveSettings.NrOfSamples < 2) timing_.Error = "Error: Sampling size too large.";
      if (!timing_.Error.empty()) return SetupFailed(timing_.Error);
      std::string payload = Bytes({0x02});
      // The payload is the code followed by the divider and the offset, each in two bytes.
      PutLittle(payload, timing_.SampleDivider, 2);
      PutLittle(payload, timing_.Offset, 2);
      return Send(rkSetup, payload, esSamples);
    }
    case esSamples: {
      std::string payload = Bytes({0x03});
      PutLittle(payload, c->ActiveSettings.NrOfSamples, 2);
      return Send(rkSetup, payload, esMode);
    }
    case esMode: {
      const TTrigCond cond = c->ActiveSettings.TrigCond;
      // Mode 5 means no trigger, 4 means A and B, and 0 covers the other conditions. Without a
      // trigger, the trigger steps are skipped.
      const int mode = cond == TTrigCond::None ? 5 : cond == TTrigCond::TrigAAndB ? 4 : 0;
      continuous_ = c->ActiveSettings.AcqMode == 1;
      index_ = 0;
      if (cond != TTrigCond::None) c->StatusText("Waiting for trigger");
      return Send(rkSetup, Bytes({0x01, mode}), cond == TTrigCond::None ? esChannel : esTrigger);
    }
    case esTrigger: {
      // One block is sent per drive trigger, and the triggers not used are zero-filled. With TrigB
      // and two triggers, index 0 is sent as zeros and index 1 with its settings.
      const int i = index_;
      std::string block;
      if (SendsTrigger(c->ActiveSettings.TrigCond, i) && i < c->ActiveSettings.TriggerCount()) {
        block = TriggerBlock(c->ActiveSettings.Triggers[static_cast<size_t>(i)]);
        if (block.empty()) return SetupFailed("Error: Trigger level too large.");
      } else {
        block.assign(6, '\0');
      }
      ++index_;
      const bool last = index_ >= triggerCount_;
      if (last) index_ = 0;
      return Send(rkSetup, Bytes({0x80, i}) + block, last ? esChannel : esTrigger);
    }
    case esChannel: {
      if (index_ >= channelCount_) {
        state_ = esArm;
        return;
      }
      const int i = index_;
      // A channel that is off is sent with code 0 and skipped. A channel that is on gets (1 <<
      // VarSize) + 128, for example 132 for VarSize 2, and its address follows in esChannelAddr.
      const bool on = i < c->ActiveSettings.ChannelCount() && c->ActiveSettings.Channels[static_cast<size_t>(i)].ChannelOn;
      const int size = on ? c->ActiveSettings.Channels[static_cast<size_t>(i)].VarSize : 0;
      const int code = on ? (1 << size) + 128 : 0;
      if (!on) ++index_;
      return Send(rkSetup, Bytes({0x40, 1 << i, code}), on ? esChannelAddr : esChannel);
    }
    case esChannelAddr: {
      const TChannelSettings& ch = c->ActiveSettings.Channels[static_cast<size_t>(index_)];
      // The address is written in three bytes followed by a zero byte. index_ then moves to the
      // next channel.
      std::string payload = Bytes({0x41, index_});
      PutLittle(payload, ch.VarRamAddr, 3);
      payload += '\0';
      ++index_;
      return Send(rkSetup, payload, esChannel);
    }
    case esArm:
      index_ = 0;
      // Clears the start flag, so the status check accepts only a start event from this run.
      samplingStarted_ = false;
      return Send(rkControl, Bytes({0x00}), esIdle);
    // After an abort with a client being served, the run ends through the normal status readout.
    case esAbort: return Send(rkControl, Bytes({0x03}), current_ ? esStatus : esIdle);
    // The next state is decided in TakeAnswer, which moves on to esAddresses or ends the run.
    case esStatus: return Send(rkQuery, Bytes({0x20}), esStatus);
    case esAddresses: return Send(rkQuery, Bytes({0x60, index_}), esAddresses);
    case esStartIndex: return Send(rkQuery, Bytes({0x23}), esTriggerOffset);
    case esTriggerOffset: return Send(rkQuery, Bytes({0x24}), esValidCount);
    case esValidCount: return Send(rkQuery, Bytes({0x25}), esRead);
    case esRead: return ReadChannel();
    default: return;
  }
}

std::string TOsciService::TriggerBlock(const TTriggerSettings& t) const {
  // The block layout is the event + 128, a size code (1 for bool16), the three-byte address, and
  // then either the bit value or the raw level in VarSize bytes.
  std::string block = Bytes({t.TrigEvent + 128});
  if (t.VarType == kVarTypeBool16) {
    block += '\x01';
    PutLittle(block, t.VarRamAddr, 3);
    block += static_cast<char>(t.BitValue);
    return block;
  }
  block += static_cast<char>(1 << t.VarSize);
  PutLittle(block, t.VarRamAddr, 3);
  // For example, Level 5, VarOffset 1 and VarScale 0.5 give a raw value of 8. A scale of 0 gives
  // 0.
  const double raw = t.VarScale != 0.0 ? RoundEven((t.Level - t.VarOffset) / t.VarScale) : 0.0;
  const double low = t.VarSize >= 4 ? -2147483648.0 : -32768.0;
  const double high = t.VarSize >= 4 ? 4294967295.0 : 65535.0;
  // Both the signed and the unsigned range are accepted. A value outside them returns an empty
  // block, which fails the set-up.
  if (!std::isfinite(raw) || raw < low || raw > high) return {};
  PutLittle(block, static_cast<int64_t>(raw), static_cast<size_t>(t.VarSize));
  return block;
}

void TOsciService::PickNext() {
  // The first requested oscilloscope in list order is served. Its request is cleared and the
  // set-up starts at esPrepare.
  for (auto& client : clients_) {
    if (!client->Requested()) continue;
    client->ClearRequest();
    current_ = client.get();
    if (client->OnPicked) client->OnPicked();
    abortRequested_ = false;
    samplingStarted_ = false;
    state_ = esPrepare;
    client->RunEvent(0);
    return;
  }
}

void TOsciService::SetupFailed(const std::string& text) {
  UserInterface().ShowMessage(text, TMsgDlgType::mtError);
  abortRequested_ = false;
  // With a client being served, the engine goes to the status readout, which then ends the run.
  state_ = current_ ? esStatus : esIdle;
}

void TOsciService::RunFailed(const std::string& text) {
  busy_ = false;
  // Closes an open update bracket so that the provider is never left inside an update.
  if (bracketOpen_) {
    bracketOpen_ = false;
    provider_.EndOfUpdate();
  }
  // A failure while starting puts the service in error and stops the engine.
  if (state_ == esCreate || state_ == esDescribe || state_ == esReset) {
    DebugError("couldn't start oscilloscope service: " + text);
    engineRunning_ = false;
    state_ = esIdle;
    SetState(ssError);
    return;
  }
  UserInterface().ShowMessage(text, TMsgDlgType::mtError);
  EndRun(1);
}

void TOsciService::EndRun(int runEvent) {
  state_ = esIdle;
  TOsciClient* client = current_;
  // current_ is cleared before the client is notified, so the client's handler can post a new
  // request. Wake lets PickNext serve it.
  current_ = nullptr;
  abortRequested_ = false;
  if (!client) return;
  client->SetRunState(TOsciClient::rsIdle);
  client->RunEvent(runEvent);
  Wake();
}

void TOsciService::ReadChannel() {
  TOsciClient& c = *current_;
  // Skips the channels that are off. A channel that is on reads VarSize × NrOfSamples bytes from
  // its drive address: 2 × 1000 gives 2000 bytes.
  while (index_ < channelCount_ &&
         !(index_ < c.ActiveSettings.ChannelCount() && c.ActiveSettings.Channels[static_cast<size_t>(index_)].ChannelOn))
    ++index_;
  if (index_ < channelCount_) {
    const TChannelSettings& ch = c.ActiveSettings.Channels[static_cast<size_t>(index_)];
    c.StatusText("Read data channel " + FormatInt(index_ + 1));
    reader_->Clear();
    reader_->Put(*talk_, static_cast<uint32_t>(c.Channels[static_cast<size_t>(index_)].Address),
                 static_cast<uint32_t>(ch.VarSize * c.ActiveSettings.NrOfSamples));
    busy_ = true;
    reader_->Execute();
    return;
  }
  // After the last channel, the client is flagged and gets event 2. It is released in single mode
  // and armed again in continuous mode.
  c.HasData = true;
  c.NewData = true;
  const bool ends = !continuous_;
  if (ends) c.SetRunState(TOsciClient::rsIdle);
  c.RunEvent(2);
  if (ends) {
    c.StatusText("Ready");
    current_ = nullptr;
    state_ = esIdle;
  } else {
    c.StatusText("Waiting for trigger");
    state_ = esArm;
  }
  if (bracketOpen_) {
    bracketOpen_ = false;
    provider_.EndOfUpdate();
  }
}

void TOsciService::BlockDone() {
  busy_ = false;
  try {
    // With the oscilloscope gone, the bracket is closed and the engine goes idle.
    if (!current_) {
      state_ = esIdle;
      if (bracketOpen_) {
        bracketOpen_ = false;
        provider_.EndOfUpdate();
      }
      Wake();
      return;
    }
    if (reader_->Result() != 0)
      throw EError(std::string(ClassName()) + ".BlockReader: Result = " + FormatInt(reader_->Result()));
    TOsciClient& c = *current_;
    const TChannelSettings& ch = c.ActiveSettings.Channels[static_cast<size_t>(index_)];
    const int32_t n = static_cast<int32_t>(c.ActiveSettings.NrOfSamples);
    reader_->Reset();
    const std::string bytes = reader_->ReadBytes(static_cast<size_t>(ch.VarSize) * static_cast<size_t>(n));
    TChanData& data = c.Channels[static_cast<size_t>(index_)];
    // The start index and valid count of this run are passed along with the raw block. Advancing
    // index_ makes the next esRead step read the following channel.
    data.StoreBlock(std::vector<uint8_t>(bytes.begin(), bytes.end()), n, ch.VarSize, startIndex_, validCount_);
    data.XStart = c.XStart;
    ++index_;
  } catch (const std::exception& failure) {
    RunFailed(failure.what());
  }
  Wake();
}

}  // namespace tolvek
