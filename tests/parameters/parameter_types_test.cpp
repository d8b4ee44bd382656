// The parameter classes on their own: records, value texts and parsing per class and display
// mode, ranges, access rules, the selection groups, and the drive transfers each class builds
// (answered by hand in place of the Talk server).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../talk/talk_test_support.h"
#include "comm/talk_actor.h"
#include "parameter_test_support.h"
#include "devices/model_manager.h"
#include "parameters/bool_parameters.h"
#include "parameters/dir_parameters.h"
#include "parameters/int_parameters.h"
#include "parameters/parameter_manager.h"
#include "parameters/selection_parameters.h"
#include "parameters/string_parameters.h"

namespace tolvek::testing {
namespace {

// The type range of every integer class, as its record's MinValue and MaxValue.
const std::map<std::string, std::string> kFullRange = {
    {"UInt16", "/MinValue 0 /MaxValue 65535"},
    {"SInt16", "/MinValue -32768 /MaxValue 32767"},
    {"UInt32", "/MinValue 0 /MaxValue 4294967295"},
    {"SInt32", "/MinValue -2147483648 /MaxValue 2147483647"},
    {"UInt48", "/MinValue 0 /MaxValue 281474976710655"},
    {"SInt48", "/MinValue -140737488355328 /MaxValue 140737488355327"},
};

// Registers the standard classes before any test makes a node, so every Make finds its class by
// name.
class ParameterTypes : public TTalkFixture {
protected:
  ParameterTypes() { manager.RegisterStandardClasses(); }

  // Builds a record from the support's Record with `overrides` and has the class registered under
  // `type` create a node for the test owner.
  std::unique_ptr<TParameter> Make(const std::string& type, const std::string& overrides = "") {
    TRef<TSLDictionary> record = Record(overrides);
    return manager.GetParameterClass(type).Create(owner, record.Get());
  }
  // An integer node of `type` over its whole type range, with a valid current value.
  std::unique_ptr<TGenericIntParameter> MakeInt(const std::string& type, const std::string& overrides,
                                                int64_t current = 0) {
    // The overrides text follows the full-range text in the record.
    auto node = Make(type, kFullRange.at(type) + " " + overrides);
    auto* integer = dynamic_cast<TGenericIntParameter*>(node.get());
    EXPECT_NE(integer, nullptr);
    // Ownership moves from the base pointer to the returned pointer of the integer type, so the
    // node is deleted exactly once.
    node.release();
    // Current and Pending start equal, and the node is marked valid, because the value getters
    // refuse a node that is not valid.
    integer->Current = integer->Pending = current;
    integer->Mark(pmValid);
    return std::unique_ptr<TGenericIntParameter>(integer);
  }

  // Answers the request batch the node sent with `answers` (one frame per record, status 0
  // unless given) and waits for the actor; answers the frames that were sent.
  std::vector<TBytes> Exchange(const std::vector<TBytes>& answers, const std::vector<uint32_t>& statuses = {}) {
    TMxMessage* request = TakeRequest();
    // Reads the commands of the node's batch so each reply can reuse the Id of the command it
    // answers.
    std::vector<TBatchCommand> sent = ReadBatch(request, false);
    std::vector<TBatchCommand> reply;
    // Pairing stops at the shorter list, so a sent command without an answer gets no reply.
    for (size_t i = 0; i < sent.size() && i < answers.size(); ++i)
      reply.push_back({sent[i].Id, i < statuses.size() ? statuses[i] : 0u, answers[i]});
    Answer(request, reply);
    // The actor must finish the exchange before the node's TakeUpdate or TakeModify can read the
    // answers. Reset then readies the actor for the next exchange in the same test.
    EXPECT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
    actor->Reset();
    std::vector<TBytes> frames;
    // The frames are answered so tests can check the bytes each class built.
    for (const TBatchCommand& command : sent) frames.push_back(command.Frame);
    return frames;
  }

  ~ParameterTypes() override {
    // Hands the actor back to the client only when it is not busy.
    if (!actor->IsBusy()) client.ReturnActor(actor);
  }

