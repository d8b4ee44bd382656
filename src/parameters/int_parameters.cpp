// The integer parameter classes.
#include "parameters/int_parameters.h"

#include <cstdint>
#include <limits>

#include "comm/talk_actor.h"
#include "comm/talk_command_set.h"
#include "comm/talk_link.h"
#include "devices/unit_service.h"
#include "parameters/parameter_text.h"
#include "script/sl_dictionary.h"

namespace tolvek {

// Implements all six integer classes with one body. Each class passes a TIntKind that fixes byte
// width, signedness and type range, and every value lives as an int64_t reduced to that width.
// Text enters through SetValueText, which parses by display mode and checks the type range and
// then Min and Max before staging Pending; Commit copies Pending into Current. Transfers go by
// UPID as Size little-endian bytes, except in the signed 48-bit class, which writes 6-byte blocks
// by address. kBit47 bounds the signed 48-bit range from -2^47 to 2^47 - 1.
constexpr int64_t kBit47 = int64_t{1} << 47;

const TIntKind TUInt16Parameter::kKind{"UInt16", 2, false, 0, 0xFFFF, 16};
const TIntKind TSInt16Parameter::kKind{"SInt16", 2, true, -0x8000, 0x7FFF, 16};
const TIntKind TUInt32Parameter::kKind{"UInt32", 4, false, 0, 0xFFFFFFFFll, 32};
const TIntKind TSInt32Parameter::kKind{"SInt32", 4, true, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max(), 32};
const TIntKind TUInt48Parameter::kKind{"UInt48", 6, false, 0, (int64_t{1} << 48) - 1, 48};
// RecordBits 64 keeps this class's record MinValue, MaxValue and DefValue exactly as read, with no
// reduction to 48 bits.
const TIntKind TSInt48Parameter::kKind{"SInt48", 6, true, -kBit47, kBit47 - 1, 64};

TGenericIntParameter::TGenericIntParameter(TParameterOwner& owner, TSLNamedCollection* record, const TIntKind& kind)
    : TParameter(owner, record), Size(kind.Size), kind_(kind) {
  if (!record) return;
  ReadUpid(*record);
  UUID = static_cast<uint32_t>(RecordInt(*record, "UUID"));
  Unit = owner.FindDeviceUnit(UUID);
  RomAddress = static_cast<uint32_t>(RecordInt(*record, "RomAddress"));
  RamAddress = static_cast<uint32_t>(RecordInt(*record, "RamAddress"));
  // Record bounds are reduced like wire values, so for SInt16 a record MaxValue of 0xFFFF becomes
  // -1.
  Min = Reduce(RecordInt(*record, "MinValue"), kind.RecordBits);
  Max = Reduce(RecordInt(*record, "MaxValue"), kind.RecordBits);
  Default = Reduce(RecordInt(*record, "DefValue"), kind.RecordBits);
}

int64_t TGenericIntParameter::Reduce(int64_t raw, int bits) const {
  // At 64 bits there is nothing to mask, and shifting 1 by 64 would be undefined.
  if (bits >= 64) return raw;
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t pattern = static_cast<uint64_t>(raw) & mask;
  // Sign extension: with bits 16 and raw 0x8000, bit 15 is set, so all upper bits fill with ones
  // and the result is -32768; an unsigned kind keeps 32768.
  if (kind_.Signed && (pattern >> (bits - 1)) != 0) pattern |= ~mask;
  return static_cast<int64_t>(pattern);
}

std::string TGenericIntParameter::ValueBytes(int64_t raw) const {
  std::string bytes;
  // Least significant byte first: for Size 2 and raw -2 the bytes are 0xFE, 0xFF, and the higher
  // bytes of the 64-bit pattern are dropped.
  for (int i = 0; i < Size; ++i) bytes.push_back(static_cast<char>((static_cast<uint64_t>(raw) >> (8 * i)) & 0xFF));
  return bytes;
}

int64_t TGenericIntParameter::FromValueBytes(std::string_view bytes) const {
  uint64_t pattern = 0;
  // bytes must hold at least Size bytes; TakeUpidRead and TSInt48Parameter::TakeModify check the
  // answer length before calling.
  for (int i = 0; i < Size; ++i) pattern |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[static_cast<size_t>(i)])) << (8 * i);
  // Reduce restores the sign from the top wire bit, so 0xFE, 0xFF reads back as -2 for SInt16 and
  // 65534 for UInt16.
  return Reduce(static_cast<int64_t>(pattern), 8 * Size);
}

const TDeviceUnit& TGenericIntParameter::UnitOrNeutral() const {
  // A UUID the device does not know shows and parses raw values: scale 1, offset 0, no caption.
  static const TDeviceUnit kNeutral;
  return Unit ? *Unit : kNeutral;
}

void TGenericIntParameter::FormatValue(int64_t raw, std::string& value, std::string& unit, uint8_t unitSystem,
                                       bool minMax) {
  unit.clear();
  TDisplayMode mode = DisplayModeOf(DisplayMode);
  // Default, Min and Max of a 6-byte class are always shown scaled, whatever DisplayMode says; the
  // current value still follows DisplayMode.
  if (minMax && Size == 6) mode = TDisplayMode::Scaled;
  switch (mode) {
    case TDisplayMode::Scaled:
      value = UnitOrNeutral().FormatRaw(unitSystem, raw);
      unit = CutText(UnitOrNeutral().Caption(unitSystem), kCaptionLimit);
      break;
    case TDisplayMode::Hex: value = HexValueText(raw, 2 * Size); break;
    case TDisplayMode::Bin: value = BinValueText(raw, 8 * Size); break;
    case TDisplayMode::Dec: value = std::to_string(raw); break;
  }
  // The cut applies to the text of every mode, the scaled one included.
  value = CutText(value, kValueTextLimit);
}

