// The parameter node base: record reading, tree links, access rules and the transfers by UPID.
#include "parameters/parameter.h"

#include <cctype>

#include "comm/talk_actor.h"
#include "comm/talk_patterns.h"
#include "parameters/visibility_controller.h"
#include "platform/user_interface.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

// Gives every parameter node its common base. The constructor reads the record's shared fields,
// registers the node's name with the owner and resolves its visibility flag. AddChild and the
// destructor keep parent links, levels and the owner's name list in step. The virtual value
// accessors here are inert defaults for subclasses to override, but the getters still throw when
// the node is not valid. The UPID helpers build a 3-byte header of selector and little-endian UPID
// and queue requests through the owner's read or write pattern. On the answers they call Commit or
// a caller-given taker.
uint8_t AccessMaskOf(std::string_view userName) {
  std::string upper(userName);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The name is compared case-insensitively, so "developer" also gets the developer mask; every
  // other name, the empty one included, gets the user mask.
  return upper == "DEVELOPER" ? kDeveloperAccessMask : kUserAccessMask;
}

TDisplayMode DisplayModeOf(std::string_view text) {
  if (text == "SCALED") return TDisplayMode::Scaled;
  if (text == "HEX") return TDisplayMode::Hex;
  if (text == "BIN") return TDisplayMode::Bin;
  // Any other text, "DEC" and the empty text included, selects decimal.
  return TDisplayMode::Dec;
}

int64_t RecordInt(TSLNamedCollection& record, std::string_view key) { return record.GetInt64WithName(key); }

std::string RecordStr(TSLNamedCollection& record, std::string_view key) { return record.GetStrWithName(key); }

// Keeps at most limit characters; shorter text is returned whole.
std::string CutText(std::string_view text, size_t limit) { return std::string(text.substr(0, limit)); }

TParameter::TParameter(TParameterOwner& owner, TSLNamedCollection* record) : owner_(owner) {
  // TreeIndex is taken from the owner before the early return, so record-less nodes get one too.
  TreeIndex = owner.CurrentTreeIndex();
  if (!record) return;
  Level = static_cast<uint8_t>(RecordInt(*record, "Level"));
  Caption = CutText(RecordStr(*record, "Caption"), kCaptionLimit);
  Permission = static_cast<uint8_t>(RecordInt(*record, "Permission"));
  AppFlags = static_cast<uint32_t>(RecordInt(*record, "AppFlags"));
  HelpIndex = static_cast<int32_t>(RecordInt(*record, "HelpIndex"));
  AddrUsage = static_cast<uint16_t>(RecordInt(*record, "AddrUsage"));
  // DisplayMode keeps its initial value when the record lacks the key.
  if (record->Known("DisplayMode")) DisplayMode = RecordStr(*record, "DisplayMode");
  const std::string flag = RecordStr(*record, "UseVFlag");
  // An empty name leaves UseVFlag unset; a non-empty one is looked up in the owner's controller.
  if (!flag.empty()) UseVFlag = &owner.Controller().FindFlag(flag);
  Enlist(RecordStr(*record, "Name"));
  // A PreLoadBit of 0 marks nothing; otherwise each node whose AppFlags share that bit is marked
  // pmKeepValid.
  if (owner.PreLoadBit() != 0 && (AppFlags & owner.PreLoadBit()) != 0) Mark(pmKeepValid);
}

TParameter::~TParameter() {
  // Children first, so that each leaves the name list while the owner still knows it.
  ClearChildren();
  if (!name_.empty()) owner_.RemoveName(*this);
}

void TParameter::ClearChildren() {
  while (!children_.empty()) children_.pop_back();
}

void TParameter::Enlist(const std::string& name) {
  owner_.AddName(name, *this);
  // The owner is told first; if AddName throws, name_ stays empty and the destructor will not try
  // to remove the name.
  name_ = name;
}

void TParameter::ReadUpid(TSLNamedCollection& record) {
  const int64_t upid = RecordInt(record, "UPID");
  // Only two bytes travel: a wider id would address another parameter.
  if (upid < -1 || upid > 0xFFFF) throw EInvalidCast();
  // A UPID of -1 is kept, and it makes SendUpidRead and SendUpidWrite return false.
  UPID = static_cast<int32_t>(upid);
}

bool TParameter::Readable() const { return MayRead(Permission, owner_.UserMask()); }
bool TParameter::Writable() const { return MayWrite(Permission, owner_.UserMask()); }

void TParameter::CheckValid() const {
  if (!IsValid()) throw EError("Parameter not valid");
}

void TParameter::RequestUpdate(TServiceClient& client) { owner_.RequestUpdate(client, *this); }
void TParameter::RequestModify(TServiceClient& client) { owner_.RequestModify(client, *this); }
void TParameter::Invalidate(TServiceClient& client) { owner_.Invalidate(client, *this); }

void TParameter::GetValueText(std::string& value, std::string& unit, uint8_t) {
  value.clear();
  unit.clear();
}

void TParameter::SetValueText(const std::string&, uint8_t) {}

