// The Axo controller: its description, records, axis and the 0x8C rows.
#include "axo_controller.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "drive_model.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Every record, the header and each command alike, fills 40 bytes. The kept RAM area therefore
// spans maxCommands + 1 records: 65 * 40 = 2600 bytes with the default of 64 commands.
constexpr size_t kRecordBytes = 40;
// Lower bound on each move's duration. Even an execute that does not move the axis ends 20 ms
// later and raises its 8D event then.
constexpr auto kShortestMove = std::chrono::milliseconds(20);

// The controllers of the drive models in this process (one per drive).
std::map<const TDriveModel*, TAxoController*>& Controllers() {
  // One entry per drive model, filled by the constructor and erased by the destructor. Of
  // therefore finds a controller only while it exists. A later registration for the same drive
  // overwrites the entry.
  static std::map<const TDriveModel*, TAxoController*> controllers;
  return controllers;
}

// Typed access to one dictionary of the description; failures name where they are.
class TEntry {
public:
  // Construction throws unless the value is a dictionary, so the accessors below use dict_ without
  // checking it.
  TEntry(TSLObject* value, std::string where) : where_(std::move(where)) {
    dict_ = dynamic_cast<TSLDictionary*>(value);
    if (!dict_) throw EError(where_ + " is not a dictionary");
  }
  bool Has(const char* key) const { return dict_->Known(key); }
  // An absent key yields the fallback as given, without the range check. A present value must be a
  // long integer within low..high inclusive, or EError is thrown; for example, TableAddress
  // $1000000 fails against its high bound $FFFFFF.
  int64_t Int(const char* key, int64_t fallback, int64_t low, int64_t high) const {
    if (!dict_->Known(key)) return fallback;
    auto* value = dynamic_cast<TSLLongint*>(dict_->GetObjWithName(key));
    if (!value || value->GetInt64() < low || value->GetInt64() > high)
      throw EError(StrFormat("%s /%s is not a number from %d to %d", where_, key, low, high));
    return value->GetInt64();
  }
  bool Bool(const char* key, bool fallback) const {
    if (!dict_->Known(key)) return fallback;
    auto* value = dynamic_cast<TSLBoolean*>(dict_->GetObjWithName(key));
    if (!value) throw EError(StrFormat("%s /%s is not a boolean", where_, key));
    return value->GetValue();
  }
  // An absent key yields an empty text. Longer texts are refused because PutName stores at most 16
  // bytes of a name.
  std::string Text(const char* key) const {
    if (!dict_->Known(key)) return {};
    auto* value = dynamic_cast<TSLString*>(dict_->GetObjWithName(key));
    if (!value || value->GetText().size() > 16) throw EError(StrFormat("%s /%s is not a text of at most 16 characters", where_, key));
    return value->GetText();
  }
  // Returns the raw object, or nullptr when the key is absent; the caller does the type check with
  // its own cast.
  TSLObject* Get(const char* key) const { return dict_->Known(key) ? dict_->GetObjWithName(key) : nullptr; }

private:
  TSLDictionary* dict_ = nullptr;
  std::string where_;
};

// Appends `width` bytes, low byte first; higher bytes are dropped. Put(out, 0x1234, 2) appends 34
// 12, and Put(out, -1, 2) appends FF FF.
void Put(std::vector<uint8_t>& out, int64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

// Always exactly 16 bytes, padded with zeros. A name of 16 characters therefore has no terminating
// zero.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  for (size_t i = 0; i < 16; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// Reads `width` little-endian bytes at `offset` without bounds checks, so offset + width must not
// exceed the vector. The signed case extends the top bit: bytes FF FF give 0xFFFF, (0xFFFF ^
// 0x8000) - 0x8000 = -1, while 01 00 gives 0x8001 - 0x8000 = 1.
int64_t Number(const std::vector<uint8_t>& bytes, size_t offset, size_t width, bool isSigned) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  if (!isSigned) return static_cast<int64_t>(value);
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  return static_cast<int64_t>(value ^ sign) - static_cast<int64_t>(sign);
}

// The row has matched frame[1], so the first request byte read here is the sub-command. A drive
// without a registered controller refuses all of 0x8C as unknown.
void Serve(TCommandContext& c) {
  const uint8_t sub = c.request.Byte();
  TAxoController* controller = TAxoController::Of(c.drive);
  if (!controller) throw EDriveStatus{dsUnknownCommand};
  controller->Serve(c, sub);
}

