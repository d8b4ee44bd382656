// The drive's millisecond clock as the message log shows it: a 64-bit count of milliseconds
// since the drive's power-on, rebuilt from a record's two 16-bit clock words and the number of
// times the drive's 32-bit clock has wrapped, written as hours, minutes, seconds and
// milliseconds ("000001:00:31.488"). The hours take six digits and more when they need them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvek {

// TimeLow + TimeHigh * 2^16 + wraps * 2^32; the clock words keep only their low 16 bits.
uint64_t MessageMilliseconds(int64_t timeLow, int64_t timeHigh, uint64_t wrapCount);

// "hhhhhh:mm:ss.mmm".
std::string MessageTimeText(uint64_t milliseconds);

// The milliseconds of a time text: "h:mm:ss.fff" with up to twelve hour digits, or shorter
// from the right ("h:mm:ss", "h:mm", "h"); the fraction takes one to three digits (".5" is
// 500 ms). None for anything else. Filters use it, so a user may leave out leading zeros.
std::optional<uint64_t> ParseMessageTime(std::string_view text);

}  // namespace tolvek
