// The decoded drive messages of one device, and the decoding of the raw records the reader
// script hands over.
//
// The list keeps decoding order (newest record of a read first) and drops a message whose
// time text, source caption and text are all listed already, so reading the same buffer twice
// adds nothing. That check goes through a hash of the three texts, so a long log decodes in
// time proportional to its length.
//
// A raw record is a dictionary with "ID", "TimeLow", "TimeHigh", "MsgValue" and "ExtArray";
// one without them raises the script layer's error. Records whose ID names no source are
// skipped. A record of the clock source (ID 3) marks a wrap of the drive's 32-bit clock: the
// records older than it (decoded after it) belong to the previous clock period.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "messages/message_source.h"

namespace tolvek {

class TSLArray;

// One decoded message.
struct TMessage {
  std::string SourceCaption;
  std::string TimeText;
  std::string Text;
  uint64_t Milliseconds = 0;  // since the drive's power-on, what TimeText shows
};

class TMessageList {
public:
  TMessageList();
  TMessageList(const TMessageList&) = delete;
  TMessageList& operator=(const TMessageList&) = delete;

  // Appends `message` unless one with the same time text, source caption and text is listed;
  // answers whether it was appended.
  bool Add(TMessage message);
  void Clear();
  size_t Count() const { return items_.size(); }
  const TMessage& At(size_t index) const { return items_[index]; }
  const std::vector<TMessage>& Items() const { return items_; }

private:
  struct TKeyHash {
    const std::vector<TMessage>* Items;
    size_t operator()(size_t index) const;
  };
  struct TKeyEqual {
    const std::vector<TMessage>* Items;
    bool operator()(size_t a, size_t b) const;
  };

  std::vector<TMessage> items_;
  // Indexes into items_, hashed by the three texts of the message they point at.
  std::unordered_set<size_t, TKeyHash, TKeyEqual> keys_;
};

// The message buffer as the drive describes it: record size, valid records, the byte offset
// of the next record to be written (from the buffer's start), the buffer's address and size in
// bytes.
struct TMessageBufferInfo {
  int64_t MsgSize = 0;
  int64_t NumberOfMsg = 0;
  int64_t PtrToNextMsg = 0;
  int64_t BufferStartAddr = 0;
  int64_t BufferSize = 0;
};

// How many of the oldest records the reader handed over the drive overwrote while it read:
// the records written since (the pointer's move, modulo the buffer) beyond the buffer's free
// slots; at least 0. None without a record size, where nothing can be decoded.
std::optional<int64_t> SkippedRecords(const TMessageBufferInfo& buffer, int64_t newPointer);

// The message sources of a device, in module order, with a lookup by SourceID.
class TMessageSourceList {
public:
  void Add(TMessageSource source);
  void Clear();
  int Count() const { return static_cast<int>(sources_.size()); }
  // "%s.SourceAtIndex: Index out of bound." with `owner` as class name outside 0..count-1.
  TMessageSource& At(int index, const char* owner) const;
  // The first source with `id`, or nullptr.
  TMessageSource* Find(int64_t id) const;

private:
  std::vector<std::unique_ptr<TMessageSource>> sources_;
  std::unordered_map<int64_t, TMessageSource*> byId_;
};

// Decodes `records[skip..]` from the newest (the last) down and adds each message to
// `messages`; `wrapCount` is the number of clock wraps at the newest record and goes down at
// each clock record. Raises as the file header says; what was added before stays.
void DecodeMessageArray(TSLArray& records, int64_t skip, const TMessageSourceList& sources, uint64_t& wrapCount,
                        TMessageList& messages);

}  // namespace tolvek
