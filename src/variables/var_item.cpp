// The variable classes: value texts, parsing, requests, records and properties.
#include "variables/var_item.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "comm/talk_actor.h"
#include "comm/talk_patterns.h"
#include "devices/unit_service.h"
#include "parameters/parameter_text.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "variables/var_dir.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

// Indexed by TVarTypeNumber, so the position of each name is its type number and index 0 is the
// "NotDef" fallback.
constexpr const char* kTypeNames[] = {"NotDef", "SInt16", "UInt16", "SInt32", "UInt32",
                                      "SInt48", "UInt48", "Bool16", "String", "Float32"};

// Letter case is folded byte by byte through unsigned char, so type names and display modes match
// in any case, e.g. "scaled" equals "SCALED".
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The first byte is the least significant: "\x34\x12" yields 0x1234. Walking from the last byte
// down shifts each earlier byte in below the ones already read; at most 8 bytes fit the result.
uint64_t LittleEndian(const std::string& data) {
  uint64_t value = 0;
  for (size_t i = data.size(); i-- > 0;) value = (value << 8) | static_cast<uint8_t>(data[i]);
  return value;
}

// Records from files may hold a whole number where a double belongs.
double RecordNumber(TSLNamedCollection& record, const char* key) {
  // A TSLDouble is returned as is; any other object is read as a TSLLongint and widened to double.
  TSLObject* value = record.GetObjWithName(key);
  if (auto* d = dynamic_cast<TSLDouble*>(value)) return d->GetDouble();
  return static_cast<double>(CastObj<TSLLongint>(value)->GetInt64());
}

bool HasValue(TSLNamedCollection& record, const char* key) {
  // A key counts only when the record knows it and holds an object under it, so declared but empty
  // keys are skipped by FromRecord.
  return record.Known(key) && record.GetObjWithName(key) != nullptr;
}

[[noreturn]] void DataLengthTooBig() { throw EError("Data length to big for this data type"); }

}  // namespace

uint8_t VarTypeNumber(const std::string& varType) {
  // The search starts at 1, so "NotDef" itself is never matched and also ends as vtNotDef.
  const std::string upper = Upper(varType);
  for (uint8_t i = 1; i < std::size(kTypeNames); ++i)
    if (upper == Upper(kTypeNames[i])) return i;
  return vtNotDef;
}

// Numbers past the table fall back to index 0, so the result is never null.
const char* VarTypeName(uint8_t number) { return number < std::size(kTypeNames) ? kTypeNames[number] : kTypeNames[0]; }

std::string FormatVarAddress(uint32_t address, bool withBit, uint8_t bit) {
  static const char kDigits[] = "0123456789ABCDEF";
  auto four = [](uint32_t value) {
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return text;
  };
  // Addresses above 0xFFFF are written as two four-digit groups: 0x12345 gives "0001:2345", while
  // 0x100 gives "0100".
  std::string text = address > 0xFFFF ? four(address >> 16) + ":" + four(address & 0xFFFF) : four(address);
  if (withBit) {
    text += '.';
    // Only the low nibble of the bit is shown, so bits 10 to 15 appear as a single digit "A" to
    // "F".
    text += kDigits[bit & 0xF];
  }
  return text;
}

void ParseVarAddress(const std::string& text, uint32_t& address, uint8_t& bit) {
  std::string rest = text;
  // Only the first colon is removed, which turns "0001:2345" back into "00012345" before the
  // hexadecimal parse.
  if (const size_t colon = rest.find(':'); colon != std::string::npos) rest.erase(colon, 1);
  std::string bitText;
  if (const size_t dot = rest.find('.'); dot != std::string::npos) {
    bitText = rest.substr(dot + 1);
    rest.erase(dot);
  }
  // The "$" prefix makes ParseInt read the digits as hexadecimal, so "0100.A" gives address 0x100
  // and bit 10.
  const int64_t value = ParseInt("$" + rest);
  const int64_t bitValue = bitText.empty() ? 0 : ParseInt("$" + bitText);
  // Both the address and the bit are range checked before either output is written, so on failure
  // the caller's values stay untouched.
  if (value < 0 || value > 0xFFFFFFFF || bitValue < 0 || bitValue > 15)
    throw EError(StrFormat("'%s' is not a valid integer value", text));
  address = static_cast<uint32_t>(value);
  bit = static_cast<uint8_t>(bitValue);
}

