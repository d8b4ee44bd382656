// The text syntax: what texts decode to (shown by their re-encoding), every syntax error with
// its prefix, back-references, line counting and debug positions.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/object_text.h"
#include "script/string_stream.h"
#include "script/size_class_pool.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"
#include "script_test_support.h"

namespace tolvek {
namespace {

// Empties every collection reachable from `value`, so cyclic results do not outlive a test.
void BreakCycles(TSLObject* value) {
  // Scalars and null hold no children, so they cannot close a cycle and need nothing done.
  auto* root = dynamic_cast<TSLCollection*>(value);
  if (!root) return;
  // Collections are gathered during the walk and emptied only after it ends, so the traversal
  // never meets a collection being cleared under it.
  std::vector<TRef<TSLCollection>> all;
  root->ForEach(
      [&](const TForEachInfo& info, bool&) {
        if (auto* c = dynamic_cast<TSLCollection*>(info.Obj)) all.emplace_back(c);
      },
      true);
  for (auto& c : all) c->Clear();
}

// The re-encoding of the first root value of `text`, or "!" + the failure message.
std::string Reencode(const std::string& text) {
  try {
    // Only the first root value is decoded, and text after it is ignored, as the case "[A 1 ] 2"
    // shows.
    TRef<TSLObject> value = StrToObj(text);
    std::string out = ObjToStr(value.Get());
    // The graph is encoded first and only then broken, since the encoding needs it whole.
    BreakCycles(value.Get());
    return out;
  } catch (const EError& e) {
    // Prefixing '!' lets a single expected string stand for either a value or a failure.
    return "!" + e.Message();
  }
}

using Syntax = ScriptTest;

TEST_F(Syntax, TextsDecodeToTheseValues) {
  const std::pair<const char*, const char*> cases[] = {
      // composites and back-references
      {"[A ]", "[A ] "},
      {"[A 1 @0 ]", "[A 1 @0 ] "},
      {"[A:x 1 @x ]", "[A:x 1 @1 ] "},
      {"[A [A:s 1 ] @2 @s ]", "[A [A:s 1 ] @2 @2 ] "},
      {"[A:x]", "[A:x ] "},
      {"[B:blk x /y ]", "[B:blk x /y ] "},
      {"[P [A ] 1 [A ] ]", "[P [A ] 1 [A ] ] "},
      {"[S 1 2 3 ]", "[S 1 2 3 ] "},
      {"[D /Port 1 /Name 'a@'b' ]", "[D /Name 'a@'b' /Port 1 ] "},
      {"[D /b 1 /A [D ] /c #0 ]", "[D /A [D ] /b 1 /c #0 ] "},
      {"[R [D:Point /x 1 /y 2 ] [A 3 4 ] ]", "[R [D:Point /x 1 /y 2 ] [A 3 4 ] ] "},
      {"[A 1 ] 2", "[A 1 ] "},
      {"[A\t1\r\n2\b]", "[A 1 2 ] "},
      // numbers
      {"+ 5", "5 "},
      {"-5", "-5 "},
      {"$1F", "31 "},
      {"$ff", "255 "},
      {"1.5e3", "1500.0 "},
      {"2", "2 "},
      {"2.0", "2.0 "},
      {"1.", "1.0 "},
      {"0.25", "0.25 "},
      {"1E20", "1E20 "},
      {"1e-20", "1E-20 "},
      {"-0.00001234", "-0.00001234 "},
      {"1e", "@0 "},
      {"1.5e", "@0 "},
      {"- 7", "7 "},
      {"12abc", "12 "},
      // names, booleans, comments
      {"/a.b", "/a.b "},
      {"ns:x", "ns:x "},
      {"ns:dict.key_1", "ns:dict.key_1 "},
      {"#1", "#1 "},
      {"#0", "#0 "},
      {"% comment\n5", "5 "},
      {"% comment\r\n5", "5 "},
      {"% comment\r5", "5 "},
      {"% only a comment", "@0 "},
      {"", "@0 "},
      {"  \n\t ", "@0 "},
      // strings
      {"'it@'s'", "'it@'s' "},
      {"'@41@42'", "'AB' "},
      {"'a@zb'", "'azb' "},
      {"'@@'", "'@@' "},
      {"'a@lb@nc'", "'a@lb@nc' "},
      {"'x\r\ny'", "'x@n@ly' "},
      {"'\xe4\x01'", "'\xe4\x01' "},
      // failures
      {"[A]", "![string, 1] Syntax error: illegal nesting (check number of opening and closing "
              "square brackets)"},
      {"[A 1", "![string, 1] Syntax error: illegal nesting (check number of opening and closing "
               "square brackets)"},
      {"]", "![string, 1] Syntax error: composite not opened"},
      {"!", "![string, 1] Syntax error: illegal character '!'"},
      {"[A\n1\r\n2\r3\n!", "![string, 5] Syntax error: illegal character '!'"},
      {"[a ]", "![string, 1] Syntax error: invalid composite type 'a'"},
      {"[", "![string, 1] Syntax error: invalid composite type ''"},
      {"[Q ]", "![string, 1] Syntax error: unknown composite type 'Q'"},
      {"[A:1 ]", "![string, 1] Syntax error: invalid composite ident '1'"},
      {"[A:x [A:x ] ]",
       "![string, 1] Syntax error: TSLDictionary.AddObject: object with name 'x' already exists"},
      {"/a. ", "![string, 1] Syntax error: invalid ident character ' ' after '/'"},
      {"/1", "![string, 1] Syntax error: invalid ident character '1' after '/'"},
      {"#2", "![string, 1] Syntax error: invalid boolean '#2'"},
      {"@", "![string, 1] Syntax error: invalid pointer '@'"},
      {"@!", "![string, 1] Syntax error: invalid pointer '@!'"},
      {"[A @5 ]", "![string, 1] Syntax error: pointer index (5) is out of bounds (2)"},
      {"@99999999999999999999999", "![string, 1] Syntax error: pointer index (9223372036854775807) "
                                   "is out of bounds (1)"},
      {"[A @y ]", "![string, 1] Syntax error: no composite object named 'y' found"},
      {"'abcdefghijkl", "![string, 1] Syntax error: missing string termination in string "
                        "'abcdefghij...'"},
      {"'ab@", "![string, 1] Syntax error: missing string termination in string 'ab'"},
      {"'ab@4x'", "![string, 1] Syntax error: illegal escape sequence in string 'ab@...'"},
      {"'abcdefghijklm@4x'", "![string, 1] Syntax error: illegal escape sequence in string "
                             "'abcdefghij...@...'"},
      {"99999999999999999999", "![string, 1] Syntax error: '99999999999999999999' is not a valid "
                               "integer value"},
      {"1e999", "![string, 1] Syntax error: '1e999' is not a valid floating point value"},
      {"1e+-5", "![string, 1] Syntax error: '1e+-5' is not a valid floating point value"},
      {"[D 1 2 ]", "![string, 1] Syntax error: illegal key (TSLLongint) in dictionary "},
      {"[D @0 2 ]", "![string, 1] Syntax error: illegal key (nil) in dictionary "},
      {"[D /a 1 b 2 ]", "![string, 1] Syntax error: executable key 'b' in dictionary "},
      {"[D /a ]", "![string, 1] Syntax error: odd number of objects in dictionary "},
      {"[D /a 1 /b 2 /A 3 /B 4 ]",
       "![string, 1] Syntax error: TSLDictionary.AddObject: object with name 'A' already exists"},
      {"[D /b 1 /a 2 /B 3 /A 4 ]",
       "![string, 1] Syntax error: TSLDictionary.AddObject: object with name 'B' already exists"},
      {"[R [D /x 1 ] ]", "![string, 1] Syntax error: illegal number of objects (1) in record "},
      {"[R ]", "![string, 1] Syntax error: illegal number of objects (0) in record "},
      {"[R [D /x 1 ] [A 2 ] 3 ]",
       "![string, 1] Syntax error: illegal number of objects (3) in record "},
      {"[R [D /x 1 ] [A 2 3 ] ]",
       "![string, 1] Syntax error: illegal number of values (2) for 1 names in record "},
      {"[R [D /x 1 /y 2 ] [A ] ]",
       "![string, 1] Syntax error: illegal number of values (0) for 2 names in record "},
      {"[R 1 2 ]", "![string, 1] Syntax error: Invalid class typecast"},
  };
  // Streaming the input after each check makes a mismatch name its case. In '[A @5 ]' one
  // composite exists, so the bound reported is 2. An index too large for 64 bits is reported
  // clamped to the largest int64, against a bound of 1 with no composite.
  for (const auto& [text, expected] : cases) EXPECT_EQ(Reencode(text), expected) << text;
  // The length 9 is passed explicitly because the literal holds a NUL that would otherwise end it;
  // \000 takes three octal digits, so the 2 stays its own character.
  EXPECT_EQ(Reencode(std::string("[A 1\0002 ]", 9)), "[A 1 2 ] ");  // NUL is a blank
}

TEST_F(Syntax, DecodedScalarsHoldTheRightValues) {
  TSLObjectText codec;
  // Escapes decode as follows: @' is a quote, @l a line feed, @n a carriage return, and @ with two
  // hex digits is that byte, so @00 gives a NUL.
  EXPECT_EQ(static_cast<TSLString*>(codec.StrToObj("'it@'s'").Get())->GetText(), "it's");
  EXPECT_EQ(static_cast<TSLString*>(codec.StrToObj("'a@lb@nc'").Get())->GetText(), "a\nb\rc");
  EXPECT_EQ(static_cast<TSLString*>(codec.StrToObj("'@00'").Get())->GetText(), std::string(1, '\0'));
  // Without a slash the name is executable, and the trailing dot stays part of it, even though the
  // encoder refuses 'a.' as an ident.
  TRef<TSLObject> name = codec.StrToObj("a. ");
  EXPECT_EQ(static_cast<TSLIdent*>(name.Get())->GetName(), "a.");  // the dot stays
  EXPECT_TRUE(name->GetExecutable());
  EXPECT_FALSE(codec.StrToObj("/a").Get()->GetExecutable());
  // A decimal point alone is what selects TSLDouble over TSLLongint.
  EXPECT_STREQ(codec.StrToObj("2.0")->ClassName(), "TSLDouble");
  EXPECT_STREQ(codec.StrToObj("2")->ClassName(), "TSLLongint");

  // A stack text lists the top first.
  TRef<TSLObject> stack = codec.StrToObj("[S 1 2 3 ]");
  EXPECT_EQ(static_cast<TSLStack*>(stack.Get())->GetInt64AtIndex(0), 1);

  // Shared composites stay shared.
  TRef<TSLObject> shared = codec.StrToObj("[A [A 1 ] @2 ]");
  auto* array = static_cast<TSLArray*>(shared.Get());
  // Equal pointers show that @2 resolved to the inner array itself, composite 2 in reading order,
  // and not to a copy.
  EXPECT_EQ(array->GetObjAtIndex(0), array->GetObjAtIndex(1));
}

TEST_F(Syntax, SharedAndCyclicGraphsRoundTrip) {
  TRef<TSLDictionary> root = MakeRef<TSLDictionary>();
  TRef<TSLArray> shared = MakeRef<TSLArray>();
  shared->SetStrAtIndex(0, "s");
  root->SetObjWithName("First", shared.Get());
  root->SetObjWithName("Second", shared.Get());
  root->SetObjWithName("Self", root.Get());
  // The encoder numbers composites as it first writes them, root @1 and the shared array @2. The
  // second use and the self-reference therefore become back-references instead of endless nesting.
  const std::string text = ObjToStr(root.Get());
  EXPECT_EQ(text, "[D /First [A 's' ] /Second @2 /Self @1 ] ");

  TRef<TSLObject> back = StrToObj(text);
  auto* dict = static_cast<TSLDictionary*>(back.Get());
  // The lookup by 'second' finds 'Second' because dictionary names match without regard to case.
  EXPECT_EQ(dict->GetObjWithName("First"), dict->GetObjWithName("second"));
  EXPECT_EQ(dict->GetObjWithName("Self"), dict);
  EXPECT_EQ(ObjToStr(dict), text);
  // Both dictionaries contain themselves through Self, so they are cleared to break those cycles
  // before the test ends.
  root->Clear();
  dict->Clear();
}

TEST_F(Syntax, EachCallReadsOneRootValueWithFreshReferences) {
  TSLStreamDecoder decoder;
  decoder.RegisterStandardSyntax();
  TRef<TSLStringStream> stream = MakeRef<TSLStringStream>();
  stream->LoadText("[A:list 1 2 ] @1 % end\n");
  TSLLookaheadStream input(stream.Get());
  TRef<TSLObject> first = decoder.DecodeObject(input, false);
  EXPECT_EQ(ObjToStr(first.Get()), "[A:list 1 2 ] ");
  // The text '[A:list 1 2 ]' is 13 bytes long, so the stream stops right after the first root's
  // closing bracket.
  EXPECT_EQ(stream->GetPosition(), 13);  // the rest is left for the next call
  // Back-reference numbers start afresh with each root value, so @1 in the second root has no
  // composite to point at, and zero composites give the bound 1.
  EXPECT_EQ(FailureOf([&] { decoder.DecodeObject(input, false); }),
            "[string, 1] Syntax error: pointer index (1) is out of bounds (1)");
  // Reaching the end with nothing but blanks and a comment yields a null value, not a failure.
  EXPECT_FALSE(decoder.DecodeObject(input, false));  // only a comment remains
}

TEST_F(Syntax, DebugPositionsAndLines) {
  TSLObjectText codec;
  TRef<TSLObject> value = codec.StrToObj("[A 12 'x'\r\n /n\r\r'a\nb' c ]", true);
  auto* array = static_cast<TSLArray*>(value.Get());
  struct Expected {
    TSLObject* obj;
    int32_t pos, length, line;
  } cases[] = {
      {array, 0, 2, 1},
      {array->GetObjAtIndex(0), 3, 2, 1},
      {array->GetObjAtIndex(1), 6, 3, 1},
      {array->GetObjAtIndex(2), 12, 2, 2},
      {array->GetObjAtIndex(3), 16, 5, 4},
      {array->GetObjAtIndex(4), 22, 1, 5},
  };
  for (const Expected& e : cases) {
    ASSERT_NE(e.obj->GetDbgInfo(), nullptr);
    EXPECT_EQ(e.obj->GetDbgInfo()->GetTokPos(), e.pos) << e.pos;
    EXPECT_EQ(e.obj->GetDbgInfo()->GetTokLength(), e.length) << e.pos;
    EXPECT_EQ(e.obj->GetDbgInfo()->GetTokLine(), e.line) << e.pos;
    EXPECT_FALSE(e.obj->GetDbgInfo()->GetBreakpoint());
  }
  // Without the second argument no debug information is attached at all.
  EXPECT_EQ(codec.StrToObj("[A 1 ]")->GetDbgInfo(), nullptr);

  // Dictionary key failures name the key's place when positions are kept.
  EXPECT_EQ(FailureOf([&] { codec.StrToObj("[D\n 1 2 ]", true); }),
            "[string, 2] Syntax error: illegal key (TSLLongint) in dictionary at line 2 and index 4");
  // The index is the key's byte offset: in '[D /a 1 b 2 ]' the executable b sits at offset 8.
  EXPECT_EQ(FailureOf([&] { codec.StrToObj("[D /a 1 b 2 ]", true); }),
            "[string, 1] Syntax error: executable key 'b' in dictionary at line 1 and index 8");
  EXPECT_EQ(FailureOf([&] { codec.StrToObj("[D\n/a 1 /b ]", true); }),
            "[string, 2] Syntax error: odd number of objects in dictionary starting at line 2 ");
  EXPECT_EQ(FailureOf([&] { codec.StrToObj("\r[R [D ] [A ] 1\r]", true); }),
            "[string, 3] Syntax error: illegal number of objects (3) in record starting at line 2 ");
}

TEST_F(Syntax, ErrorPrefixNamesTheRegisteredSource) {
  struct TLookup : TSourceNameLookup {
    std::string SourceName(uint16_t id) override {
      // Only id 3 has a name; any other id gets an empty one.
      return id == 3 ? "Archives\\Config\\Halvic.ini" : std::string();
    }
  } lookup;
  TSLStreamDecoder decoder;
  decoder.RegisterStandardSyntax();
  decoder.SetSourceNameLookup(&lookup);
  TRef<TSLStringStream> stream = MakeRef<TSLStringStream>();
  TSLLookaheadStream input(stream.Get());
  // For id 3 the prefix shows just the part after the last backslash, and id 4's empty name falls
  // back to 'string'.
  for (auto [id, prefix] : {std::pair{3, "[Halvic.ini, 2]"}, {4, "[string, 2]"}}) {
    stream->LoadText("[A\n#5 ]");
    stream->SetStorageID(static_cast<uint16_t>(id));
    input.SetStream(stream.Get());
    EXPECT_EQ(FailureOf([&] { decoder.DecodeObject(input, true); }),
              std::string(prefix) + " Syntax error: invalid boolean '#5'");
  }
  // The comma operator reloads the text and rebinds the lookahead before decoding, all within one
  // initializer.
  TRef<TSLObject> value = (stream->LoadText("7"), input.SetStream(stream.Get()),
                           decoder.DecodeObject(input, true));
  // The storage id is still the 4 set on the last pass of the loop, and the decoded value carries
  // it in its debug information.
  EXPECT_EQ(value->GetDbgInfo()->GetStorageID(), 3 + 1);
}

TEST_F(Syntax, AFailedDecodeLeavesNoValueBehind) {
  // The fixture checks that every value made here is freed, cycles included.
  const char* texts[] = {"[D /a [A:x 1 @x ] /b #7 ]", "[A:y [R [D /k @y ] [A 1 ] ] @y",
                         "[D /s [S:z @z ] 1 ]"};
  // Each text builds a composite that refers to itself before it fails, through an invalid
  // boolean, a missing closing bracket or a dictionary with an odd count, so no value comes back.
  for (const char* text : texts) EXPECT_NE(Reencode(text)[0], '[') << text;
}

// Found by fuzzing: a record with values after its two parts read as if they were not there,
// and the self-referencing array among them was never freed.
TEST_F(Syntax, ARecordWithStrayValuesFailsAndLeavesNothingBehind) {
  static const char kText[] =
      "[S\"1 2\0003[R [D:Aoint /x 0 /y 2 ] [A 8 4 ] N10__cxt/x 1 /y 2  /DeviceTy[A:x 1 @x ] ]\n"
      "  /COMM_cxt /x 1 /y 2 ] [A NeviceTy[A:x 1 @x UN] ]\n  /C";
  // Subtracting one from sizeof drops only the terminating NUL and keeps the one embedded after
  // '2', which a plain string constructor would stop at.
  const std::string text(kText, sizeof kText - 1);
  // The failure must match with and without debug information, apart from the starting-line suffix
  // that only debug mode adds.
  for (bool withDebugInfo : {false, true}) {
    TSLObjectText codec;
    EXPECT_EQ(FailureOf([&] { codec.StrToObj(text, withDebugInfo); }),
              std::string("[string, 1] Syntax error: illegal number of objects (9) in record ") +
                  (withDebugInfo ? "starting at line 1 " : ""));
  }
  // The fixture checks that every value the decoder made is gone.
}

// A composite class that keeps only its first child, as a careless plug-in class might.
class TKeepFirst : public TSLArray {
public:
  const char* ClassName() const override { return "TKeepFirst"; }
  TSLComposite* CreateEmpty() const override { return NewObj<TKeepFirst>(); }
  // Every child but the first is dropped here, leaving the decoder to free whatever the result
  // does not reach.
  void InitFromCompData(TSLCompData& children) override {
    if (children.GetCount() > 0) Append(children.GetObjAt(0));
  }
  // The type letter matches the 'K' this class is registered under below, so its values encode as
  // '[K ... ]'.
  char GetTypeChar() const override { return 'K'; }
};

TEST_F(Syntax, CompositesAChildLeftOutAreFreedUnlessTheResultReachesThem) {
  // In the third case, K drops x, yet @x in the outer array reaches it, so x survives. It
  // re-encodes as composite 3, after the outer array (1) and K (2). In the other cases the dropped
  // composites stay unreachable, including those that refer back to the result or to a kept child.
  struct Case {
    const char* text;
    const char* encoded;
    const char* what;
  } cases[] = {
      {"[K 1 [A:x 1 @x ] ]", "[K 1 ] ", "a cycle left out"},
      {"[K 1 [A:x [A:y @x ] ] ]", "[K 1 ] ", "a cycle of two left out"},
      {"[A [K 1 [A:x 2 @x ] ] @x ]", "[A [K 1 ] [A:x 2 @3 ] ] ", "left out but reached later"},
      {"[A:r [K 1 [A @r ] ] ]", "[A:r [K 1 ] ] ", "left out, referring to the result"},
      {"[K [A:y 5 ] [A:x @y @x ] ]", "[K [A:y 5 ] ] ", "left out, referring to a kept one"},
  };
  for (const Case& c : cases) {
    TSLStreamDecoder decoder;
    decoder.RegisterStandardSyntax();
    // Each case uses a fresh decoder, since registering a letter a second time fails, as the next
    // test shows.
    decoder.RegisterComposite('K', NewObj<TKeepFirst>());
    TRef<TSLStringStream> stream = MakeRef<TSLStringStream>();
    stream->LoadText(c.text);
    TSLLookaheadStream input(stream.Get());
    TRef<TSLObject> value = decoder.DecodeObject(input, false);
    EXPECT_EQ(ObjToStr(value.Get()), c.encoded) << c.what;
    // The third case's kept array refers to itself, so its cycle is broken before value goes out
    // of scope.
    BreakCycles(value.Get());
  }
  // The fixture checks that nothing outlives the cases.
}

TEST_F(Syntax, CompositeRegistrationIsChecked) {
  TSLStreamDecoder decoder;
  decoder.RegisterStandardSyntax();
  EXPECT_EQ(FailureOf([&] { decoder.RegisterComposite('A', NewObj<TSLArray>()); }),
            "Internal error: composite of type 'A' is already registered");
  // A lowercase letter is refused as a type letter before any duplicate check could apply.
  EXPECT_EQ(FailureOf([&] { decoder.RegisterComposite('a', NewObj<TSLArray>()); }),
            "Internal error: illegal composite type 'a'");
}

TEST_F(Syntax, EncoderOutput) {
  auto D = [](double v) { return ObjToStr(MakeRef<TSLDouble>(v).Get()); };
  // Whole values keep '.0' so that they read back as TSLDouble. From 1E18 up, and for tiny
  // magnitudes such as 1E-20, the exponent form is used. Fractions are rounded to 15 significant
  // digits, so 1/3 gives 0.333333333333333, and -0.0 is written without its sign.
  const std::pair<double, const char*> floats[] = {
      {0.5, "0.5 "},     {1.0, "1.0 "},          {-3.0, "-3.0 "},  {1e18, "1E18 "},
      {1e20, "1E20 "},   {1e-20, "1E-20 "},      {1e-4, "0.0001 "}, {2.5e-7, "0.00000025 "},
      {0.0, "0.0 "},     {123456.789, "123456.789 "}, {1.0 / 3, "0.333333333333333 "},
      {2.0 / 3, "0.666666666666667 "}, {0.05, "0.05 "}, {-1234.5, "-1234.5 "},
      {1.5e17, "150000000000000000.0 "}, {0.1, "0.1 "}, {-0.0, "0.0 "}};
  for (auto [value, text] : floats) EXPECT_EQ(D(value), text) << value;
  EXPECT_EQ(ObjToStr(MakeRef<TSLLongint>(5).Get()), "5 ");
  EXPECT_EQ(ObjToStr(MakeRef<TSLString>("\r\n").Get()), "'@n@l' ");
  EXPECT_EQ(ObjToStr(nullptr), "@0 ");
  // The syntax has no text for them: failing beats writing a name that reads back as one.
  EXPECT_EQ(FailureOf([&] { D(std::numeric_limits<double>::infinity()); }),
            "TSLStreamEncoder.WriteDouble: the number INF cannot be written");

  // An ident may not be empty, contain a blank, start with a digit, end with a dot, hold two dots
  // in a row or have a digit right after a dot; a namespace colon before the dotted parts is
  // allowed.
  const std::pair<const char*, bool> names[] = {{"a b", false}, {"", false}, {"1a", false},
                                                {"a.", false},  {"a..b", false}, {"a:b.c", true},
                                                {"_x9", true},  {"a.1", false}};
  for (auto [name, valid] : names) {
    TRef<TSLIdent> ident = MakeRef<TSLIdent>(name, true);
    EXPECT_EQ(FailureOf([&] { ObjToStr(ident.Get()); }),
              valid ? "<no failure>"
                    : std::string("TSLStreamEncoder.CheckIdent: illegal ident '") + name + "'");
  }
  // An object's own name is checked as an ident too, since it is written after the type letter, as
  // in '[A:x'.
  TRef<TSLArray> named = MakeRef<TSLArray>();
  named->SetName("bad name");
  EXPECT_EQ(FailureOf([&] { ObjToStr(named.Get()); }),
            "TSLStreamEncoder.CheckIdent: illegal ident 'bad name'");
}

// Names and strings are copied and checked several bytes at a time: a byte that needs care is
// found at every position of every length, the last partial group included.
TEST_F(Syntax, NamesAndStringsAreCheckedAtEveryPosition) {
  struct Case {
    const char* what;
    char byte;
    bool validInName;  // inside a name (not first, not last)
  };
  const Case cases[] = {
      {"plain letter", 'q', true},       {"digit", '7', true},
      {"underscore", '_', true},         {"blank", ' ', false},
      {"quote", '\'', false},           {"at sign", '@', false},
      {"line feed", '\n', false},        {"carriage return", '\r', false},
      {"high byte", '\xC3', false},      {"byte below 'a'", '`', false},
      {"byte above 'z'", '{', false},    {"byte below '0'", '/', false},
      {"byte above '9'", ';', false},    {"byte above 'Z'", '[', false},
      {"DEL", '\x7F', false},            {"NUL", '\0', false},
  };
  // Builds the expected string text. A quote, @ and the two line ends each get an @ in front, with
  // a line feed written as l and a carriage return as n. Any other byte, NUL and high bytes
  // included, is copied unchanged.
  auto escaped = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || c == '@' || c == '\n' || c == '\r') out += '@';
      out += c == '\n' ? 'l' : c == '\r' ? 'n' : c;
    }
    return out + "' ";
  };
  for (const Case& c : cases) {
    // Up to two whole groups of 16 and a partial one.
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        // The filler is valid throughout and starts with a letter, so the inserted byte alone
        // decides whether the name is valid.
        for (size_t i = 0; i < length; ++i) text[i] = "Abz09_Zy"[i % 8];
        text[at] = c.byte;
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at) + " of " +
                     std::to_string(length));
        TRef<TSLString> string = MakeRef<TSLString>(text);
        const std::string encoded = ObjToStr(string.Get());
        EXPECT_EQ(encoded, escaped(text));
        TRef<TSLObject> back = StrToObj(encoded);
        EXPECT_TRUE(back->IsEqual(string.Get()));

        TRef<TSLIdent> ident = MakeRef<TSLIdent>(text, false);
        const bool valid = TSLStreamEncoder::IsValidIdent(text);
        // A digit is the one listed byte that is fine inside a name but not at its start, so '7'
        // at position 0 is invalid at any length.
        EXPECT_EQ(valid, c.validInName && !(at == 0 && c.byte >= '0' && c.byte <= '9'));
        // The inner check compares the text when encoding succeeds, while FailureOf checks that
        // encoding fails exactly when IsValidIdent says so; the ident is not executable, hence the
        // leading slash.
        EXPECT_EQ(FailureOf([&] { EXPECT_EQ(ObjToStr(ident.Get()), "/" + text + " "); }),
                  valid ? "<no failure>"
                        : "TSLStreamEncoder.CheckIdent: illegal ident '" + text + "'");
      }
    }
  }
}