// Each row's selector equals its sub-command byte. None is slow, and none is served while the
// drive is starting.
constexpr TCommandRow Rows[] = {
    {0x8C, 0x01, "AxoReadHeader", false, false, Serve},
    {0x8C, 0x02, "AxoReadCommand", false, false, Serve},
    {0x8C, 0x03, "AxoStatus", false, false, Serve},
    {0x8C, 0x04, "AxoReadControlWord", false, false, Serve},
    {0x8C, 0x06, "AxoVersions", false, false, Serve},
    {0x8C, 0x11, "AxoWriteHeader", false, false, Serve},
    {0x8C, 0x12, "AxoWriteCommand", false, false, Serve},
    {0x8C, 0x14, "AxoWriteControlWord", false, false, Serve},
    {0x8C, 0x15, "AxoWriteSequence", false, false, Serve},
    {0x8C, 0x20, "AxoExecute", false, false, Serve},
    {0x8C, 0x22, "AxoTeachMove", false, false, Serve},
};

}  // namespace

// Without a dictionary root or an /Axo key, the default config comes back with present false. The
// fallbacks for TableAddress and MaxSpeed are the struct defaults.
TAxoControllerConfig ReadAxoController(TSLObject* root, const std::string& where) {
  TAxoControllerConfig config;
  auto* dict = dynamic_cast<TSLDictionary*>(root);
  if (!dict || !dict->Known("Axo")) return config;
  const TEntry axo(dict->GetObjWithName("Axo"), where + " /Axo");
  config.present = true;
  config.running = axo.Bool("Running", true);
  config.tableAddress = static_cast<uint32_t>(axo.Int("TableAddress", config.tableAddress, 0, 0xFFFFFF));
  config.maxSpeed = axo.Int("MaxSpeed", config.maxSpeed, 1, 1'000'000'000);
  // Must be an array of exactly three long integers, each 0..65535.
  if (TSLObject* versions = axo.Get("Versions")) {
    auto* list = dynamic_cast<TSLArray*>(versions);
    if (!list || list->GetCount() != 3) throw EError(where + " /Axo /Versions is not an array of three numbers");
    for (int32_t i = 0; i < 3; ++i) {
      auto* v = dynamic_cast<TSLLongint*>(list->GetObjAtIndex(i));
      if (!v || v->GetInt64() < 0 || v->GetInt64() > 0xFFFF) throw EError(where + " /Axo /Versions holds a number outside 0..65535");
      config.versions[static_cast<size_t>(i)] = static_cast<uint16_t>(v->GetInt64());
    }
  }
  // A /Table entry sets hasTable even when all its keys are absent. The defaults then apply, for
  // example Voltage 7200.
  if (TSLObject* tableValue = axo.Get("Table")) {
    const TEntry table(tableValue, where + " /Axo /Table");
    config.hasTable = true;
    config.tableName = table.Text("Name");
    config.voltage = static_cast<uint16_t>(table.Int("Voltage", 7200, 0, 0xFFFF));
    config.payload = static_cast<uint32_t>(table.Int("Payload", 0, 0, 0xFFFFFFFF));
    // Accepted as a signed number but stored by cast, so -1 becomes 0xFFFF; the header record
    // writes those two bytes.
    config.orientation = static_cast<uint16_t>(table.Int("Orientation", 0, -32768, 32767));
    config.extForce = static_cast<uint32_t>(table.Int("ExtForce", 0, 0, 0xFFFFFFFF));
    config.pGain = static_cast<uint16_t>(table.Int("PGain", 0, 0, 0xFFFF));
    config.dGain = static_cast<uint16_t>(table.Int("DGain", 0, 0, 0xFFFF));
    config.iGain = static_cast<uint16_t>(table.Int("IGain", 0, 0, 0xFFFF));
  }
  if (TSLObject* commands = axo.Get("Commands")) {
    auto* list = dynamic_cast<TSLArray*>(commands);
    if (!list) throw EError(where + " /Axo /Commands is not an array");
    // The limit is config.maxCommands, which the description does not set (64 by default). It is
    // checked before any entry is read.
    if (list->GetCount() > config.maxCommands) throw EError(where + " /Axo /Commands holds too many commands");
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const TEntry entry(list->GetObjAtIndex(i), StrFormat("%s /Axo command %d", where, i + 1));
      TAxoCommandSpec command;
      command.type = static_cast<uint16_t>(entry.Int("Type", 0, 0, 0xFFFF));
      command.caption = entry.Text("Caption");
      command.value = static_cast<int32_t>(entry.Int("Value", 0, INT32_MIN, INT32_MAX));
      command.extra = static_cast<uint32_t>(entry.Int("Extra", 0, 0, 0xFFFFFFFF));
      // SpeedPercent 0 is accepted here; execute (0x20) then treats it as 100 %.
      command.speedPercent = static_cast<uint16_t>(entry.Int("SpeedPercent", 100, 0, 0xFFFF));
      config.commands.push_back(command);
    }
  }
  return config;
}