  TParameterManager manager;
  TTestOwner owner{link};
  TTalkActor* actor = client.GetActor();
  // Set only by the completion below, so a test can see that the node called back when the
  // exchange ended.
  bool done = false;
  TParameter::TCompletion completion = [this](TTalkActor&) { done = true; };
};

TEST_F(ParameterTypes, RegistryKeepsTheNineteenClassesAndRefusesUnknownAndDuplicateNames) {
  // The registry maps both ways. The registered name RadioChildBit creates a
  // TRadioChildBitParameter, and the node maps back to its registered name. Unknown and
  // already-registered names raise the failures shown.
  EXPECT_EQ(manager.ClassCount(), 19);
  auto node = Make("RadioChildBit");
  EXPECT_STREQ(node->ClassName(), "TRadioChildBitParameter");
  EXPECT_EQ(manager.GetParameterClassName(*node), "RadioChildBit");
  EXPECT_EQ(FailureOf([&] { manager.GetParameterClass("Float32"); }),
            "TParameterManager.GetParameterClass: parameter class with name Float32 doesn't exist");
  EXPECT_EQ(FailureOf([&] { manager.RegisterParameterClass("UInt16", ParameterClassOf<TUInt16Parameter>()); }),
            "TParameterManager.RegisterParameterClass: parameter class with name UInt16 already registered");
}

TEST(ParameterManager, ViewSettingsComeFromTheParameterSection) {
  TParameterManager defaults;
  // Without a section the defaults hold: no details and, for example, 50 for the seventh column.
  defaults.LoadSettings(nullptr);
  EXPECT_FALSE(defaults.ShowDetails);
  EXPECT_EQ(defaults.ColumnWidths[6], 50);

  TParameterManager manager;
  std::string widths;
  // Eight widths, 10 to 80. Only the first seven are taken, so column 6 gets 70 and 80 is ignored.
  for (int i = 1; i <= 8; ++i) widths += "[D /Width " + std::to_string(10 * i) + " ] ";
  TRef<TSLObject> section = StrToObj("[D /DisplayInfo [D /ShowDetails #1 /WidthsArray [A " + widths + "] ] ]");
  manager.LoadSettings(CastObj<TSLDictionary>(section.Get()));
  EXPECT_TRUE(manager.ShowDetails);
  EXPECT_EQ(manager.ColumnWidths[0], 10);
  EXPECT_EQ(manager.ColumnWidths[6], 70) << "the first seven are used";

  TParameterManager broken;
  // ShowDetails written as the integer 1 instead of the boolean #1 fails the typecast.
  TRef<TSLObject> wrong = StrToObj("[D /DisplayInfo [D /ShowDetails 1 ] ]");
  EXPECT_EQ(FailureOf([&] { broken.LoadSettings(CastObj<TSLDictionary>(wrong.Get())); }), "Invalid class typecast");
}

TEST_F(ParameterTypes, ValueTextsFollowTheDisplayMode) {
  struct Case {
    const char* what;
    const char* type;
    const char* overrides;
    int64_t current;
    const char* value;
    const char* unit;
  };
  // Hex pads to the class width: 2 bytes give 4 digits, 4 bytes give 8 and 6 bytes give 12. A
  // negative value in hex shows all 64 bits, while binary shows only the class width. In SCALED
  // mode 1500 shows as 1.5 mm, but with /UUID 99 it shows unscaled with no unit.
  const Case cases[] = {
      {"hex of 2 bytes", "UInt16", "/DisplayMode 'HEX'", 0x1A, "$001A", ""},
      {"binary of 2 bytes", "UInt16", "/DisplayMode 'BIN'", 0x1A, "0000000000011010", ""},
      {"decimal", "UInt16", "/DisplayMode 'DEC'", 65535, "65535", ""},
      {"no display mode reads as decimal", "UInt16", "", 26, "26", ""},
      {"unknown display mode reads as decimal", "UInt16", "/DisplayMode 'OCT'", 26, "26", ""},
      {"negative decimal", "SInt16", "/DisplayMode 'DEC'", -5, "-5", ""},
      {"negative hex shows the 64-bit pattern", "SInt16", "/DisplayMode 'HEX'", -1, "$FFFFFFFFFFFFFFFF", ""},
      {"negative binary shows the value's bits", "SInt16", "/DisplayMode 'BIN'", -1, "1111111111111111", ""},
      {"hex of 4 bytes", "UInt32", "/DisplayMode 'HEX'", 0x1A, "$0000001A", ""},
      {"hex of 6 bytes", "UInt48", "/DisplayMode 'HEX'", 0x1A, "$00000000001A", ""},
      {"binary of 6 bytes", "UInt48", "/DisplayMode 'BIN'", 5, "000000000000000000000000000000000000000000000101", ""},
      {"lowest 48-bit value", "SInt48", "/DisplayMode 'DEC'", -140737488355328, "-140737488355328", ""},
      {"scaled by the device unit", "SInt32", "/DisplayMode 'SCALED'", 1500, "1.5", "mm"},
      {"scaled without a device unit", "SInt32", "/DisplayMode 'SCALED' /UUID 99", 1500, "1500", ""},
  };
  for (const Case& c : cases) {
    auto node = MakeInt(c.type, c.overrides, c.current);
    // Both outputs start as "x", so the check proves the getter overwrote them, even with an empty
    // unit.
    std::string value = "x", unit = "x";
    node->GetValueText(value, unit, usMetric);
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_EQ(unit, c.unit) << c.what;
  }
}

TEST_F(ParameterTypes, ParsingReadsEveryFormAndChecksTheTypeRange) {
  struct Case {
    const char* what;
    const char* type;
    const char* mode;
    const char* text;
    int64_t value;        // when no failure
    const char* failure;  // "" for none
  };
  // A hex text is read in every mode. A hex pattern of the class width sign-extends for signed
  // classes: $80000000 gives -2147483648 for SInt32, and $FFFF gives -1 for SInt16. A wider
  // pattern is checked whole against the range, not cut: $10001 fails for UInt16. In SCALED mode
  // 1.5 reads as 1500.
  const Case cases[] = {
      {"hex fills 16 bits", "UInt16", "HEX", "$FFFF", 65535, ""},
      {"decimal above the type", "UInt16", "DEC", "70000", 0, "Value out of range of UInt16 type!"},
      {"negative for unsigned", "UInt16", "DEC", "-1", 0, "Value out of range of UInt16 type!"},
      {"hex in decimal mode", "UInt16", "DEC", "$1A", 26, ""},
      {"binary digits", "UInt16", "BIN", "0000000000011010", 26, ""},
      {"hex of the top bit, unsigned", "UInt32", "HEX", "$80000000", 2147483648, ""},
      {"hex of the top bit, signed", "SInt32", "HEX", "$80000000", -2147483648ll, ""},
      {"16-bit pattern sign-extends", "SInt16", "HEX", "$FFFF", -1, ""},
      {"64-bit pattern of a 16-bit value", "SInt16", "HEX", "$FFFFFFFFFFFFFFFF", -1, ""},
      {"binary pattern sign-extends", "SInt16", "BIN", "1111111111111111", -1, ""},
      {"wider hex is not cut to the width", "UInt16", "HEX", "$10001", 0, "Value out of range of UInt16 type!"},
      {"top of 48 bits", "UInt48", "DEC", "281474976710655", 281474976710655, ""},
      {"above 48 bits", "UInt48", "DEC", "281474976710656", 0, "Value out of range of UInt48 type!"},
      {"above signed 48 bits", "SInt48", "DEC", "140737488355328", 0, "Value out of range of SInt48 type!"},
      {"scaled text", "SInt32", "SCALED", "1.5", 1500, ""},
      {"scaled text that is no number", "SInt32", "SCALED", "abc", 0, "'abc' is not a valid floating point value"},
      {"decimal text that is no number", "UInt16", "DEC", "12x", 0, "'12x' is not a valid integer value"},
      {"hex digits beyond 64 bits", "UInt16", "HEX", "$1FFFFFFFFFFFFFFFF", 0,
       "'$1FFFFFFFFFFFFFFFF' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    auto node = MakeInt(c.type, std::string("/DisplayMode '") + c.mode + "'", 0);
    // Pending starts at 4, so a failing parse is seen to leave it untouched.
    node->Pending = 4;
    const std::string failure = FailureOf([&] { node->SetValueText(c.text, usMetric); });
    EXPECT_EQ(failure, c.failure) << c.what;
    EXPECT_EQ(node->Pending, failure.empty() ? c.value : 4) << c.what;
  }
}

TEST_F(ParameterTypes, EveryShownTextParsesBackToItsValue) {
  const std::map<std::string, std::vector<int64_t>> values = {
      {"UInt16", {0, 26, 65535}},
      {"SInt16", {-32768, -1, 0, 32767}},
      {"UInt32", {0, 2147483648, 4294967295}},
      {"SInt32", {-2147483648ll, -1, 2147483647}},
      {"UInt48", {0, 26, 281474976710655}},
      {"SInt48", {-140737488355328, -1, 140737488355327}},
  };
  // Every shown text of every mode must parse back to the same value, including the type limits
  // and -1.
  for (const auto& [type, samples] : values)
    for (const char* mode : {"DEC", "HEX", "BIN", "SCALED"})
      for (int64_t sample : samples) {
        // With /UUID 99 the SCALED text is the plain integer, as in the display case with that
        // UUID, so the scaled round trip is exact.
        auto node = MakeInt(type, std::string("/UUID 99 /DisplayMode '") + mode + "'", sample);
        std::string text, unit;
        node->GetValueText(text, unit, usMetric);
        // Pending is cleared so the check proves the parse set it; only the zero samples cannot
        // show this.
        node->Pending = 0;
        EXPECT_EQ(FailureOf([&] { node->SetValueText(text, usMetric); }), "") << type << " " << mode << " " << text;
        EXPECT_EQ(node->Pending, sample) << type << " " << mode << " " << text;
      }
}

TEST_F(ParameterTypes, RecordLimitsAreReducedToTheClassWidth) {
  struct Case {
    const char* what;
    const char* type;
    const char* key;
    const char* value;
    int64_t expected;
  };
  // Record limits keep only the class's bits. 65535 for SInt16 gives -1. 4294967301, 5 above 2^32,
  // gives 5 for UInt32. 281474976710661, 5 above 2^48, gives 5 for UInt48, while 4294967301 fits
  // and stays. For SInt48 the value 2^50 is kept whole.
  const Case cases[] = {
      {"16 bits, signed", "SInt16", "DefValue", "65535", -1},
      {"32 bits", "UInt32", "MinValue", "4294967301", 5},
      {"48 bits, not 32", "UInt48", "MaxValue", "281474976710661", 5},
      {"48 bits keep their upper part", "UInt48", "DefValue", "4294967301", 4294967301},
      {"signed 48 bits keep the whole script integer", "SInt48", "DefValue", "1125899906842624", 1125899906842624},
  };
  for (const Case& c : cases) {
    auto node = Make(c.type, std::string("/") + c.key + " " + c.value);
    auto& integer = dynamic_cast<TGenericIntParameter&>(*node);
    const int64_t read = std::string(c.key) == "MinValue" ? integer.Min
                         : std::string(c.key) == "MaxValue" ? integer.Max
                                                            : integer.Default;
    EXPECT_EQ(read, c.expected) << c.what;
  }
}

TEST_F(ParameterTypes, LimitsRaiseTheirOwnErrorsWithTheScaledLimitAndKeepThePendingValue) {
  // The default 30 lies above the maximum 20, which the LoadDefault check below relies on.
  auto node = Make("UInt16", "/MinValue 10 /MaxValue 20 /DefValue 30");
  auto& integer = dynamic_cast<TGenericIntParameter&>(*node);
  integer.Pending = 15;
  try {
    // The text 9 reads as 9, below the minimum 10. The failure shows the minimum scaled, 10 as
    // 0.01 mm, and comes as its own error type.
    integer.SetValueText("9", usMetric);
    ADD_FAILURE() << "no failure below the minimum";
  } catch (const EParameterMinValueError& failure) {
    EXPECT_STREQ(failure.what(), "Value is too small. The minimum is 0.01 mm");
  }
  try {
    integer.SetValueText("21", usMetric);
    ADD_FAILURE() << "no failure above the maximum";
  } catch (const EParameterMaxValueError& failure) {
    EXPECT_STREQ(failure.what(), "Value is too big. The maximum is 0.02 mm");
  }
  // Neither failed parse changed the pending value.
  EXPECT_EQ(integer.Pending, 15);
  EXPECT_EQ(FailureOf([&] { integer.LoadDefault(usMetric); }), "Value is too big. The maximum is 0.02 mm");
  std::string text, unit;
  // The minimum text follows the display mode: 10 plainly, and 16 binary digits in BIN. For the
  // UInt48 node in HEX mode, 1500 comes out as 1.5 mm.
  integer.GetMinText(text, unit, usMetric);
  EXPECT_EQ(text, "10");
  auto binary = Make("UInt16", "/Name 'Bin' /MinValue 10 /DisplayMode 'BIN'");
  dynamic_cast<TGenericIntParameter&>(*binary).GetMinText(text, unit, usMetric);
  EXPECT_EQ(text, "0000000000001010");
  auto wide = Make("UInt48", "/Name 'Wide' /MinValue 1500 /DisplayMode 'HEX'");
  dynamic_cast<TGenericIntParameter&>(*wide).GetMinText(text, unit, usMetric);
  EXPECT_EQ(text + " " + unit, "1.5 mm");
}

TEST_F(ParameterTypes, ValueGettersRefuseANodeThatIsNotValid) {
  // Nodes from Make are not marked valid, so every getter, including the scaled one, must refuse
  // them.
  auto integer = Make("UInt16");
  auto boolean = Make("Bool16", "/Name 'B'");
  auto text = Make("String", "/Name 'S' /DefValue ''");
  EXPECT_EQ(FailureOf([&] { integer->GetIntValue(); }), "Parameter not valid");
  EXPECT_EQ(FailureOf([&] { integer->GetScaledValue(usMetric); }), "Parameter not valid");
  EXPECT_EQ(FailureOf([&] { boolean->GetBoolValue(); }), "Parameter not valid");
  EXPECT_EQ(FailureOf([&] { text->GetStrValue(); }), "Parameter not valid");
}

TEST_F(ParameterTypes, BooleanTexts) {
  struct Case {
    const char* text;
    bool value;
    const char* failure;
  };
  // Words compare without regard to case. Any other text fails with a message that joins the text
  // straight to its prefix.
  const Case cases[] = {
      {"On", true, ""},   {"tRuE", true, ""},  {"1", true, ""},
      {"off", false, ""}, {"FALSE", false, ""}, {"0", false, ""},
      {"yes", false, "invalid boolean parameteryes"},
  };
  for (const Case& c : cases) {
    auto node = Make("Bool16");
    auto& boolean = dynamic_cast<TBool16Parameter&>(*node);
    // Pending starts as the opposite value, so a success is seen to change it.
    boolean.Pending = !c.value;
    EXPECT_EQ(FailureOf([&] { boolean.SetValueText(c.text, usMetric); }), c.failure) << c.text;
    if (!*c.failure) {
      EXPECT_EQ(boolean.Pending, c.value) << c.text;
    }
  }
}

TEST_F(ParameterTypes, AccessFollowsThePermissionBitsOfTheUsersLevel) {
  struct Case {
    const char* what;
    int permission;
    const char* user;
    bool read;
    bool write;
  };
  // For the Service level, bit 0x01 allows reading and 0x02 writing. Bits 0x30 give the developer
  // level both but nothing to Service. Level names match without regard to case, and 0x55 lets
  // Service read but not write.
  const Case cases[] = {
      {"user reads", 0x01, "Service", true, false},
      {"user reads and writes", 0x03, "Service", true, true},
      {"developer bits are not the user's", 0x30, "Service", false, false},
      {"developer reads and writes", 0x30, "developer", true, true},
      {"user bits are not the developer's", 0x03, "DEVELOPER", false, false},
      {"root permission", 0x55, "Service", true, false},
  };
  for (const Case& c : cases) {
    // The mask is set before each node is made from the record.
    owner.Mask = AccessMaskOf(c.user);
    auto node = Make("UInt16", "/Permission " + std::to_string(c.permission));
    EXPECT_EQ(node->Readable(), c.read) << c.what;
    EXPECT_EQ(node->Writable(), c.write) << c.what;
  }
}

TEST_F(ParameterTypes, RecordsThatFailLeaveNoNameBehind) {
  struct Case {
    const char* what;
    const char* overrides;
    const char* failure;
  };
  // UPID must lie from -1 to 65535, as the two checks after the loop confirm. A wrongly typed key
  // after valid ones still fails, and so does an unknown visibility flag.
  const Case cases[] = {
      {"id above the two wire bytes", "/UPID 65536", "Invalid class typecast"},
      {"id below -1", "/UPID -2", "Invalid class typecast"},
      {"a later key of the wrong kind", "/UUID 'x'", "Invalid class typecast"},
      {"unknown visibility flag", "/UseVFlag 'Nowhere'", "visibility flag with name 'Nowhere' not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { Make("UInt16", c.overrides); }), c.failure) << c.what;
    // After a failure the owner holds no name of the node.
    EXPECT_TRUE(owner.Names.empty()) << c.what;
  }
  EXPECT_EQ(Make("UInt16", "/UPID 65535")->UPID, 65535);
  EXPECT_EQ(Make("UInt16", "/UPID -1")->UPID, -1);
}

TEST_F(ParameterTypes, TextsAreKeptWithinTheirFields) {
  // A String keeps MaxSize characters (4 of 8), a CapDir one fewer (3). A larger MaxSize still
  // stops at 31 characters.
  auto text = Make("String", "/MaxSize 4 /DefValue ''");
  text->SetValueText("abcdefgh", usMetric);
  EXPECT_EQ(dynamic_cast<TStringParameter&>(*text).Pending, "abcd");
  auto caption = Make("CapDir", "/Name 'Cap' /MaxSize 4 /DefValue ''");
  caption->SetValueText("abcdefgh", usMetric);
  EXPECT_EQ(dynamic_cast<TCapDirParameter&>(*caption).Pending, "abc");
  auto wide = Make("String", "/Name 'Wide' /MaxSize 200 /DefValue ''");
  wide->SetValueText(std::string(40, 'x'), usMetric);
  EXPECT_EQ(dynamic_cast<TStringParameter&>(*wide).Pending.size(), 31u);
}

TEST_F(ParameterTypes, DirectoriesShowThemselvesInTheTreeModel) {
  TModelManager model;
  owner.ModelManager = &model;
  struct Case {
    const char* type;
    int image;
    const char* defValue;
  };
  // CapDir takes a text default where the others take 0. Plain, class and caption directories use
  // image 21, check directories 22 and radio directories 23.
  const Case cases[] = {{"Directory", 21, "0"},   {"ClassDir", 21, "0"},   {"CapDir", 21, "''"},
                        {"CheckDir16", 22, "0"},  {"RadioDir16", 23, "0"}, {"RadioDirBit", 23, "0"}};
  for (const Case& c : cases) {
    auto node = Make(c.type, std::string("/Caption 'Axis' /Permission 19 /DefValue ") + c.defValue);
    ASSERT_NE(node->TreeNode(), nullptr) << c.type;
    EXPECT_EQ(node->TreeNode()->ImageIndex(), c.image) << c.type;
    EXPECT_EQ(node->TreeNode()->Caption(), "Axis") << c.type;
    // Permission 19 comes back as attribute 0x13, and each model item points back to its node.
    EXPECT_EQ(node->TreeNode()->Attribute(0), 0x13) << c.type;
    EXPECT_EQ(node->TreeNode()->Owner(), node.get()) << c.type;
  }
  // The root and a class directory made without a record both use image 20, are visible from the
  // start, and the root carries permission 0x55.
  TRootDirParameter root(owner);
  EXPECT_EQ(root.Name(), "_ROOT");
  EXPECT_EQ(root.Permission, 0x55);
  EXPECT_EQ(root.TreeNode()->ImageIndex(), 20);
  EXPECT_TRUE(root.Has(pmVisible));
  TClassDirParameter loose(owner, nullptr);
  EXPECT_EQ(loose.FileExtension, "cfg");
  EXPECT_EQ(loose.TreeNode()->ImageIndex(), 20);
  EXPECT_TRUE(loose.Has(pmVisible));
  // A directory's items hang under the item of the directory they are added to.
  auto parent = Make("Directory", "/Name 'Parent'");
  auto child = Make("RadioDir16", "/Name 'Child'");
  // The child's item is kept before the move, since `child` is empty afterwards.
  TModelItem* childItem = child->TreeNode();
  parent->AddChild(std::move(child));
  EXPECT_EQ(childItem->Parent(), parent->TreeNode());
  // A child added to a directory sits at level 2.
  EXPECT_EQ(parent->ChildAt(0).Level, 2);
}

class SelectionGroups : public ParameterTypes {
protected:
  // A directory of `type` with children of `childType` and the given values.
  TWordSelection& Group(const std::string& type, const std::string& childType, const std::vector<int>& values) {
    // The directory is kept in the fixture so the returned reference stays valid for the whole
    // test. Children are named C0, C1 and so on, with the given ChildValue each.
    dir = Make(type, "/Name 'Dir' /Caption 'Dir'");
    int n = 0;
    for (int value : values) {
      const std::string name = "C" + std::to_string(n++);
      dir->AddChild(Make(childType, "/Name '" + name + "' /Caption '" + name + "' /ChildValue " + std::to_string(value)));
    }
    auto& word = dynamic_cast<TWordSelection&>(*dir);
    dir->Mark(pmValid);
    return word;
  }

  std::unique_ptr<TParameter> dir;
};

TEST_F(SelectionGroups, CheckChildrenShareTheDirectorysWord) {
  TWordSelection& word = Group("CheckDir16", "CheckChild", {35, 1, 2});
  EXPECT_EQ(dynamic_cast<TCheckChildParameter&>(dir->ChildAt(0)).ChildMask, 8u);
  // ChildValue 1 has mask 2 and ChildValue 2 has mask 4. Outside a write, each child starts from
  // Current 0x0001, so the second set gives 0x0001|4 = 0x0005.
  word.Current = 0x0001;
  dir->ChildAt(1).SetBoolValue(true);
  dir->ChildAt(2).SetBoolValue(true);
  EXPECT_EQ(word.Pending, 0x0005) << "outside a write each child starts from the current word";
  // Once the word is queued, changes work on Pending: 0x0005|2 = 0x0007, then clearing 4 gives
  // 0x0003.
  dir->Mark(pmModifyQueued);
  dir->ChildAt(1).SetBoolValue(true);
  dir->ChildAt(2).SetBoolValue(false);
  EXPECT_EQ(word.Pending, 0x0003) << "once queued, the changes add up";
  // The child's state is read from Current, not Pending: mask 8 is clear in 0x0001 and set in
  // 0x0008.
  EXPECT_FALSE(dir->ChildAt(0).GetBoolValue());
  word.Current = 0x0008;
  EXPECT_TRUE(dir->ChildAt(0).GetBoolValue());
}

TEST_F(SelectionGroups, RadioChildrenSelectTheirValue) {
  TWordSelection& word = Group("RadioDir16", "RadioChild", {1, 2});
  // Setting a radio child on writes its ChildValue into Pending; setting it off leaves the word
  // alone.
  word.Current = word.Pending = 2;
  dir->ChildAt(0).SetBoolValue(false);
  EXPECT_EQ(word.Pending, 2) << "off does nothing";
  dir->ChildAt(0).SetBoolValue(true);
  EXPECT_EQ(word.Pending, 1);
  // ChildValue 2 still reads as selected although Pending is 1, since the state comes from
  // Current.
  EXPECT_TRUE(dir->ChildAt(1).GetBoolValue());
  std::string value, unit;
  dir->ChildAt(1).GetValueText(value, unit, usMetric);
  EXPECT_EQ(value, "On");
  // A child is valid only while its directory is.
  dir->Unmark(pmValid);
  EXPECT_FALSE(dir->ChildAt(1).IsValid());
  EXPECT_EQ(FailureOf([&] { dir->ChildAt(1).GetBoolValue(); }), "Parameter not valid");
  TServiceClient client;
  // This local client hides the fixture's. A child's modify and invalidate requests go to the
  // owner in the directory's name.
  dir->ChildAt(1).RequestModify(client);
  dir->ChildAt(1).Invalidate(client);
  EXPECT_EQ(owner.Requests, (std::vector<std::string>{"modify Dir", "invalidate Dir"}));
}

TEST_F(SelectionGroups, EnumerationsShowAndReadTheCaptionsOfTheirValues) {
  TWordSelection& word = Group("EnumDir16", "EnumChild", {0, 7});
  std::string value, unit;
  word.Current = 7;
  // A Current that equals a child's ChildValue shows that child's caption; any other value shows
  // as a number.
  dir->GetValueText(value, unit, usMetric);
  EXPECT_EQ(value, "C1");
  word.Current = 5;
  dir->GetValueText(value, unit, usMetric);
  EXPECT_EQ(value, "5");
  struct Case {
    const char* text;
    int pending;
    const char* failure;
  };
  // A caption, a decimal or a hex text is accepted within the UInt16 range. On failure Pending
  // keeps its 9.
  const Case cases[] = {
      {"C1", 7, ""}, {"3", 3, ""}, {"$FFFF", 65535, ""},
      {"70000", 9, "Value out of range of UInt16 type!"}, {"-1", 9, "Value out of range of UInt16 type!"},
      {"Slow", 9, "'Slow' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    word.Pending = 9;
    EXPECT_EQ(FailureOf([&] { dir->SetValueText(c.text, usMetric); }), c.failure) << c.text;
    EXPECT_EQ(word.Pending, c.pending) << c.text;
  }
}

TEST_F(ParameterTypes, ReadsOfBothMemoriesTravelInOneBatchAndTheRamValueEndsCurrent) {
  // UPID 4660 is 0x1234, and it goes out low byte first. With AddrUsage 5 there are two reads,
  // with selector 0 and 1, sent as one batch.
  auto node = MakeInt("UInt16", "/UPID 4660 /AddrUsage 5");
  // The node is made invalid first, so the final check shows that TakeUpdate marked it valid.
  node->Unmark(pmValid);
  ASSERT_TRUE(node->SendUpdate(*actor, link, completion));
  const auto sent = Exchange({{0x88, 0, 0x01, 0x00}, {0x88, 0, 0x02, 0x00}});
  EXPECT_EQ(sent, (std::vector<TBytes>{{0x88, 0x00, 0x34, 0x12}, {0x88, 0x01, 0x34, 0x12}}));
  EXPECT_TRUE(done);
  EXPECT_TRUE(node->TakeUpdate(*actor, link));
  // The answers carry 1 and then 2; the second frame's value, 2, becomes Current.
  EXPECT_EQ(node->Current, 2);
  EXPECT_TRUE(node->Has(pmValid | pmChanged));
}

TEST_F(ParameterTypes, ShortOrFailedAnswersLeaveValueAndMarks) {
  struct Case {
    const char* what;
    const char* type;
    TBytes answer;
    uint32_t status;
  };
  // An answer with fewer value bytes than the class width, or with a device status, must fail. The
  // node stays invalid, with no pmChanged.
  const Case cases[] = {
      {"one value byte of two", "UInt16", {0x88, 0, 0x01}, 0},
      {"three of four", "SInt32", {0x88, 0, 1, 2, 3}, 0},
      {"five of six", "UInt48", {0x88, 0, 1, 2, 3, 4, 5}, 0},
      {"boolean of one byte", "Bool16", {0x88, 0, 0x01}, 0},
      {"device status", "UInt16", {0x88, 0x91}, 0x91},
  };
  for (const Case& c : cases) {
    // Only the integer classes get a range; AddrUsage 1 asks for a single read.
    auto node = Make(c.type, kFullRange.count(c.type) ? kFullRange.at(c.type) + " /AddrUsage 1" : "/AddrUsage 1");
    ASSERT_TRUE(node->SendUpdate(*actor, link, completion)) << c.what;
    Exchange({c.answer}, {c.status});
    EXPECT_FALSE(node->TakeUpdate(*actor, link)) << c.what;
    EXPECT_FALSE(node->IsValid()) << c.what;
    EXPECT_FALSE(node->Has(pmChanged)) << c.what;
  }
}

TEST_F(ParameterTypes, WritesCarryTheSelectorOfTheWriteBits) {
  struct Case {
    const char* what;
    int addrUsage;
    int selector;  // -1: nothing is sent
  };
  // Write bits pick the selector: 0x08 alone gives 0, 0x02 alone gives 1, and both give 2. Without
  // a write bit SendModify sends nothing and returns false.
  const Case cases[] = {
      {"both memories", 0x0A, 2}, {"ROM only", 0x08, 0}, {"RAM only", 0x02, 1}, {"no write bit", 0x05, -1},
  };
  for (const Case& c : cases) {
    auto node = MakeInt("SInt32", "/UPID 258 /AddrUsage " + std::to_string(c.addrUsage), 0);
    node->Pending = -2;
    const bool sent = node->SendModify(*actor, link, completion);
    EXPECT_EQ(sent, c.selector >= 0) << c.what;
    if (!sent) continue;
    const auto frames = Exchange({{0x89, 0}});
    // The frame holds 0x89, the selector, UPID 258 as 0x02 0x01, and -2 as four bytes FE FF FF FF,
    // low byte first.
    EXPECT_EQ(frames, (std::vector<TBytes>{{0x89, static_cast<uint8_t>(c.selector), 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}}))
        << c.what;
    EXPECT_TRUE(node->TakeModify(*actor, link)) << c.what;
    // After an accepted write the pending value becomes Current.
    EXPECT_EQ(node->Current, -2) << c.what;
  }
}

TEST_F(ParameterTypes, Signed48BitValuesAreWrittenByAddress) {
  // AddrUsage 10 has both write bits, and the 48-bit class writes by address. There is one frame
  // per memory, ROM address 1 before RAM address 2, each as an address byte and two zero bytes
  // followed by six value bytes.
  auto node = MakeInt("SInt48", "/AddrUsage 10 /RomAddress 1 /RamAddress 2", 0);
  node->Pending = -2;
  ASSERT_TRUE(node->SendModify(*actor, link, completion));
  const TBytes value = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto frames = Exchange({{0x31, 0}, {0x31, 0}});
  TBytes rom = {0x31, 0x01, 0x00, 0x00}, ram = {0x31, 0x02, 0x00, 0x00};
  rom.insert(rom.end(), value.begin(), value.end());
  ram.insert(ram.end(), value.begin(), value.end());
  EXPECT_EQ(frames, (std::vector<TBytes>{rom, ram}));
  EXPECT_TRUE(node->TakeModify(*actor, link));
  EXPECT_EQ(node->Current, -2);
}

TEST_F(ParameterTypes, StringAnswersEndAtTheirFirstNul) {
  auto text = Make("String", "/AddrUsage 1 /DefValue ''");
  ASSERT_TRUE(text->SendUpdate(*actor, link, completion));
  // The bytes after the first NUL are dropped, so the value is AB.
  Exchange({{0x88, 0, 'A', 'B', 0, 'x', 'y'}});
  EXPECT_TRUE(text->TakeUpdate(*actor, link));
  EXPECT_EQ(text->GetStrValue(), "AB");

  auto caption = Make("CapDir", "/Name 'Cap' /AddrUsage 13 /RomAddress 16 /MaxSize 3 /DefValue ''");
  ASSERT_TRUE(caption->SendUpdate(*actor, link, completion));
  const auto read = Exchange({{0x34, 0, 'A', 'B', 0, 'x'}});
  // The caption is read by address: 0x34, address 16 as 0x10 with zero bytes, and MaxSize 3 as the
  // length.
  EXPECT_EQ(read, (std::vector<TBytes>{{0x34, 0x10, 0x00, 0x00, 0x00, 0x03}}));
  EXPECT_TRUE(caption->TakeUpdate(*actor, link));
  EXPECT_EQ(caption->GetStrValue(), "AB");
  caption->SetValueText("xyz", usMetric);
  ASSERT_TRUE(caption->SendModify(*actor, link, completion));
  const auto written = Exchange({{0x35, 0}});
  // With MaxSize 3 only "xy" of "xyz" is kept, so the write carries x, y and a zero byte: three
  // bytes in all.
  EXPECT_EQ(written, (std::vector<TBytes>{{0x35, 0x10, 0x00, 0x00, 'x', 'y', 0x00}}));
}

TEST_F(ParameterTypes, BooleansTravelAsOneWord) {
  auto node = Make("Bool16", "/AddrUsage 3");
  ASSERT_TRUE(node->SendUpdate(*actor, link, completion));
  // The two value bytes 0x00 0x01 form a non-zero word, which reads as true.
  Exchange({{0x88, 0, 0x00, 0x01}});
  EXPECT_TRUE(node->TakeUpdate(*actor, link));
  EXPECT_TRUE(node->GetBoolValue());
  node->SetBoolValue(false);
  ASSERT_TRUE(node->SendModify(*actor, link, completion));
  // AddrUsage 3 has only the RAM write bit, so the selector is 1. False travels as the two-byte
  // word 0x0000 at the end of the frame.
  EXPECT_EQ(Exchange({{0x89, 0}}), (std::vector<TBytes>{{0x89, 0x01, 0x0A, 0x00, 0x00, 0x00}}));
}

}  // namespace
}  // namespace tolvek::testing
