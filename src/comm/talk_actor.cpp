// The pooled Talk actor: record buffer, request batch, answer processing.
#include "comm/talk_actor.h"

#include <algorithm>
#include <cstring>

#include "comm/talk_client.h"
#include "comm/talk_link.h"
#include "comm/talk_server.h"
#include "comm/talk_status.h"
#include "kernel/error_report.h"
#include "platform/debug_log.h"
#include "platform/tick_count.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {
// Each record starts with a two-byte length, so a record at offset p keeps its data at p + 2.
constexpr size_t kLengthSize = sizeof(uint16_t);
}

// The buffer starts at one capacity step; the task runs Work each time it is resumed.
TTalkActorImplementation::TTalkActorImplementation(TTalkClient& client)
    : client_(client), buffer_(kCapacityStep) {
  queue_.LogOn();
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { Work(task); };
  task_->Start();
}

// The task goes first, so Work cannot run against a queue that has already logged off.
TTalkActorImplementation::~TTalkActorImplementation() {
  task_.reset();
  queue_.LogOff();
}

// The length is copied with memcpy because a record's offset has no alignment. A record shorter
// than its header is still returned here; CurrentHeader refuses it.
uint8_t* TTalkActorImplementation::CurrentRecord(uint16_t& length) {
  if (index_ >= count_) return nullptr;
  std::memcpy(&length, &buffer_[position_], kLengthSize);
  return &buffer_[position_ + kLengthSize];
}

// This returns a copy, so a change to the header only reaches the buffer through SetData.
TTalkRecordHeader TTalkActorImplementation::CurrentHeader(const char* failure) {
  uint16_t length = 0;
  const uint8_t* record = CurrentRecord(length);
  if (!record || length < sizeof(TTalkRecordHeader)) throw EError(failure);
  TTalkRecordHeader header;
  std::memcpy(&header, record, sizeof(header));
  return header;
}

// The whole header is written back; SetData copies only its first sizeof(header) bytes into the
// record.
void TTalkActorImplementation::SetCurrentStatus(uint8_t status) {
  TTalkRecordHeader header = CurrentHeader("Index Error");
  header.Status = status;
  SetData(sizeof(header), &header);
}

void TTalkActorImplementation::Rewind() {
  position_ = 0;
  index_ = 0;
}

// For example, a 10-byte record at offset 0 moves the position to 12. At the end this does
// nothing.
void TTalkActorImplementation::Advance() {
  uint16_t length = 0;
  if (!CurrentRecord(length)) return;
  position_ += kLengthSize + length;
  ++index_;
}

TTalkLink* TTalkActorImplementation::GetTalkService() {
  uint16_t length = 0;
  if (!CurrentRecord(length)) throw EError(StrFormat("%s.GetTalkService: tried to read at the end", ClassName()));
  return CurrentHeader("Index Error").Service;
}

// The buffer shrinks back to one step only if it grew, for example from 12288 to 4096 bytes. The
// old bytes stay, but used_ = 0 lets PutData write over them.
void TTalkActorImplementation::Clear() {
  if (busy_) throw EError("TTalkActorImplementation.Clear: actor is busy");
  if (buffer_.size() > kCapacityStep) {
    buffer_.resize(kCapacityStep);
    buffer_.shrink_to_fit();
  }
  used_ = 0;
  count_ = 0;
  Rewind();
  state_ = asCleared;
}

void TTalkActorImplementation::Reset() {
  if (busy_) throw EError("TTalkActorImplementation.Reset: actor is busy");
  Rewind();
}

// Unlike Advance, this throws at the end. Moving from the last record onto the end is still
// allowed.
void TTalkActorImplementation::Next() {
  if (busy_) throw EError(StrFormat("%s.Next: actor is busy", ClassName()));
  if (index_ >= count_) throw EError(StrFormat("%s.Next: end of data set", ClassName()));
  Advance();
}

uint8_t TTalkActorImplementation::GetStatus() { return CurrentHeader("Index Error").Status; }
uint32_t TTalkActorImplementation::GetUserValue() { return CurrentHeader("Index Error").UserValue; }
uint8_t TTalkActorImplementation::GetCommandByte() { return CurrentHeader("Index Error").Command; }