// Layout, as byte offsets: 0 marker 2, 2 the value 1, 4..19 name, 20 command count, 22 voltage, 24
// payload, 28 orientation, 30 extForce, 34 pGain, 36 dGain, 38 iGain, for 40 bytes in total.
// CommandCount and sub-command 0x11 rely on the marker at 0 and the count at 20.
std::vector<uint8_t> EncodeAxoHeaderRecord(const TAxoControllerConfig& config) {
  std::vector<uint8_t> out;
  Put(out, 2, 2);
  Put(out, 1, 2);
  PutName(out, config.tableName);
  Put(out, static_cast<int64_t>(config.commands.size()), 2);
  Put(out, config.voltage, 2);
  Put(out, config.payload, 4);
  Put(out, config.orientation, 2);
  Put(out, config.extForce, 4);
  Put(out, config.pGain, 2);
  Put(out, config.dGain, 2);
  Put(out, config.iGain, 2);
  return out;
}

// Type at 0 and caption at 2..17. Types 1, 2 and 4 add value at 18, extra at 22 and speed at 26;
// type 4 writes a zero value, and type 3 has no speed. Execute reads the value at 18 and the
// percent at 26.
std::vector<uint8_t> EncodeAxoCommandRecord(const TAxoCommandSpec& command) {
  std::vector<uint8_t> out;
  Put(out, command.type, 2);
  PutName(out, command.caption);
  switch (command.type) {
    case 1:
    case 2:
      Put(out, command.value, 4);
      Put(out, command.extra, 4);
      Put(out, command.speedPercent, 2);
      break;
    case 3:
      Put(out, command.value, 4);
      Put(out, command.extra, 4);
      break;
    case 4:
      Put(out, 0, 4);
      Put(out, command.extra, 4);
      Put(out, command.speedPercent, 2);
      break;
    default: break;
  }
  // The longest layout fills 28 bytes, so the resize only pads with zeros up to 40.
  out.resize(kRecordBytes, 0);
  return out;
}

// The kept area covers the header and maxCommands records. Without a table the RAM is not written,
// and a header whose first word is not 2 makes CommandCount report 0. The controller registers
// itself last.
TAxoController::TAxoController(TDriveModel& drive, TAxoControllerConfig config, TSimClock::time_point powerOn)
    : drive_(drive), config_(std::move(config)), powerOn_(powerOn) {
  drive_.KeepOverReset(config_.tableAddress, kRecordBytes * (config_.maxCommands + 1u));
  if (config_.hasTable) {
    drive_.WriteMemory(RecordAddress(0), EncodeAxoHeaderRecord(config_));
    for (size_t i = 0; i < config_.commands.size(); ++i)
      drive_.WriteMemory(RecordAddress(static_cast<uint16_t>(i + 1)), EncodeAxoCommandRecord(config_.commands[i]));
  }
  Controllers()[&drive_] = this;
}

TAxoController::~TAxoController() { Controllers().erase(&drive_); }

TAxoController* TAxoController::Of(const TDriveModel& drive) {
  auto found = Controllers().find(&drive);
  return found == Controllers().end() ? nullptr : found->second;
}

// Converts a record's byte offset into address units by dividing by dataWidth / addressStep, which
// is floored at 1. With dataWidth 2 and addressStep 1, record 3 lies 120 / 2 = 60 addresses past
// the table address.
uint32_t TAxoController::RecordAddress(uint16_t number) const {
  const uint32_t bytesPerAddress = std::max<uint32_t>(1, drive_.Config().dataWidth / drive_.Config().addressStep);
  return config_.tableAddress + static_cast<uint32_t>(kRecordBytes * number) / bytesPerAddress;
}