// ---- TVarItem ------------------------------------------------------------------------------------

TVarItem::TVarItem(TVariableService* service, bool isUser, TDirItem* section, size_t dataSize)
    : IsUser(isUser), Marks(vmListed), MaxSize(static_cast<uint32_t>(dataSize)), data_(dataSize, '\0'),
      service_(service), section_(section) {}

// The property list is owned through a unique_ptr and freed with the variable.
TVarItem::~TVarItem() = default;

// A variable that has not been read or written successfully shows an empty text rather than stale
// bytes.
std::string TVarItem::GetValueText() const { return Valid() ? FormatData(data_) : std::string(); }

void TVarItem::SetValueText(const std::string& text) { SetData(ParseText(text)); }

void TVarItem::SetData(const std::string& bytes) {
  // Data must keep the class's size, so FormatData and the requests can rely on the length.
  if (bytes.size() != data_.size()) throw EError("internal error: data size error");
  // Identical bytes leave the marks alone, so vmValueChanged is set only by a real change.
  if (bytes == data_) return;
  data_ = bytes;
  Mark(vmValueChanged | vmValid);
}

// The base class discards the value; TStringVarItem overrides this to keep the leading bytes.
void TVarItem::SetDataSize(size_t size) { data_.assign(size, '\0'); }

// Data is kept; only identity and validity are reset, so FromRecord can fill the fields anew.
void TVarItem::Clear() {
  name_.clear();
  Address = 0;
  BitAddress = 0;
  Unmark(vmValid | vmFromRecord);
}

void TVarItem::SendRequests(TTalkActor& actor, const TVarPatterns& patterns) {
  if (Has(vmWriteRequested)) {
    // Valid is dropped until the reply arrives, and an older pending mark is cleared before being
    // set again.
    Unmark(vmValid | vmWriteRequested | vmWritePending);
    Mark(vmWritePending);
    // A write sends the whole current Data to Address with the block-set pattern.
    patterns.Set.AddRequest(actor, 0, Address, data_);
  }
  if (Has(vmReadRequested)) {
    Unmark(vmValid | vmReadRequested | vmReadPending);
    Mark(vmReadPending);
    // The read asks for exactly the data size, which TakeReplies compares the answer against.
    patterns.Get.AddRequest(actor, 0, Address, static_cast<uint8_t>(data_.size()));
  }
}

// The write answer is taken before the read answer, the same order SendRequests added them,
// because each actor.Next() moves past one reply.
void TVarItem::TakeReplies(TTalkActor& actor, const TVarPatterns& patterns) {
  if (Has(vmWritePending)) {
    // Status 0 means success; Data already holds the written bytes, so it now matches the drive.
    if (actor.GetStatus() == 0) Mark(vmValid);
    actor.Next();
    Unmark(vmWritePending);
  }
  if (Has(vmReadPending)) {
    if (actor.GetStatus() == 0) {
      // An answer of another length is a failed read: the variable stays not valid.
      const std::string block = patterns.Get.GetBlock(actor);
      if (block.size() == data_.size()) {
        SetData(block);
        // SetData returns early on equal bytes without marking Valid, so Valid is set again here
        // explicitly.
        Mark(vmValid);
      }
    }
    // Next runs whether or not the read succeeded, so the replies of later variables stay aligned.
    actor.Next();
    Unmark(vmReadPending);
  }
}

std::vector<std::string> TVarItem::RecordTemplate() const {
  return {"Name", "Address", "Caption", "Data", "VarType", "DisplayMode"};
}

