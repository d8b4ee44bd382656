// Decoding the drive's raw message records: time texts across clock wraps, the records skipped
// because the drive overwrote them during a read, bit-flag and value definitions with their
// templates, the duplicate rule and the errors a broken record or definition raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/message_list.h"
#include "messages/message_source.h"
#include "messages/message_time.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace tolvek {
namespace {

// Parses `text` with StrToObj and returns it cast to an array, so the tests can write records,
// extra values and source definitions in the script's own literal syntax.
TRef<TSLArray> ArrayOf(const std::string& text) {
  TRef<TSLObject> value = StrToObj(text);
  return TRef<TSLArray>(CastObj<TSLArray>(value.Get()));
}

// The record type of definition children, as module files share it.
const std::string kChild = "[D:Child /Caption '' /Value 0 ]";

// Sources of the demo drive's kind: drive events by value, flash refusals with a template,
// clock wraps, motor fault flags.
const std::string kSources = "[A "
    "[D /Name 'Drive' /Caption 'Drive' /SourceID 1 /MsgArr [A [D /MSGType 4 /RadioChildArray [A "
    "[R " + kChild + " [A 'Power on' 1 ] ] [R @Child [A 'Login' 16 ] ] ] ] ] ] "
    "[D /Name 'Flash' /Caption 'Flash' /SourceID 2 /MsgArr [A [D /MSGType 4 /RadioChildArray [A "
    "[R @Child [A 'Write refused at #0,1,HEX,0,0#, status #1,1,DEC,0,0#' 1 ] ] ] ] ] ] "
    "[D /Name 'Clock' /Caption 'Clock' /SourceID 3 /MsgArr [A [D /MSGType 4 /RadioChildArray [A "
    "[R @Child [A 'Clock wrapped' 1 ] ] ] ] ] ] "
    "[D /Name 'Motor' /Caption 'Motor' /SourceID 4 /MsgArr [A [D /MSGType 6 /CheckChildArray [A "
    "[R @Child [A 'Overcurrent' 1 ] ] [R @Child [A 'Overtemperature' 2 ] ] [R @Child [A 'Following error' 4 ] ] "
    "] ] ] ] ]";

// Builds one message source from each dictionary in the array. The default text gives four sources
// with IDs 1 to 4: Drive, Flash, Clock and Motor.
TMessageSourceList Sources(const std::string& text = kSources) {
  TMessageSourceList list;
  TRef<TSLArray> elements = ArrayOf(text);
  for (int i = 0; i < elements->GetCount(); ++i)
    list.Add(TMessageSource(*CastObj<TSLDictionary>(elements->GetObjAtIndex(i))));
  return list;
}

// Splits the millisecond time into the two 16-bit clock words the drive stores. For example, ms =
// 2^32 - 1000 = 0xFFFFFC18 gives TimeLow 64536 and TimeHigh 65535.
std::string Record(int id, int64_t ms, int value, const std::string& ext = "[A ]") {
  return "[D /ID " + std::to_string(id) + " /TimeLow " + std::to_string(ms & 0xFFFF) + " /TimeHigh " +
         std::to_string((ms >> 16) & 0xFFFF) + " /MsgValue " + std::to_string(value) + " /ExtArray " + ext + " ]";
}

// One line per decoded message, in the list's own order, as "time caption: text", so a whole list
// compares against a vector of strings.
std::vector<std::string> Lines(const TMessageList& list) {
  std::vector<std::string> lines;
  for (const TMessage& m : list.Items()) lines.push_back(m.TimeText + " " + m.SourceCaption + ": " + m.Text);
  return lines;
}

// Returns the message of an EError thrown by `action`, or the marker "(no error)" when nothing was
// thrown. Exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EError& e) {
    return e.Message();
  }
  return "(no error)";
}