TEST_F(Syntax, LargeValuesEncodeAlikeToStringsAndStreams) {
  TRef<TSLArray> big = MakeRef<TSLArray>();
  // Each element encodes to about 16 bytes, such as 'element 12345' with quotes and a blank, so
  // 50000 of them pass 500000 bytes.
  for (int i = 0; i < 50000; ++i) big->SetStrAtIndex(i, "element " + std::to_string(i));
  const std::string text = ObjToStr(big.Get());
  TRef<TSLStringStream> stream = MakeRef<TSLStringStream>();
  stream->Rewrite();
  TSLStreamEncoder encoder;
  encoder.EncodeObject(*stream, big.Get());
  // Encoding into a stream and into a string must give the same bytes.
  EXPECT_EQ(stream->GetText(), text);
  EXPECT_GT(text.size(), 500000u);
  TRef<TSLObject> back = StrToObj(text);
  EXPECT_TRUE(back->IsEqual(big.Get()));
}

// One codec in turn encodes large texts (handed over as its buffer, the next one's buffer made
// the last one's size at once) and small ones (kept in its buffer): each text is what a fresh
// encoder writes.
TEST_F(Syntax, OneCodecEncodesLargeAndSmallTextsAlike) {
  auto array = [](int count, const std::string& prefix) {
    TRef<TSLArray> value = MakeRef<TSLArray>();
    for (int i = 0; i < count; ++i) value->SetStrAtIndex(i, prefix + std::to_string(i));
    return value;
  };
  struct Case {
    const char* what;
    TRef<TSLArray> value;
  };
  // The order of the cases matters. Each one runs on the same codec after the one before, so the
  // text sizes grow, shrink and grow again.
  const Case cases[] = {
      {"large", array(20000, "element ")},
      {"the same again", array(20000, "element ")},
      {"small after large", array(3, "x")},
      {"a little larger than the last large one", array(21000, "element ")},
      {"far larger", array(90000, "a longer element ")},
      {"just past the flush size", array(6000, "element ")},
      {"small again", array(1, "")},
      {"large again", array(20000, "element ")},
  };
  TSLObjectText codec;
  for (const Case& c : cases) {
    const std::string text = codec.ObjToStr(c.value.Get());
    // The free ObjToStr serves as the fresh-encoder reference that the reused codec's output must
    // equal.
    EXPECT_EQ(text, ObjToStr(c.value.Get())) << c.what;
    TRef<TSLObject> back = StrToObj(text);
    EXPECT_TRUE(back->IsEqual(c.value.Get())) << c.what;
  }
}