TRef<TSLRecord> TVarItem::ToRecord() const {
  // Every key is written, VarType included: loading creates the variable by it.
  TRef<TSLDictionary> type = MakeRef<TSLDictionary>();
  // The record type carries the registry name, e.g. "UInt16", and that name selects the class when
  // loading.
  type->SetName(VarTypeName(TypeNumber()));
  // Null entries only declare the keys, so the record built from this type knows exactly the
  // template's keys.
  for (const std::string& key : RecordTemplate()) type->SetObjWithName(key, nullptr);
  TRef<TSLRecord> record = MakeRef<TSLRecord>(type.Get());
  // A value is made only for a key this class's record has: one made for another key would
  // have no owner.
  auto put = [&](const char* key, auto make) {
    // For example, a Bool16 record has no "Scale" key, so its Scale value is never created.
    if (record->Known(key)) record->SetObjWithName(key, make());
  };
  put("Name", [&] { return NewObj<TSLString>(name_); });
  // Caption is written from the same name as Name, and FromRecord reads the name back from
  // "Caption".
  put("Caption", [&] { return NewObj<TSLString>(name_); });
  put("Address", [&] { return NewObj<TSLString>(AddressText()); });
  put("Data", [&] { return NewObj<TSLString>(data_); });
  put("VarType", [&] { return NewObj<TSLString>(VarTypeName(TypeNumber())); });
  put("DisplayMode", [&] { return NewObj<TSLString>(DisplayMode); });
  put("Offset", [&] { return NewObj<TSLDouble>(Offset); });
  put("Scale", [&] { return NewObj<TSLDouble>(Scale); });
  put("UnitStr", [&] { return NewObj<TSLString>(UnitStr); });
  // Only TStringVarItem's template has "MaxSize", so other classes skip it.
  put("MaxSize", [&] { return NewObj<TSLLongint>(MaxSize); });
  return record;
}

void TVarItem::FromRecord(TSLNamedCollection& record) {
  // Clear runs first, so a record without optional keys still resets the name, address and Valid.
  Clear();
  SetName(record.GetStrWithName("Caption"));
  SetAddressText(record.GetStrWithName("Address"));
  // SetData throws when the stored bytes have a different length than the current Data, so
  // subclasses must size Data before this runs.
  if (HasValue(record, "Data")) SetData(record.GetStrWithName("Data"));
  if (HasValue(record, "Scale")) Scale = RecordNumber(record, "Scale");
  if (HasValue(record, "Offset")) Offset = RecordNumber(record, "Offset");
  if (HasValue(record, "UnitStr")) UnitStr = record.GetStrWithName("UnitStr");
  if (HasValue(record, "VarType")) VarType = record.GetStrWithName("VarType");
  if (HasValue(record, "DisplayMode")) DisplayMode = record.GetStrWithName("DisplayMode");
}

void TVarItem::SetAddressText(const std::string& text) {
  uint32_t address = 0;
  uint8_t bit = 0;
  ParseVarAddress(text, address, bit);
  // An unchanged address sets no mark and leaves the service's ChangeFlags alone.
  if (address == Address && bit == BitAddress) return;
  Address = address;
  BitAddress = bit;
  Mark(vmAttrChanged);
  // Bit 0x01 of the service's ChangeFlags is set by both address and name changes.
  if (service_) service_->ChangeFlags |= 0x01;
}

void TVarItem::SetName(const std::string& name) {
  // An empty name always goes through UniqueName, which replaces it with a generated "UserVar"
  // name.
  if (name == name_ && !name.empty()) return;
  std::string unique = name;
  // Without a section the name is taken as given, with no uniqueness check.
  if (section_) unique = section_->UniqueName(name, this);
  name_ = unique;
  Mark(vmAttrChanged);
  if (service_) service_->ChangeFlags |= 0x01;
}

void TVarItem::Changed(uint16_t marks) { Mark(marks); }

TPropertyList& TVarItem::Properties() {
  // Built on first call and kept, so the getters and setters captured in it refer to this variable
  // for its lifetime.
  if (!properties_) {
    properties_ = std::make_unique<TPropertyList>(PropertyTitle());
    AddProperties(*properties_);
  }
  return *properties_;
}

void TVarItem::AddProperties(TPropertyList& list) {
  // Each setter runs inside the provider's update bracket, so the views redraw once.
  auto bracketed = [this](auto change) {
    return [this, change](auto value) {
      if (!service_) {
        change(value);
        return;
      }
      service_->ProviderBeginUpdate();
      try {
        change(value);
      } catch (...) {
        service_->ProviderEndOfUpdate();
        throw;
      }
      service_->ProviderEndOfUpdate();
    };
  };
  auto& caption = list.Add(std::make_unique<TStringProperty>("Caption", 31));
  caption.Getter = [this] { return name_; };
  caption.Setter = bracketed([this](const std::string& text) { SetName(text); });
  // Only user variables may be renamed or moved in the inspector.
  caption.ReadOnly = !IsUser;
  auto& address = list.Add(std::make_unique<TStringProperty>("Address (HEX)", 12));
  address.Getter = [this] { return AddressText(); };
  address.Setter = bracketed([this](const std::string& text) { SetAddressText(text); });
  address.ReadOnly = !IsUser;
  auto& value = list.Add(std::make_unique<TStringProperty>("Value", 255));
  value.Getter = [this] { return GetValueText(); };
  value.Setter = bracketed([this](const std::string& text) { SetValueText(text); });
  // The default Access of 3 gives 3 & 0x22 = 2, so the value stays editable; with neither of those
  // bits set it is read-only.
  value.ReadOnly = (Access & 0x22) == 0;
}