// The time is high * 65536 + low, plus 2^32 ms per wrap. For example, 55 * 65536 + 27008 = 3631488
// ms, which is 1 h 0 min 31.488 s. Each word keeps only its low 16 bits, and hours are padded to
// six digits but never cut.
TEST(MessageTime, TextsOfTheDriveClock) {
  const struct {
    const char* what;
    int64_t low, high;
    uint64_t wraps;
    const char* text;
  } cases[] = {
      {"one second", 1000, 0, 0, "000000:00:01.000"},
      {"an hour and a half minute, high word used", 27008, 55, 0, "000001:00:31.488"},
      {"the last millisecond before the wrap", 0xFFFF, 0xFFFF, 0, "001193:02:47.295"},
      {"one wrap later", 0, 0, 1, "001193:02:47.296"},
      {"clock words keep 16 bits", 0x10000 + 5, 0x10000, 0, "000000:00:00.005"},
      {"hours beyond six digits", 0, 0, 65535, "78186300:29:03.360"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageTimeText(MessageMilliseconds(c.low, c.high, c.wraps)), c.text) << c.what;
}

// A filter time may leave out leading fields: "2" is hours and "0:10" is hours and minutes.
// Minutes of 60, more than three fraction digits, an empty text, letters or a bare trailing dot
// give no value. A fraction is read as part of a second, so ".5" is 500 ms.
TEST(MessageTime, ParsesWhatFiltersAreGiven) {
  const struct {
    const char* text;
    std::optional<uint64_t> ms;
  } cases[] = {
      {"000001:00:31.488", 3'631'488}, {"1:00:31.488", 3'631'488}, {"0:00:01.5", 1500},
      {"2", 7'200'000},                {"0:10", 600'000},          {"0:00:05", 5000},
      {"0:60", std::nullopt},          {"0:00:00.1234", std::nullopt}, {"1:2:3", 3'723'000},
      {"", std::nullopt},              {"a", std::nullopt},        {"1:00:00.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMessageTime(c.text), c.ms) << c.text;
}

// The pointer's move in bytes, taken modulo the buffer size, gives the records written since the
// last read. Only those beyond the free slots overwrote old ones. Example: with 62 of 64 slots
// used, a move from 992 to 16 is 48 bytes, so 3 records were written. Two filled free slots and
// one overwrote, so the skip is 1.
TEST(MessageSkip, OverwrittenRecordsAreTheOldest) {
  const struct {
    const char* what;
    int64_t msgSize, numberOfMsg, pointer, bufferSize, newPointer;
    std::optional<int64_t> skip;
  } cases[] = {
      {"full ring, two records written", 16, 64, 512, 1024, 544, 2},
      {"ten records: the new ones fill free slots", 16, 10, 160, 1024, 192, 0},
      {"pointer did not move", 16, 64, 512, 1024, 512, 0},
      {"pointer wrapped past the end", 16, 64, 1008, 1024, 16, 2},
      {"free slots taken, then one overwritten", 16, 62, 992, 1024, 16, 1},
      {"no record size: nothing can be decoded", 0, 64, 0, 1024, 32, std::nullopt},
  };
  for (const auto& c : cases) {
    TMessageBufferInfo buffer{c.msgSize, c.numberOfMsg, c.pointer, 0, c.bufferSize};
    EXPECT_EQ(SkippedRecords(buffer, c.newPointer), c.skip) << c.what;
  }
}

// A placeholder's first field picks the extra value by index. HEX prints "$" and at least four
// digits, SCALED inserts nothing, and a # without a closing partner stays literal text.
TEST(MessageTemplate, PlaceholdersInsertExtraValues) {
  const struct {
    const char* what;
    const char* caption;
    const char* ext;
    const char* text;
  } cases[] = {
      {"decimal", "Error #0,2,DEC,0,0#", "[A 17 ]", "Error 17"},
      {"hexadecimal, four digits at least", "Error #0,2,HEX,0,0#", "[A 17 ]", "Error $0011"},
      {"hexadecimal wider than four digits", "#0,2,HEX,0,0#", "[A 1193046 ]", "$123456"},
      {"text after the last placeholder is kept", "at #1,1,HEX,0,0# now", "[A 0 48879 ]", "at $BEEF now"},
      {"two placeholders", "#0,1,DEC,0,0#/#1,1,DEC,0,0#", "[A 3 4 ]", "3/4"},
      {"scaled inserts nothing", "value #0,1,SCALED,0,0# A", "[A 5 ]", "value  A"},
      {"an unpaired # starts literal text", "#0,1,DEC,0,0# and # more", "[A 5 ]", "5 and # more"},
      {"a lone # is text", "50 # of", "[A ]", "50 # of"},
      {"no placeholder", "plain", "[A ]", "plain"},
      {"format in lower case", "#0,1,dec,0,0#", "[A 9 ]", "9"},
      {"blanks around the fields", "# 0 , 1 , HEX ,0,0#", "[A 255 ]", "$00FF"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendExpandedTemplate(out, ParseMessageTemplate(c.caption), *ArrayOf(c.ext));
    EXPECT_EQ(out, c.text) << c.what;
  }
}

// Fields that are not integers raise while the template is parsed. An index beyond the extra
// values raises only when the template is expanded.
TEST(MessageTemplate, BrokenPlaceholdersRaise) {
  EXPECT_EQ(ErrorOf([] { ParseMessageTemplate("#x,1,DEC,0,0#"); }), "'x' is not a valid integer value");
  EXPECT_EQ(ErrorOf([] { ParseMessageTemplate("#0,y,DEC,0,0#"); }), "'y' is not a valid integer value");
  EXPECT_EQ(ErrorOf([] { ParseMessageTemplate("#0#"); }), "'' is not a valid integer value");
  EXPECT_NE(ErrorOf([] {
              std::string out;
              AppendExpandedTemplate(out, ParseMessageTemplate("#3,1,DEC,0,0#"), *ArrayOf("[A 1 ]"));
            }),
            "(no error)");
}

// For check definitions, every child whose value bit is set in the record value is named, in
// definition order, and the names are joined by ", ". Radio definitions need an exact value, so 17
// matches neither 1 nor 16.
TEST(MessageSource, DefinitionsComposeTheText) {
  TMessageSourceList sources = Sources();
  TRef<TSLArray> none = ArrayOf("[A ]");
  const struct {
    const char* what;
    int id;
    int64_t value;
    const char* text;
  } cases[] = {
      {"flags 1 and 4 of 1, 2, 4", 4, 5, "Overcurrent, Following error"},
      {"all flags", 4, 7, "Overcurrent, Overtemperature, Following error"},
      {"no flag", 4, 8, ""},
      {"value definition", 1, 16, "Login"},
      {"a value is not a flag", 1, 17, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sources.Find(c.id)->ComposeText(c.value, *none), c.text) << c.what;
}

// The type-5 definition is counted and reachable by index, but composing stops at it, so the later
// "never" child is not used. Index 3 is one past the three definitions.
TEST(MessageSource, AnotherTypeEndsTheDefinitions) {
  TMessageSourceList sources = Sources(
      "[A [D /SourceID 9 /MsgArr [A [D /MSGType 4 /RadioChildArray [A [R " + kChild +
      " [A 'first' 1 ] ] ] ] [D /MSGType 5 ] [D /MSGType 4 /RadioChildArray [A [R @Child [A 'never' 1 ] ] ] ] ] ] ]");
  EXPECT_EQ(sources.Find(9)->ComposeText(1, *ArrayOf("[A ]")), "first");
  EXPECT_EQ(sources.Find(9)->DefinitionCount(), 3);
  EXPECT_EQ(ErrorOf([&] { sources.Find(9)->DefinitionAt(3); }), "TMessageSource.Messages: Index out of bound.");
}

// Children must be records of the child type. A plain dictionary raises when the text is composed,
// not when the source is built.
TEST(MessageSource, ChildThatIsNoRecordRaises) {
  TMessageSourceList sources =
      Sources("[A [D /SourceID 9 /MsgArr [A [D /MSGType 6 /CheckChildArray [A [D /Caption 'x' /Value 1 ] ] ] ] ] ]");
  EXPECT_EQ(ErrorOf([&] { sources.Find(9)->ComposeText(1, *ArrayOf("[A ]")); }), "Invalid class typecast");
}

// Decoding walks from the newest record to the oldest. Passing a clock record of a known source
// lowers the wrap count by one for the older records. Motor at 2500 ms with one wrap gives
// 4294969796 ms, which is 1193:02:49.796. The flash record before the wrap gets no wrap. Source 7
// is unknown and is dropped, and 8392704 is printed as $801000.
TEST(MessageDecoding, NewestFirstWithSkipsWrapsAndDuplicates) {
  TMessageSourceList sources = Sources();
  const int64_t wrap = int64_t{1} << 32;
  // Oldest first, as the reader hands them over: two records before the clock wrapped, the wrap
  // record, one after it, and a record of an unknown source.
  TRef<TSLArray> records = ArrayOf("[A " + Record(1, 5000, 1) + Record(2, wrap - 1000, 1, "[A 8392704 20 ]") +
                                   Record(3, 0, 1) + Record(7, 3, 1) + Record(4, 2500, 5) + " ]");
  TMessageList list;
  uint64_t wraps = 1;
  DecodeMessageArray(*records, 0, sources, wraps, list);
  EXPECT_EQ(wraps, 0u);
  const std::vector<std::string> expected = {
      "001193:02:49.796 Motor: Overcurrent, Following error",
      "001193:02:47.296 Clock: Clock wrapped",
      "001193:02:46.296 Flash: Write refused at $801000, status 20",
      "000000:00:05.000 Drive: Power on",
  };
  EXPECT_EQ(Lines(list), expected);

  // The same buffer read again adds nothing; with the oldest record skipped nothing either.
  wraps = 1;
  // Every message is already in the list, so the duplicate rule rejects them. Skipping the oldest
  // record leaves out only Power on, which is present too.
  DecodeMessageArray(*records, 0, sources, wraps, list);
  wraps = 1;
  DecodeMessageArray(*records, 1, sources, wraps, list);
  EXPECT_EQ(Lines(list), expected);
}

// Source 3 is not defined here, so its clock record neither lowers the wraps nor shows. The drive
// record keeps wrap 1: 2^32 + 10 ms. The drive source has no definitions, so its text is empty.
TEST(MessageDecoding, ClockRecordsWithoutSourceLeaveTheWrapCount) {
  TMessageSourceList sources = Sources("[A [D /Caption 'Drive' /SourceID 1 /MsgArr [A ] ] ]");
  TRef<TSLArray> records = ArrayOf("[A " + Record(1, 10, 1) + Record(3, 0, 1) + " ]");
  TMessageList list;
  uint64_t wraps = 1;
  DecodeMessageArray(*records, 0, sources, wraps, list);
  EXPECT_EQ(wraps, 1u);
  EXPECT_EQ(Lines(list), std::vector<std::string>{"001193:02:47.306 Drive: "});
}

// A skip larger than the array leaves nothing to decode, and it raises no error.
TEST(MessageDecoding, SkipBeyondTheArrayDecodesNothing) {
  TMessageSourceList sources = Sources();
  TRef<TSLArray> records = ArrayOf("[A " + Record(1, 10, 1) + " ]");
  TMessageList list;
  uint64_t wraps = 0;
  DecodeMessageArray(*records, 5, sources, wraps, list);
  EXPECT_EQ(list.Count(), 0u);
}

// Each broken record is the oldest. Walking newest first, the Login record is decoded and added
// before the broken one raises, so the list keeps it. The last case's template asks for extra
// value 1 when only value 0 exists.
TEST(MessageDecoding, BrokenRecordsRaiseAndKeepWhatWasDecoded) {
  TMessageSourceList sources = Sources();
  const struct {
    const char* what;
    std::string broken;
  } cases[] = {
      {"no MsgValue", "[D /ID 1 /TimeLow 0 /TimeHigh 0 /ExtArray [A ] ]"},
      {"no ExtArray", "[D /ID 1 /TimeLow 0 /TimeHigh 0 /MsgValue 1 ]"},
      {"no ID", "[D /TimeLow 0 /TimeHigh 0 /MsgValue 1 /ExtArray [A ] ]"},
      {"not a dictionary", "17"},
      {"extra value missing for a placeholder", Record(2, 7, 1, "[A 1 ]")},
  };
  for (const auto& c : cases) {
    TRef<TSLArray> records = ArrayOf("[A " + c.broken + Record(1, 1000, 16) + " ]");
    TMessageList list;
    uint64_t wraps = 0;
    EXPECT_NE(ErrorOf([&] { DecodeMessageArray(*records, 0, sources, wraps, list); }), "(no error)") << c.what;
    EXPECT_EQ(Lines(list), std::vector<std::string>{"000000:00:01.000 Drive: Login"}) << c.what;
  }
}

// A message counts as a duplicate only when the source caption, time text and text all match. A
// trailing blank is enough to differ, and Clear forgets what was added before.
TEST(MessageList, DuplicatesNeedAllThreeTexts) {
  TMessageList list;
  EXPECT_TRUE(list.Add({"Drive", "000000:00:01.000", "Login", 1000}));
  EXPECT_FALSE(list.Add({"Drive", "000000:00:01.000", "Login", 1000}));
  EXPECT_TRUE(list.Add({"Motor", "000000:00:01.000", "Login", 1000}));
  EXPECT_TRUE(list.Add({"Drive", "000000:00:01.001", "Login", 1001}));
  EXPECT_TRUE(list.Add({"Drive", "000000:00:01.000", "Login ", 1000}));
  EXPECT_EQ(list.Count(), 4u);
  list.Clear();
  EXPECT_TRUE(list.Add({"Drive", "000000:00:01.000", "Login", 1000}));
}

}  // namespace
}  // namespace tolvek
