// The variable classes on their own: value texts of raw bytes, parsing in every display mode
// (with the range and length refusals), address texts, records that survive a save and load,
// and the property list's access rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "variables/var_item.h"

namespace tolvek::testing {
namespace {

// Builds a fresh variable of the class registered under `type`, and null for any name without a
// case. The second constructor argument true marks a user variable, as the properties test shows
// by contrasting it with false for a tree variable.
std::unique_ptr<TVarItem> Make(const std::string& type) {
  const uint8_t number = VarTypeNumber(type);
  switch (number) {
    case vtUInt16: return std::make_unique<TUInt16VarItem>(nullptr, true, nullptr);
    case vtSInt16: return std::make_unique<TSInt16VarItem>(nullptr, true, nullptr);
    case vtUInt32: return std::make_unique<TUInt32VarItem>(nullptr, true, nullptr);
    case vtSInt32: return std::make_unique<TSInt32VarItem>(nullptr, true, nullptr);
    case vtUInt48: return std::make_unique<TUInt48VarItem>(nullptr, true, nullptr);
    case vtSInt48: return std::make_unique<TSInt48VarItem>(nullptr, true, nullptr);
    case vtBool16: return std::make_unique<TBool16VarItem>(nullptr, true, nullptr);
    case vtString: return std::make_unique<TStringVarItem>(nullptr, true, nullptr);
    case vtFloat32: return std::make_unique<TFloat32VarItem>(nullptr, true, nullptr);
    default: return nullptr;
  }
}

// Each int is narrowed to char, so values from 0x80 to 0xFF keep their byte pattern in the string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// One display case: the raw bytes `data` of a `type` variable in display `mode` must show as
// `text`.
struct TextCase {
  const char* what;
  const char* type;
  const char* mode;
  std::string data;
  const char* text;
};

TEST(VariableValueText, ShowsTheRawBytesByClassAndMode) {
  // Multi-byte values are little-endian: {0xEF, 0xBE} shows as $BEEF, and the 48-bit bytes 1 to 6
  // show reversed. The boolean case holds 0x0400, whose bit 10 is set. A string shows its bytes up
  // to the first NUL. A float in HEX shows its 32-bit pattern, here 0x0001C000.
  const TextCase cases[] = {
      {"hex digits of the width", "UInt16", "HEX", Bytes({0xEF, 0xBE}), "$BEEF"},
      {"signed hex keeps the width", "SInt16", "HEX", Bytes({0xFF, 0xFF}), "$FFFF"},
      {"signed decimal", "SInt16", "DEC", Bytes({0xFE, 0xFF}), "-2"},
      {"unsigned decimal", "UInt32", "DEC", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "4294967295"},
      {"binary digits of the width", "UInt16", "BIN", Bytes({0x05, 0x80}), "1000000000000101"},
      {"scaled without a unit", "SInt32", "SCALED", Bytes({0x0A, 0, 0, 0}), "10.00"},
      {"48-bit sign-extended", "SInt48", "DEC", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
      {"48-bit hex", "UInt48", "HEX", Bytes({1, 2, 3, 4, 5, 6}), "$060504030201"},
      {"boolean bit set", "Bool16", "HEX", Bytes({0x00, 0x04}), "TRUE"},
      {"string up to its NUL", "String", "HEX", Bytes({'A', 'B', 0, 0, 0, 0, 0, 0}), "AB"},
      {"float 1.5 x 2^1", "Float32", "SCALED", Bytes({0x00, 0xC0, 0x01, 0x00}), "3"},
      {"float negative", "Float32", "SCALED", Bytes({0x00, 0x80, 0xFF, 0x80}), "-0.5"},
      {"float without the leading one is zero", "Float32", "SCALED", Bytes({0xFF, 0x7F, 0x05, 0x00}), "0.0"},
      {"float in hex is its pattern", "Float32", "HEX", Bytes({0x00, 0xC0, 0x01, 0x00}), "$0001C000"},
  };
  for (const TextCase& c : cases) {
    auto var = Make(c.type);
    var->DisplayMode = c.mode;
    // Booleans need a bit address; bit 10 is the one that 0x0400 sets in the boolean cases of both
    // tables.
    if (var->TypeNumber() == vtBool16) var->BitAddress = 10;
    // A new variable has no value yet, so its text is empty until SetData.
    EXPECT_EQ(var->GetValueText(), "") << c.what << ": nothing before a value is there";
    var->SetData(c.data);
    EXPECT_EQ(var->GetValueText(), c.text) << c.what;
  }
}

// `data` is checked only for accepted texts; a refused text must throw exactly `error` and leave
// the bytes as they were.
struct ParseCase {
  const char* what;
  const char* type;
  const char* mode;
  const char* text;
  std::string data;     // expected bytes, when `error` is empty
  const char* error;
};

TEST(VariableParsing, StoresTheBytesOrRefusesTheText) {
  // Ranges follow the width: 70000 exceeds 65535, -32769 is below -32768, and 4294967296 is 2^32.
  // HEX and BIN take any bit pattern of the width, signed or not, but no digit beyond it. For
  // SInt48, 2^48 - 1 is accepted as the all-ones pattern while 2^48 is refused. SCALED 2.5 rounds
  // to 2, the even neighbour. Booleans match "true" in any case and clear the bit otherwise.
  // Strings are cut or NUL-padded to eight bytes.
  const ParseCase cases[] = {
      {"hex word", "UInt16", "HEX", "$BEEF", Bytes({0xEF, 0xBE}), ""},
      {"hex longer than the width", "UInt16", "HEX", "$10000", "", "Data length to big for this data type"},
      {"sixteen binary digits", "UInt16", "BIN", "1000000000000001", Bytes({0x01, 0x80}), ""},
      {"seventeen binary digits", "UInt16", "BIN", "10000000000000001", "", "Data length to big for this data type"},
      {"decimal above the range", "UInt16", "DEC", "70000", "", "TUInt16VarItem.DefaultDispStrToInt: value too big"},
      {"decimal below the range", "SInt16", "DEC", "-32769", "", "TSInt16VarItem.DefaultDispStrToInt: value too small"},
      {"a 32-bit pattern into UInt32", "UInt32", "HEX", "$FFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), ""},
      {"hex of a signed word is its pattern", "SInt16", "HEX", "$FFFF", Bytes({0xFF, 0xFF}), ""},
      {"binary of a signed word is its pattern", "SInt16", "BIN", "1111111111111110", Bytes({0xFE, 0xFF}), ""},
      {"decimal reads 64 bits", "UInt32", "DEC", "4294967296", "", "TUInt32VarItem.DefaultDispStrToInt: value too big"},
      {"scaled rounds ties to even", "SInt16", "SCALED", "2.5", Bytes({0x02, 0x00}), ""},
      {"not a number", "UInt16", "DEC", "12x", "", "'12x' is not a valid integer value"},
      {"SInt48 above 48 bits", "SInt48", "DEC", "281474976710656", "", "Value to big for this data type"},
      {"SInt48 upper half is negative", "SInt48", "DEC", "281474976710655", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), ""},
      {"float zero", "Float32", "SCALED", "0", Bytes({0, 0, 0, 0}), ""},
      {"float three", "Float32", "SCALED", "3", Bytes({0x00, 0xC0, 0x01, 0x00}), ""},
      {"float negative half", "Float32", "SCALED", "-0.5", Bytes({0x00, 0x80, 0xFF, 0x80}), ""},
      {"float exponent too big for its byte", "Float32", "SCALED", "1e40", "", "TFloat32VarItem.DefaultDispStrToInt: value too big"},
      {"float exponent too small for its byte", "Float32", "SCALED", "1e-40", "", "TFloat32VarItem.DefaultDispStrToInt: value too small"},
      {"float takes any 32-bit pattern", "Float32", "HEX", "$FFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), ""},
      {"boolean true in any case", "Bool16", "HEX", "tRuE", Bytes({0x00, 0x04}), ""},
      {"boolean anything else", "Bool16", "HEX", "yes", Bytes({0x00, 0x00}), ""},
      {"string cut to its size", "String", "HEX", "ABCDEFGHIJ", "ABCDEFGH", ""},
      {"string padded with NULs", "String", "HEX", "AB", Bytes({'A', 'B', 0, 0, 0, 0, 0, 0}), ""},
  };
  for (const ParseCase& c : cases) {
    auto var = Make(c.type);
    var->DisplayMode = c.mode;
    if (var->TypeNumber() == vtBool16) var->BitAddress = 10;
    // Kept to prove that a refused text leaves the stored bytes untouched.
    const std::string before = var->GetData();
    try {
      var->SetValueText(c.text);
      EXPECT_EQ(std::string(c.error), "") << c.what << ": accepted";
      EXPECT_EQ(var->GetData(), c.data) << c.what;
    } catch (const EError& e) {
      // Messages are compared whole, so their exact wording is part of what is checked.
      EXPECT_EQ(std::string(e.what()), c.error) << c.what;
      EXPECT_EQ(var->GetData(), before) << c.what << ": a refused text changes nothing";
    }
  }
}

TEST(VariableParsing, HexTextsRoundTripThroughTheirValueText) {
  // What the list shows in HEX must be accepted back unchanged, signed classes included.
  for (const char* type : {"SInt16", "UInt16", "SInt32", "UInt32", "SInt48", "UInt48", "Float32"}) {
    auto var = Make(type);
    var->DisplayMode = "HEX";
    // The size comes from the class's own data. All bytes are 0xFF except the lowest, 0x80, so in
    // little-endian order the top bit is set and a signed class holds a negative pattern; SInt16
    // holds 0xFF80, which is -128.
    std::string data(var->GetData().size(), '\xFF');
    data[0] = '\x80';
    var->SetData(data);
    const std::string shown = var->GetValueText();
    // Zeroing first ensures the compared bytes come from parsing the shown text, not from what was
    // already there.
    var->SetData(std::string(data.size(), '\0'));
    var->SetValueText(shown);
    EXPECT_EQ(var->GetData(), data) << type << " " << shown;
  }
}

TEST(VariableData, SetDataRefusesAnotherSizeAndMarksOnlyChanges) {
  TUInt16VarItem var(nullptr, true, nullptr);
  // The inner catch checks the exact message and rethrows, so EXPECT_THROW still sees an EError.
  EXPECT_THROW(
      {
        try {
          var.SetData("abc");
        } catch (const EError& e) {
          EXPECT_STREQ(e.what(), "internal error: data size error");
          throw;
        }
      },
      EError);
  // A new variable's bytes are zero, so setting zeros again leaves vmValueChanged clear. A
  // differing byte sets the flag, and the variable then reports a valid value.
  var.SetData(Bytes({0, 0}));
  EXPECT_FALSE(var.Has(vmValueChanged)) << "equal bytes change nothing";
  var.SetData(Bytes({1, 0}));
  EXPECT_TRUE(var.Has(vmValueChanged));
  EXPECT_TRUE(var.Valid());
}

TEST(VariableAddress, TextsOfWordsLongAddressesAndBits) {
  struct Case {
    const char* what;
    uint32_t address;
    bool withBit;
    uint8_t bit;
    const char* text;
  } cases[] = {
      {"short address", 0x0100, false, 0, "0100"},
      {"long address", 0x00012345, false, 0, "0001:2345"},
      {"boolean", 0x0100, true, 10, "0100.A"},
      {"long boolean", 0x050028, true, 15, "0005:0028.F"},
  };
  // Addresses up to 16 bits print as four hex digits, and wider ones as two colon-separated
  // four-digit halves. A bit number follows a dot as one hex digit, 10 as A and 15 as F. Each text
  // must parse back to the same address and bit.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatVarAddress(c.address, c.withBit, c.bit), c.text) << c.what;
    uint32_t address = 0;
    uint8_t bit = 0;
    ParseVarAddress(c.text, address, bit);
    EXPECT_EQ(address, c.address) << c.what;
    EXPECT_EQ(bit, c.bit) << c.what;
  }
  uint32_t address = 0;
  uint8_t bit = 0;
  // G is not a hex digit and XYZ is no address, so both parses throw.
  EXPECT_THROW(ParseVarAddress("0100.G", address, bit), EError);
  EXPECT_THROW(ParseVarAddress("XYZ", address, bit), EError);
}

TEST(VariableTypes, NumbersAndNamesOfTheRegistry) {
  // Lookup ignores case, names come back in their registered spelling, an unregistered name yields
  // vtNotDef, and number 0 is named NotDef.
  EXPECT_EQ(VarTypeNumber("uint48"), vtUInt48);
  EXPECT_STREQ(VarTypeName(VarTypeNumber("UInt48")), "UInt48");
  EXPECT_EQ(VarTypeNumber("Int16"), vtNotDef);
  EXPECT_STREQ(VarTypeName(0), "NotDef");
}

TEST(VariableRecords, EveryClassComesBackFromItsRecord) {
  // Booleans and strings included: loading creates each variable by "VarType", so every
  // record must carry it, and a string's size must be known before its data.
  struct Case {
    const char* type;
    const char* mode;
    uint32_t maxSize;
    const char* address;
    const char* value;
  } cases[] = {
      {"UInt16", "DEC", 0, "0100", "1234"},
      {"SInt32", "SCALED", 0, "0005:0004", "-12.00"},
      {"UInt48", "HEX", 0, "0200", "$0000DEADBEEF"},
      {"Bool16", "HEX", 0, "0100.9", "TRUE"},
      {"String", "HEX", 12, "0300", "Axis left"},
      {"String", "HEX", 3, "0310", "XYZ"},
      {"Float32", "SCALED", 0, "0400", "-0.75"},
  };
  for (const auto& c : cases) {
    auto var = Make(c.type);
    // The string's size is set before its value; a size of 3 makes "XYZ" fill it exactly.
    if (auto* text = dynamic_cast<TStringVarItem*>(var.get())) text->SetMaxSize(c.maxSize);
    var->SetName("Var1");
    var->DisplayMode = c.mode;
    var->SetAddressText(c.address);
    // Scale and offset are set before the value, so a SCALED text is parsed with them, and the
    // loaded variable must show the same text.
    var->Scale = 2;
    var->Offset = -4;
    var->SetValueText(c.value);
    // The record's type name is the class name from the registry, and its "VarType" entry holds
    // the name the loader builds from.
    TRef<TSLRecord> record = var->ToRecord();
    EXPECT_EQ(record->GetTypeName(), VarTypeName(var->TypeNumber())) << c.type;
    EXPECT_EQ(record->GetStrWithName("VarType"), c.type);

    // Loading picks the class by "VarType" first, then fills that class from the record.
    auto loaded = Make(record->GetStrWithName("VarType"));
    loaded->FromRecord(*record);
    EXPECT_EQ(loaded->Name(), "Var1") << c.type;
    EXPECT_EQ(loaded->AddressText(), c.address) << c.type;
    EXPECT_EQ(loaded->GetData(), var->GetData()) << c.type;
    EXPECT_EQ(loaded->GetValueText(), c.value) << c.type;
    // MaxSize is compared for every class, which matters for the two string sizes.
    EXPECT_EQ(loaded->MaxSize, var->MaxSize) << c.type;
  }
}

TEST(VariableProperties, DescriptivePropertiesOnlyForUserVariables) {
  // The same class is made once as a user variable and once from the tree with Access 0x11. The
  // named properties must be writable for the first and read-only for the second.
  TUInt16VarItem user(nullptr, true, nullptr);
  TUInt16VarItem fromTree(nullptr, false, nullptr);
  fromTree.Access = 0x11;
  TPropertyList& mine = user.Properties();
  TPropertyList& theirs = fromTree.Properties();
  EXPECT_EQ(mine.Title, "UInt16 Variable");
  for (const char* name : {"Caption", "Address (HEX)", "Value", "Offset", "Scale", "UnitStr", "DisplayMode"}) {
    ASSERT_NE(mine.Find(name), nullptr) << name;
    EXPECT_FALSE(mine.Find(name)->ReadOnly) << name;
    EXPECT_TRUE(theirs.Find(name)->ReadOnly) << name << ": a tree variable without write access";
  }
  // The list stays within the number of rows the inspector shows.
  EXPECT_LE(mine.Count(), TPropertyList::kMaxShown);
  EXPECT_EQ(mine.Find("DisplayMode")->Choices, "SCALED,DEC,HEX,BIN");
  // Setting Scale by text writes the field, and reading it back gives the same text.
  mine.Find("Scale")->SetText("0.5");
  EXPECT_EQ(user.Scale, 0.5);
  EXPECT_EQ(mine.Find("Scale")->GetText(), "0.5");
  try {
    // Forty characters exceed the 31-character limit of UnitStr, so the text is refused with the
    // property's name in the message.
    mine.Find("UnitStr")->SetText(std::string(40, 'x'));
    ADD_FAILURE() << "a text past the limit";
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(), "Property Value Error for 'UnitStr': string max size is 31 characters");
  }
  // A property made with only a name has no read or write function, so both SetText and GetText
  // throw an access error.
  TLongintProperty bare("Bare");
  try {
    bare.SetText("1");
    ADD_FAILURE();
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(), "Property Access Error for 'Bare': no write access function defined");
  }
  try {
    (void)bare.GetText();
    ADD_FAILURE();
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(), "Property Access Error for 'Bare': no read access function defined");
  }
}

}  // namespace
}  // namespace tolvek::testing