// ---- integer classes ----------------------------------------------------------------------------

TIntVarItem::TIntVarItem(TVariableService* service, bool isUser, TDirItem* section, size_t size, bool isSigned)
    : TVarItem(service, isUser, section, size), size_(size), signed_(isSigned) {}

int64_t TIntVarItem::RawValue(const std::string& data) const {
  uint64_t pattern = LittleEndian(data);
  const int bits = static_cast<int>(data.size() * 8);
  // Sign extension, e.g. 2 bytes FF FF: bit 15 is set, so the bits above 16 are filled with ones,
  // giving -1 instead of 65535.
  if (signed_ && bits < 64 && (pattern >> (bits - 1)) & 1) pattern |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(pattern);
}

std::string TIntVarItem::RawBytes(int64_t value) const {
  std::string bytes(size_, '\0');
  auto pattern = static_cast<uint64_t>(value);
  // Bytes are written least significant first, the same order LittleEndian reads, so
  // RawValue(RawBytes(v)) returns v for values in range.
  for (size_t i = 0; i < size_; ++i, pattern >>= 8) bytes[i] = static_cast<char>(pattern & 0xFF);
  return bytes;
}

void TIntVarItem::ScaleInfo(double& scale, double& offset, std::string& unit) const {
  // The unit's scaling replaces the variable's own Scale, Offset and UnitStr.
  if (Unit) {
    const TUnitInfo info = Unit->UnitInfo();
    scale = info.Scale;
    offset = info.Offset;
    unit = info.Caption;
    return;
  }
  scale = Scale;
  offset = Offset;
  unit = UnitStr;
}

std::string TIntVarItem::FormatData(const std::string& data) const {
  const int64_t raw = RawValue(data);
  const std::string mode = Upper(DisplayMode);
  if (mode == "SCALED") {
    double scale = 1, offset = 0;
    std::string unit;
    ScaleInfo(scale, offset, unit);
    // Shown value = raw * scale + offset; raw 250 with scale 0.1 and offset -5 gives 20, followed
    // by a space and the unit text when there is one.
    std::string text = FormatFloatFixed(static_cast<double>(raw) * scale + offset, 2, 2);
    if (!unit.empty()) text += " " + unit;
    return text;
  }
  if (mode == "HEX") {
    std::string text = HexValueText(raw, static_cast<int>(2 * data.size()));
    const size_t digits = 2 * data.size();
    // A text longer than one prefix character plus two digits per byte is cut to its last digits
    // behind "$", e.g. at most "$" and 4 digits for 2 bytes.
    if (text.size() - 1 > digits) text = "$" + text.substr(text.size() - digits);
    return text;
  }
  if (mode == "BIN") return BinValueText(raw, static_cast<int>(8 * data.size()));
  return FormatInt(raw);
}

int64_t TIntVarItem::ParseRaw(const std::string& text) const {
  const std::string mode = Upper(DisplayMode);
  if (mode == "SCALED") {
    const double x = ParseFloat(text);
    double scale = 1, offset = 0;
    std::string unit;
    ScaleInfo(scale, offset, unit);
    // With a unit, the unit performs the inverse conversion itself.
    if (Unit) return Unit->FromDisplay(x);
    // The inverse of the display formula, rounded to nearest: "20" with offset -5 and scale 0.1
    // gives 250.
    const double raw = std::nearbyint((x - offset) / scale);
    // The negated comparisons also catch NaN, which reports "value too big".
    if (!(raw < 9.2e18)) throw EError(StrFormat("%s.DefaultDispStrToInt: value too big", ClassName()));
    if (!(raw > -9.2e18)) throw EError(StrFormat("%s.DefaultDispStrToInt: value too small", ClassName()));
    return static_cast<int64_t>(raw);
  }
  if (mode == "HEX") {
    // Room for one prefix character plus two digits per byte, e.g. at most 5 characters for 2
    // bytes.
    if (text.size() > 2 * size_ + 1) DataLengthTooBig();
    return ParseValueText(text, Bits(), signed_, false);
  }
  if (mode == "BIN") {
    if (text.size() > 8 * size_) DataLengthTooBig();
    return ParseValueText(text, Bits(), signed_, true);
  }
  // Any other mode, "DEC" included, parses a plain decimal integer.
  return ParseInt(text);
}