// Reads the header from RAM on each call, so header writes by 0x11 or by block writes take effect
// at once. The count is clamped to maxCommands: a header count of 100 reads as 64.
uint16_t TAxoController::CommandCount() const {
  const std::vector<uint8_t> header = drive_.Read(RecordAddress(0), kRecordBytes);
  if (Number(header, 0, 2, false) != 2) return 0;
  return static_cast<uint16_t>(std::min<int64_t>(Number(header, 20, 2, false), config_.maxCommands));
}

// Linear interpolation, rounded to the nearest unit. From 0 to 1000 over 100 ms, at 25 ms part =
// 0.25 gives 250. Before any move, start_ and end_ are equal, so the result is target_, which is
// 0.
int32_t TAxoController::Position(TSimClock::time_point now) const {
  if (now >= end_) return target_;
  if (now <= start_) return from_;
  const double part = std::chrono::duration<double>(now - start_) / std::chrono::duration<double>(end_ - start_);
  return static_cast<int32_t>(std::llround(from_ + (static_cast<double>(target_) - from_) * part));
}

// Starts from the interpolated position, so a new move during a move continues from where the axis
// is. Duration is distance / speed, with speed at least 1: 1000 units at 2,000,000 units/s take
// 0.5 ms, which is raised to 20 ms. A pending event is not sent early; it is moved to the new end.
void TAxoController::MoveTo(int32_t target, double unitsPerSecond, uint16_t command, TSimClock::time_point now) {
  from_ = Position(now);
  target_ = target;
  start_ = now;
  const double seconds = std::fabs(static_cast<double>(target_) - from_) / std::max(unitsPerSecond, 1.0);
  end_ = now + std::max<TSimClock::duration>(std::chrono::duration_cast<TSimClock::duration>(std::chrono::duration<double>(seconds)),
                                              kShortestMove);
  actualCommand_ = command;
  eventDue_ = true;
}

std::optional<TSimClock::time_point> TAxoController::NextDue() const {
  if (!eventDue_) return std::nullopt;
  return end_;
}

// Sends 8D 00 01 00 once per move, at or after end_. Clearing eventDue_ makes NextDue report none.
void TAxoController::TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) {
  if (!eventDue_ || now < end_) return;
  eventDue_ = false;
  frames.push_back({0x8D, 0x00, 0x01, 0x00});
}

// 28 bytes: state, target, demand, actual, command number, flags, control word bits, zero,
// milliseconds since power-on, zero.
std::vector<uint8_t> TAxoController::StatusRecord(TSimClock::time_point now) const {
  const bool arrived = now >= end_;
  const int32_t position = Position(now);
  std::vector<uint8_t> out;
  Put(out, arrived ? 0 : 1, 2);  // controller state: 0 standing, 1 moving
  Put(out, target_, 4);
  Put(out, position, 4);         // demand
  Put(out, position, 4);         // actual
  Put(out, actualCommand_, 2);
  // Bit 0 is set on arrival and bit 1 always. Bit 2 is set on arrival once a command number has
  // been set (not 0xFFFF). After executing command 3 and arriving the flags read 0x0007; while
  // moving they read 0x0002.
  Put(out, (arrived ? 0x0001 : 0) | 0x0002 | (arrived && actualCommand_ != 0xFFFF ? 0x0004 : 0), 2);
  Put(out, controlWord_ & 0x0007, 2);
  Put(out, 0, 2);
  // Wraps around after 2^32 ms.
  Put(out, std::chrono::duration_cast<std::chrono::milliseconds>(now - powerOn_).count() & 0xFFFFFFFF, 4);
  Put(out, 0, 2);
  return out;
}