void TTalkActorImplementation::PutData(size_t size, const void* data) {
  if (busy_) throw EError(StrFormat("%s.PutData: actor is busy", ClassName()));
  // The 16-bit length prefix sets the 0xFFFF limit.
  if (size > 0xFFFF) throw EError(StrFormat("%s.PutData: record size is %d bytes", ClassName(), size));
  const size_t start = used_;
  const size_t end = start + kLengthSize + size;
  // Growth comes in whole steps. For example, with 4096 bytes, used 4090 and size 100, end is
  // 4192, so one step is added and the buffer becomes 8192.
  if (end > buffer_.size()) buffer_.resize(buffer_.size() + kCapacityStep * ((end - buffer_.size() + kCapacityStep - 1) / kCapacityStep));
  const uint16_t length = static_cast<uint16_t>(size);
  std::memcpy(&buffer_[start], &length, kLengthSize);
  std::memcpy(&buffer_[start + kLengthSize], data, size);
  used_ = end;
  // The new record becomes the current one: index_ takes the old count before it is incremented.
  position_ = start;
  index_ = count_;
  ++count_;
  state_ = asFilled;
}

// Only the first `size` bytes are copied. A longer record is fine; a shorter one throws.
void TTalkActorImplementation::GetData(size_t size, void* buffer) {
  uint16_t length = 0;
  const uint8_t* record = CurrentRecord(length);
  if (!record) throw EError(StrFormat("%s.GetData: no more entries", ClassName()));
  if (length < size) throw EError(StrFormat("%s.GetData: record size is %d bytes", ClassName(), length));
  std::memcpy(buffer, record, size);
}

void TTalkActorImplementation::SetData(size_t size, const void* data) {
  uint16_t length = 0;
  uint8_t* record = CurrentRecord(length);
  if (!record) throw EError(StrFormat("%s.SetData: end of data set", ClassName()));
  if (length < size) throw EError(StrFormat("%s.SetData: record size is %d bytes", ClassName(), length));
  std::memcpy(record, data, size);
}

namespace {
// Beyond the server's own answer times: the way through the network and back.
constexpr uint64_t kNetworkMarginMs = 3000;
// How often an actor whose batch went through the network looks at its watchdog while its
// wait was set up before the batch began.
constexpr int32_t kWatchdogPollMs = 1000;
}  // namespace

// All records go into one message in order. The first record's service gives the node and domain
// for the whole batch, and a nonzero domain marks a watched network batch.
void TTalkActorImplementation::Execute() {
  if (busy_) throw EError(StrFormat("%s.Execute: actor is busy", ClassName()));
  TMxMessage* message = writer_.NewMessage();
  uint16_t requestNode = 0;
  uint8_t serverDomain = 0;
  try {
    Rewind();
    for (uint32_t i = 0; i < count_; ++i) {
      if (i == 0) {
        const TTalkLink* service = CurrentHeader("Index Error").Service;
        requestNode = service->RequestNode;
        serverDomain = service->ServerDomain;
      }
      client_.WriteRecord(*this, writer_);
      Advance();
    }
    Rewind();
    watched_ = serverDomain != 0;
    if (watched_) {
      // The tag cycles through 1..255 and never takes 0. For example, 0 → 1 and 255 → 1.
      batchTag_ = static_cast<uint8_t>(batchTag_ % 255 + 1);
      // Each frame may take the server's answer time, one of them the in-progress extension.
      const uint64_t allowance = uint64_t{count_} * TTalkServer::kAnswerTimeoutMs + TTalkServer::kInProgressTimeoutMs +
                                 kNetworkMarginMs;
      // The cap keeps the later signed difference in RemainingWatchdog positive. With three
      // records the allowance is 3 answer times plus one in-progress time plus 3000 ms.
      watchdogEnd_ = GetTickCount() + static_cast<uint32_t>(std::min<uint64_t>(allowance, 0x7FFFFFFF));
    }
    // Only watched batches carry the tag in Kind; others send 0 and get no tag check.
    message->SetReceiver(requestNode, serverDomain, watched_ ? batchTag_ : 0);
    busy_ = true;
    state_ = asExecuting;
    doneSignal_.SetSignal(false);
    queue_.SendMessage(message);
  } catch (...) {
    // A batch that never left must not leave the actor busy: the answer would never come.
    if (!busy_) FreeMessage(message);
    // The message is freed here only when the throw came before busy_ was set, that is, before
    // SendMessage was reached.
    busy_ = false;
    state_ = count_ ? asFilled : asCleared;
    Rewind();
    throw;
  }
}

