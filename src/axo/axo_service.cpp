// The Axo controller service: start, the step machine, answers, events, requests and the
// set-up parameters.
#include "axo/axo_service.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "axo/axo_data_interface.h"
#include "axo/axo_manager.h"
#include "comm/service_client.h"
#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_patterns.h"
#include "curves/axo_table.h"
#include "curves/object_loader.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_manager.h"
#include "devices/unit_service.h"
#include "parameters/parameter_service.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"

namespace tolvek {

namespace {

// The order in which an idle service serves its pending requests; the bit of a request is
// its place in this list.
constexpr uint8_t kServeOrder[] = {
    TAxoService::stStop,         TAxoService::stTeachMove,        TAxoService::stExecute,
    TAxoService::stWriteCommand, TAxoService::stWriteHeader,      TAxoService::stWriteCommands,
    TAxoService::stWriteTable,   TAxoService::stCheckLink,        TAxoService::stWriteControlWord,
    TAxoService::stWriteSequence, TAxoService::stReadVersions,    TAxoService::stWriteGains,
};

// The bit is the step's index in kServeOrder: stExecute, third, gives 0x0004; a step not in the
// list gives 0 and is not remembered.
uint16_t PendingBit(uint8_t step) {
  for (size_t i = 0; i < std::size(kServeOrder); ++i)
    if (kServeOrder[i] == step) return static_cast<uint16_t>(1u << i);
  return 0;
}

// Steps whose exchange runs inside an update bracket of the provider.
bool Bracketed(uint8_t step) {
  // These steps open a provider bracket in SendStep, and each of their cases in TakeAnswer closes
  // it again.
  return step == TAxoService::stWriteCommand || step == TAxoService::stPoll ||
         step == TAxoService::stWriteControlWord || step == TAxoService::stWriteSequence;
}

void Put(std::string& out, int64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// Reads a little-endian u16 at `offset`; raises when the answer has fewer than offset + 2 bytes.
uint16_t Word(const std::string& answer, size_t offset) {
  if (answer.size() < offset + 2)
    throw EError(StrFormat("TAxoService: the answer is too short (%d bytes)", static_cast<int64_t>(answer.size())));
  return static_cast<uint16_t>(static_cast<uint8_t>(answer[offset]) | static_cast<uint8_t>(answer[offset + 1]) << 8);
}

// How each set-up parameter travels between the parameter service and the configurator.
enum TSetupKind : uint8_t { skInteger, skScaled, skFlag };
struct TSetupParameter {
  const char* Name;
  TSetupKind Kind;
  bool NotForVariant;  // only controllers without the variant flag have it
  bool Optional;       // -1 when the tree lacks it
};

// ReadSetup fills setup_ in this order.
constexpr TSetupParameter kSetupParameters[] = {
    {"AXO_ACT_TYPE", skInteger, false, false},
    {"AXO_MOD_MAX_POS", skScaled, false, false},
    {"AXO_MOT_S", skScaled, false, false},
    {"AXO_MOT_ZP", skScaled, false, false},
    {"AXO_HOME_MODE", skInteger, false, false},
    {"AXO_MOD_MOVEDPART", skInteger, false, false},
    {"AXO_MOD_TEMP_MODEL", skInteger, false, false},
    {"AXO_INPOS_RANGE", skScaled, false, false},
    {"AXO_HOME_IN_SLIDERHOME", skScaled, false, false},
    {"AXO_HOME_OUT_SLIDERHOME", skScaled, false, false},
    {"AXO_HOME_IN_HOMEINIT", skScaled, false, false},
    {"AXO_HOME_OUT_HOMEINIT", skScaled, false, false},
    {"AXO_MOD_DRYFRICTION", skInteger, false, false},
    {"AXO_MOD_VISCFRICTION", skInteger, false, false},
    {"AXO_BOX_MAX_CURRENT", skScaled, false, false},
    {"AXO_DEBOUNCE_TIME", skInteger, false, false},
    {"AXO_EnableInputInUse", skFlag, false, false},
    {"AXO_HomeInputInUse", skFlag, false, false},
    {"AXO_InvStopInputInUse", skFlag, false, false},
    {"AXO_BLEEDERTYPE", skInteger, false, false},
    {"AXO_BLEEDER_OFFVOLTAGE", skInteger, false, false},
    {"AXO_MOD_EXT_SENSORTYPE", skInteger, true, false},
    {"AXO_MOD_EXT_CONFIG", skInteger, true, false},
    {"AXO_MOD_EXT_RESOLUTION", skInteger, true, false},
    {"AXO_RETARDATION_TIME", skInteger, true, false},
    {"AXO_JITTER_TIME", skInteger, true, false},
    {"AXO_CMD_MODE", skInteger, true, false},
    {"AXO_CMD_FB_MODE", skInteger, true, false},
    {"AXO_CMD_FB_FIX_NO", skInteger, true, false},
    {"AXO_HOME_CURRENT_LIMIT", skScaled, false, true},
    {"AXO_HOME_VELOCITY", skInteger, false, true},
};

// Linear lookup by name; null for names not in the table, which WriteSetup skips.
const TSetupParameter* SetupParameter(const std::string& name) {
  for (const TSetupParameter& p : kSetupParameters)
    if (name == p.Name) return &p;
  return nullptr;
}

}  // namespace

TAxoCollection::TAxoCollection(TTalkService& talk)
    : controller_(std::make_unique<TCustomPattern>(talk, TAxoService::kCommand)) {}

TAxoCollection::~TAxoCollection() = default;

TAxoService::TAxoService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient, TAxoManager* manager)
    : TDeviceService(device, profile),
      talkClient_(talkClient),
      manager_(manager ? manager : TAxoManager::Current()),
      actor_(talkClient.GetActor()),
      table_(std::make_unique<TAxoTable>()),
      provider_(this),
      dataInterface_(std::make_unique<TAxoDataInterface>(*this)) {
  // notify_ is cleared whenever the provider runs OnUpdate; the bits TakeAnswer sets collect
  // between those calls.
  provider_.OnUpdate = [this](TServiceProvider&) { notify_ = 0; };
  // Every answer of the actor goes to AnswerArrived.
  actor_->OnDone = [this](TTalkActor&) { AnswerArrived(); };
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { Slice(task); };
  // The task is started only after every callback above is wired, since its first Slice may use
  // them.
  task_->Start();
}

TAxoService::~TAxoService() {
  // The task goes first because its OnExecute captures this.
  task_.reset();
  // OnDone is cleared so an answer still on its way cannot call AnswerArrived on a destroyed
  // service.
  actor_->OnDone = nullptr;
  // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
  if (!actor_->IsBusy()) talkClient_.ReturnActor(actor_);
  if (listener_) listener_->Detach();
  if (registered_ && modules_) modules_->UnregisterDataInterface(*dataInterface_);
  if (loader_) loader_->Reset();
}

// Called repeatedly: the first call from ssStopped checks and binds the partners, later calls
// advance the start while the state is ssStarting.
void TAxoService::Start(bool& wait) {
  if (State() == ssStopped) {
    const std::pair<const char*, const char*> needs[] = {
        {"TalkService", "couldn't start Axo service: talk service does not exist"},
        {"UnitService", "couldn't start Axo service: unit service does not exist"},
        {"ParameterService", "couldn't start Axo service: parameter service does not exist"},
        {"StatusService", "couldn't start Axo service: status service does not exist"},
        {"ModuleService", "couldn't start Axo service: module service does not exist"},
    };
    for (const auto& [name, text] : needs)
      if (!Device().HasService(name)) {
        DebugError(text);
        // A missing partner service stops the start in the error state.
        return SetState(ssError);
      }
    talk_ = &Partner<TTalkService>("TalkService");
    units_ = &Partner<TUnitService>("UnitService");
    parameters_ = &Partner<TParameterService>("ParameterService");
    statusService_ = &Partner<TStatusService>("StatusService");
    modules_ = &Partner<TModuleService>("ModuleService");
    // The collection is kept across restarts and made only once.
    if (!collection_) collection_ = std::make_unique<TAxoCollection>(*talk_);
    stopping_ = false;
    startSent_ = false;
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  // Once the header read was sent, `wait` stays true until the start sequence ends.
  if (startSent_ || exchanging_) {
    wait = startSent_;
    return;
  }
  // Waits without setting `wait` until every partner has started.
  for (TDeviceService* partner : std::initializer_list<TDeviceService*>{units_, parameters_, statusService_, modules_})
    if (partner->State() != ssStarted) return;
  // With the device not ready the service is marked started without reading the table, keeping the
  // table it had.
  if (!statusService_->IsReady() || !statusService_->IsProgramRunning()) {
    UserInterface().ShowMessage(manager_ ? manager_->AxoText("DeviceNotReady") : "DeviceNotReady", TMsgDlgType::mtError);
    DebugError("couldn't start Axo service: Device Not Ready");
    return SetState(ssStarted);
  }
  if (!registered_) {
    modules_->RegisterDataInterface(*dataInterface_);
    registered_ = true;
  }
  // readNumber_ is set to 1 once the header has arrived.
  readNumber_ = 0;
  step_ = stReadHeader;
  startSent_ = true;
  Wake();
  wait = true;
}

void TAxoService::Stop(bool&) {
  if (State() != ssStarted) return;
  // While an exchange is out, step_ and the bracket are left for its answer to close.
  if (!exchanging_) {
    step_ = stIdle;
    EndBracket();
  }
  pending_ = 0;
  startSent_ = false;
  SetState(ssStopped);
}

// Unlike Stop, it leaves step_ and the bracket as they are.
void TAxoService::Kill() {
  pending_ = 0;
  startSent_ = false;
  SetState(ssStopped);
}

// Example: "ExecuteCommand:5" calls ExecuteCommand(5) and returns "1"; "Stop" issues the stop
// request, not the state change.
void TAxoService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  // Values the configurator's scripts read.
  const std::pair<const char*, std::function<std::string()>> values[] = {
      {"Step", [&] { return FormatInt(step_); }},
      {"PollCount", [&] { return FormatInt(static_cast<int64_t>(pollCount_)); }},
      {"EventCount", [&] { return FormatInt(static_cast<int64_t>(eventCount_)); }},
      {"InPosition", [&] { return std::string(InPosition() ? "1" : "0"); }},
      {"CommandRunning", [&] { return std::string(commandRunning_ ? "1" : "0"); }},
      {"ActualPosition", [&] { return FormatInt(status_.ActualPosition); }},
      {"DemandPosition", [&] { return FormatInt(status_.DemandPosition); }},
      {"TargetPosition", [&] { return FormatInt(status_.TargetPosition); }},
      {"ControlWord", [&] { return FormatInt(controlWord_); }},
      {"CommandCount", [&] { return FormatInt(table_->CommandCount()); }},
      {"Versions", [&] { return StrFormat("%d %d %d", versions_[0], versions_[1], versions_[2]); }},
  };
  // Requests, with their number after the colon where they take one.
  const std::pair<const char*, std::function<void(int64_t)>> requests[] = {
      {"ReadVersions", [&](int64_t) { ReadVersions(); }},
      {"Stop", [&](int64_t) { Stop(); }},
      {"ExecuteCommand:", [&](int64_t n) { ExecuteCommand(static_cast<uint16_t>(n)); }},
      {"TeachMove:", [&](int64_t p) { TeachMove(static_cast<int32_t>(p)); }},
      {"WriteControlWord:", [&](int64_t w) { WriteControlWord(static_cast<uint16_t>(w)); }},
  };
  handled = true;
  for (const auto& [key, read] : values)
    if (name == key) {
      value = read();
      return;
    }
  for (const auto& [key, request] : requests) {
    const std::string_view prefix(key);
    const bool takesNumber = prefix.back() == ':';
    // Names ending in ':' match by prefix, the others only exactly.
    if (takesNumber ? name.compare(0, prefix.size(), prefix) != 0 : name != prefix) continue;
    request(takesNumber ? ParseInt(name.substr(prefix.size())) : 0);
    value = "1";
    return;
  }
  // Unknown names leave `value` untouched and report unhandled.
  handled = false;
}

// --- requests ----------------------------------------------------------------------------

void TAxoService::Request(uint8_t step) {
  // Idle or pausing, the step starts at once; otherwise its pending bit is set, so two requests of
  // one kind while busy become one, sent with the last number stored.
  if (step_ == stIdle || step_ == stPause) {
    Begin(step);
    Wake();
  } else {
    pending_ |= PendingBit(step);
  }
}

void TAxoService::Begin(uint8_t step) {
  step_ = step;
  // Every write of the commands starts at command 1, as reads do.
  if (step == stWriteTable || step == stWriteCommands) writeNumber_ = 1;
}

void TAxoService::ExecuteCommand(uint16_t number) {
  // The number is stored before the request, since StepRequest reads it when the step is sent.
  executeNumber_ = number;
  Request(stExecute);
}

void TAxoService::WriteControlWord(uint16_t word) {
  controlWordRequest_ = word;
  Request(stWriteControlWord);
}

void TAxoService::ReadVersions() { Request(stReadVersions); }

void TAxoService::WriteGains() {
  // Each gain is copied from its parameter into the table; a missing parameter raises before the
  // write is requested.
  const std::pair<const char*, int64_t TAxoTable::*> gains[] = {
      {"AXO_P_Gain", &TAxoTable::PGain}, {"AXO_D_Gain", &TAxoTable::DGain}, {"AXO_I_Gain", &TAxoTable::IGain}};
  for (const auto& [name, field] : gains) {
    TParameter* node = parameters_ ? parameters_->FindParameter(name) : nullptr;
    if (!node) throw EError(StrFormat("%s.WriteGains: parameter '%s' not found", ClassName(), name));
    (*table_).*field = node->GetIntValue();
  }
  table_->SetModified(true);
  Request(stWriteGains);
}

void TAxoService::WriteSequence(const std::array<uint16_t, kSequenceWords>& words) {
  sequence_ = words;
  Request(stWriteSequence);
}

void TAxoService::TeachMove(int32_t position) {
  teachPosition_ = position;
  Request(stTeachMove);
}

void TAxoService::WriteCommand(TSLRecord& record, uint16_t number) {
  // The record is kept referenced until it is sent; the table's own copy changes only for a number
  // in 1..CommandCount, but any number is sent.
  singleCommand_ = TRef<TSLRecord>(&record);
  singleNumber_ = number;
  if (number >= 1 && number <= table_->CommandCount()) table_->ReplaceCommand(number - 1, &record);
  Request(stWriteCommand);
}

void TAxoService::WriteTableHeader() {
  table_->SetModified(true);
  Request(stWriteHeader);
}

void TAxoService::WriteTable() { Request(stWriteTable); }

void TAxoService::WriteCommands() { Request(stWriteCommands); }

void TAxoService::CheckLink() { Request(stCheckLink); }

void TAxoService::Stop() { Request(stStop); }

// --- the step machine --------------------------------------------------------------------

bool TAxoService::InStartSequence() const {
  return State() == ssStarting &&
         (step_ == stReadHeader || step_ == stReadCommand || step_ == stReadVersions || step_ == stReadControlWord);
}

void TAxoService::Slice(TMxTask& task) {
  // The signal is reset at the start of the slice, so a Wake during it ends the WaitFor at its
  // end.
  signal_.SetSignal(false);
  const bool active = !stopping_ && (State() == ssStarting || State() == ssStarted);
  if (active && statusService_ && statusService_->IsProgramRunning()) {
    // ServeIdle fails only when nothing is pending and no poll is due (not yet started, in set-up
    // or stopping).
    if (step_ == stIdle && !ServeIdle()) {
      task.Sleep(kPollPauseMs);
      return;
    }
    if (step_ == stPause) {
      // The pause between two polls counts as idle: a request made meanwhile starts its step.
      step_ = stIdle;
      task.Sleep(kPollPauseMs);
      return;
    }
    if (step_ == stStop) {
      DoStop();
    } else if (Bracketed(step_) && provider_.State() == TServiceProvider::psUpdate) {
      // The provider's update pass has begun and takes no bracket until it is over: the step
      // goes out on the next slice, inside its bracket.
      task.Sleep(1);
      return;
    } else {
      try {
        SendStep();
      } catch (const std::exception& failure) {
        DebugError(StrFormat("%s: %s", ClassName(), failure.what()));
        // Abandon also ends a start sequence that a raised error interrupted.
        Abandon();
        // Whatever failed may fail again: the next try comes after a poll's pause.
        step_ = stPause;
        Wake();
      }
    }
  } else if (active) {
    if (step_ == stPause) {
      // A longer pause while the program stands.
      task.Sleep(kNotRunningPauseMs);
      return;
    }
    if (step_ == stStop) {
      DoStop();
    } else if (!exchanging_) {
      // Nothing can be asked of a controller whose program stands; the poll resumes when it
      // runs again.
      if (step_ != stIdle) Abandon();
      step_ = stPause;
      Wake();
    }
  }
  // Slices that returned early slept instead; the others wait here for Wake, which sends and
  // answers both call.
  task.WaitFor(signal_, kMxInfinite);
}

// Lower bits win: with Execute and Stop both pending, Stop (bit 0) is served first; polling comes
// only when nothing is pending.
bool TAxoService::ServeIdle() {
  for (size_t i = 0; i < std::size(kServeOrder); ++i) {
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    if (!(pending_ & bit)) continue;
    pending_ &= static_cast<uint16_t>(~bit);
    Begin(kServeOrder[i]);
    return true;
  }
  if (State() == ssStarted && !setupFlag_ && !stopping_) {
    step_ = stPoll;
    return true;
  }
  return false;
}

// stopping_ changes inside a bracket so clients see it in an update; from the next slice the
// service is inactive.
void TAxoService::DoStop() {
  step_ = stIdle;
  BeginBracket();
  stopping_ = true;
  EndBracket();
}

// The first byte selects the controller request; header reads and link checks send the same byte.
std::string TAxoService::StepRequest() const {
  std::string out;
  switch (step_) {
    case stReadHeader:
    case stCheckLink: out = "\x01"; break;
    case stReadCommand:
      out = "\x02";
      Put(out, readNumber_, 2);
      break;
    case stWriteHeader:
    case stWriteTable:
    case stWriteGains:
      out = "\x11";
      out += EncodeAxoHeader(*table_, TableVersion());
      break;
    case stExecute:
      out = "\x20";
      Put(out, executeNumber_, 2);
      break;
    case stWriteCommand:
      out = "\x12";
      Put(out, singleNumber_, 2);
      out += EncodeAxoCommand(*singleCommand_);
      break;
    case stWriteCommands:
      out = "\x12";
      Put(out, writeNumber_, 2);
      out += EncodeAxoCommand(table_->CommandAt(writeNumber_ - 1));
      break;
    case stTeachMove:
      out = "\x22";
      Put(out, teachPosition_, 4);
      Put(out, 25000, 4);
      Put(out, 50000, 4);
      Put(out, 50000, 4);
      break;
    case stPoll: out = "\x03"; break;
    case stReadVersions: out = "\x06"; break;
    case stReadControlWord: out = "\x04"; break;
    case stWriteControlWord:
      out = "\x14";
      Put(out, controlWordRequest_, 2);
      break;
    case stWriteSequence:
      out = "\x15";
      for (uint16_t word : sequence_) Put(out, word, 2);
      break;
    // Steps without a request raise; Slice catches it and pauses.
    default: throw EError(StrFormat("%s: no request for step %d", ClassName(), step_));
  }
  return out;
}

void TAxoService::SendStep() {
  // Past the last command the write is over.
  if (step_ == stWriteCommands && writeNumber_ > table_->CommandCount()) {
    // A table without commands has none to write.
    step_ = stIdle;
    Wake();
    return;
  }
  const std::string request = StepRequest();
  // The bracket opens before sending, so its EndBracket in TakeAnswer or Abandon has one to close.
  if (Bracketed(step_)) BeginBracket();
  actor_->Clear();
  collection_->Controller().AddRequest(*actor_, step_, request);
  // Set before Execute so AnswerArrived, whenever it runs, finds it set and clears it.
  exchanging_ = true;
  if (OnStepSent) OnStepSent(step_);
  actor_->Execute();
}

void TAxoService::AnswerArrived() {
  // Cleared first, so even a failing answer frees the service for the next step.
  exchanging_ = false;
  try {
    actor_->Reset();
    const uint8_t status = actor_->GetStatus();
    if (status != 0) return Failed(status);
    TakeAnswer(collection_->Controller().GetBlock(*actor_));
  } catch (const std::exception& failure) {
    DebugError(StrFormat("%s: %s", ClassName(), failure.what()));
    Abandon();
  }
  // Wakes the task so the step chosen by TakeAnswer or Failed goes out.
  Wake();
}

void TAxoService::Failed(uint8_t status) {
  DebugError(StrFormat("TalkError: $%.2X", status));
  // Busy (0xEC) during these two steps keeps step_, so the next slice sends the same request
  // again; any other failure abandons the step.
  if (status == 0xEC && (step_ == stReadVersions || step_ == stWriteGains)) {
    // The controller is busy: the same request goes out again.
    EndBracket();
  } else {
    Abandon();
  }
  Wake();
}

// During the start sequence a failure still finishes the start, so the service ends up started.
void TAxoService::Abandon() {
  EndBracket();
  if (InStartSequence()) FinishStart();
  step_ = stIdle;
}

void TAxoService::FinishStart() {
  AttachListener();
  if (State() == ssStarting) SetState(ssStarted);
}

// The start chain: ReadHeader, then ReadCommand for commands 1 to count, ReadVersions,
// ReadControlWord, then idle; with 3 commands readNumber_ runs 1, 2, 3.
void TAxoService::TakeAnswer(const std::string& answer) {
  switch (step_) {
    case stReadHeader:
      // A header of another format or length keeps the old table and ends the start without
      // reading versions.
      if (std::unique_ptr<TAxoTable> table = DecodeAxoHeader(answer, *manager_)) {
        table_ = std::move(table);
        // The table read matches the drive, so it starts unmodified.
        table_->SetModified(false);
        readNumber_ = 1;
        // A table without commands has none to ask for.
        step_ = table_->CommandCount() > 0 ? stReadCommand : stReadVersions;
      } else {
        step_ = stIdle;
        FinishStart();
      }
      break;
    case stReadCommand:
      table_->ReplaceCommand(readNumber_ - 1, DecodeAxoCommand(answer, *manager_).Get());
      if (++readNumber_ > table_->CommandCount()) step_ = stReadVersions;
      break;
    case stExecute:
      // Running until a poll finds the axis in position.
      commandRunning_ = true;
      step_ = stIdle;
      break;
    case stCheckLink:
    case stTeachMove:
    case stWriteHeader: step_ = stIdle; break;
    case stWriteCommand:
      EndBracket();
      step_ = stIdle;
      break;
    case stPoll:
      // While in set-up the status is not taken, but the bracket is still closed.
      if (!setupFlag_) {
        // The command shown before this poll is kept before the status is replaced.
        previousCommand_ = status_.ActualCommand;
        status_ = DecodeAxoStatus(answer);
        ++pollCount_;
        notify_ |= nfStatusRead;
        if (InPosition()) {
          commandRunning_ = false;
          if (OnStatusEvent) OnStatusEvent(*this);
        }
      }
      EndBracket();
      // Polls are spaced by the pause, which Slice turns back into idle.
      step_ = stPause;
      break;
    case stWriteTable:
      // The header goes first; the commands follow from command 1.
      step_ = table_->CommandCount() > 0 ? stWriteCommands : stIdle;
      break;
    case stWriteCommands:
      // After the last command writeNumber_ returns to 1.
      if (++writeNumber_ > table_->CommandCount()) {
        writeNumber_ = 1;
        step_ = stIdle;
      }
      break;
    // After the gains the versions and control word are read again; FinishStart then only changes
    // the state while starting.
    case stWriteGains: step_ = stReadVersions; break;
    case stReadVersions:
      // Word i sits at byte offset 2·i.
      for (int i = 0; i < kVersionWords; ++i) versions_[static_cast<size_t>(i)] = Word(answer, static_cast<size_t>(2 * i));
      AttachListener();
      step_ = stReadControlWord;
      break;
    case stReadControlWord:
      controlWord_ = Word(answer, 0);
      step_ = stIdle;
      FinishStart();
      // In set-up the control-word notification gets its own bracket.
      if (setupFlag_) {
        BeginBracket();
        notify_ |= nfControlWordRead;
        EndBracket();
      }
      break;
    case stWriteControlWord:
      // The value sent is taken as the control word; it is not read back.
      controlWord_ = controlWordRequest_;
      step_ = stIdle;
      notify_ |= nfControlWordWritten;
      EndBracket();
      break;
    case stWriteSequence:
      EndBracket();
      step_ = stIdle;
      break;
    default: step_ = stIdle; break;
  }
}

// The listener is made once and attached again only when it is not on the current talk service.
void TAxoService::AttachListener() {
  if (!talk_) return;
  if (!listener_)
    listener_ = std::make_unique<TTalkListener>(kEventCommand, [this](const std::string& frame, uint32_t) { OnEvent(frame); });
  if (listener_->Service() != talk_) listener_->Attach(*talk_);
}

void TAxoService::OnEvent(const std::string& frame) {
  // Only frames of at least 4 bytes whose word at offset 2 is 1 count as events.
  if (frame.size() < 4 || Word(frame, 2) != 1) return;
  ++eventCount_;
  if (OnStatusEvent) OnStatusEvent(*this);
}

void TAxoService::BeginBracket() {
  // During an update pass the provider takes no bracket; the pass itself tells the clients.
  if (bracketOpen_ || provider_.State() == TServiceProvider::psUpdate) return;
  provider_.BeginUpdate();
  bracketOpen_ = true;
}

void TAxoService::EndBracket() {
  if (!bracketOpen_) return;
  bracketOpen_ = false;
  provider_.EndOfUpdate();
}

uint16_t TAxoService::TableVersion() const {
  TSLDictionary* vendor = manager_ ? manager_->VendorInfo() : nullptr;
  // 1 without vendor data or key; the value is cut to 16 bits.
  return vendor && vendor->Known("TableVersion") ? static_cast<uint16_t>(vendor->GetInt64WithName("TableVersion")) : 1;
}

// --- table, positions and set-up ---------------------------------------------------------

void TAxoService::ReplaceTable(std::unique_ptr<TAxoTable> table) {
  // An empty bracket starts an update pass; skipped when a pass runs or a bracket is open, because
  // that one ends with an update.
  table_ = std::move(table);
  // The windows learn of the new table in the next update pass.
  if (provider_.State() == TServiceProvider::psUpdate || bracketOpen_) return;
  provider_.BeginUpdate();
  provider_.EndOfUpdate();
}

void TAxoService::LoadTableIntoDrive(std::function<void(const std::string& error)> done) {
  TObjLoaderManager* loaders = TObjLoaderManager::Current();
  if (!loaders) {
    // Without a loader manager, `done` is called at once with the error.
    done(StrFormat("%s: no object loader manager", ClassName()));
    return;
  }
  // One loader is made and reused; the destructor resets it.
  if (!loader_) loader_ = loaders->CreateLoader();
  TRef<TSLDictionary> object = MakeRef<TSLDictionary>();
  TRef<TSLDictionary> info = MakeRef<TSLDictionary>(), data = MakeRef<TSLDictionary>();
  table_->WriteInfo(*info);
  table_->WriteData(*data);
  object->SetObjWithName("Info", info.Get());
  object->SetObjWithName("Data", data.Get());
  loaderDone_ = std::move(done);
  loader_->WriteObject(TAxoTable::kTypeName, *object,
                       [this](void*, TObjectLoader& loader) {
                         const std::string error = loader.State() == TObjectLoader::lsFailed ? loader.ErrorText() : "";
                         // exchange clears loaderDone_ so the stored callback runs at most once.
                         if (auto done = std::exchange(loaderDone_, nullptr)) done(error);
                       },
                       nullptr, false, Device().Name());
}

int64_t TAxoService::MaxCommandValue() const {
  int64_t largest = 0;
  for (int i = 0; i < table_->CommandCount(); ++i) {
    TSLRecord& command = table_->CommandAt(i);
    // Largest absolute "Value": commands with 300 and -500 give 500; 0 for a table without values.
    if (command.Known("Value")) largest = std::max<int64_t>(largest, std::llabs(command.GetInt64WithName("Value")));
  }
  return largest;
}

std::string TAxoService::DemandPositionText() const {
  // The position unit is the sixth of the device's units in their order (by UUID text).
  std::vector<std::string> uuids;
  for (int i = 0; modules_ && i < modules_->ModuleCount(); ++i) {
    TSLDictionary* data = modules_->ModuleAt(i).Data.Get();
    if (!data || !data->Known("Units")) continue;
    auto* records = CastObj<TSLArray>(data->GetObjWithName("Units"));
    for (int32_t j = 0; j < records->GetCount(); ++j)
      uuids.push_back(FormatInt(CastObj<TSLDictionary>(records->GetObjAtIndex(j))->GetInt64WithName("UUID")));
  }
  // Sorting is by text, so "10" comes before "9"; duplicates are then removed.
  std::sort(uuids.begin(), uuids.end());
  uuids.erase(std::unique(uuids.begin(), uuids.end()), uuids.end());
  // With fewer than six distinct units no unit is used.
  const TDeviceUnit* unit = uuids.size() > 5 && units_ ? units_->FindDeviceUnit(ParseInt(uuids[5])) : nullptr;
  const uint8_t system = TDeviceUnit::CurrentSystem();
  const int decimals = system == usMetric ? 2 : 4;
  // Without a unit the raw position is shown, 1200 as "1200.00" in metric.
  if (!unit) return FormatFloatFixed(status_.DemandPosition, decimals, decimals);
  return FormatFloatFixed(unit->ToDisplay(system, status_.DemandPosition), decimals, decimals) + " " + unit->Caption(system);
}

TAxoSetupValue* TAxoService::FindSetupValue(const std::string& name) {
  for (TAxoSetupValue& value : setup_)
    if (value.Name == name) return &value;
  return nullptr;
}

// The list is built aside and assigned at the end, so a missing required parameter leaves setup_
// unchanged.
void TAxoService::ReadSetup() {
  if (!parameters_) throw EError(StrFormat("%s.ReadSetup: the service is not started", ClassName()));
  std::vector<TAxoSetupValue> values;
  const uint8_t system = TDeviceUnit::CurrentSystem();
  for (const TSetupParameter& p : kSetupParameters) {
    if (p.NotForVariant && variant_) continue;
    TParameter* node = parameters_->FindParameter(p.Name);
    if (!node) {
      if (!p.Optional) throw EError(StrFormat("%s.ReadSetup: parameter '%s' not found", ClassName(), p.Name));
      // An optional parameter the tree lacks is listed with -1.
      values.push_back({p.Name, -1});
      continue;
    }
    // Flags become 1 or 0, scaled values are in the current unit system, the rest plain integers.
    const double value = p.Kind == skFlag     ? (node->GetBoolValue() ? 1 : 0)
                         : p.Kind == skScaled ? node->GetScaledValue(system)
                                              : static_cast<double>(node->GetIntValue());
    values.push_back({p.Name, value});
  }
  setup_ = std::move(values);
}

void TAxoService::WriteSetup(TServiceClient& client) {
  try {
    // Errors are shown to the user instead of being raised.
    if (!parameters_) throw EError(StrFormat("%s.WriteSetup: the service is not started", ClassName()));
    const uint8_t system = TDeviceUnit::CurrentSystem();
    parameters_->PrepareModify(client);
    for (const TAxoSetupValue& value : setup_) {
      const TSetupParameter* p = SetupParameter(value.Name);
      TParameter* node = parameters_->FindParameter(value.Name);
      // Names not in the table, parameters not found and variant-excluded ones are skipped.
      if (!p || !node || (p->NotForVariant && variant_)) continue;
      if (p->Kind == skFlag)
        node->SetBoolValue(value.Value != 0);
      else if (p->Kind == skScaled)
        node->SetValueText(FormatFloatGeneral(value.Value), system);
      else
        node->SetValueText(FormatInt(static_cast<int64_t>(value.Value)), system);
      // Each parameter joins the client's modification before the whole job executes.
      node->RequestModify(client);
    }
    // The turn stays the client's until the job has ended and notified it.
    client.Wait(TParameterService::kStartWait);
    parameters_->ExecuteModify(client);
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

}  // namespace tolvek
