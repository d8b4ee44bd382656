// The message list, the skip arithmetic and the decoding of raw records.
#include "messages/message_list.h"

#include "messages/message_time.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace tolvek {

namespace {

// SourceID of the records that mark a wrap of the drive's 32-bit clock.
constexpr int64_t kClockSourceId = 3;

}  // namespace

// Keeps decoded messages in order while dropping duplicates, counts the buffer records overwritten
// during a read, and turns raw script records into messages. TMessageList stores messages in a
// vector and their indexes in a set whose hash and equality functions reach the three texts
// through a pointer to that vector. Copying is deleted, so that pointer always names the list's
// own vector. DecodeMessageArray walks the records newest first, finds each record's source, and
// passes the result to TMessageList::Add.
size_t TMessageList::TKeyHash::operator()(size_t index) const {
  const TMessage& m = (*Items)[index];
  const std::hash<std::string> hash;
  size_t h = hash(m.TimeText);
  h = h * 1000003u ^ hash(m.SourceCaption);
  return h * 1000003u ^ hash(m.Text);
}

bool TMessageList::TKeyEqual::operator()(size_t a, size_t b) const {
  const TMessage& x = (*Items)[a];
  const TMessage& y = (*Items)[b];
  return x.TimeText == y.TimeText && x.SourceCaption == y.SourceCaption && x.Text == y.Text;
}

TMessageList::TMessageList() : keys_(16, TKeyHash{&items_}, TKeyEqual{&items_}) {}

bool TMessageList::Add(TMessage message) {
  // The candidate goes in first so that the set can hash it like any listed message.
  items_.push_back(std::move(message));
  // On a duplicate the insert fails and the message just pushed is popped, so the vector and the
  // set stay the same size.
  if (!keys_.insert(items_.size() - 1).second) {
    items_.pop_back();
    return false;
  }
  return true;
}

void TMessageList::Clear() {
  keys_.clear();
  items_.clear();
}

std::optional<int64_t> SkippedRecords(const TMessageBufferInfo& buffer, int64_t newPointer) {
  if (buffer.MsgSize <= 0) return std::nullopt;
  int64_t moved = newPointer - buffer.PtrToNextMsg;
  if (moved == 0) return 0;
  if (moved < 0) moved += buffer.BufferSize;
  // A negative move means the pointer wrapped past the buffer's end. Worked example: MsgSize 16,
  // BufferSize 1600 (100 slots), NumberOfMsg 90, pointer moving from 1500 to 240. The move is 340
  // bytes, so 21 records were written; 10 slots were free, so 11 records are skipped.
  const int64_t skip = moved / buffer.MsgSize - (buffer.BufferSize / buffer.MsgSize - buffer.NumberOfMsg);
  return skip > 0 ? skip : 0;
}

void TMessageSourceList::Add(TMessageSource source) {
  sources_.push_back(std::make_unique<TMessageSource>(std::move(source)));
  // try_emplace keeps the first source for an id, and the unique_ptr keeps that raw pointer valid
  // as the vector grows.
  byId_.try_emplace(sources_.back()->SourceID(), sources_.back().get());
}

void TMessageSourceList::Clear() {
  byId_.clear();
  sources_.clear();
}

TMessageSource& TMessageSourceList::At(int index, const char* owner) const {
  if (index < 0 || index >= Count()) throw EError(StrFormat("%s.SourceAtIndex: Index out of bound.", owner));
  return *sources_[static_cast<size_t>(index)];
}

TMessageSource* TMessageSourceList::Find(int64_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

void DecodeMessageArray(TSLArray& records, int64_t skip, const TMessageSourceList& sources, uint64_t& wrapCount,
                        TMessageList& messages) {
  for (int64_t i = records.GetCount() - 1; i >= skip && i >= 0; --i) {
    auto* record = CastObj<TSLNamedCollection>(records.GetObjAtIndex(static_cast<int32_t>(i)));
    const int64_t id = record->GetInt64WithName("ID");
    TMessageSource* source = sources.Find(id);
    // Unknown IDs are skipped before the wrap check, so a clock record lowers wrapCount only when
    // source 3 is listed.
    if (!source) continue;
    const uint64_t ms =
        MessageMilliseconds(record->GetInt64WithName("TimeLow"), record->GetInt64WithName("TimeHigh"), wrapCount);
    // The clock record's own time uses the count before the decrement, and records decoded after
    // it get one less. The > 0 test keeps the unsigned count from wrapping below zero.
    if (id == kClockSourceId && wrapCount > 0) --wrapCount;
    const int64_t msgValue = record->GetInt64WithName("MsgValue");
    auto* extArray = CastObj<TSLArray>(record->GetObjWithName("ExtArray"));
    TMessage message{source->Caption(), MessageTimeText(ms), source->ComposeText(msgValue, *extArray), ms};
    messages.Add(std::move(message));
  }
}

}  // namespace tolvek