// Records are filled in order, one answer entry each. The message is released on both the normal
// path and the failing one.
void TTalkActorImplementation::ProcessAnswer(TMxMessage* message) {
  reader_.SetMessage(message);
  Rewind();
  try {
    for (uint32_t i = 0; i < count_; ++i) {
      client_.ReadRecord(*this, reader_);
      Advance();
    }
  } catch (...) {
    // The records this answer did not fill must not look like successes.
    while (index_ < count_) {
      SetCurrentStatus(kTalkAnswerRefused);
      Advance();
    }
    reader_.ReleaseMessage();
    throw;
  }
  reader_.ReleaseMessage();
}

// busy_ is cleared before OnDone. A handler that returns the actor through ReturnActor calls
// Clear, which throws while the actor is busy.
void TTalkActorImplementation::Complete() {
  Rewind();
  busy_ = false;
  state_ = asAnswered;
  doneSignal_.SetSignal(true);
  if (OnDone) OnDone(*this);
}

// The unsigned subtraction survives the tick count wrapping. For example, an end of 500 with a
// tick count of 4294967000 leaves 796 ms.
int32_t TTalkActorImplementation::RemainingWatchdog() const {
  if (!busy_ || !watched_) return kMxInfinite;
  const int32_t left = static_cast<int32_t>(watchdogEnd_ - GetTickCount());
  return left > 0 ? left : 0;
}

// Every record gets the time-out status, including any an earlier answer had already filled.
void TTalkActorImplementation::ExpireBatch() {
  Rewind();
  while (index_ < count_) {
    SetCurrentStatus(kTalkTimeout);
    Advance();
  }
  DebugWarning(StrFormat("%s: no answer from the Talk server through the network", ClassName()));
  Complete();
}

void TTalkActorImplementation::Work(TMxTask& task) {
  // The batch expires only after a time-out wake, once the deadline has passed and while no
  // message is queued. An answer that is already waiting gets processed instead.
  if (busy_ && watched_ && task.WaitResult() == wrTimeout && RemainingWatchdog() == 0 && queue_.Count() == 0) {
    try {
      ExpireBatch();
    } catch (const std::exception& e) {
      MxReportError(ClassName(), e.what());
    }
    task.WaitFor(queue_, RemainingWatchdog());
    return;
  }
  if (TMxMessage* message = queue_.GetMessage()) {
    // Unwatched batches skip this check; only a watched actor drops answers with a stale tag.
    if (watched_ && message->Kind != batchTag_) {
      // The late answer of a batch that was given up on.
      FreeMessage(message);
      task.WaitFor(queue_, RemainingWatchdog());
      return;
    }
    if (!busy_) {
      FreeMessage(message);
      MxReportError(ClassName(), StrFormat("%s.Work: unexpected response", ClassName()));
    } else {
      std::string failure;
      try {
        ProcessAnswer(message);
      } catch (const std::exception& e) {
        failure = e.what();
      }
      // The error is reported, but the batch still completes, so the owner is never left waiting
      // on a busy actor.
      if (!failure.empty()) MxReportError(ClassName(), failure);
      // The wait is set before the completion, which may hand the actor back; a batch the
      // completion starts is then watched from the next poll on.
      task.WaitFor(queue_, watched_ ? kWatchdogPollMs : kMxInfinite);
      try {
        Complete();
      } catch (const std::exception& e) {
        MxReportError(ClassName(), e.what());
      }
      return;
    }
  }
  // With nothing queued, the task waits again for the rest of the watchdog time, or without end.
  task.WaitFor(queue_, RemainingWatchdog());
}

}  // namespace tolvek
