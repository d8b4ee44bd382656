// The printout of a recording laid out on a canvas with fixed metrics: one page with the
// heading and "Page 1/1", the curves of the channels shown (and none for hidden ones), and a
// settings summary that names each trigger by level or bit. Also the events the settings
// dialog offers per variable type.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../plot/fake_canvas.h"
#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_display_settings.h"
#include "oscilloscope/osci_print.h"
#include "oscilloscope/osci_settings.h"
#include "oscilloscope/osci_var_choice.h"

namespace tolvek {
namespace {

bool Has(const std::vector<std::string>& words, const std::string& word) {
  // Prefix test: a text matches when it begins with the word followed by a space.
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.rfind(word + " ", 0) == 0; });
}

struct TRecording {
  TGeneralSettings settings;
  TDisplaySettings display;
  std::vector<TChanData> channels{4};

  TRecording() {
    // Four channel entries and two trigger entries.
    settings.PadTo(4, 2);
    // 0.099 s appears in the summary as "99 ms".
    settings.RecTime = 0.099;
    settings.Pretrigger = true;
    settings.PretValue = 10;
    TChannelSettings& speed = settings.Channels[0];
    speed.ChannelOn = true;
    speed.DirName = "Monitor";
    speed.VarName = "ActSpeed";
    TChannelSettings& input = settings.Channels[2];
    input.ChannelOn = true;
    input.VarName = "Input1";
    settings.TrigCond = TTrigCond::TrigAAndB;
    TTriggerSettings& a = settings.Triggers[0];
    a.TriggerOn = true;
    a.DirName = "Monitor";
    a.VarName = "ActSpeed";
    a.VarType = kVarTypeSInt32;
    a.Level = 12.5;
    a.VarUnit = "mm/s";
    TTriggerSettings& b = settings.Triggers[1];
    b.TriggerOn = true;
    b.VarName = "Input1";
    b.VarType = kVarTypeBool16;
    b.BitValue = 3;
    // Channels 1 and 3 hold 100 samples at 1 ms each, with values i and 2i.
    for (int c : {0, 2}) {
      TChanData& ch = channels[static_cast<size_t>(c)];
      ch.ChanOn = true;
      ch.VarType = kVarTypeSInt32;
      ch.SamplePeriod = 0.001;
      ch.SetNumberOfValues(100);
      for (int i = 0; i < 100; ++i) ch.SetData(i, i * (c + 1));
    }
    // The X axis has 10 ms per division; each Y axis has 40 per division and offset 100.
    display.AxisX.DivWidth = 0.01;
    for (int c = 0; c < 4; ++c) {
      display.Axis(c).Visible = true;
      display.Axis(c).DivWidth = 40;
      display.Axis(c).Offset = 100;
    }
  }
};

TEST(OsciPrint, OnePageWithHeadingCurvesAndSummary) {
  test::TUnitContext unit;
  TRecording r;
  r.display.Axis(2).Visible = false;  // channel 3 is on but its axis hidden
  TPLRef<TPLDocument> doc = OsciPrintDocument(r.settings, r.display, r.channels, true, unit.context);
  // The document is set and rendered first, which lays out the pages; only then is the page count
  // known and a page can be painted.
  unit.context.SetDocument(doc.Get());
  unit.context.Render();
  ASSERT_EQ(doc->PageCount(), 1);
  unit.context.SetCurrentPage(0);
  unit.context.Paint();
  const std::vector<std::string> words = unit.canvas.Texts();
  for (const char* word : {"Orbex", "Ltd.", "Quarvo", "Oscilloscope", "Page", "1/1", "General", "Recording", "99",
                           "Pretrigger:", "Channels", "Monitor:", "ActSpeed", "Trigger", "condition:", "level:", "12.5",
                           "mm/s", "bit", "number:", "3"})
    EXPECT_TRUE(Has(words, word)) << word;
  // Counts the canvas calls that draw a polyline, one per curve drawn.
  const auto polylines = std::count_if(unit.canvas.calls.begin(), unit.canvas.calls.end(),
                                       [](const std::string& call) { return call.rfind("polyline", 0) == 0; });
  EXPECT_EQ(polylines, 1) << "the curve of channel 1 only: channel 3's axis is hidden";
}

