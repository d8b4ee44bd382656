// Words, tabs and line breaks laid out in text boxes, measured on a canvas of fixed metrics.
#include <gtest/gtest.h>

#include "fake_canvas.h"
#include "plot/pl_document.h"
#include "plot/pl_error.h"
#include "plot/pl_text.h"

namespace tolvek {
namespace {

using test::TUnitContext;

// Records each token the splitter emits as one string: a word in brackets, T for a tab and B for a
// line break, so "a\\tb" comes out as "[a]T[b]".
class TTokens : public TPLTextSink {
public:
  std::string out;
  void Word(std::string word) override { out += "[" + word + "]"; }
  void Tab() override { out += "T"; }
  void LineBreak() override { out += "B"; }
};

// In these literals a doubled backslash is one backslash in the text, so it starts an escape for
// SplitText, while "\t" and "\r" are real TAB and CR characters.
TEST(PlotSplitText, WordsTabsBreaksAndEscapes) {
  struct Case {
    const char* what;
    const char* text;
    const char* tokens;
  } cases[] = {
      {"several blanks act as one", "a  b", "[a][b]"},
      {"escaped blank stays in the word", "a\\_b", "[a b]"},
      {"escaped n breaks the line", "a\\nb", "[a]B[b]"},
      {"unknown escape drops its character", "a\\xb", "[ab]"},
      {"escaped backslash", "a\\\\b", "[a\\b]"},
      {"escaped t is a tab", "a\\tb", "[a]T[b]"},
      {"TAB character is a tab", "a\tb", "[a]T[b]"},
      {"CR character is a line break", "a\rb", "[a]B[b]"},
      {"leading and trailing blanks add nothing", "  a  ", "[a]"},
      {"backslash at the end is dropped", "ab\\", "[ab]"},
      {"empty text adds nothing", "", ""},
      {"tab between blanks", "a \t b", "[a]T[b]"},
  };
  for (const auto& c : cases) {
    TTokens sink;
    SplitText(c.text, sink);
    EXPECT_EQ(sink.out, c.tokens) << c.what;
  }
}

// A 600-character word comes back as one token followed by [y], so the splitter puts no length
// limit on a word.
TEST(PlotSplitText, LongWordIsKeptWhole) {
  std::string word(600, 'x');
  TTokens sink;
  SplitText(word + " y", sink);
  EXPECT_EQ(sink.out, "[" + word + "][y]");
}

// The expected positions show the rule: NextStop moves to the first stop strictly beyond the
// position, else to the next multiple of the default width (399 to 400, 400 to 800), and a default
// width of 0 leaves it where it is.
TEST(PlotTabList, NextStop) {
  struct Case {
    const char* what;
    std::vector<int> stops;
    int defaultWidth;
    int from;
    int to;
  } cases[] = {
      {"default width from 0", {}, 400, 0, 400},
      {"default width from a multiple", {}, 400, 400, 800},
      {"default width from between", {}, 400, 399, 400},
      {"stop beyond", {1000, 2000}, 400, 500, 1000},
      {"stop exactly there is passed over", {1000, 2000}, 400, 1000, 2000},
      {"beyond the last stop: default width", {1000, 2000}, 400, 2000, 2400},
      {"no default width: position stays", {1000}, 0, 1500, 1500},
  };
  for (const auto& c : cases) {
    TPLTabList tabs(c.defaultWidth);
    for (int s : c.stops) tabs.AddStop(s, 2);
    int position = c.from;
    // Starts at 9, which no case expects, so the check proves NextStop wrote the alignment: the
    // stop's 2 when a stop lies beyond `from`, otherwise 0.
    uint8_t alignment = 9;
    tabs.NextStop(position, alignment);
    EXPECT_EQ(position, c.to) << c.what;
    EXPECT_EQ(alignment, c.stops.empty() || c.from >= c.stops.back() ? 0 : 2) << c.what;
  }
}

// Stops added as 300 then 100 come back sorted, so index 0 is 100 and index 1 is 300 with
// alignment 1; indices 2 and -1 both throw.
TEST(PlotTabList, IndexBeyondTheCountFails) {
  TPLTabList tabs(0);
  tabs.AddStop(300, 1);
  tabs.AddStop(100, 0);
  EXPECT_EQ(tabs.Position(0), 100);
  EXPECT_EQ(tabs.Alignment(1), 1);
  try {
    tabs.Position(2);
    FAIL();
  } catch (const EPLError& e) {
    EXPECT_STREQ(e.what(), "TPLTabList.GetPosition: tabulator index error");
  }
  try {
    tabs.Alignment(-1);
    FAIL();
  } catch (const EPLError& e) {
    EXPECT_STREQ(e.what(), "TPLTabList.GetAlignment: tabulator index error");
  }
}

// A document with fonts 0 (size 200: characters 100 wide, ascent 150) and 1 (size 400), and a
// text box of the given inner size to lay out in it.
struct TBoxFixture {
  TUnitContext unit;
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  TPLRef<TPLTextBox> box = MakePL<TPLTextBox>();

