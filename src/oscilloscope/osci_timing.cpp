/*
 * Applies the settings dialog's timing rules and derives the drive's timing numbers. Every rule
 * rounds to whole multiples of a step with RoundEven, and falls back to a minimum with a message
 * when an entry is too small. ComputeWireTiming checks each 16-bit field before it sets it and
 * returns at the first field that fails.
 */
#include "oscilloscope/osci_timing.h"

#include <cfenv>
#include <cmath>

#include "oscilloscope/osci_settings.h"
#include "platform/number_text.h"

namespace tolvek {

double RoundEven(double value) {
  // nearbyint follows the current rounding mode, which nothing here changes from nearest-even.
  return std::nearbyint(value);
}

// Example: n = 11 and incr = 1 give step 10. With t = 25 the ratio 2.5 rounds to 2, giving 20.
// With t = 4 the ratio 0.4 rounds to 0, which is below 1, so the result is 10 with the message.
TTimingCheck CheckRecordingTime(double t, int64_t n, double incr, const std::string& unitName, double unitFactor) {
  const double step = static_cast<double>(n - 1) * incr;
  const double k = RoundEven(t / step);
  TTimingCheck result;
  result.Value = k * step;
  if (k < 1.0) {
    result.Value = step;
    result.Message = "Recording time must be greater than " + FormatFloatGeneral(step / unitFactor, 8) + " " + unitName;
  }
  return result;
}

TTimingCheck CheckSamplePeriod(double p, double incr, const std::string& unitName, double unitFactor) {
  TTimingCheck result;
  if (p < incr) {
    result.Value = incr;
    result.Message = "The minimal sample period is " + FormatFloatGeneral(incr / unitFactor, 8) + " " + unitName;
    return result;
  }
  // Example: with incr = 1, p = 2.5 rounds to 2 and p = 3.5 rounds to 4.
  result.Value = RoundEven(p / incr) * incr;
  return result;
}

std::optional<double> RecTimeForSamples(double recTime, int64_t oldN, int64_t newN, std::string& message) {
  message.clear();
  if (newN < 2) {
    message = "The minimal number of samples is 2.";
    return std::nullopt;
  }
  if (newN == oldN) return recTime;
  // The sample period (recTime / (n - 1)) is kept. Example: 99 with 100 samples becomes 99 / 99 *
  // 199 = 199 with 200 samples.
  return recTime / static_cast<double>(oldN - 1) * static_cast<double>(newN - 1);
}

std::string CheckPretrigger(int64_t percent) {
  if (percent < 0 || percent > 100) return "Pretrigger value must be between 0 and 100 %";
  return {};
}

TTimingCheck CheckDelay(double d, double incr) {
  TTimingCheck result;
  if (d < 0) {
    result.Message = "Delay must be positiv!";
    return result;
  }
  result.Value = RoundEven(d / incr) * incr;
  return result;
}

// Example: base time 0.0001, 100 samples and RecTime 0.0198 give k = 2 and period 0.0002. A 10 %
// pretrigger is 10 samples, or 0.002 s, so with no delay the offset is -10.
TWireTiming ComputeWireTiming(const TGeneralSettings& settings, double baseTime) {
  TWireTiming wire;
  const int64_t n = settings.NrOfSamples;
  if (n > 65535) {
    wire.Error = "Error: Sampling size too large.";
    return wire;
  }
  const double k = n > 1 ? RoundEven(settings.RecTime / (baseTime * static_cast<double>(n - 1))) : 1.0;
  if (k > 65535.0) {
    wire.Error = "Error: Recording time too large.";
    return wire;
  }
  // A ratio that rounds to 0 is raised to k = 1, because the divider can never be below one.
  wire.SampleDivider = k < 1.0 ? 1 : static_cast<int64_t>(k);
  wire.SamplePeriod = static_cast<double>(wire.SampleDivider) * baseTime;
  const double period = wire.SamplePeriod;
  const double pretrigger =
      settings.Pretrigger ? RoundEven(static_cast<double>(settings.PretValue) * static_cast<double>(n) / 100.0) * period : 0.0;
  const double delay = settings.Delay ? RoundEven(settings.DelValue / period) * period : 0.0;
  const double offset = RoundEven((delay - pretrigger) / period);
  if (offset < -32768.0) {
    wire.Error = "Error: Pretrigger value too large.";
    return wire;
  }
  if (offset > 32767.0) {
    wire.Error = "Error: Delay too large.";
    return wire;
  }
  wire.Offset = static_cast<int64_t>(offset);
  return wire;
}

}  // namespace tolvek