void TIntVarItem::CheckRange(int64_t value) const {
  const int bits = Bits();
  const int64_t low = signed_ ? -(int64_t{1} << (bits - 1)) : 0;
  // Example ranges: SInt16 gives -32768..32767, UInt16 gives 0..65535, UInt48 gives 0..2^48-1.
  const int64_t high = signed_ ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
  if (value > high) throw EError(StrFormat("%s.DefaultDispStrToInt: value too big", ClassName()));
  if (value < low) throw EError(StrFormat("%s.DefaultDispStrToInt: value too small", ClassName()));
}

std::string TIntVarItem::ParseText(const std::string& text) const {
  // Parse, then range check, then bytes; a failure at any step leaves Data unchanged because
  // SetData is never reached.
  const int64_t value = ParseRaw(text);
  CheckRange(value);
  return RawBytes(value);
}

std::vector<std::string> TIntVarItem::RecordTemplate() const {
  std::vector<std::string> keys = TVarItem::RecordTemplate();
  // Float32 inherits these keys as well.
  keys.insert(keys.end(), {"Offset", "Scale", "UnitStr"});
  return keys;
}

void TIntVarItem::FromRecord(TSLNamedCollection& record) { TVarItem::FromRecord(record); }

void TIntVarItem::AddProperties(TPropertyList& list) {
  TVarItem::AddProperties(list);
  auto guarded = [this](auto change) {
    return [this, change](auto value) {
      TVariableService* service = Service();
      if (service) service->ProviderBeginUpdate();
      try {
        change(value);
      } catch (...) {
        if (service) service->ProviderEndOfUpdate();
        throw;
      }
      if (service) service->ProviderEndOfUpdate();
    };
  };
  auto& offset = list.Add(std::make_unique<TDoubleProperty>("Offset"));
  offset.Getter = [this] { return Offset; };
  offset.Setter = guarded([this](double v) { Offset = v; Mark(vmAttrChanged); });
  auto& scale = list.Add(std::make_unique<TDoubleProperty>("Scale"));
  scale.Getter = [this] { return Scale; };
  scale.Setter = guarded([this](double v) { Scale = v; Mark(vmAttrChanged); });
  auto& unit = list.Add(std::make_unique<TStringProperty>("UnitStr", 31));
  unit.Getter = [this] { return UnitStr; };
  unit.Setter = guarded([this](const std::string& v) { UnitStr = v; Mark(vmAttrChanged); });
  auto& mode = list.Add(std::make_unique<TStringProperty>("DisplayMode", 15));
  mode.Editor = "COMBO";
  mode.Choices = "SCALED,DEC,HEX,BIN";
  mode.Getter = [this] { return DisplayMode; };
  mode.Setter = guarded([this](const std::string& v) { DisplayMode = v; Mark(vmAttrChanged); });
  // The four scaling and display properties follow the same user-only rule as Caption and Address.
  for (TPropertyItem* item : {static_cast<TPropertyItem*>(&offset), static_cast<TPropertyItem*>(&scale),
                              static_cast<TPropertyItem*>(&unit), static_cast<TPropertyItem*>(&mode)})
    item->ReadOnly = !IsUser;
}

int64_t TSInt48VarItem::ParseRaw(const std::string& text) const {
  int64_t value = TIntVarItem::ParseRaw(text);
  // Values 2^47 to 2^48-1 are taken as 48-bit two's-complement patterns: 0xFFFFFFFFFFFF becomes
  // -1, which then passes CheckRange.
  constexpr int64_t k47 = int64_t{1} << 47, k48 = int64_t{1} << 48;
  if (value >= k48) throw EError("Value to big for this data type");
  if (value >= k47) value -= k48;
  return value;
}

