// The timing arithmetic of a recording: the settings dialog's rules for recording time,
// sample period, number of samples, pretrigger and delay, and the numbers the drive is sent
// (sample divider k and the trigger offset). Pure functions on the main thread.
//
// Rounding is to the nearest integer with halves to even, as the drive's own tools round.
// The wire fields are 16 bits: a number that does not fit is refused with the text the drive
// would have answered for it, never sent wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvek {

class TGeneralSettings;

// What a dialog rule decided: the value to store/show, and a message to show first (empty
// when the entry was accepted as it is or rounded silently).
struct TTimingCheck {
  double Value = 0.0;
  std::string Message;
};

// Recording time `t` (seconds) for `n` samples at base time `incr`: the nearest whole
// multiple of (n - 1) * incr; below one multiple the minimum with "Recording time must be
// greater than %0.8g <unit>" (the number in `unitName`'s scale, `unitFactor` seconds each).
TTimingCheck CheckRecordingTime(double t, int64_t n, double incr, const std::string& unitName, double unitFactor);

// Sample period `p`: below `incr` gives `incr` with "The minimal sample period is <incr in
// unit>"; otherwise the nearest whole multiple of `incr`.
TTimingCheck CheckSamplePeriod(double p, double incr, const std::string& unitName, double unitFactor);

// New recording time when the number of samples changes and the sample period is kept; an
// empty result with the message "The minimal number of samples is 2." for n below 2.
std::optional<double> RecTimeForSamples(double recTime, int64_t oldN, int64_t newN, std::string& message);

// Pretrigger percent outside 0..100: "Pretrigger value must be between 0 and 100 %".
std::string CheckPretrigger(int64_t percent);

// Delay: negative is refused with "Delay must be positiv!"; otherwise rounded to whole `incr`.
TTimingCheck CheckDelay(double d, double incr);

// The drive's timing numbers for a run, or the refusal text.
struct TWireTiming {
  int64_t SampleDivider = 1;  // k, at least 1
  double SamplePeriod = 0.0;  // k * base time
  int64_t Offset = 0;         // trigger offset in samples: negative for pretrigger
  std::string Error;          // non-empty: the run must not be sent
};

TWireTiming ComputeWireTiming(const TGeneralSettings& settings, double baseTime);

// Rounds to the nearest integer, halves to even.
double RoundEven(double value);

}  // namespace tolvek
