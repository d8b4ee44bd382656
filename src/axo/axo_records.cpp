// Encoding and decoding of the controller's records.
#include "axo/axo_records.h"

#include <array>
#include <cstring>
#include <vector>

#include "axo/axo_manager.h"
#include "curves/axo_table.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_record.h"

namespace tolvek {

namespace {

// One number field of a command after its type and caption; "" is a field sent as 0.
struct TField {
  const char* Name;
  // Width of the field on the wire in bytes.
  uint8_t Width;
};

// One command type's wire number, record type name and the fields that follow the caption, in wire
// order.
struct TLayout {
  uint16_t Type;
  const char* Name;
  std::vector<TField> Fields;
};

// Built once on first call; both lookups below search it linearly and return null for names or
// types it lacks, which callers treat as "NOP".
const std::array<TLayout, 4>& Layouts() {
  static const std::array<TLayout, 4> layouts = {{
      {1, "AbsMove", {{"Value", 4}, {"ExtraPayload", 4}, {"SpeedPercent", 2}}},
      {2, "RelMove", {{"Value", 4}, {"ExtraPayload", 4}, {"SpeedPercent", 2}}},
      {3, "PressToPos", {{"Value", 4}, {"MaxPressForce", 4}}},
      {4, "AnTrigPos", {{"", 4}, {"ExtraPayload", 4}, {"SpeedPercent", 2}}},
  }};
  return layouts;
}

const TLayout* LayoutOfName(const std::string& name) {
  for (const TLayout& layout : Layouts())
    if (name == layout.Name) return &layout;
  return nullptr;
}

const TLayout* LayoutOfType(uint16_t type) {
  for (const TLayout& layout : Layouts())
    if (type == layout.Type) return &layout;
  return nullptr;
}

// Appends `value` little-endian, low byte first, keeping only `width` bytes: -2 in width 2 gives
// FE FF; 70000 (0x11170) in width 2 gives 70 11, the high byte dropped.
void Put(std::string& out, int64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// Reads little-endian numbers from an answer; running past its end raises.
class TReader {
public:
  TReader(std::string_view bytes, const char* what) : bytes_(bytes), what_(what) {}
  uint64_t Unsigned(size_t width) {
    // pos_ only advances after this check, so bytes_.size() - pos_ cannot underflow.
    if (bytes_.size() - pos_ < width)
      throw EError(StrFormat("Axo %s: the answer is too short (%d bytes)", what_, static_cast<int64_t>(bytes_.size())));
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t{static_cast<uint8_t>(bytes_[pos_ + i])} << (8 * i);
    pos_ += width;
    return value;
  }
  int64_t Signed(size_t width) {
    const uint64_t value = Unsigned(width);
    // Sign extension from `width` bytes: raw 0xFFFE, width 2, sign 0x8000; 0xFFFE ^ 0x8000 =
    // 0x7FFE = 32766, minus 32768 gives -2.
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    return static_cast<int64_t>((value ^ sign)) - static_cast<int64_t>(sign);
  }
  std::string Name() {
    // A short answer goes through Unsigned only to raise its error with the same text.
    if (bytes_.size() - pos_ < kAxoNameBytes) Unsigned(kAxoNameBytes);  // raises
    std::string_view text = bytes_.substr(pos_, kAxoNameBytes);
    pos_ += kAxoNameBytes;
    // The name ends at the first 0x00; a name filling all 16 bytes is kept whole.
    return std::string(text.substr(0, text.find('\0')));
  }

private:
  std::string_view bytes_;
  const char* what_;
  size_t pos_ = 0;
};

// A field the record does not know is sent as 0.
int64_t IntField(TSLRecord& record, const char* name) {
  return record.Known(name) ? record.GetInt64WithName(name) : 0;
}

}  // namespace

int64_t RoundToHundred(int64_t value) {
  const int64_t magnitude = value < 0 ? -value : value;
  // Rounds the magnitude so halves go away from zero: 150 gives (150 + 50) / 100 * 100 = 200, -150
  // gives -200, 149 gives 100.
  const int64_t rounded = (magnitude + 50) / 100 * 100;
  return value < 0 ? -rounded : rounded;
}

std::string AxoWireName(std::string_view name) {
  // Longer names are cut to 16 bytes, shorter ones padded with 0x00, so the fields after the name
  // keep their offsets.
  std::string out(name.substr(0, kAxoNameBytes));
  out.resize(kAxoNameBytes, '\0');
  return out;
}

std::string EncodeAxoHeader(const TAxoTable& table, uint16_t tableVersion) {
  std::string out;
  // The header fields add up to 2+2+16+2+2+4+2+4+2+2+2 = 40 bytes; values wider than a field lose
  // their high bytes in Put.
  Put(out, kAxoTableFormat, 2);
  Put(out, tableVersion, 2);
  out += AxoWireName(table.TableName);
  Put(out, table.CommandCount(), 2);
  Put(out, table.Voltage, 2);
  Put(out, table.Payload, 4);
  Put(out, table.Orientation, 2);
  Put(out, table.ExtForce, 4);
  Put(out, table.PGain, 2);
  Put(out, table.DGain, 2);
  Put(out, table.IGain, 2);
  return out;
}

std::unique_ptr<TAxoTable> DecodeAxoHeader(std::string_view bytes, const TAxoManager& definitions) {
  TReader in(bytes, "table header");
  // The length test comes first, so a short answer returns null through the short-circuit instead
  // of raising from the reader.
  if (bytes.size() < kAxoRecordBytes || in.Unsigned(2) != kAxoTableFormat) return nullptr;
  auto made = std::make_unique<TAxoTable>();
  TAxoTable& table = *made;
  in.Unsigned(2);  // the table version: the configurator's, not the service's concern
  table.TableName = in.Name();
  const int count = static_cast<int>(in.Unsigned(2));
  table.Voltage = static_cast<int64_t>(in.Unsigned(2));
  table.Payload = static_cast<int64_t>(in.Unsigned(4));
  table.Orientation = in.Signed(2);
  table.ExtForce = static_cast<int64_t>(in.Unsigned(4));
  table.PGain = static_cast<int64_t>(in.Unsigned(2));
  table.DGain = static_cast<int64_t>(in.Unsigned(2));
  table.IGain = static_cast<int64_t>(in.Unsigned(2));
  // The commands are placeholders; the service's start sequence replaces them one by one as each
  // command is read.
  for (int i = 0; i < count; ++i) {
    TRef<TSLRecord> nop = MakeRef<TSLRecord>(&definitions.CommandDefinition(0));
    nop->SetStrWithName("Caption", "Cmd" + std::to_string(i));
    table.AddCommand(nop.Get());
  }
  return made;
}

std::string EncodeAxoCommand(TSLRecord& command) {
  // A record whose type name has no layout goes out as type 0 with only its caption.
  const TLayout* layout = LayoutOfName(command.GetTypeName());
  std::string out;
  Put(out, layout ? layout->Type : 0, 2);
  out += AxoWireName(command.Known("Caption") ? command.GetStrWithName("Caption") : std::string());
  if (layout)
    for (const TField& field : layout->Fields) Put(out, *field.Name ? IntField(command, field.Name) : 0, field.Width);
  // Pads to the 40-byte area: AbsMove uses 2 + 16 + 4 + 4 + 2 = 28 bytes, the remaining 12 are
  // 0x00.
  out.resize(kAxoRecordBytes, '\0');
  return out;
}

TRef<TSLRecord> DecodeAxoCommand(std::string_view bytes, const TAxoManager& definitions) {
  TReader in(bytes, "command");
  const uint16_t type = static_cast<uint16_t>(in.Unsigned(2));
  const TLayout* layout = LayoutOfType(type);
  // An unknown wire type gets the "NOP" definition, and its bytes after the caption are not read.
  TRef<TSLRecord> command = MakeRef<TSLRecord>(&definitions.CommandDefinition(layout ? type : 0));
  command->SetStrWithName("Caption", in.Name());
  if (layout)
    for (const TField& field : layout->Fields) {
      // Positions are signed; the other fields are never negative, so reading all signed is
      // safe for the widths used.
      const int64_t value = field.Width == 4 && std::strcmp(field.Name, "Value") == 0 ? in.Signed(4)
                                                                                    : static_cast<int64_t>(in.Unsigned(field.Width));
      // Every field is read so later offsets stay right, but a value is stored only when the field
      // has a name and the definition knows it.
      if (*field.Name && command->Known(field.Name)) command->SetInt64WithName(field.Name, value);
    }
  return command;
}

TAxoStatus DecodeAxoStatus(std::string_view bytes) {
  // The status record is read in order: 2 + 3 × 4 + 4 × 2 + 4 + 2 = 28 bytes; a shorter answer
  // raises.
  TReader in(bytes, "status");
  TAxoStatus status;
  status.State = static_cast<uint16_t>(in.Unsigned(2));
  // The three positions are rounded to hundreds; a raw 12345 becomes 12300.
  status.TargetPosition = static_cast<int32_t>(RoundToHundred(in.Signed(4)));
  status.DemandPosition = static_cast<int32_t>(RoundToHundred(in.Signed(4)));
  status.ActualPosition = static_cast<int32_t>(RoundToHundred(in.Signed(4)));
  status.ActualCommand = static_cast<uint16_t>(in.Unsigned(2));
  status.Flags = static_cast<uint16_t>(in.Unsigned(2));
  status.Inputs = static_cast<uint16_t>(in.Unsigned(2));
  status.MessageCode = static_cast<uint16_t>(in.Unsigned(2));
  status.CycleTime = static_cast<uint32_t>(in.Unsigned(4));
  status.Indicator = static_cast<uint16_t>(in.Unsigned(2));
  return status;
}

}  // namespace tolvek