// ---- Float32 ------------------------------------------------------------------------------------

std::string TFloat32VarItem::FormatData(const std::string& data) const {
  if (Upper(DisplayMode) != "SCALED") {
    // As an unsigned 32-bit pattern in the integer modes.
    const int64_t raw = static_cast<int64_t>(LittleEndian(data));
    const std::string mode = Upper(DisplayMode);
    if (mode == "HEX") return HexValueText(raw, 8);
    if (mode == "BIN") return BinValueText(raw, 32);
    return FormatInt(raw);
  }
  // b(0) is the last byte, holding the sign; b(1) the exponent; b(2) and b(3) the high and low
  // mantissa bytes.
  const auto b = [&](int i) { return static_cast<uint8_t>(data[static_cast<size_t>(3 - i)]); };
  // A stored mantissa always has its top bit set, so a clear top bit stands for zero.
  if ((b(2) & 0x80) == 0) return "0.0";
  const double sign = (b(0) & 0x80) ? -1.0 : 1.0;
  const int exponent = static_cast<int8_t>(b(1));
  const double mantissa = b(2) * 256.0 + b(3);
  // Value = sign * mantissa/32768 * 2^exponent; mantissa 0xC000 with exponent 0 gives 1.5.
  return FormatFloatGeneral(sign * (mantissa / 32768.0) * std::ldexp(1.0, exponent), 15);
}

void TFloat32VarItem::CheckRange(int64_t value) const {
  // Any 32-bit pattern, whether written as a signed or an unsigned number.
  if (value > 0xFFFFFFFFLL) throw EError(StrFormat("%s.DefaultDispStrToInt: value too big", ClassName()));
  if (value < -(int64_t{1} << 31)) throw EError(StrFormat("%s.DefaultDispStrToInt: value too small", ClassName()));
}

int64_t TFloat32VarItem::ParseRaw(const std::string& text) const {
  if (Upper(DisplayMode) != "SCALED") return TIntVarItem::ParseRaw(text);
  const double x = ParseFloat(text);
  if (x == 0 || !std::isfinite(x)) {
    // Zero is the all-zero pattern, whose clear mantissa top bit FormatData reads back as "0.0".
    if (x == 0) return 0;
    throw EError(StrFormat("%s.DefaultDispStrToInt: value too big", ClassName()));
  }
  const double magnitude = std::fabs(x);
  // The exponent chosen puts magnitude / 2^exponent in [1, 2): 1.5 gives 0 and 6 gives 2.
  const int exponent = static_cast<int>(std::floor(std::log2(magnitude)));
  // The exponent byte holds -128..127; storing its low bits would make another number.
  if (exponent > 127) throw EError(StrFormat("%s.DefaultDispStrToInt: value too big", ClassName()));
  if (exponent < -128) throw EError(StrFormat("%s.DefaultDispStrToInt: value too small", ClassName()));
  // The fraction after the implied leading one, in [0, 1).
  double fraction = magnitude / std::ldexp(1.0, exponent) - 1.0;
  uint32_t mantissa = 0x8000;
  // Each of 15 halving steps sets one mantissa bit below 0x8000, so the remainder is truncated,
  // not rounded: 1.5 yields 0x8000 + 0x4000 = 0xC000.
  for (int k = 1; k <= 15; ++k) {
    const double step = std::ldexp(1.0, -k);
    if (fraction >= step) {
      mantissa += 1u << (15 - k);
      fraction -= step;
    }
  }
  const uint32_t b0 = x < 0 ? 0x80 : 0x00;
  const uint32_t b1 = static_cast<uint8_t>(exponent);
  // B0 B1 B2 B3 stored in reverse order: B3 is the first byte.
  const uint32_t pattern = (mantissa & 0xFF) | ((mantissa >> 8) << 8) | (b1 << 16) | (b0 << 24);
  return static_cast<int64_t>(pattern);
}

// ---- Bool16 -------------------------------------------------------------------------------------

std::string TBool16VarItem::FormatData(const std::string& data) const {
  // Only the addressed bit of the 16-bit word is shown, e.g. bit 3 of 0x0008 gives "TRUE".
  return (LittleEndian(data) >> (BitAddress & 0xF)) & 1 ? "TRUE" : "FALSE";
}