TEST(OsciPrint, SummaryNamesTheConditionAndItsTriggers) {
  struct Case {
    const char* what;
    TTrigCond cond;
    std::vector<std::string> tail;
  };
  // The summary ends with "Trigger settings:", the condition, and a line for each trigger the
  // condition uses. A numeric trigger shows its level and unit; the Bool16 trigger shows its bit
  // number.
  const Case cases[] = {
      {"no trigger", TTrigCond::None, {"Trigger condition: None"}},
      {"A alone", TTrigCond::TrigA, {"Trigger condition: A", "Trigger A: Monitor: ActSpeed on level: 12.5 mm/s"}},
      {"A or B", TTrigCond::TrigAOrB,
       {"Trigger condition: A or B", "Trigger A: Monitor: ActSpeed on level: 12.5 mm/s", "Trigger B: Input1 on bit number: 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRecording r;
    r.settings.TrigCond = c.cond;
    const std::vector<std::string> lines = OsciSettingsSummary(r.settings);
    const auto at = std::find(lines.begin(), lines.end(), "Trigger settings:");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, lines.end()), c.tail);
    // These lines come before the trigger part and do not depend on the condition. Delay is not
    // set, so it reads "off", and the second channel is off.
    EXPECT_EQ(lines[1], "Recording time: 99 ms");
    EXPECT_EQ(lines[2], "Pretrigger: 10 %");
    EXPECT_EQ(lines[3], "Delay time: off");
    EXPECT_EQ(lines[5], "Channel 1: Monitor: ActSpeed");
    EXPECT_EQ(lines[6], "Channel 2: off");
  }
}

TEST(OsciVarChoice, EventsOfferedPerVariableType) {
  auto texts = [](int32_t type) {
    std::vector<std::string> out;
    for (const TTrigEventChoice& e : TrigEventsFor(type)) out.push_back(e.Text);
    return out;
  };
  const std::vector<std::string> numeric = {"Rising edge",  "Falling edge",     "Any edge",      "Greater than",
                                            "Less than",    "Greater or equal", "Less or equal", "Equal"};
  struct Case {
    const char* what;
    int32_t type;
    std::vector<std::string> events;
    bool level;
  };
  const Case cases[] = {
      {"SInt16", kVarTypeSInt16, numeric, true},
      {"UInt16", kVarTypeUInt16, numeric, true},
      {"SInt32", kVarTypeSInt32, numeric, true},
      {"Bool16", kVarTypeBool16, {"Rising edge", "Falling edge", "Any edge", "True", "False"}, false},
      {"UInt32 cannot trigger", 4, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texts(c.type), c.events);
    EXPECT_EQ(TriggerTakesLevel(c.type), c.level);
  }
  // The codes the drive evaluates bit by bit.
  std::vector<int32_t> codes;
  for (const TTrigEventChoice& e : TrigEventsFor(kVarTypeSInt16)) codes.push_back(e.Code);
  // Composite events are bitwise ORs of simple ones: any edge 17 = 16 | 1, greater or equal 12 = 8
  // | 4, less or equal 6 = 2 | 4.
  EXPECT_EQ(codes, (std::vector<int32_t>{16, 1, 17, 8, 2, 12, 6, 4}));
  std::vector<int32_t> boolCodes;
  for (const TTrigEventChoice& e : TrigEventsFor(kVarTypeBool16)) boolCodes.push_back(e.Code);
  // For Bool16, True is 64 and False is 32, and no level is taken.
  EXPECT_EQ(boolCodes, (std::vector<int32_t>{16, 1, 17, 64, 32}));
}

}  // namespace
}  // namespace tolvek
