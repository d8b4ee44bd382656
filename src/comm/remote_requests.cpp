// Outstanding requests of a gateway client and the answers a lost connection gives them.
#include "comm/remote_requests.h"

#include "comm/talk_hex.h"
#include "comm/talk_status.h"
#include "kernel/message.h"
#include "kernel/message_text.h"

namespace tolvek {

namespace {
// Records of a request batch end at '\r' and their fields begin at '\t'; WriteFailure cuts a batch
// body on these two characters.
constexpr char kCommandEnd = '\r';
constexpr char kParameterStart = '\t';
}  // namespace

void TMxRemoteRequests::SetServerNodes(uint16_t requestNode, uint16_t controlNode) {
  requestNode_ = requestNode;
  controlNode_ = controlNode;
}

// Until SetServerNodes changes them, the two node numbers are the Talk server's queues 0 and 1; a
// message to any other node is never noted, crossed off or failed.
bool TMxRemoteRequests::IsRequest(const TMxMessage& message) const {
  return message.ReceiverNode == requestNode_ || message.ReceiverNode == controlNode_;
}

void TMxRemoteRequests::Sent(const TMxMessage& message) {
  if (!IsRequest(message)) return;
  TEntry* slot = nullptr;
  TEntry* oldest = nullptr;
  // The loop stops at the first free entry. Only when none is free has it visited every entry, so
  // `oldest` is then the live entry with the smallest sequence.
  for (TEntry& entry : entries_) {
    if (!entry.Live) {
      slot = &entry;
      break;
    }
    if (!oldest || entry.Sequence < oldest->Sequence) oldest = &entry;
  }
  if (!slot) {
    if (entries_.size() < kMaxOutstanding) {
      slot = &entries_.emplace_back();
    } else {
      // The table is full at kMaxOutstanding: the oldest request is overwritten without an answer.
      // The decrement here and the increment below keep count_ at 4096.
      slot = oldest;
      --count_;
    }
  }
  slot->Live = true;
  slot->Sender = message.SenderNode;
  slot->Receiver = message.ReceiverNode;
  slot->Kind = message.Kind;
  // Sequences follow the sending order; Answered and TakeFailure both pick the live entry with the
  // smallest one.
  slot->Sequence = nextSequence_++;
  message.Body().AsString(slot->Body);
  ++count_;
}

void TMxRemoteRequests::Answered(uint16_t sender, uint16_t receiver, uint8_t kind) {
  if (count_ == 0) return;
  TEntry* match = nullptr;
  // An answer travels the other way, so its sender is the request's receiver and its receiver the
  // request's sender. Of several matching requests the oldest is crossed off; an answer that
  // matches none is ignored.
  for (TEntry& entry : entries_)
    if (entry.Live && entry.Sender == receiver && entry.Receiver == sender && entry.Kind == kind &&
        (!match || entry.Sequence < match->Sequence))
      match = &entry;
  if (!match) return;
  match->Live = false;
  --count_;
}

// Callers repeat this until it returns false, which fails every outstanding request, oldest first.
bool TMxRemoteRequests::TakeFailure(TMxMessage& answer, std::string_view reason) {
  TEntry* oldest = nullptr;
  for (TEntry& entry : entries_)
    if (entry.Live && (!oldest || entry.Sequence < oldest->Sequence)) oldest = &entry;
  if (!oldest) return false;
  oldest->Live = false;
  --count_;
  WriteFailure(oldest->Sender, oldest->Receiver, oldest->Kind, oldest->Body, answer, reason);
  return true;
}

bool TMxRemoteRequests::FailureOf(const TMxMessage& request, TMxMessage& answer, std::string_view reason) {
  if (!IsRequest(request)) return false;
  // Borrowed from a free entry, or from a new one, so this path allocates nothing either once
  // warm.
  TEntry* scratch = nullptr;
  // The borrowed entry stays not live, so Sent or a later FailureOf takes it again.
  for (TEntry& entry : entries_)
    if (!entry.Live) {
      scratch = &entry;
      break;
    }
  if (!scratch) scratch = &entries_.emplace_back();
  request.Body().AsString(scratch->Body);
  WriteFailure(request.SenderNode, request.ReceiverNode, request.Kind, scratch->Body, answer, reason);
  return true;
}

void TMxRemoteRequests::WriteFailure(uint16_t sender, uint16_t receiver, uint8_t kind, std::string_view body,
                                     TMxMessage& answer, std::string_view reason) const {
  answer.Clear();
  answer.SenderNode = receiver;
  answer.ReceiverNode = sender;
  answer.Kind = kind;
  TMessageWriter writer;
  writer.SetMessage(&answer);
  // When the control and request node numbers are equal, the message is answered as a batch.
  if (receiver == controlNode_ && receiver != requestNode_) {
    // One command per control message, answered the way the server answers a failed one.
    const std::string_view command = body.substr(0, body.find_first_of("\t\r"));
    if (command.empty()) return;
    writer.PutCommand(command);
    writer.PutParameter("ERROR");
    writer.PutParameter(reason.empty() ? std::string_view("?") : reason);
    return;
  }
  // Every record of the batch, up to the first whose identifier is none (where the server
  // stops reading), with the time-out status.
  const std::string status = TalkHex(kTalkTimeout);
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find(kCommandEnd, at);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view command = body.substr(at, end - at);
    const std::string_view identifier = command.substr(0, command.find(kParameterStart));
    if (ParseTalkHex(identifier).value_or(0) == 0) break;
    writer.PutCommand(identifier);
    writer.PutParameter(status);
    at = end + 1;
  }
}

}  // namespace tolvek