void TAxoController::Serve(TCommandContext& c, uint8_t sub) {
  // Every request counts towards the busy interval, also one that would be refused anyway.
  ++requests_;
  // With busyEvery 3, requests 3, 6, 9 and so on are refused with 0xEC before their bytes are
  // parsed.
  if (config_.busyEvery > 0 && requests_ % config_.busyEvery == 0) throw EDriveStatus{static_cast<TDriveStatus>(dsAxoBusy)};
  TTalkRequest& in = c.request;
  switch (sub) {
    case 0x01:
      in.End();
      c.answer.Bytes(drive_.Read(RecordAddress(0), kRecordBytes));
      break;
    // Checked against the count in the RAM header, not the configured commands.
    case 0x02: {
      const uint16_t number = in.U16();
      in.End();
      if (number < 1 || number > CommandCount()) throw EDriveStatus{dsBadArgument};
      c.answer.Bytes(drive_.Read(RecordAddress(number), kRecordBytes));
      break;
    }
    case 0x03:
      in.End();
      c.answer.Bytes(StatusRecord(c.now));
      break;
    case 0x04:
      in.End();
      c.answer.U16(controlWord_);
      break;
    case 0x06:
      in.End();
      for (uint16_t word : config_.versions) c.answer.U16(word);
      break;
    // Only the count at offset 20 is checked. A header written without marker 2 makes the table
    // read as empty.
    case 0x11: {
      const std::vector<uint8_t> header = in.Bytes(kRecordBytes);
      in.End();
      if (Number(header, 20, 2, false) > config_.maxCommands) throw EDriveStatus{dsBadArgument};
      drive_.WriteMemory(RecordAddress(0), header);
      break;
    }
    // Checked against maxCommands rather than the header count, so commands can be written before
    // the header counts them.
    case 0x12: {
      const uint16_t number = in.U16();
      const std::vector<uint8_t> record = in.Bytes(kRecordBytes);
      in.End();
      if (number < 1 || number > config_.maxCommands) throw EDriveStatus{dsBadArgument};
      drive_.WriteMemory(RecordAddress(number), record);
      break;
    }
    case 0x14:
      controlWord_ = in.U16();
      in.End();
      break;
    case 0x15: {
      // Filled into a local array and assigned only after End(), so sequence_ changes only for a
      // complete request.
      std::array<uint16_t, 33> words{};
      for (uint16_t& word : words) word = in.U16();
      in.End();
      sequence_ = words;
      break;
    }
    // The record is read from RAM, so rewritten commands apply. A type 3 record has no speed field
    // and runs at 100 %. Speed is maxSpeed * percent / 100: 2,000,000 at 50 % gives 1,000,000
    // units/s.
    case 0x20: {
      const uint16_t number = in.U16();
      in.End();
      if (number < 1 || number > CommandCount()) throw EDriveStatus{dsBadArgument};
      const std::vector<uint8_t> record = drive_.Read(RecordAddress(number), kRecordBytes);
      const int64_t type = Number(record, 0, 2, false);
      const int32_t value = static_cast<int32_t>(Number(record, 18, 4, true));
      const int64_t percent = type == 3 ? 100 : Number(record, 26, 2, false);
      const double speed = static_cast<double>(config_.maxSpeed) * static_cast<double>(percent > 0 ? percent : 100) / 100.0;
      const int32_t here = Position(c.now);
      // Type 2 adds its value to the last target rather than the current position; the sum is
      // formed in 64 bits and then cut to 32. Other types stay in place.
      if (type == 1 || type == 3)
        MoveTo(value, speed, number, c.now);
      else if (type == 2)
        MoveTo(static_cast<int32_t>(static_cast<int64_t>(target_) + value), speed, number, c.now);
      else
        MoveTo(here, speed, number, c.now);  // nothing to move: done after the shortest move
      break;
    }
    // Only position (bytes 0..3) and speed in units per millisecond (4..7) shape the move. 50
    // units/ms becomes 50,000 units/s. The command number shown in the status is kept.
    case 0x22: {
      const std::vector<uint8_t> fields = in.Bytes(16);
      in.End();
      const int32_t position = static_cast<int32_t>(Number(fields, 0, 4, true));
      const int64_t unitsPerMs = Number(fields, 4, 4, false);
      if (unitsPerMs == 0) throw EDriveStatus{dsBadArgument};
      MoveTo(position, static_cast<double>(unitsPerMs) * 1000.0, actualCommand_, c.now);
      break;
    }
    default: throw EDriveStatus{dsUnknownCommand};
  }
}

// The span refers to the static Rows array, so it stays valid for the whole program.
std::span<const TCommandRow> AxoCommandRows() { return Rows; }

}  // namespace tolvek
