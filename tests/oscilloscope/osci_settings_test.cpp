// Oscilloscope settings in their stored form, copying, and the dialog's timing rules.
#include <gtest/gtest.h>

#include "oscilloscope/osci_display_settings.h"
#include "oscilloscope/osci_settings.h"
#include "oscilloscope/osci_timing.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {
namespace {

// A fresh, empty dictionary for each case.
TRef<TSLDictionary> Dict() { return MakeRef<TSLDictionary>(); }

TEST(OsciSettings, WrittenSettingsReadBackAsTheyWere) {
  TGeneralSettings s;
  s.RecTime = 0.0297;
  s.AcqMode = 1;
  s.ShowResult = true;
  s.NrOfSamples = 250;
  s.Pretrigger = true;
  s.PretValue = 25;
  s.Delay = true;
  s.DelValue = 0.002;
  s.IncrTime = 0.0001;
  s.TrigCond = TTrigCond::TrigAOrB;
  s.PadTo(4, 2);
  // Set positionally. Reading back checks name, address, offset and size.
  s.Channels[2] = {true, true, "Monitor", "Speed", 0x050010, 0.5, -1.0, "rpm", 3, 0, 4};
  s.Triggers[1].TriggerOn = true;
  s.Triggers[1].VarType = 7;
  s.Triggers[1].BitValue = 5;
  s.Triggers[1].TrigEvent = kTrigTrue;
  s.Triggers[1].Level = 12.5;
  auto dict = Dict();
  // Enumerations are stored by name: AcqMode 1 becomes "Continuous" and TrigAOrB keeps its name.
  s.WriteTo(*dict);
  EXPECT_EQ(dict->GetStrWithName("AcqMode"), "Continuous");
  EXPECT_EQ(dict->GetStrWithName("TrigCond"), "TrigAOrB");

  TGeneralSettings r;
  r.ReadFrom(*dict);
  EXPECT_DOUBLE_EQ(r.RecTime, 0.0297);
  EXPECT_EQ(r.AcqMode, 1);
  EXPECT_TRUE(r.ShowResult);
  EXPECT_EQ(r.NrOfSamples, 250);
  EXPECT_EQ(r.PretValue, 25);
  EXPECT_DOUBLE_EQ(r.DelValue, 0.002);
  EXPECT_EQ(r.TrigCond, TTrigCond::TrigAOrB);
  ASSERT_EQ(r.ChannelCount(), 4);
  EXPECT_EQ(r.Channels[2].VarName, "Speed");
  EXPECT_EQ(r.Channels[2].VarRamAddr, 0x050010);
  EXPECT_DOUBLE_EQ(r.Channels[2].VarOffset, -1.0);
  EXPECT_EQ(r.Channels[2].VarSize, 4);
  ASSERT_EQ(r.TriggerCount(), 2);
  EXPECT_EQ(r.Triggers[1].BitValue, 5);
  EXPECT_EQ(r.Triggers[1].TrigEvent, kTrigTrue);
  EXPECT_DOUBLE_EQ(r.Triggers[1].Level, 12.5);
}

TEST(OsciSettings, ReadingIsForgivingWhereTheFormatSaysSo) {
  struct Case {
    const char* what;
    const char* key;
    const char* text;
    TTrigCond cond;
    int acqMode;
  };
  const Case cases[] = {
      {"a lower-case condition is read", "TrigCond", "triga", TTrigCond::TrigA, 0},
      {"mixed case too", "TrigCond", "TRIGaANDb", TTrigCond::TrigAAndB, 0},
      {"an unknown condition keeps the default", "TrigCond", "Sometimes", TTrigCond::None, 0},
      {"the mode must be spelt exactly", "AcqMode", "continuous", TTrigCond::None, 0},
      {"the exact mode is read", "AcqMode", "Continuous", TTrigCond::None, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dict = Dict();
    dict->SetStrWithName(c.key, c.text);
    TGeneralSettings s;
    s.ReadFrom(*dict);
    EXPECT_EQ(s.TrigCond, c.cond);
    EXPECT_EQ(s.AcqMode, c.acqMode);
  }

  // A channel's older "Visible" overrides "ChannelOn".
  auto channel = Dict();
  channel->SetObjWithName("ChannelOn", NewObj<TSLBoolean>(false));
  channel->SetObjWithName("Visible", NewObj<TSLBoolean>(true));
  TChannelSettings ch;
  ch.ReadFrom(*channel);
  EXPECT_TRUE(ch.ChannelOn);
}

TEST(OsciSettings, AWrongKindOfValueResetsTheScalarsAndKeepsTheEntriesRead) {
  auto dict = Dict();
  dict->SetInt64WithName("NrOfSamples", 500);
  dict->SetStrWithName("RecTime", "long");  // read before NrOfSamples: the failure comes first
  TGeneralSettings s;
  s.Channels.resize(2);
  s.NrOfSamples = 42;
  // The read throws. The scalars fall back to their defaults of 100 samples and 1.0 s, replacing
  // 42 instead of taking the 500 from the dictionary, and the two channel entries stay.
  EXPECT_THROW(s.ReadFrom(*dict), EError);
  EXPECT_EQ(s.NrOfSamples, 100);
  EXPECT_DOUBLE_EQ(s.RecTime, 1.0);
  EXPECT_EQ(s.ChannelCount(), 2);
}

TEST(OsciSettings, CopyingNeverReadsPastTheShorterLists) {
  TGeneralSettings defaults;  // the shipped defaults have no channels and no triggers
  defaults.NrOfSamples = 300;
  TGeneralSettings target;
  target.PadTo(4, 2);
  target.Channels[1].VarName = "kept";
  target.Triggers[0].VarName = "kept too";
  // A source without channels or triggers copies only its scalars and leaves the target's entries
  // as they are.
  target.CopyFrom(defaults);
  EXPECT_EQ(target.NrOfSamples, 300);
  ASSERT_EQ(target.ChannelCount(), 4);
  ASSERT_EQ(target.TriggerCount(), 2);
  EXPECT_EQ(target.Channels[1].VarName, "kept");
  EXPECT_EQ(target.Triggers[0].VarName, "kept too");

  TGeneralSettings source;
  source.PadTo(1, 1);
  source.Channels[0].VarName = "new";
  // A source with one channel overwrites only channel 0.
  target.CopyFrom(source);
  EXPECT_EQ(target.Channels[0].VarName, "new");
  EXPECT_EQ(target.Channels[1].VarName, "kept");
}

TEST(OsciDisplaySettings, AlwaysFourYAxes) {
  struct Case {
    const char* what;
    int entries;
    int readAxes;
  };
  const Case cases[] = {{"six entries: the first four", 6, 4}, {"two entries: two read, two defaults", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dict = Dict();
    TRef<TSLArray> array = MakeRef<TSLArray>();
    for (int i = 0; i < c.entries; ++i) {
      TRef<TSLDictionary> axis = MakeRef<TSLDictionary>();
      axis->SetInt64WithName("Color", 100 + i);
      array->Append(axis.Get());
    }
    dict->SetObjWithName("DisplayInfoArr", array.Get());
    TDisplaySettings d;
    d.ReadFrom(*dict);
    // Axes read from the array carry colour 100 + i; the rest keep the default colour 0.
    for (int i = 0; i < d.AxisCount(); ++i) EXPECT_EQ(d.Axis(i).Color, i < c.readAxes ? 100 + i : 0) << i;
  }
}

TEST(OsciTiming, DialogRulesRoundToWholeSamplePeriods) {
  const double incr = 0.0001;
  struct Case {
    const char* what;
    double entered;
    double stored;
    bool message;
  };
  // Recording time = k × base × (N - 1) with a whole k. 0.005 / 0.0099 ≈ 0.5 rounds to 1, giving
  // 0.0099. 0.030 / 0.0099 ≈ 3.03 rounds to 3, giving 0.0297. 0.003 gives 0.0099 plus a message in
  // ms.
  const Case recording[] = {
      {"5 ms: one period", 0.005, 0.0099, false},
      {"30 ms: three periods", 0.030, 0.0297, false},
      {"3 ms: below one period, the minimum", 0.003, 0.0099, true},
  };
  for (const Case& c : recording) {
    SCOPED_TRACE(c.what);
    const TTimingCheck r = CheckRecordingTime(c.entered, 100, incr, "ms", 0.001);
    EXPECT_NEAR(r.Value, c.stored, 1e-12);
    EXPECT_EQ(r.Message, c.message ? "Recording time must be greater than 9.9 ms" : "");
  }
  // The period is rounded to whole base times: 1.5 rounds to 2, and 2.5 also rounds to 2, half to
  // even. Anything below one base time becomes one base time and produces a message.
  const Case period[] = {
      {"1.5 periods round to 2", 1.5 * incr, 2 * incr, false},
      {"2.5 periods round to even 2", 2.5 * incr, 2 * incr, false},
      {"below the base time", 0.5 * incr, incr, true},
  };
  for (const Case& c : period) {
    SCOPED_TRACE(c.what);
    const TTimingCheck r = CheckSamplePeriod(c.entered, incr, "ms", 0.001);
    EXPECT_NEAR(r.Value, c.stored, 1e-15);
    EXPECT_EQ(r.Message, c.message ? "The minimal sample period is 0.1 ms" : "");
  }
  std::string message;
  // 0.099 s over 99 intervals is 1 ms per interval, so 199 intervals give 0.199 s. Fewer than two
  // samples return nothing and set the message.
  EXPECT_NEAR(*RecTimeForSamples(0.099, 100, 200, message), 0.199, 1e-12);
  EXPECT_FALSE(RecTimeForSamples(0.099, 100, 1, message));
  EXPECT_EQ(message, "The minimal number of samples is 2.");
  EXPECT_EQ(CheckPretrigger(101), "Pretrigger value must be between 0 and 100 %");
  // Both limits, 0 and 100, are accepted.
  EXPECT_EQ(CheckPretrigger(0), "");
  EXPECT_EQ(CheckPretrigger(100), "");
  EXPECT_EQ(CheckDelay(0, incr).Message, "");
  // A delay of zero is accepted and a negative one is refused.
  EXPECT_EQ(CheckDelay(-0.001, incr).Message, "Delay must be positiv!");
}

TEST(OsciTiming, WireNumbersAndTheirLimits) {
  struct Case {
    const char* what;
    double recTime;
    int64_t n;
    bool pretrigger;
    int64_t pretValue;
    bool delay;
    double delValue;
    int64_t k;
    int64_t offset;
    const char* error;
  };
  // 0.99 / (99 × 0.0001) gives divider 100. 10 % of 100 gives offset -10, and a 5-period delay
  // moves it to -5. A 100 s delay is 1,000,000 periods. 60 % of 65535 is 39321 samples, more than
  // 32768.
  const Case cases[] = {
      {"0.99 s over 100 samples at 0.1 ms", 0.99, 100, false, 0, false, 0, 100, 0, ""},
      {"10 % pretrigger", 0.0099, 100, true, 10, false, 0, 1, -10, ""},
      {"a delay of 5 periods against 10 % pretrigger", 0.0099, 100, true, 10, true, 0.0005, 1, -5, ""},
      {"N beyond 16 bits", 7, 70000, false, 0, false, 0, 1, 0, "Error: Sampling size too large."},
      {"the default delay of 100 s in 0.1 ms periods", 0.0099, 100, false, 0, true, 100.0, 1, 0, "Error: Delay too large."},
      {"a pretrigger beyond 32768 samples", 6.5535, 65535, true, 60, false, 0, 1, 0, "Error: Pretrigger value too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGeneralSettings s;
    s.RecTime = c.recTime;
    s.NrOfSamples = c.n;
    s.Pretrigger = c.pretrigger;
    s.PretValue = c.pretValue;
    s.Delay = c.delay;
    s.DelValue = c.delValue;
    const TWireTiming w = ComputeWireTiming(s, 0.0001);
    EXPECT_EQ(w.Error, c.error);
    // Refused settings give only the error text; divider and offset are not checked for them.
    if (*c.error) continue;
    EXPECT_EQ(w.SampleDivider, c.k);
    EXPECT_EQ(w.Offset, c.offset);
  }
}

}  // namespace
}  // namespace tolvek