// Values come from free lists that hand out the block freed last first. A decoded text freed in
// the reverse of the order it was made in leaves its blocks to the next text in their old order,
// so that text lies in memory in reading order (walking a scattered one is far slower): the
// same text decoded again takes exactly the same places.
TEST_F(Syntax, AFreedTextLeavesItsPlacesInReadingOrder) {
  if (kPlainHeap) GTEST_SKIP() << "values come from the general heap in sanitizer builds";
  // Lists the value addresses depth first in reading order. Children are pushed last to first so
  // that index 0 is taken next, and null elements are skipped.
  auto places = [](TSLObject* root) {
    std::vector<const void*> all;
    std::vector<TSLObject*> todo{root};
    while (!todo.empty()) {
      TSLObject* value = todo.back();
      todo.pop_back();
      all.push_back(value);
      if (auto* collection = dynamic_cast<TSLCollection*>(value))
        for (int32_t i = collection->GetCount(); i-- > 0;)
          if (TSLObject* element = collection->GetObjAtIndex(i)) todo.push_back(element);
    }
    return all;
  };
  const char* const text = "[D /a [A 1 'x' [D /k 2 /l @0 ] ] /b 2.5 /c #1 /d [A ] ] ";
  TSLObjectText codec;
  codec.StrToObj(text);  // the decoder keeps names for the next text
  // The value decoded here is freed at the end of this statement, handing its blocks back before
  // the next decode takes them; only the addresses are kept.
  std::vector<const void*> first = places(codec.StrToObj(text).Get());
  TRef<TSLObject> again = codec.StrToObj(text);
  EXPECT_EQ(places(again.Get()), first);
  // Nine values are counted: the root, the /a and /d arrays, the inner dictionary, and 1, 'x', 2,
  // 2.5 and #1. The nil at /l is not counted.
  EXPECT_EQ(first.size(), 9u);
}