bool TParameter::GetBoolValue() {
  CheckValid();
  return false;
}

void TParameter::SetBoolValue(bool) {}

int64_t TParameter::GetIntValue() {
  CheckValid();
  return 0;
}

double TParameter::GetScaledValue(uint8_t) {
  CheckValid();
  return 0;
}

std::string TParameter::GetStrValue() {
  CheckValid();
  return {};
}

void TParameter::SetStrValue(const std::string&) {}

void TParameter::LoadDefault(uint8_t) {}

void TParameter::GetUnitInfo(double& scale, std::string& unit, uint8_t) {
  scale = 1.0;
  unit.clear();
}

void TParameter::AddChild(std::unique_ptr<TParameter> child) {
  child->parent_ = this;
  // Level is overwritten from the parent, so a record Level read by the child's constructor does
  // not survive adoption.
  child->Level = static_cast<uint8_t>(Level + 1);
  children_.push_back(std::move(child));
}

void TParameter::TreeLoaded(bool) {
  // Nodes marked pmSetsFlags by ReadFlagsToSet become pmKeepValid once the tree is loaded; the
  // argument is unused here.
  if (Has(pmSetsFlags)) Mark(pmKeepValid);
}

bool TParameter::SendUpdate(TTalkActor&, TTalkLink&, TCompletion) { return false; }
bool TParameter::TakeUpdate(TTalkActor&, TTalkLink&) { return false; }

bool TParameter::SendModify(TTalkActor&, TTalkLink&, TCompletion) {
  // The base class has no write, so a modify on it beeps and reports that nothing was sent.
  UserInterface().Beep();
  return false;
}

bool TParameter::TakeModify(TTalkActor&, TTalkLink&) {
  UserInterface().Beep();
  return false;
}

namespace {

// Three bytes: the selector, then the UPID's low and high bytes; selector 0x01 with UPID 0x1234
// gives 01 34 12.
std::string UpidPayload(uint8_t selector, int32_t upid) {
  std::string payload;
  payload.push_back(static_cast<char>(selector));
  payload.push_back(static_cast<char>(upid & 0xFF));
  payload.push_back(static_cast<char>((upid >> 8) & 0xFF));
  return payload;
}

}  // namespace

bool TParameter::SendUpidRead(TTalkActor& actor, TCompletion completion) {
  if ((AddrUsage & kAddrUsageRead) == 0 || UPID < 0) return false;
  const TCustomPattern& pattern = owner_.ReadPattern();
  actor.Clear();
  actor.OnDone = std::move(completion);
  // Both memories travel in one batch, ROM first, so that the RAM value ends current.
  if (AddrUsage & auReadRom) pattern.AddRequest(actor, 0, UpidPayload(0x00, UPID));
  if (AddrUsage & auReadRam) pattern.AddRequest(actor, 0, UpidPayload(0x01, UPID));
  actor.Execute();
  return true;
}

bool TParameter::SendUpidWrite(TTalkActor& actor, const std::string& valueBytes, TCompletion completion) {
  if ((AddrUsage & kAddrUsageWrite) == 0 || UPID < 0) return false;
  // When every kAddrUsageWrite bit is set the selector is 0x02; otherwise it is 0x00 when
  // auWriteRom is set and 0x01 when it is not.
  const uint8_t selector = (AddrUsage & kAddrUsageWrite) == kAddrUsageWrite ? 0x02
                           : (AddrUsage & auWriteRom)                        ? 0x00
                                                                             : 0x01;
  const TCustomPattern& pattern = owner_.WritePattern();
  actor.Clear();
  actor.OnDone = std::move(completion);
  // The value bytes follow the header in the same request; a true 16-bit boolean sends the
  // selector, the two UPID bytes, then 01 00.
  pattern.AddRequest(actor, 0, UpidPayload(selector, UPID) + valueBytes);
  actor.Execute();
  return true;
}

bool TParameter::TakeUpidRead(TTalkActor& actor, size_t size, const std::function<bool(std::string_view)>& take) {
  const TCustomPattern& pattern = owner_.ReadPattern();
  bool changed = false;
  // The record count repeats what SendUpidRead queued, one per read bit, so the answers are walked
  // in the same ROM-then-RAM order.
  const int records = ((AddrUsage & auReadRom) ? 1 : 0) + ((AddrUsage & auReadRam) ? 1 : 0);
  for (int i = 0; i < records; ++i) {
    if (i > 0) actor.Next();
    if (actor.GetStatus() != 0) continue;
    const std::string answer = pattern.GetBlock(actor);
    // A short answer is a failed transfer: the value and the marks stay.
    if (answer.size() < size) continue;
    // With both memories read, take runs twice and the RAM answer is committed last; the result is
    // true if either commit changed the value.
    if (take(answer)) changed = true;
  }
  return changed;
}

bool TParameter::TakeUpidWrite(TTalkActor& actor) {
  // A refused write keeps Current; a good one commits the Pending that was sent.
  if ((AddrUsage & kAddrUsageWrite) == 0 || actor.GetStatus() != 0) return false;
  return Commit();
}

}  // namespace tolvek
