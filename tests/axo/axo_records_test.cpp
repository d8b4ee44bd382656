// The controller's records without a drive: rounding, names cut and padded to 16 bytes, the
// table header and every command type there and back, the status record, and answers too
// short to decode.
#include <gtest/gtest.h>

#include "axo/axo_manager.h"
#include "axo/axo_records.h"
#include "curves/axo_table.h"
#include "platform/error.h"
#include "script/sl_record.h"

namespace tolvek {
namespace {

// Each int becomes one byte, truncated to char, so values such as 0xFE can be written plainly.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Rounding to hundreds with halves away from zero: 1050 gives 1100, -1050 gives -1100, -49 gives
// 0, and 2147483647 gives 2147483600 because 47 is below 50.
TEST(AxoRecords, PositionsRoundToHundredsHalvesAwayFromZero) {
  const struct {
    const char* what;
    int64_t value, rounded;
  } cases[] = {
      {"down", 1049, 1000},        {"half up", 1050, 1100},     {"negative half", -1050, -1100},
      {"negative down", -1049, -1000}, {"zero", 0, 0},         {"small negative", -49, 0},
      {"largest int32", 2147483647, 2147483600},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToHundred(c.value), c.rounded) << c.what;
}

// Short names are padded with NUL bytes and long ones cut, always to 16 bytes.
TEST(AxoRecords, NamesAreCutOrPaddedToSixteenBytes) {
  EXPECT_EQ(AxoWireName("Short"), std::string("Short") + std::string(11, '\0'));
  EXPECT_EQ(AxoWireName("Exactly16chars!!"), "Exactly16chars!!");
  EXPECT_EQ(AxoWireName("A name that is far too long"), "A name that is f");
  EXPECT_EQ(AxoWireName(""), std::string(16, '\0'));
}

class AxoRecordsWithDefinitions : public ::testing::Test {
protected:
  // Only the fields the type's definition knows are set; `extra` serves as either ExtraPayload or
  // MaxPressForce, whichever exists.
  TRef<TSLRecord> Command(int type, const std::string& caption, int64_t value, int64_t extra, int64_t speed) {
    TRef<TSLRecord> r = MakeRef<TSLRecord>(&axo.CommandDefinition(type));
    r->SetStrWithName("Caption", caption);
    if (r->Known("Value")) r->SetInt64WithName("Value", value);
    if (r->Known("ExtraPayload")) r->SetInt64WithName("ExtraPayload", extra);
    if (r->Known("MaxPressForce")) r->SetInt64WithName("MaxPressForce", extra);
    if (r->Known("SpeedPercent")) r->SetInt64WithName("SpeedPercent", speed);
    return r;
  }
  TAxoManager axo;  // the built-in definitions: no files loaded
};

TEST_F(AxoRecordsWithDefinitions, EveryCommandTypeTravelsInFortyBytesAndBack) {
  const struct {
    const char* what;
    int type;
    std::string name;
    int64_t value, extra, speed;
    std::string fields;  // the bytes after type and caption, before the padding
  } cases[] = {
      {"absolute move, negative position", 1, "AbsMove", -2, 0x01020304, 55,
       Bytes({0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 55, 0})},
      {"relative move", 2, "RelMove", 300, 0, 100, Bytes({0x2C, 1, 0, 0, 0, 0, 0, 0, 100, 0})},
      {"press: force instead of payload, no speed", 3, "PressToPos", 70000, 9, 0,
       Bytes({0x70, 0x11, 1, 0, 9, 0, 0, 0})},
      {"analog trigger: no position on the wire", 4, "AnTrigPos", 0, 7, 30, Bytes({0, 0, 0, 0, 7, 0, 0, 0, 30, 0})},
      {"NOP: nothing after the caption", 0, "NOP", 0, 0, 0, ""},
      {"an unknown type is a NOP", 9, "NOP", 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    TRef<TSLRecord> command = Command(c.type, "Caption longer than sixteen", c.value, c.extra, c.speed);
    const std::string wire = EncodeAxoCommand(*command);
    ASSERT_EQ(wire.size(), kAxoRecordBytes) << c.what;
    // The unknown type 9 is written as type 0, like a NOP.
    const uint16_t type = c.name == "NOP" ? 0 : static_cast<uint16_t>(c.type);
    // The type goes in two little-endian bytes, the caption in 16 bytes at offset 2.
    EXPECT_EQ(wire.substr(0, 2), Bytes({type, 0})) << c.what;
    EXPECT_EQ(wire.substr(2, 16), "Caption longer t") << c.what;
    // Fields from offset 18: for the press, 70000 is 0x11170, bytes 70 11 01 00, then the force as
    // four bytes and no speed.
    EXPECT_EQ(wire.substr(18, c.fields.size()), c.fields) << c.what;
    // The rest of the record is zero: 22 bytes from offset 18 make up 40.
    EXPECT_EQ(wire.substr(18 + c.fields.size()), std::string(22 - c.fields.size(), '\0')) << c.what;

    TRef<TSLRecord> back = DecodeAxoCommand(wire, axo);
    EXPECT_EQ(back->GetTypeName(), c.name) << c.what;
    EXPECT_EQ(back->GetStrWithName("Caption"), "Caption longer t") << c.what;
    // The analog trigger sends no position, so its Value is not compared.
    if (back->Known("Value") && c.name != "AnTrigPos") {
      EXPECT_EQ(back->GetInt64WithName("Value"), c.value) << c.what;
    }
    if (back->Known("SpeedPercent")) {
      EXPECT_EQ(back->GetInt64WithName("SpeedPercent"), c.speed) << c.what;
    }
    // Encoding the decoded record again must give the same bytes.
    EXPECT_EQ(EncodeAxoCommand(*back), wire) << c.what;
  }
}

TEST_F(AxoRecordsWithDefinitions, HeaderThereAndBackWithNopCommands) {
  TAxoTable table;
  table.TableName = "Table";
  table.Voltage = 4800;
  table.Payload = 0x12345;
  table.Orientation = -90;
  table.ExtForce = 1000;
  table.PGain = 1;
  table.DGain = 2;
  table.IGain = 3;
  for (int i = 0; i < 3; ++i) table.AddCommand(Command(1, "x", 0, 0, 100).Get());
  // Bytes 2 and 3 carry the 7 passed in; Orientation -90 appears as 0xFFA6 at offset 28.
  const std::string wire = EncodeAxoHeader(table, 7);
  ASSERT_EQ(wire.size(), kAxoRecordBytes);
  EXPECT_EQ(wire.substr(0, 4), Bytes({2, 0, 7, 0}));
  EXPECT_EQ(wire.substr(20, 2), Bytes({3, 0}));
  EXPECT_EQ(wire.substr(28, 2), Bytes({0xA6, 0xFF}));

  // The header alone gives the commands' count only, so the decoded commands are NOP placeholders
  // captioned "Cmd" and their index.
  std::unique_ptr<TAxoTable> back = DecodeAxoHeader(wire, axo);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TableName, "Table");
  EXPECT_EQ(back->Voltage, 4800);
  EXPECT_EQ(back->Payload, 0x12345);
  EXPECT_EQ(back->Orientation, -90);
  EXPECT_EQ(back->ExtForce, 1000);
  EXPECT_EQ(back->IGain, 3);
  ASSERT_EQ(back->CommandCount(), 3);
  EXPECT_EQ(back->CommandAt(2).GetTypeName(), "NOP");
  EXPECT_EQ(back->CommandAt(2).GetStrWithName("Caption"), "Cmd2");

  const struct {
    const char* what;
    std::string answer;
  } refused[] = {
      {"another format", std::string(1, '\x03') + wire.substr(1)},
      {"an empty controller area", std::string(40, '\0')},
      {"short", wire.substr(0, 39)},
  };
  // A first byte of 3 instead of 2, an all-zero record and a 39-byte answer all decode to no
  // table.
  for (const auto& r : refused) EXPECT_FALSE(DecodeAxoHeader(r.answer, axo)) << r.what;
}

TEST(AxoRecords, StatusRecordFieldsAndShortAnswers) {
  // Little-endian fields: wire positions 50, -50 and 150 decode rounded to hundreds, as 100, -100
  // and 200.
  const std::string wire = Bytes({1, 0, 0x32, 0, 0, 0, 0xCE, 0xFF, 0xFF, 0xFF, 0x96, 0, 0, 0, 4, 0, 7, 0, 5, 0, 0xFF,
                                  0xFF, 0xE8, 3, 0, 0, 0, 4});
  ASSERT_EQ(wire.size(), kAxoStatusBytes);
  const TAxoStatus s = DecodeAxoStatus(wire);
  EXPECT_EQ(s.State, 1);
  EXPECT_EQ(s.TargetPosition, 100);   // 50
  EXPECT_EQ(s.DemandPosition, -100);  // -50
  EXPECT_EQ(s.ActualPosition, 200);   // 150
  EXPECT_EQ(s.ActualCommand, 4);
  EXPECT_EQ(s.Flags, 7);
  EXPECT_EQ(s.Inputs, 5);
  EXPECT_EQ(s.MessageCode, 0xFFFF);
  // The bytes E8 03 00 00 give 1000.
  EXPECT_EQ(s.CycleTime, 1000u);
  EXPECT_EQ(s.Indicator, 0x400);
  // One byte short of a status record, and a 17-byte command, both throw EError.
  EXPECT_THROW(DecodeAxoStatus(wire.substr(0, 27)), EError);
  EXPECT_THROW(DecodeAxoCommand(std::string(17, '\x01'), TAxoManager()), EError);
}

}  // namespace
}  // namespace tolvek
