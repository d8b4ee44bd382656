// The messages service: read states, the reader script, decoding and the script variables.
#include "messages/messages_service.h"

#include <algorithm>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_patterns.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "messages/message_csv.h"
#include "messages/message_filter.h"
#include "messages/messages_manager.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/interp/sl_context.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"
#include "script/tasks/script_task.h"

namespace tolvek {

namespace {

// A little-endian number of `width` bytes at `offset` of an answer; raises when it is short.
int64_t AnswerNumber(const std::string& answer, size_t offset, size_t width, uint8_t request) {
  // The check covers offset plus width, so the 0x02 answer needs at least 5 bytes (address bytes 0
  // to 2, size bytes 3 and 4); the request byte only names the request in the error text.
  if (answer.size() < offset + width)
    throw EError(StrFormat("TMessagesService: the answer to message request %d is too short (%d bytes)", request,
                           static_cast<int64_t>(answer.size())));
  int64_t value = 0;
  // Byte i is shifted by 8 * i, little-endian: bytes 0x10 0x27 give 0x2710 = 10000; nothing is
  // sign-extended, so a 2-byte 0xFFFF reads as 65535.
  for (size_t i = 0; i < width; ++i) value |= static_cast<int64_t>(static_cast<uint8_t>(answer[offset + i])) << (8 * i);
  return value;
}

}  // namespace

TMsgSrvCollection::TMsgSrvCollection(TTalkLink& talk)
    : messageBuffer_(std::make_unique<TCustomPattern>(talk, TMessagesService::kMessageCommand)) {}

TMsgSrvCollection::~TMsgSrvCollection() = default;

TMessagesService::TMessagesService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient,
                                   TMessagesManager* manager)
    : TDeviceService(device, profile),
      talkClient_(talkClient),
      manager_(manager),
      provider_(this),
      actor_(talkClient.GetActor()) {
  // The item is created in the device's model and attached under the device inside one update
  // bracket; Stop detaches it and a later Start attaches it again.
  treeItem_ = &device.TreeItem().Model().NewItem<TModelItem>(this);
  std::string caption;
  bool visible = false;
  // Caption and Visible are optional profile entries; without them the item has an empty caption
  // and is hidden.
  if (profile && profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
  if (profile && profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
  {
    TModelUpdate update(treeItem_->Model());
    treeItem_->SetCaption(caption);
    treeItem_->SetImageIndex(kTreeImage);
    treeItem_->SetShown(visible);
    // Without a manager the item gets no view factory; with one, the factory may still be none
    // when no factory is registered under kViewKind.
    treeItem_->SetViewFactory(manager_ ? manager_->ViewFactory() : nullptr);
    device.TreeItem().AddChild(*treeItem_);
  }
  // Each answer to a request reaches AnswerArrived, which stores it, advances readState_ and wakes
  // the task for the next step.
  actor_->OnDone = [this](TTalkActor&) { AnswerArrived(); };
  task_ = std::make_unique<TMxTask>();
  // The task runs Step each time signal_ is set; after Start it sits in its wait until
  // ReadMessages or an answer wakes it.
  task_->OnExecute = [this](TMxTask& task) { Step(task); };
  task_->Start();
}

TMessagesService::~TMessagesService() {
  // The task is destroyed first, so no further Step can send on the actor or start the script
  // while the rest is torn down.
  task_.reset();
  // Cleared so that an answer still on its way cannot call into this service once it is gone.
  actor_->OnDone = nullptr;
  // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
  if (!actor_->IsBusy()) talkClient_.ReturnActor(actor_);
  if (scriptTask_) {
    scriptTask_->OnFinish = nullptr;
    // A busy script task is aborted, set to free itself and released from scriptTask_, so the
    // unique_ptr does not delete it while it runs; an idle one is deleted with scriptTask_.
    if (scriptTask_->IsBusy()) {
      // A running script ends on its own slice; the task frees itself afterwards.
      scriptTask_->SetAutoFree(true);
      scriptTask_->Abort();
      scriptTask_.release();
    }
  }
  TModelUpdate update(treeItem_->Model());
  treeItem_->ReleaseItem();
}

// Called repeatedly during the device's start walk: the first call moves Stopped to Starting, and
// later calls wait there until the module service is Started.
void TMessagesService::Start(bool&) {
  if (State() == ssStopped) {
    if (!Device().HasService("ModuleService")) {
      DebugError("couldn't start messages service: module service not found");
      return SetState(ssError);
    }
    if (!Device().HasService("UnitService")) {
      DebugError("couldn't start messages service: unit service not found");
      return SetState(ssError);
    }
    // The partner pointers are taken only once both services are known to exist.
    module_ = &Partner<TModuleService>("ModuleService");
    unit_ = &Partner<TUnitService>("UnitService");
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  // The pattern is made once; a device without a Talk service reads nothing.
  if (!patterns_ && Device().HasService("TalkService"))
    if (auto* talk = dynamic_cast<TTalkService*>(&Device().GetService("TalkService")))
      patterns_ = std::make_unique<TMsgSrvCollection>(*talk);
  // Returning here leaves the state Starting, so the next Start call tries again.
  if (module_->State() != ssStarted) return;
  try {
    ReadSources();
  } catch (const std::exception& failure) {
    // A broken module dictionary must not end the device's start walk.
    DebugError(StrFormat("couldn't start messages service: %s", failure.what()));
    return SetState(ssError);
  }
  // The constructor already attached the item; after a Stop removed it, a new start attaches it
  // again.
  if (treeItem_->Parent() == nullptr) {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().AddChild(*treeItem_);
  }
  SetState(ssStarted);
}

void TMessagesService::ReadSources() {
  // Built in a local list and moved in only at the end, so an exception on a malformed entry
  // leaves the previous sources_ untouched.
  TMessageSourceList sources;
  for (int i = 0; i < module_->ModuleCount(); ++i) {
    TSLDictionary* data = module_->ModuleAt(i).Data.Get();
    if (!data || !data->Known("MessageSources")) continue;
    auto* elements = CastObj<TSLArray>(data->GetObjWithName("MessageSources"));
    for (int j = 0; j < elements->GetCount(); ++j)
      sources.Add(TMessageSource(*CastObj<TSLDictionary>(elements->GetObjAtIndex(j))));
  }
  sources_ = std::move(sources);
}

void TMessagesService::Stop(bool&) {
  if (State() != ssStarted) return;
  {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().RemoveChild(*treeItem_);
  }
  SetState(ssStopped);
}

void TMessagesService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  static constexpr std::string_view kExport = "ExportCsv:";
  handled = true;
  if (name == "MessageCount") {
    value = FormatInt(MessageCount());
  } else if (name == "SourceCount") {
    value = FormatInt(SourceCount());
  } else if (name == "ReadState") {
    value = FormatInt(readState_);
  } else if (name == "ReadMessages") {
    // Evaluated before the call, because ReadMessages changes readState_; "1" means a read really
    // began.
    const bool starts = readState_ == rsIdle && patterns_;
    ReadMessages();
    value = starts ? "1" : "0";
  } else if (name == "ClearMessages") {
    const bool clears = readState_ == rsIdle;
    ClearMessages();
    value = clears ? "1" : "0";
  } else if (name.compare(0, kExport.size(), kExport) == 0) {
    // "ExportCsv:a.csv|x" exports to "a.csv" with filter line "x"; the first bar splits, and
    // without one the filter line is empty.
    const std::string rest = name.substr(kExport.size());
    const size_t bar = rest.find('|');
    value = FormatInt(static_cast<int64_t>(
        ExportCsv(rest.substr(0, bar), bar == std::string::npos ? std::string() : rest.substr(bar + 1))));
  } else {
    handled = false;
  }
}

const TMessage& TMessagesService::MessageAt(int index) const {
  // Checked as int before the size_t conversion, so a negative index raises instead of wrapping to
  // a huge one.
  if (index < 0 || index >= MessageCount()) throw EError(StrFormat("%s.MsgAtIndex: Index out of bound.", ClassName()));
  return messages_.At(static_cast<size_t>(index));
}

size_t TMessagesService::ExportCsv(const std::string& path, const std::string& filterLine) const {
  // The rows point into messages_ and are written out at once, before anything can change the
  // list.
  const std::vector<const TMessage*> rows = FilterMessages(messages_, ParseMessageFilter(filterLine));
  WriteMessagesCsv(path, rows);
  return rows.size();
}

void TMessagesService::ReadMessages() {
  if (readState_ != rsIdle || !patterns_) return;
  // The bracket opened here is closed exactly once, by EndRead, however the read ends;
  // bracketOpen_ marks that it is open.
  provider_.BeginUpdate();
  bracketOpen_ = true;
  readState_ = rsMsgSize;
  // The task's next Step sends request 0x01.
  Wake();
}

void TMessagesService::ClearMessages() {
  // Refused during a read; the update bracket around Clear makes the views refresh once.
  if (readState_ != rsIdle) return;
  provider_.BeginUpdate();
  messages_.Clear();
  provider_.EndOfUpdate();
}

void TMessagesService::Step(TMxTask& task) {
  try {
    switch (readState_) {
      // Each asking state maps to its request byte; rsNewPointer repeats 0x03, and StoreAnswer
      // keeps only the pointer from that second answer.
      case rsMsgSize: SendRequest(0x01); break;
      case rsLocation: SendRequest(0x02); break;
      case rsPointer:
      case rsNewPointer: SendRequest(0x03); break;
      case rsScript: StartScript(); break;
      default: break;
    }
  } catch (const std::exception& failure) {
    FailRead(failure);
  }
  // The signal is reset after each step, and the task sleeps until the next Wake from an answer,
  // the script or ReadMessages.
  signal_.SetSignal(false);
  task.WaitFor(signal_, kMxInfinite);
}

void TMessagesService::SendRequest(uint8_t request) {
  // The previous exchange is cleared before the new request is queued on the same actor.
  actor_->Clear();
  patterns_->MessageBuffer().AddRequest(*actor_, readState_, std::string(1, static_cast<char>(request)));
  actor_->Execute();
}

void TMessagesService::AnswerArrived() {
  try {
    actor_->Reset();
    const uint8_t status = actor_->GetStatus();
    // A non-zero status ends the read with decoded false, leaving the messages as they were.
    if (status != 0) {
      // A failed exchange ends the read without a word: the views show what was there.
      EndRead();
      return;
    }
    // The block taken from the answer is interpreted by the current readState_.
    StoreAnswer(patterns_->MessageBuffer().GetBlock(*actor_));
  } catch (const std::exception& failure) {
    FailRead(failure);
  }
}

void TMessagesService::StoreAnswer(const std::string& answer) {
  switch (readState_) {
    case rsMsgSize:
      // The record size is the byte at offset 1 of the 0x01 answer; a size of 0 raises and ends
      // the read through FailRead.
      buffer_.MsgSize = AnswerNumber(answer, 1, 1, 0x01);
      if (buffer_.MsgSize == 0) throw EError("TMessagesService: the drive reports a message size of 0");
      readState_ = rsLocation;
      break;
    case rsLocation:
      buffer_.BufferStartAddr = AnswerNumber(answer, 0, 3, 0x02);
      buffer_.BufferSize = AnswerNumber(answer, 3, 2, 0x02);
      readState_ = rsPointer;
      break;
    case rsPointer:
      buffer_.PtrToNextMsg = AnswerNumber(answer, 0, 2, 0x03);
      buffer_.NumberOfMsg = AnswerNumber(answer, 2, 2, 0x03);
      // The 0x03 answer needs 6 bytes: pointer, record count, then the wrap count that Decode
      // passes to DecodeMessageArray.
      wrapCount_ = static_cast<uint64_t>(AnswerNumber(answer, 4, 2, 0x03));
      readState_ = rsScript;
      break;
    case rsNewPointer:
      // This second pointer shows how far the drive wrote while the script read; Decode uses it to
      // skip overwritten records.
      newPointer_ = AnswerNumber(answer, 0, 2, 0x03);
      Decode();
      EndRead(true);
      // Returns without its own Wake because EndRead sets the state to idle and wakes the task
      // itself.
      return;
    // An answer arriving in any other state just returns the service to idle.
    default: readState_ = rsIdle; break;
  }
  Wake();
}

void TMessagesService::StartScript() {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError(StrFormat("%s: no storage manager for the reader script", ClassName()));
  if (!scriptTask_) {
    std::unique_ptr<TScriptTaskInterface> made = storage->CreateScriptTask();
    auto* task = dynamic_cast<TScriptTask*>(made.get());
    // On a failed cast made still owns the task and frees it; only a TScriptTask moves into
    // scriptTask_, and that task is reused for every later read.
    if (!task) throw EInvalidCast();
    made.release();
    scriptTask_.reset(task);
    scriptTask_->OnFinish = [this](TScriptTask& finished) { ScriptFinished(finished); };
  }
  // The script is fetched fresh on every read, so SetReaderScript takes effect on the next read.
  TRef<TSLStorageObject> object(storage->GetObject(readerScript_, saRead, true));
  TRef<TSLBlock> block(CastObj<TSLBlock>(object->GetData()));
  TRef<TSLContextImplementation> context = storage->CreateContext();
  context->SetSourceName("fdfd");
  scriptTask_->SetDebug(false);
  scriptTask_->SetBlock(block.Get());
  scriptTask_->SetContext(context.Get());
  // The buffer geometry gathered in states 1 to 3 goes to the script as one dictionary parameter.
  TRef<TSLDictionary> parameters = MakeRef<TSLDictionary>();
  parameters->SetStrWithName("DeviceName", Device().Name());
  parameters->SetInt64WithName("BufferStartAddr", buffer_.BufferStartAddr);
  parameters->SetInt64WithName("BufferSize", buffer_.BufferSize);
  parameters->SetInt64WithName("NumberOfMsg", buffer_.NumberOfMsg);
  parameters->SetInt64WithName("MsgSize", buffer_.MsgSize);
  parameters->SetInt64WithName("PtrToNextMsg", buffer_.PtrToNextMsg);
  scriptTask_->PushParameter(parameters.Get());
  scriptTask_->Start();
}

void TMessagesService::ScriptFinished(TScriptTask& task) {
  // A finish arriving outside rsScript, such as after a failure already ended the read, is
  // ignored.
  if (readState_ != rsScript) return;
  if (task.GetFailed()) {
    // The script task has logged the script's error.
    EndRead();
    return;
  }
  try {
    TSLObject* result = task.PopResult();
    // The result is kept until the second pointer answer arrives; one that is not a dictionary
    // ends the read through the catch below.
    scriptResult_ = TRef<TSLDictionary>(CastObj<TSLDictionary>(result));
    readState_ = rsNewPointer;
    Wake();
  } catch (const std::exception& failure) {
    FailRead(failure);
  }
}

void TMessagesService::Decode() {
  // Moved out so the result is dropped whatever happens; without MsgArray or a skip count nothing
  // is decoded, yet StoreAnswer still ends the read as decoded.
  TRef<TSLDictionary> result = std::move(scriptResult_);
  if (!result || !result->Known("MsgArray")) return;
  const std::optional<int64_t> skip = SkippedRecords(buffer_, newPointer_);
  if (!skip) return;
  DecodeMessageArray(*CastObj<TSLArray>(result->GetObjWithName("MsgArray")), *skip, sources_, wrapCount_, messages_);
}

void TMessagesService::EndRead(bool decoded) {
  // Idle, the dropped result and the Wake happen on every call; the bracket check below makes
  // EndOfUpdate and the watchers run only once per read.
  readState_ = rsIdle;
  scriptResult_ = TRef<TSLDictionary>();
  Wake();
  if (!bracketOpen_) return;
  bracketOpen_ = false;
  provider_.EndOfUpdate();
  // A copy of the tokens: a watcher may remove itself or another while it is told.
  std::vector<int> tokens;
  for (const auto& entry : readEndWatchers_) tokens.push_back(entry.first);
  for (int token : tokens) {
    auto found = readEndWatchers_.find(token);
    if (found == readEndWatchers_.end()) continue;
    // The function is copied so that a watcher removing itself does not destroy the function it is
    // running in; a token removed by an earlier watcher is skipped above.
    std::function<void(bool)> watcher = found->second;
    watcher(decoded);
  }
}

int TMessagesService::AddReadEndWatcher(std::function<void(bool decoded)> watcher) {
  // Tokens start at 1 and are never reused within one service.
  readEndWatchers_.emplace(++nextWatcher_, std::move(watcher));
  return nextWatcher_;
}

void TMessagesService::FailRead(const std::exception& failure) {
  // Logs the failure, then ends the read with decoded false.
  DebugError(StrFormat("%s: reading the drive's messages failed: %s", ClassName(), failure.what()));
  EndRead();
}

}  // namespace tolvek
