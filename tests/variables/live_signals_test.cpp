// The simulator's live signals: each wave's values over its period, the overlay of a read
// that covers a signal partly, and the description entries it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "live_signals.h"
#include "platform/error.h"
#include "script/object_text.h"

namespace tolvek::testing {
namespace {

using std::chrono::milliseconds;

// The cases show a period of 1000 ms, a centre of 100 and a swing of 1000 either side. A sine
// starts at 100 and reaches 1100 and -900 at the quarters. A triangle climbs from -900 to 1100 at
// half the period, a square is high for its first half, and a ramp rises from 100 and restarts
// each period.
TEST(LiveSignals, WavesOverTheirPeriod) {
  const auto start = TSimClock::now();
  struct Case {
    const char* what;
    TWave wave;
    int atMs;
    int64_t value;
  } cases[] = {
      {"sine at its start", TWave::Sine, 0, 100},
      {"sine at a quarter", TWave::Sine, 250, 1100},
      {"sine at three quarters", TWave::Sine, 750, -900},
      {"triangle at its start", TWave::Triangle, 0, -900},
      {"triangle at its peak", TWave::Triangle, 500, 1100},
      {"square high half", TWave::Square, 100, 1100},
      {"square low half", TWave::Square, 600, -900},
      {"ramp halfway", TWave::Ramp, 500, 600},
      {"ramp starts again", TWave::Ramp, 1000, 100},
      {"counter one per tick", TWave::Counter, 1234, 100 + 1234 * 2},
  };
  for (const Case& c : cases) {
    // A fresh set and signal object per case, all started at the same `start`, so each case's time
    // counts from zero.
    TLiveSignalSet set;
    // With a 500-microsecond tick, 1234 ms are 2468 ticks, so the counter case expects 100 + 2468,
    // written as 1234 * 2.
    set.baseTickUs = 500;
    set.signals.push_back({"s", 0x10, 4, c.wave, 1000, 100, 1000});
    const TLiveSignals signals(set, start);
    EXPECT_EQ(signals.ValueAt(signals.Set().signals[0], start + milliseconds(c.atMs)), c.value) << c.what;
  }
}

TEST(LiveSignals, OverlayWritesOnlyTheCoveredBytes) {
  TLiveSignalSet set;
  // The word covers 0x0102 and 0x0103 in little-endian order, with its low byte 0x34 first.
  set.signals.push_back({"word", 0x0102, 2, TWave::Counter, 0, 0x1234, 1000});
  set.signals.push_back({"outside", 0x0200, 4, TWave::Counter, 0, 7, 1000});
  const auto start = TSimClock::now();
  const TLiveSignals signals(set, start);
  // A read of 0x0100..0x0102 sees the word's low byte only, and nothing of the other signal.
  std::vector<uint8_t> bytes(3, 0xEE);
  // Bytes outside any signal keep their 0xEE filler.
  signals.Overlay(0x0100, 1, bytes, start);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEE, 0xEE, 0x34}));
  std::vector<uint8_t> word(2, 0);
  // A read starting at 0x0103 gets only the word's high byte 0x12; the second byte lies past the
  // word and keeps its zero.
  signals.Overlay(0x0103, 1, word, start);
  EXPECT_EQ(word, (std::vector<uint8_t>{0x12, 0x00}));
}

// An empty error part marks an accepted description; otherwise the thrown message must contain
// that part.
TEST(LiveSignals, DescriptionEntriesAreChecked) {
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // a part of the message; empty: accepted
  } cases[] = {
      {"no signals at all", "[D /Name 'X' ]", ""},
      {"a complete signal", "[D /LiveSignals [A [D /Address $50004 /Size 4 /Wave 'ramp' /Period 10 ] ] ]", ""},
      {"no address", "[D /LiveSignals [A [D /Size 4 ] ] ]", "has no /Address"},
      {"odd size", "[D /LiveSignals [A [D /Address 2 /Size 3 ] ] ]", "/Size 3 is not 2, 4 or 6"},
      {"unknown wave", "[D /LiveSignals [A [D /Address 2 /Wave 'saw' ] ] ]", "/Wave 'saw'"},
      {"zero period", "[D /LiveSignals [A [D /Address 2 /Period 0 ] ] ]", "/Period 0"},
      {"zero tick", "[D /BaseTick 0 ]", "/BaseTick 0"},
  };
  for (const Case& c : cases) {
    TSLObjectText decoder;
    TRef<TSLObject> root = decoder.StrToObj(c.text);
    try {
      (void)ReadLiveSignals(root.Get(), "drive description 'x':");
      EXPECT_STREQ(c.error, "") << c.what;
    } catch (const EError& e) {
      // A throw for a case that expected acceptance fails here, and the message must contain the
      // expected part.
      EXPECT_NE(std::string(c.error), "") << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tolvek::testing
