// Recorded channels: sample values, the ring unwrapped by start index and valid count, the
// inverse for reading recordings, fitting ranges and the CSV export.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_csv.h"
#include "oscilloscope/osci_settings.h"

namespace tolvek {
namespace {

// Builds a channel with the given type, scale and offset, and a mask with only the given bit set:
// bit 0 gives mask 1 and bit 3 gives 8. The shift is done on int64_t so that bits above 31 do not
// overflow an int.
TChanData Channel(int32_t type, double scale = 1.0, double offset = 0.0, int bit = 0) {
  TChanData c;
  c.VarType = type;
  c.Scale = scale;
  c.Offset = offset;
  c.BitMask = int64_t{1} << bit;
  return c;
}

TEST(ChanData, ValuesFollowTheVariableType) {
  struct Case {
    const char* what;
    TChanData channel;
    int32_t raw;
    double value;
  };
  // SInt16 reads raw 65535 as -1, and -1 × 2 + 10 = 8. UInt16 keeps 65535. Bool16 with bit 3 gives
  // 1 for raw 8, where the bit is set, and 0 for raw 7, where only bits 0 to 2 are set, with scale
  // 5 and offset 7 left out in both cases.
  const Case cases[] = {
      {"SInt16 65535 is -1", Channel(kVarTypeSInt16, 2.0, 10.0), 65535, 8.0},
      {"UInt16 65535 stays", Channel(kVarTypeUInt16, 1.0, 0.0), 65535, 65535.0},
      {"SInt32 negative", Channel(kVarTypeSInt32, 0.5, 0.0), -4, -2.0},
      {"Bool16 bit 3 set", Channel(kVarTypeBool16, 5.0, 7.0, 3), 8, 1.0},
      {"Bool16 bit 3 clear", Channel(kVarTypeBool16, 5.0, 7.0, 3), 7, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TChanData ch = c.channel;
    // Each case writes one raw sample to slot 0 and reads it back through Value, which interprets
    // the type first and then applies scale and offset.
    ch.SetData(0, c.raw);
    EXPECT_DOUBLE_EQ(ch.Value(0), c.value);
  }
}

TEST(ChanData, RawOfIsTheInverseAndKeepsBooleanBits) {
  TChanData flag = Channel(kVarTypeBool16, 1.0, 0.0, 3);
  // For a boolean channel the inverse of 1.0 is the mask itself, 8, not 1, so an imported flag
  // lands on the same bit it was exported from.
  EXPECT_EQ(flag.RawOf(1.0), 8) << "the bit survives export and import";
  EXPECT_EQ(flag.RawOf(0.0), 0);
  TChanData scaled = Channel(kVarTypeSInt32, 0.1, 2.0);
  // The inverse undoes the offset and then the scale: (14.5 - 2.0) / 0.1 = 125.
  EXPECT_EQ(scaled.RawOf(14.5), 125);
  // A scale of zero yields 0 instead of dividing by zero.
  EXPECT_EQ(Channel(kVarTypeSInt32, 0.0).RawOf(3.0), 0);
  // NaN and values that do not fit a 32-bit raw number throw EError; they are neither saturated
  // nor wrapped.
  EXPECT_THROW(scaled.RawOf(NAN), EError);
  EXPECT_THROW(scaled.RawOf(1e12), EError);
}

TEST(ChanData, TheRingIsUnwrappedByStartIndexAndValidCount) {
  struct Case {
    const char* what;
    int32_t start;
    int32_t valid;
    std::vector<int32_t> expected;
  };
  // The drive's block: slot i holds 100 + i.
  const Case cases[] = {
      {"full ring from slot 0", 0, 6, {100, 101, 102, 103, 104, 105}},
      {"full ring from slot 4", 4, 6, {104, 105, 100, 101, 102, 103}},
      {"aborted after 3 samples from slot 4", 4, 3, {104, 105, 100}},
      {"aborted after 2 samples from slot 1", 1, 2, {101, 102}},
  };
  // Six 16-bit slots stored low byte first, so slot i reads back as 100 + i.
  std::vector<uint8_t> block;
  for (int i = 0; i < 6; ++i) {
    block.push_back(static_cast<uint8_t>(100 + i));
    block.push_back(0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TChanData ch = Channel(kVarTypeUInt16);
    // StoreBlock takes 6 slots of 2 bytes each, starting at the start slot for the valid count.
    // With start 4 and valid 3 it reads slots 4 and 5 and then wraps to slot 0, giving 104, 105,
    // 100.
    ch.StoreBlock(block, 6, 2, c.start, c.valid);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < ch.Count(); ++i) got.push_back(ch.Raw(i));
    EXPECT_EQ(got, c.expected);
  }
  // StartIndex 30 of 100: block position 30 is value 0 and position 0 value 70.
  std::vector<uint8_t> big;
  for (int i = 0; i < 100; ++i) {
    big.push_back(static_cast<uint8_t>(i));
    big.push_back(0);
  }
  TChanData ch = Channel(kVarTypeUInt16);
  ch.StoreBlock(big, 100, 2, 30, 100);
  // Unwrapping from slot 30: sample 0 comes from slot 30, and sample 70 comes from slot (30 + 70)
  // mod 100 = 0.
  EXPECT_EQ(ch.Raw(0), 30);
  EXPECT_EQ(ch.Raw(70), 0);
}

TEST(ChanData, FitRangesAndMisuse) {
  TChanData ch = Channel(kVarTypeSInt32, 1.0);
  ch.SetNumberOfValues(3);
  for (int i = 0; i < 3; ++i) ch.SetData(i, 5);
  double max = 0, min = 0;
  // Three equal samples of 5 give a flat range with max = min = 5.
  ch.GetMaxMin(max, min);
  EXPECT_EQ(max, 5.0);
  EXPECT_EQ(min, 5.0);
  TChanData flag = Channel(kVarTypeBool16);
  // A Bool16 channel reports the fixed range 0 to 1, even though it holds no values.
  flag.GetMaxMin(max, min);
  EXPECT_EQ(max, 1.0);
  EXPECT_EQ(min, 0.0);
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  // Each action must throw EError with exactly this message text. The channel holds 3 values, so
  // index 3 is one past the end, and type 8 has no range.
  const Case cases[] = {
      {"no values", [&] { ch.SetNumberOfValues(0); }, "TChanData.SetNumberOfValues: NumOfValues must be positiv."},
      {"past the end", [&] { ch.SetData(3, 1); }, "TChanData.SetData + index out of baund."},
      {"a type without a range", [&] { Channel(8).GetMaxMin(max, min); }, "TChanData.GetMaxMin: unknown variable type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      // Reached only when the action did not throw.
      ADD_FAILURE() << "no failure";
    } catch (const EError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(OsciCsv, HeaderUnitsQuotingAndShortChannels) {
  TGeneralSettings active;
  active.NrOfSamples = 3;
  std::vector<TChanData> channels(3);
  channels[0] = Channel(kVarTypeSInt32, 0.5);
  channels[0].ChanOn = true;
  channels[0].Name = "Position";
  channels[0].XStart = -0.002;
  channels[0].SamplePeriod = 0.001;
  channels[0].SetNumberOfValues(3);
  for (int i = 0; i < 3; ++i) channels[0].SetData(i, i - 1);
  channels[1].ChanOn = false;
  channels[2] = Channel(kVarTypeUInt16, 0.1);
  channels[2].ChanOn = true;
  channels[2].Name = "Monitor: Speed, actual";
  channels[2].UnitText = "mm";
  channels[2].SetNumberOfValues(2);
  channels[2].SetData(0, 1);
  channels[2].SetData(1, 25);
  // Channel 2 is off and gets no column at all. Times are XStart + i × SamplePeriod: -0.002,
  // -0.001, 0. Channel 1 holds raw i - 1 times 0.5: -0.5, 0, 0.5. Channel 3 holds 0.1 and 2.5, and
  // its missing third value leaves an empty cell. A name containing a comma is quoted with its
  // unit in parentheses, and every line ends with a comma and CRLF.
  EXPECT_EQ(ExportCsv(active, channels),
            "Time(s),Position,\"Monitor: Speed, actual(mm)\",\r\n"
            "-0.002,-0.5,0.1,\r\n"
            "-0.001,0,2.5,\r\n"
            "0,0.5,,\r\n");
}

}  // namespace
}  // namespace tolvek