void TGenericIntParameter::GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) {
  FormatValue(Current, value, unit, unitSystem, false);
}

void TGenericIntParameter::GetDefaultText(std::string& value, std::string& unit, uint8_t unitSystem) {
  FormatValue(Default, value, unit, unitSystem, true);
}

void TGenericIntParameter::GetMinText(std::string& value, std::string& unit, uint8_t unitSystem) {
  FormatValue(Min, value, unit, unitSystem, true);
}

void TGenericIntParameter::GetMaxText(std::string& value, std::string& unit, uint8_t unitSystem) {
  FormatValue(Max, value, unit, unitSystem, true);
}

void TGenericIntParameter::SetValueText(const std::string& text, uint8_t unitSystem) {
  const TDisplayMode mode = DisplayModeOf(DisplayMode);
  // Scaled text goes through the unit's display parser in the given unit system; the other modes
  // parse a number of 8*Size bits, signed as the kind says, with the binary form chosen only in
  // BIN mode.
  const int64_t raw = mode == TDisplayMode::Scaled
                          ? UnitOrNeutral().ParseDisplay(text, unitSystem)
                          : ParseValueText(text, 8 * Size, kind_.Signed, mode == TDisplayMode::Bin);
  // The type range is checked before Min and Max, so for UInt16 a value above 0xFFFF gets the type
  // message rather than the maximum message.
  if (raw < kind_.Low || raw > kind_.High)
    throw EError(std::string("Value out of range of ") + kind_.TypeName + " type!");
  SetRawChecked(unitSystem, raw);
}

void TGenericIntParameter::SetRawChecked(uint8_t unitSystem, int64_t raw) {
  const TDeviceUnit& unit = UnitOrNeutral();
  // Both bounds are inclusive, and when either check throws, Pending keeps its old value.
  if (raw < Min)
    throw EParameterMinValueError("Value is too small. The minimum is " + unit.FormatRaw(unitSystem, Min) + " " +
                                  unit.Caption(unitSystem));
  if (raw > Max)
    throw EParameterMaxValueError("Value is too big. The maximum is " + unit.FormatRaw(unitSystem, Max) + " " +
                                  unit.Caption(unitSystem));
  Pending = raw;
}

int64_t TGenericIntParameter::GetIntValue() {
  CheckValid();
  return Current;
}

double TGenericIntParameter::GetScaledValue(uint8_t unitSystem) {
  CheckValid();
  return UnitOrNeutral().ToDisplay(unitSystem, Current);
}

// The default goes through the same Min and Max check, so a record default outside its own bounds
// throws here.
void TGenericIntParameter::LoadDefault(uint8_t unitSystem) { SetRawChecked(unitSystem, Default); }

void TGenericIntParameter::GetUnitInfo(double& scale, std::string& unit, uint8_t unitSystem) {
  const TUnitInfo info = UnitOrNeutral().UnitInfo(unitSystem);
  scale = info.Scale;
  unit = CutText(info.Caption, kCaptionLimit);
}

bool TGenericIntParameter::Commit() {
  if (Pending == Current && Has(pmValid)) return false;
  Current = Pending;
  Mark(pmChanged | pmValid);
  return true;
}

bool TGenericIntParameter::SendUpdate(TTalkActor& actor, TTalkLink&, TCompletion completion) {
  return SendUpidRead(actor, std::move(completion));
}

bool TGenericIntParameter::TakeUpdate(TTalkActor& actor, TTalkLink&) {
  // TakeUpidRead skips any answer shorter than Size bytes.
  return TakeUpidRead(actor, static_cast<size_t>(Size), [this](std::string_view bytes) {
    Pending = FromValueBytes(bytes);
    return Commit();
  });
}

bool TGenericIntParameter::SendModify(TTalkActor& actor, TTalkLink&, TCompletion completion) {
  return SendUpidWrite(actor, ValueBytes(Pending), std::move(completion));
}

bool TGenericIntParameter::TakeModify(TTalkActor& actor, TTalkLink&) { return TakeUpidWrite(actor); }

bool TSInt48Parameter::SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) {
  // Unlike the UPID path, this write ignores UPID and goes by address.
  if ((AddrUsage & kAddrUsageWrite) == 0) return false;
  TTalkCommandSet* commands = talk.StandardCommands();
  if (!commands) throw EError(std::string(ClassName()) + ".SendModify: Talk service without block write");
  const std::string bytes = ValueBytes(Pending);
  actor.Clear();
  actor.OnDone = std::move(completion);
  // ROM and RAM are written as separate block requests in one batch, so with both bits set
  // TakeModify sees two records.
  if (AddrUsage & auWriteRom) commands->WriteBlockMemory.AddRequest(actor, 0, RomAddress, bytes);
  if (AddrUsage & auWriteRam) commands->WriteBlockMemory.AddRequest(actor, 0, RamAddress, bytes);
  actor.Execute();
  return true;
}

bool TSInt48Parameter::TakeModify(TTalkActor& actor, TTalkLink& talk) {
  TTalkCommandSet* commands = talk.StandardCommands();
  if (!commands) return false;
  bool changed = false;
  // Walks every record of the batch and skips failed or short ones while the rest still commit.
  // The result is true if any commit changed the value.
  const uint32_t count = actor.GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) actor.Next();
    if (actor.GetStatus() != 0) continue;
    const std::string data = commands->WriteBlockMemory.GetBlock(actor);
    if (data.size() < 6) continue;
    // Pending is set from the first 6 bytes of the answer block rather than kept from the send.
    Pending = FromValueBytes(data);
    if (Commit()) changed = true;
  }
  return changed;
}

}  // namespace tolvek