TEST_F(Syntax, FloatsKeepThePatternWhileFifteenDecimalsHoldThem) {
  struct Case {
    double value;
    const char* text;
    const char* what;
  } cases[] = {
      {0.000001, "0.000001 ", "small number within the decimals"},
      {0.0001, "0.0001 ", "small number within the decimals"},
      {0.000012345678901, "0.000012345678901 ", "digits up to the 15th decimal"},
      {1e-15, "0.000000000000001 ", "one digit at the 15th decimal"},
      {1.5e-16, "1.5E-16 ", "fifteen decimals would write 0.0"},
      {5e-16, "5E-16 ", "fifteen decimals would round it to 1E-15 or 0"},
      {1.5e-15, "1.5E-15 ", "second digit past the 15th decimal"},
      {1.2345678901234e-6, "1.2345678901234E-6 ", "fifteen decimals would drop four digits"},
      {0.0000393700787401575, "3.93700787401575E-5 ",
       "a unit scale (inch per micrometre): fifteen decimals would keep ten of its digits"},
      {0.0012345678901234567, "0.00123456789012346 ",
       "digits past the 15th decimal, general format is fixed at this size"},
      {123.456, "123.456 ", "ordinary number"},
      {1e17, "100000000000000000.0 ", "largest power of ten below the limit"},
      {1e18, "1E18 ", "the limit: general format"},
      {-0.000001, "-0.000001 ", "negative small number"},
      {-1.5e-16, "-1.5E-16 ", "negative number fifteen decimals lose"},
      {-123.456, "-123.456 ", "negative ordinary number"},
      {-1e18, "-1E18 ", "negative at the limit"},
      {0.1234567890123456, "0.123456789012346 ", "rounds at the 15th decimal"},
      {0.9999999999999999, "1.0 ", "rounds up to the next integer"},
      {1.0000000000000002, "1.0 ", "rounds down at the 15th decimal"},
      {0.0999999999999999999, "0.1 ", "rounds up past 0.1"},
  };
  for (const Case& c : cases) {
    const std::string text = ObjToStr(MakeRef<TSLDouble>(c.value).Get());
    EXPECT_EQ(text, c.text) << c.what;
    // Whatever the form, the text reads back as the number at 15 significant digits.
    TRef<TSLObject> back = StrToObj(text);
    // Comparing at 15 significant digits accepts texts such as '1.0' for 0.9999999999999999, which
    // differ in the last binary digits but agree there.
    EXPECT_EQ(FormatFloatGeneral(static_cast<TSLDouble*>(back.Get())->GetDouble(), 15),
              FormatFloatGeneral(c.value, 15))
        << c.what;
  }
}

