// Time texts of drive messages.
#include "messages/message_time.h"

#include <charconv>

namespace tolvek {

namespace {

void AppendDigits(std::string& out, uint64_t value, int minDigits) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int pad = minDigits - static_cast<int>(end - digits); pad > 0; --pad) out += '0';
  out.append(digits, end);
}

// A run of decimal digits at the front of `text` (consumed); none when it starts otherwise.
std::optional<uint64_t> TakeNumber(std::string_view& text, size_t maxDigits) {
  size_t length = 0;
  while (length < text.size() && text[length] >= '0' && text[length] <= '9') ++length;
  if (length == 0 || length > maxDigits) return std::nullopt;
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + length, value);
  text.remove_prefix(length);
  return value;
}

}  // namespace

uint64_t MessageMilliseconds(int64_t timeLow, int64_t timeHigh, uint64_t wrapCount) {
  return (static_cast<uint64_t>(timeLow) & 0xFFFFu) + ((static_cast<uint64_t>(timeHigh) & 0xFFFFu) << 16) +
         (wrapCount << 32);
}

std::string MessageTimeText(uint64_t milliseconds) {
  std::string text;
  text.reserve(16);
  AppendDigits(text, milliseconds / 3'600'000u, 6);
  text += ':';
  AppendDigits(text, milliseconds / 60'000u % 60u, 2);
  text += ':';
  AppendDigits(text, milliseconds / 1000u % 60u, 2);
  text += '.';
  AppendDigits(text, milliseconds % 1000u, 3);
  return text;
}

std::optional<uint64_t> ParseMessageTime(std::string_view text) {
  const auto hours = TakeNumber(text, 12);
  if (!hours) return std::nullopt;
  uint64_t result = *hours * 3'600'000u;
  // Each further part is optional, but only in order, and each must be complete.
  const struct {
    char separator;
    size_t maxDigits;
    uint64_t limit;
    uint64_t scale;
  } parts[] = {{':', 2, 60, 60'000}, {':', 2, 60, 1000}, {'.', 3, 1000, 1}};
  for (const auto& part : parts) {
    if (text.empty()) return result;
    if (text.front() != part.separator) return std::nullopt;
    text.remove_prefix(1);
    const size_t before = text.size();
    auto value = TakeNumber(text, part.maxDigits);
    if (!value || *value >= part.limit) return std::nullopt;
    // A fraction of a second counts as a fraction: ".5" is 500 ms.
    if (part.separator == '.')
      for (size_t digits = before - text.size(); digits < 3; ++digits) *value *= 10;
    result += *value * part.scale;
  }
  if (!text.empty()) return std::nullopt;
  return result;
}

}  // namespace tolvek
