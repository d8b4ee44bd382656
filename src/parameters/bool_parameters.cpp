// The boolean parameter classes.
#include "parameters/bool_parameters.h"

#include "parameters/parameter_text.h"
#include "parameters/visibility_controller.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

// Turns a boolean record into a node whose value is shown and parsed as "On"/"Off" text, staged in
// Pending and kept in Current, and moved to and from the drive by UPID as a 2-byte word. The
// setters and LoadDefault write only Pending. Commit copies Pending into Current and marks the
// node changed and valid. Each transfer answer ends in Commit, so a value reaches Current only
// after the drive has answered. A record naming "SetVFlag" flags leaves the node holding pointers
// into the owner's visibility controller.
std::string WordBytes(uint16_t word) {
  return std::string{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
}

uint16_t WordFromBytes(std::string_view bytes) {
  // bytes must hold at least two bytes; TakeUpdate passes only answers that TakeUpidRead has
  // checked against size 2. The bytes 0x01, 0x00 give the word 1.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
}

void TGenericBoolParameter::GetValueText(std::string& value, std::string& unit, uint8_t) {
  value = CurrentBool() ? "On" : "Off";
  unit.clear();
}

void TGenericBoolParameter::SetValueText(const std::string& text, uint8_t) { SetBoolValue(ParseBooleanText(text)); }

void TGenericBoolParameter::ReadFlagsToSet(TSLNamedCollection& record) {
  auto* names = CastObj<TSLArray>(record.GetObjWithName("SetVFlag"));
  for (int32_t i = 0; i < names->GetCount(); ++i)
    flags_.push_back(&Owner().Controller().FindFlag(CastObj<TSLString>(names->GetObjAtIndex(i))->GetText()));
  // pmSetsFlags later makes TreeLoaded mark the node pmKeepValid.
  if (!flags_.empty()) Mark(pmSetsFlags);
}

TBool16Parameter::TBool16Parameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TGenericBoolParameter(owner, record) {
  if (!record) return;
  ReadFlagsToSet(*record);
  ReadUpid(*record);
  Default = RecordInt(*record, "DefValue") != 0;
  RomAddress = static_cast<uint32_t>(RecordInt(*record, "RomAddress"));
  RomBitAddr = static_cast<uint32_t>(RecordInt(*record, "RomBitAddr"));
  RamAddress = static_cast<uint32_t>(RecordInt(*record, "RamAddress"));
  RamBitAddr = static_cast<uint32_t>(RecordInt(*record, "RamBitAddr"));
}

bool TBool16Parameter::GetBoolValue() {
  CheckValid();
  return Current;
}

int64_t TBool16Parameter::GetIntValue() {
  CheckValid();
  return Current ? 1 : 0;
}

bool TBool16Parameter::Commit() {
  // Returns false without marking only when nothing changed and the value is already valid; the
  // first commit of a node that is not yet valid always marks it, even when Pending equals
  // Current.
  if (Pending == Current && Has(pmValid)) return false;
  Current = Pending;
  Mark(pmChanged | pmValid);
  return true;
}

bool TBool16Parameter::SendUpdate(TTalkActor& actor, TTalkLink&, TCompletion completion) {
  return SendUpidRead(actor, std::move(completion));
}

bool TBool16Parameter::TakeUpdate(TTalkActor& actor, TTalkLink&) {
  return TakeUpidRead(actor, 2, [this](std::string_view bytes) {
    // Any nonzero word counts as true.
    Pending = WordFromBytes(bytes) != 0;
    return Commit();
  });
}

bool TBool16Parameter::SendModify(TTalkActor& actor, TTalkLink&, TCompletion completion) {
  return SendUpidWrite(actor, WordBytes(Pending ? 1 : 0), std::move(completion));
}

bool TBool16Parameter::TakeModify(TTalkActor& actor, TTalkLink&) { return TakeUpidWrite(actor); }

}  // namespace tolvek