std::string TBool16VarItem::ParseText(const std::string& text) const {
  // "TRUE" in any letter case sets the addressed bit; any other text gives an all-zero word.
  const uint16_t word = Upper(text) == "TRUE" ? static_cast<uint16_t>(1u << (BitAddress & 0xF)) : 0;
  return std::string{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
}

void TBool16VarItem::SendRequests(TTalkActor& actor, const TVarPatterns& patterns) {
  if (Has(vmWriteRequested)) {
    Unmark(vmValid | vmWriteRequested | vmWritePending);
    Mark(vmWritePending);
    // The word's bit value is sent with a mask of only the addressed bit, so the drive changes
    // that single bit.
    const uint32_t value = static_cast<uint32_t>(LittleEndian(data_.substr(0, 2)));
    patterns.SetBit.AddRequest(actor, 0, Address, value, 1u << (BitAddress & 0xF));
  }
  if (Has(vmReadRequested)) {
    Unmark(vmValid | vmReadRequested | vmReadPending);
    Mark(vmReadPending);
    patterns.Get.AddRequest(actor, 0, Address, static_cast<uint8_t>(data_.size()));
  }
}

void TBool16VarItem::FromRecord(TSLNamedCollection& record) {
  TVarItem::FromRecord(record);
  // The record mark is set after the base FromRecord, because its Clear removes that mark.
  Mark(vmFromRecord);
}

// ---- String -------------------------------------------------------------------------------------

std::string TStringVarItem::FormatData(const std::string& data) const { return data.substr(0, data.find('\0')); }

std::string TStringVarItem::ParseText(const std::string& text) const {
  // Longer texts are cut and shorter ones padded with NULs to exactly MaxSize bytes.
  std::string bytes = text.substr(0, data_.size());
  bytes.resize(data_.size(), '\0');
  return bytes;
}

std::vector<std::string> TStringVarItem::RecordTemplate() const {
  std::vector<std::string> keys = TVarItem::RecordTemplate();
  keys.push_back("MaxSize");
  return keys;
}

void TStringVarItem::SetMaxSize(uint32_t size) {
  // Without a service, the class default limit applies.
  const uint32_t limit = Service() ? Service()->MaxStringSize() : TVariableService::kDefaultMaxStringSize;
  if (size < 1 || size > limit)
    throw EError(StrFormat("%s.SetMaxSize: size %d outside 1..%d", ClassName(), size, limit));
  // Equal size with matching data leaves the contents unchanged.
  if (size == MaxSize && data_.size() == size) return;
  MaxSize = size;
  SetDataSize(size);
}

void TStringVarItem::SetDataSize(size_t size) {
  // Resizing keeps the leading bytes and keeps MaxSize equal to the data length.
  data_.resize(size, '\0');
  MaxSize = static_cast<uint32_t>(size);
}

void TStringVarItem::FromRecord(TSLNamedCollection& record) {
  // The size first: the data that follows has that many bytes.
  const int64_t size = record.GetInt64WithName("MaxSize");
  if (size < 1 || size > 0xFFFF) throw EError(StrFormat("%s.SetMaxSize: size %d outside 1..%d", ClassName(), size,
                                                        Service() ? Service()->MaxStringSize() : TVariableService::kDefaultMaxStringSize));
  // SetMaxSize resizes Data before the base FromRecord stores "Data", whose length must then
  // match.
  SetMaxSize(static_cast<uint32_t>(size));
  TVarItem::FromRecord(record);
}

void TStringVarItem::AddProperties(TPropertyList& list) {
  TVarItem::AddProperties(list);
  auto& size = list.Add(std::make_unique<TLongintProperty>("MaxSize"));
  size.Getter = [this] { return static_cast<int64_t>(MaxSize); };
  size.Setter = [this](int64_t value) {
    TVariableService* service = Service();
    if (service) service->ProviderBeginUpdate();
    try {
      // The value is clamped to 0..0xFFFFFFFF so the cast cannot wrap; 0 and oversized values are
      // then refused by SetMaxSize.
      SetMaxSize(static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(value, 0xFFFFFFFF))));
      // vmAttrChanged is set only after the resize succeeded.
      Mark(vmAttrChanged);
    } catch (...) {
      if (service) service->ProviderEndOfUpdate();
      throw;
    }
    if (service) service->ProviderEndOfUpdate();
  };
  size.ReadOnly = !IsUser;
}

}  // namespace tolvek