// Numbers with short decimal texts take a shortcut in the encoder; its text must be the one the
// pattern gives: the shortest text that reads back (below 0.1: rounded to 15 decimals).
TEST_F(Syntax, ShortDecimalsEncodeAsThePatternGivesThem) {
  // Below 0.1 the expected text comes from FormatFloatFixed. Otherwise it is the shortest fixed
  // text that to_chars gives for reading back exactly, with '.0' added when it has no point.
  auto expected = [](double v) {
    if (std::fabs(v) < 0.1) return FormatFloatFixed(v, 1, 15) + " ";
    char buf[64];
    std::string text(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text + " ";
  };
  auto check = [&](double v) {
    const double magnitude = std::fabs(v);
    // At 1E18 and above the encoder writes the exponent form, which this pattern does not
    // describe.
    if (magnitude >= 1e18) return;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    // Only numbers whose shortest text has at most 15 significant digits are written so.
    if (sci.find('e') > 16 + (v < 0) && magnitude >= 0.1) return;
    EXPECT_EQ(ObjToStr(MakeRef<TSLDouble>(v).Get()), expected(v)) << sci;
  };
  const double scales[] = {1, 2, 64, 1024, 10, 1000, 1e6, 1e9, 1e12};
  const int64_t numerators[] = {1, 3, 7, 99, 125, 1001, 123456789, 999999999999, 4503599627370,
                                -5, -1234578125, 100000, 2251799813685247, 1000000000000000};
  for (double scale : scales)
    for (int64_t k : numerators) check(static_cast<double>(k) / scale);
  // Where the number of decimals tried changes: at powers of two, and at and beside 2^51 / 10^d.
  for (int e = -4; e <= 52; ++e) {
    const double power = std::ldexp(1.0, e);
    for (double v : {power, std::nextafter(power, 0.0), power * 1.25, power * 1.75}) check(v);
  }
  for (int d = 0; d <= 15; ++d) {
    // For each d this tries 2^51 / 10^d, its neighbours one step either side, and the values
    // rounded to three decimals and to a whole number.
    const double limit = 2251799813685248.0 / std::pow(10.0, d);
    for (double v : {limit, std::nextafter(limit, 0.0), std::nextafter(limit, 1e300),
                     std::round(limit * 1000) / 1000, std::floor(limit)})
      check(v);
  }
}

TEST_F(Syntax, EncodedDoublesReadBackExactly) {
  const double values[] = {1e-20, -7.25e-9, 3.14159265358979, 1e17, 9.999e17, 1.5e300, 0.1,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min()};
  for (double v : values) {
    TRef<TSLObject> back = StrToObj(ObjToStr(MakeRef<TSLDouble>(v).Get()));
    // The tolerance is relative to the value. For denorm_min the product underflows to zero, so
    // that value must come back exactly.
    EXPECT_NEAR(static_cast<TSLDouble*>(back.Get())->GetDouble(), v, std::abs(v) * 1e-14) << v;
  }
}


// A stream over a text that hands it out in windows of a fixed size, or (size 0) byte by byte.
class TWindowedStream : public TSLCharStream {
public:
  TWindowedStream(std::string text, size_t window) : text_(std::move(text)), window_(window) {}
  // Open restarts at the first byte; its argument is not used.
  void Open(int32_t) override { position_ = 0; }
  void Rewrite() override {}
  void Close() override {}
  int64_t GetPosition() override { return static_cast<int64_t>(position_); }
  // Reading past the end throws, so any overrun by the reader shows up as a failure in the output.
  uint8_t ReadChar() override {
    if (position_ >= text_.size()) throw EError("past the end");
    return static_cast<uint8_t>(text_[position_++]);
  }
  void WriteChar(uint8_t) override {}
  void Seek(int64_t position) override { position_ = static_cast<size_t>(position); }
  bool Eof() override { return position_ >= text_.size(); }
  // The window starts at the current position, and substr shortens the last one to the bytes left.
  // Size 0 and the end of the text give an empty view.
  std::string_view ReadWindow() override {
    if (window_ == 0 || position_ >= text_.size()) return {};
    return std::string_view(text_).substr(position_, window_);
  }
  // Bytes taken from the window are skipped by moving the position, as the same number of ReadChar
  // calls would.
  void ConsumeWindow(size_t count) override { position_ += count; }

private:
  std::string text_;
  size_t window_;
  size_t position_ = 0;
};

// The encoding of `value` or "!" + the failure; then the value's cycles are broken.
std::string Reencode(TSLObject* value) {
  std::string out;
  try {
    out = ObjToStr(value);
  } catch (const EError& e) {
    // The trailing blank matches the blank that ends each encoded value, so the parts of
    // ReadRoots' output stay separated.
    out = "!" + e.Message() + " ";
  }
  // Cycles are broken after a failed encoding as well.
  BreakCycles(value);
  return out;
}

// Every root value of `text` read through windows of `window` bytes: each one's encoding, the
// position and line of every value kept with it, and the failure that ends the reading.
std::string ReadRoots(const std::string& text, size_t window) {
  TSLObjectText codec;
  TRef<TWindowedStream> stream = MakeRef<TWindowedStream>(text, window);
  TSLLookaheadStream input(stream.Get());
  std::string out;
  // At most eight roots are read, and a null result ends the loop sooner.
  for (int root = 0; root < 8; ++root) {
    try {
      // Odd-numbered roots keep debug positions and even ones do not, so both modes meet each
      // window size.
      TRef<TSLObject> value = codec.Decoder().DecodeObject(input, root % 2 == 1);
      if (!value) break;
      std::string positions;
      std::vector<TSLObject*> all{value.Get()};
      if (auto* collection = dynamic_cast<TSLCollection*>(value.Get()))
        collection->ForEach([&](const TForEachInfo& info, bool&) { all.push_back(info.Obj); },
                            false);
      // Null children have no entry; each value with debug information adds its position, length
      // and line.
      for (TSLObject* obj : all)
        if (TElmDbgInfo* info = obj ? obj->GetDbgInfo() : nullptr)
          positions += StrFormat("<%d,%d,%d>", info->GetTokPos(), info->GetTokLength(),
                                 info->GetTokLine());
      out += Reencode(value.Get()) + positions;
      // The position and line after each root show where the input was left, which must also match
      // across window sizes.
      out += StrFormat("|%d:%d| ", input.GetPosition(), input.GetLine());
    } catch (const EError& e) {
      // A failure ends the reading, with its message placed after the roots read before it.
      return out + "!" + e.Message();
    }
  }
  return out;
}

// Common tokens are read straight from the stream's window when they lie wholly inside it, and
// by the scanners otherwise; either way gives the same values, positions, lines and failures.
TEST_F(Syntax, TokensReadAlikeInWindowsOfAnySize) {
  // The texts put long names, strings and numbers of many digit counts across window edges, and
  // also cover the three kinds of line end and failures near the end of the text.
  const char* texts[] = {
      "[D /Devices [A [D /Index 0 /Label 'motor stage' /Value 532.89 ] ] /Version '1.4.2' ] ",
      "[A -0.0 +5 -12 007 1. 2.50 123456789012345678 1234567890123456789 ] ",
      "[A 0.1234567890123456 123456.7890123456 99999999999999999999 ] ",
      "[A 12.5e3 1E2 $1F + 5 - 1e 1.5e 12abc 1.5.3 ] ",
      "[A 1.7976931348623157e308 0.000000000000000000000001 ] ",
      "[A:x 1 @x @1 @0 @12345678901234567890 ] ",
      "[A:name1 [B:blk x.y ns:a.b /k.l a. b ] @name1 @blk ] ",
      "/a.b.c /a. 1 ",
      "/a.1 ",
      "[A\r1 ] [A\n2 ] [A\r\n3 ] [A:x\n] ",
      "[A]\n[A ]",
      "[A #0 #1 #2 ] ",
      "[A 'x\ry' 'a\nb' 'it@'s' '@41' '' 'plain text' ]\r\n",
      "'unterminated ",
      "[D /b 1 /a 2 ] [D /a 1 /A 2 ] ",
      "[A 1 ] ] ",
      "\t[A\b 1\b2 ]  % comment\r\n [S 1 2 ] % last",
      "[A @ ] ",
      "[a ] ",
      "[A:1 ] ",
      "#",
      "[A 1\n2\r\n3\r4 ] !",
      "[D /ParameterNameOfMoreThan32Characters_x 'a text of more than thirty-two bytes' "
      "/a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q 'x' /AbcdefghijklmnoP 'sixteen bytes ok' ] ",
      "[A ns:dict.keyWithAVeryLongName.tail long_name_with_a_separator_at_its_end. "
      "'a long text with @' after sixteen bytes' 'a long text with a line\nend in it' ] ",
      "[D /ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz_0123456789 1 ] ",
      "[A 1234567 12345678 123456789 1234567890123456 12345678901234567 -8.12345678 "
      "+87654321.5 00000000000000000009 12345678.87654321 9999999999.99999 ] ",
      "[A 12345678\xB9 1234567: 87654321/ ] ",
  };
  for (const char* text : texts) {
    // A window one byte longer than the text holds all of it at once, giving the result the other
    // sizes are compared with.
    const std::string whole = ReadRoots(text, std::string_view(text).size() + 1);
    // Size 0 reads byte by byte, and the other sizes cut tokens at different places, including on
    // and just past multiples of 16.
    for (size_t window : {0, 1, 2, 3, 5, 8, 13, 16, 17, 33})
      EXPECT_EQ(ReadRoots(text, window), whole) << text << " in windows of " << window;
  }
}

}  // namespace
}  // namespace tolvek
