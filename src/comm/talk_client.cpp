// Pattern class registry, actor pool, and the record <-> request batch translation.
#include "comm/talk_client.h"

#include <algorithm>

#include "comm/talk_hex.h"
#include "comm/talk_patterns.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

TTalkClient::~TTalkClient() = default;

// Duplicates are detected by address. The Id is the list position plus one, so the first class
// registered gets 1 and 0 never names a pattern.
void TTalkClient::RegisterTalkPattern(TTalkPatternClass& patternClass) {
  if (patterns_.size() >= kMaxPatternClasses)
    throw EError(StrFormat("%s.RegisterTalkPattern: pattern list is full", ClassName()));
  if (std::find(patterns_.begin(), patterns_.end(), &patternClass) != patterns_.end())
    throw EError(StrFormat("%s.RegisterTalkPattern: %s is already registerd", ClassName(), patternClass.Name));
  patterns_.push_back(&patternClass);
  patternClass.Id = static_cast<uint16_t>(patterns_.size());
}

// This order fixes the ids: the login pattern gets 1 and the copy-block pattern gets 15, provided
// nothing was registered before.
void TTalkClient::RegisterStandardPatterns() {
  for (TTalkPatternClass* patternClass :
       {&TLoginPattern::Class(), &TGetWordPattern::Class(), &TSetWordPattern::Class(), &TGetBlockPattern::Class(),
        &TSetBlockPattern::Class(), &TSimplePattern::Class(), &TAddrActionPattern::Class(),
        &TGetStringPattern::Class(), &TSetStringPattern::Class(), &TCustomPattern::Class(),
        &TFindInfoPattern::Class(), &TGetStatusPattern::Class(), &TSetBitPattern::Class(),
        &TInstancePattern::Class(), &TCopyBlockPattern::Class()})
    RegisterTalkPattern(*patternClass);
}

// Ids 0 and anything beyond the list throw; id 1 maps to patterns_[0].
TTalkPatternClass& TTalkClient::GetTalkPattern(uint32_t id) const {
  if (id == 0 || id > patterns_.size())
    throw EError(StrFormat("%s.GetTalkPattern: no pattern with id %d", ClassName(), id));
  return *patterns_[id - 1];
}

// The actor returned most recently is reused first. New actors stay owned by actors_ as long as
// the client lives.
TTalkActor* TTalkClient::GetActor() {
  if (!idle_.empty()) {
    TTalkActorImplementation* actor = idle_.back();
    idle_.pop_back();
    return actor;
  }
  actors_.push_back(std::make_unique<TTalkActorImplementation>(*this));
  return actors_.back().get();
}

// Clear throws for a busy actor, so such an actor never reaches the idle list. Returning an actor
// twice does not add it twice.
void TTalkClient::ReturnActor(TTalkActor* actor) {
  auto* implementation = dynamic_cast<TTalkActorImplementation*>(actor);
  if (!implementation) throw EError("wrong actor class type");
  implementation->Clear();
  implementation->OnDone = nullptr;
  if (std::find(idle_.begin(), idle_.end(), implementation) == idle_.end()) idle_.push_back(implementation);
}

// The frame starts with the command byte and the pattern appends the rest. The message holds the
// pattern id as the command, then the device number, the frame length and each byte as parameters.
void TTalkClient::WriteRecord(TTalkActor& actor, TMessageWriter& writer) const {
  TTalkRecordHeader header;
  actor.GetData(sizeof(header), &header);
  TTalkPatternClass& patternClass = GetTalkPattern(header.PatternId);
  std::string frame(1, static_cast<char>(header.Command));
  patternClass.WriteRequest(actor, frame, kTalkMaxFrame);
  writer.PutCommand(TalkHex(header.PatternId));
  writer.PutParameter(TalkHex(header.Service->DeviceNumber));
  writer.PutParameter(TalkHex(static_cast<uint32_t>(frame.size())));
  for (char byte : frame) writer.PutParameter(TalkHex(static_cast<uint8_t>(byte)));
}

// A pattern id that does not match throws, and ProcessAnswer then marks the remaining records as
// refused.
void TTalkClient::ReadRecord(TTalkActor& actor, TMessageReader& reader) const {
  TTalkRecordHeader header;
  actor.GetData(sizeof(header), &header);
  const std::optional<uint32_t> id = ParseTalkHex(reader.GetCommand());
  if (!id || *id != header.PatternId) throw EError("TServicePattern.GetResponseData: wrong pattern id");
  const std::optional<uint32_t> status = ParseTalkHex(reader.GetParameter());
  // A nonzero status is stored as it is, and an unreadable one becomes kTalkAnswerRefused. No
  // frame is read for either.
  if (!status || *status != 0) {
    header.Status = status ? static_cast<uint8_t>(*status) : kTalkAnswerRefused;
    actor.SetData(sizeof(header), &header);
    return;
  }
  if (!TTalkLink::IsLive(header.Service)) {
    header.Status = kTalkAnswerRefused;
    actor.SetData(sizeof(header), &header);
    return;
  }
  const std::optional<uint32_t> length = ParseTalkHex(reader.GetParameter());
  std::string frame;
  // The frame is refused if its length exceeds kTalkMaxFrame or any parameter is unreadable or
  // above 0xFF.
  bool complete = length && *length <= kTalkMaxFrame;
  for (uint32_t i = 0; complete && i < *length; ++i) {
    const std::optional<uint32_t> byte = ParseTalkHex(reader.GetParameter());
    if (!byte || *byte > 0xFF) complete = false;
    else frame.push_back(static_cast<char>(*byte));
  }
  if (!complete) {
    header.Status = kTalkAnswerRefused;
    actor.SetData(sizeof(header), &header);
    return;
  }
  // Only a complete frame with status 0 reaches the pattern's ReadResponse.
  GetTalkPattern(header.PatternId).ReadResponse(frame, actor);
}

}  // namespace tolvek