  // Fonts go in at indices 0 and 1, and the context is given the document so words can find their
  // fonts by index.
  explicit TBoxFixture(int width, int height = 10000) {
    document->AddFont("Sans", 200, 0);
    document->AddFont("Sans", 400, 0);
    unit.context.SetDocument(document.Get());
    box->width = width;
    box->height = height;
  }
  // Renders the context first, then runs the measure pass over the box; the tests read positions
  // and sizes only after this.
  void Measure() {
    unit.context.Render();
    box->Process(TPLPass::ppMeasure, unit.context);
  }
  // Casts without a check, so `index` must name a word child, not a nested box.
  TPLText& Word(size_t index) { return *static_cast<TPLText*>(box->Children().At(index)); }
  // Position of the word with this text.
  TPLPoint At(const std::string& text) {
    // Returns the first word whose text matches; when none does it records a failure and returns a
    // default point, so the test goes on.
    for (size_t i = 0; i < box->Children().Count(); ++i) {
      auto* word = dynamic_cast<TPLText*>(box->Children().At(i));
      if (word && word->text == text) return {word->x, word->y};
    }
    ADD_FAILURE() << "no word " << text;
    return {};
  }
};

// Font 0 (size 200) makes each character 100 wide, so "ab" is 200 wide with a trailing blank of
// one character, 100; font 1 doubles width and ascent.
TEST(PlotTextBox, WordsMeasureInTheirFont) {
  TBoxFixture f(10000);
  f.box->AddText("ab");
  f.box->fontIndex = 1;
  f.box->AddText("ab");
  f.Measure();
  EXPECT_EQ(f.Word(0).width, 200);
  EXPECT_EQ(f.Word(0).height, 200);
  EXPECT_EQ(f.Word(0).ascent, 150);
  EXPECT_EQ(f.Word(0).trailingSpace, 100);
  EXPECT_EQ(f.Word(1).width, 400);
  EXPECT_EQ(f.Word(1).ascent, 300);
}

// Traced for "ab cd": "ab" is 200 wide plus a 100 blank, so "cd" starts at 300. In a 500 box "cd"
// ends exactly at 500 and still fits, while "ef" moves to y 200.
TEST(PlotTextBox, LinePlacement) {
  struct Case {
    const char* what;
    int width;
    int alignment;
    const char* text;
    std::vector<std::pair<std::string, TPLPoint>> at;
    int height;  // found by the layout
  } cases[] = {
      {"trailing blank between words", 10000, alLeft, "ab cd", {{"ab", {0, 0}}, {"cd", {300, 0}}}, 200},
      {"a word that ends on the edge still fits", 500, alLeft, "ab cd ef",
       {{"ab", {0, 0}}, {"cd", {300, 0}}, {"ef", {0, 200}}}, 400},
      {"a word wider than the box stays on its empty line", 300, alLeft, "abcdefgh x",
       {{"abcdefgh", {0, 0}}, {"x", {0, 200}}}, 400},
      {"right alignment shifts by the free width", 17000, alRight, "ab\\_cd abcd", {{"ab cd", {16000, 0}}, {"abcd", {16600, 0}}}, 200},
      {"consecutive line breaks add no height", 10000, alLeft, "a\\n\\n\\nb", {{"a", {0, 0}}, {"b", {0, 200}}}, 400},
      {"tab from 0 goes to the default width", 10000, alLeft, "\\tb", {{"b", {400, 0}}}, 200},
      {"tab from a multiple goes one further", 10000, alLeft, "abcd\\tb", {{"b", {800, 0}}}, 200},
      {"no blank is added after a tab", 10000, alLeft, "a\\tb", {{"b", {400, 0}}}, 200},
      {"a tab beyond the edge ends the line", 450, alLeft, "abcd\\tb", {{"b", {0, 200}}}, 400},
      {"centre alignment shifts by half", 1000, alCenter, "ab", {{"ab", {400, 0}}}, 200},
  };
  for (const auto& c : cases) {
    TBoxFixture f(c.width);
    // Gives tabs a default width of 400. Example: "abcd" ends at 400, so its tab goes to 800, and
    // in a 450 box that stop is past the edge and "b" wraps.
    f.box->TabList().defaultWidth = 400;
    f.box->alignment = c.alignment;
    f.box->AddText(c.text);
    f.Measure();
    for (const auto& [word, at] : c.at) EXPECT_EQ(f.At(word), at) << c.what << ": " << word;
    // Holds the height the layout found, 200 per line of font 0; empty lines from repeated breaks
    // add nothing.
    EXPECT_EQ(f.box->autoHeightValue, c.height) << c.what;
  }
}

// Font 2 (size 2000) makes characters 1000 wide: "ab" plus its blank ends at 3000, "cde" at 6000,
// leaving 11000 free that shifts both words.
TEST(PlotTextBox, RightAlignedLineIsShiftedByTheFreeWidth) {
  // Characters 1000 wide: the last word ends at 6000 in a box 17000 wide.
  TBoxFixture f(17000);
  f.document->AddFont("Sans", 2000, 0);
  f.box->fontIndex = 2;
  f.box->alignment = alRight;
  f.box->AddText("ab cde");
  f.Measure();
  EXPECT_EQ(f.At("cde").x, 3000 + 11000);
  EXPECT_EQ(f.At("ab").x, 11000);
}

// Words of different fonts share the line's baseline at the largest ascent, 300, so "a" (ascent
// 150) sits 150 lower and the next line starts at 400.
TEST(PlotTextBox, BaselinesOfALineAlign) {
  TBoxFixture f(10000);
  f.box->AddWord("a");
  f.box->fontIndex = 1;
  f.box->AddWord("b");
  f.box->fontIndex = 0;
  f.box->AddText("\\nc");
  f.Measure();
  // Ascents 150 and 300: the line's baseline is at 300, its height 400.
  EXPECT_EQ(f.At("a").y, 150);
  EXPECT_EQ(f.At("b").y, 0);
  EXPECT_EQ(f.At("c").y, 400);
}

// The fixture sets no default width here, so the tab moves nothing and "b" follows "a" and its
// blank at 100 + 100.
TEST(PlotTextBox, WithoutTabListATabDoesNothing) {
  TBoxFixture f(10000);
  f.box->AddText("a\\tb");
  f.Measure();
  EXPECT_EQ(f.At("b").x, 200);
}

// The hidden 3000-wide box takes no room; the inner box lays out two lines to 400 high, and its
// bottom sets the baseline that "a" sits on.
TEST(PlotTextBox, InvisibleBoxTakesNoRoomAndBoxesSitOnTheBaseline) {
  TBoxFixture f(10000);
  f.box->AddWord("a");
  auto hidden = MakePL<TPLTextBox>();
  hidden->width = 3000;
  hidden->visible = false;
  f.box->AddBox(hidden);
  auto inner = MakePL<TPLTextBox>();
  inner->width = 1000;
  inner->autoHeight = true;
  inner->AddText("x\\ny");
  f.box->AddBox(inner);
  f.Measure();
  EXPECT_EQ(inner->height, 400);
  EXPECT_EQ(inner->x, 200);  // after "a" and its trailing blank; the hidden box takes nothing
  EXPECT_EQ(inner->y, 0);
  EXPECT_EQ(f.At("a").y, 400 - 150);  // the word's baseline on the box's bottom
}

// Only fonts 0 and 1 exist; adding the word with index 7 succeeds, and the error is thrown when
// the measure pass looks up the font.
TEST(PlotTextBox, WordWithAFontIndexThatNamesNoFontFails) {
  TBoxFixture f(10000);
  f.box->fontIndex = 7;
  f.box->AddWord("a");
  try {
    f.Measure();
    FAIL();
  } catch (const EPLError& e) {
    EXPECT_STREQ(e.what(), "TPLText.GetFont: font index error");
  }
}

// The fixture's two fonts plus "Serif" make three; deleting the first renumbers the rest from 0,
// and AddFont returns the new font's index. The fourth delete runs on an empty list and throws
// nothing.
TEST(PlotDocument, FontsAreRenumberedAfterTheFirstIsDeleted) {
  TBoxFixture f(10000);
  f.document->AddFont("Serif", 600, fsBold);
  f.document->DeleteFirstFont();
  ASSERT_EQ(f.document->FontCount(), 2);
  EXPECT_EQ(f.document->FontAt(0)->index, 0);
  EXPECT_EQ(f.document->FontAt(0)->size, 400);
  EXPECT_EQ(f.document->FontAt(1)->index, 1);
  EXPECT_EQ(f.document->FontAt(1)->name, "Serif");
  EXPECT_EQ(f.document->FontAt(2), nullptr);
  EXPECT_EQ(f.document->AddFont("Mono", 100, 0), 2);
  f.document->DeleteFirstFont();
  f.document->DeleteFirstFont();
  f.document->DeleteFirstFont();
  f.document->DeleteFirstFont();
  EXPECT_EQ(f.document->FontCount(), 0);
}

}  // namespace
}  // namespace tolvek
