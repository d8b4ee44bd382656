// Value texts of parameters.
#include "parameters/parameter_text.h"

#include <cctype>
#include <charconv>

#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// Reports a rejected integer text, quoting the text as the caller passed it, untrimmed, inside the
// EConvertError message.
[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError(StrFormat("'%s' is not a valid integer value", text));
}

// Only spaces and tabs are stripped, and only at the two ends; any other whitespace stays in and
// makes the parse fail.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A pattern wider than `bits`, or any pattern when `bits` is 64 or more, comes back unchanged.
// Otherwise it is masked to `bits` and, when signed, sign-extended from its top bit. For example,
// 0xFF read in 8 signed bits gives -1 and in 8 unsigned bits gives 255, while 0x1FF (12 pattern
// bits) read in 8 bits stays 511.
int64_t FromPattern(uint64_t pattern, int patternBits, int bits, bool isSigned) {
  if (patternBits > bits || bits >= 64) return static_cast<int64_t>(pattern);
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  pattern &= mask;
  if (isSigned && (pattern >> (bits - 1)) != 0) pattern |= ~mask;
  return static_cast<int64_t>(pattern);
}

}  // namespace

// The do-while emits at least one digit, so 0 gives "$0". A negative value prints its full
// two's-complement pattern: -1 gives "$FFFFFFFFFFFFFFFF", and 10 with 4 digits gives "$000A".
std::string HexValueText(int64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  auto pattern = static_cast<uint64_t>(value);
  std::string text;
  do {
    text.insert(text.begin(), kDigits[pattern & 0xF]);
    pattern >>= 4;
  } while (pattern != 0);
  // Padding only lengthens the text; a text longer than `digits` is never cut.
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return "$" + text;
}

std::string BinValueText(int64_t value, int bits) {
  std::string text;
  // Each bit is taken from the unsigned pattern, so 5 with 4 bits gives "0101"; `bits` of 0 or
  // less gives an empty text.
  for (int bit = bits - 1; bit >= 0; --bit) text.push_back(((static_cast<uint64_t>(value) >> bit) & 1) ? '1' : '0');
  return text;
}

int64_t ParseValueText(std::string_view text, int bits, bool isSigned, bool binary) {
  const std::string_view t = Trimmed(text);
  // The "$" prefix is tested first, so it wins over `binary`; only text without it is tried as
  // binary, and then as decimal.
  if (!t.empty() && t.front() == '$') {
    std::string_view digits = t.substr(1);
    // Leading zeros do not widen the pattern.
    size_t significant = digits.size();
    while (significant > 1 && digits[digits.size() - significant] == '0') --significant;
    if (digits.empty() || significant > 16) NotAnInteger(text);
    uint64_t pattern = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), pattern, 16);
    // from_chars must consume every digit, so a sign, a space or any non-hex character after the
    // "$" is rejected.
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) NotAnInteger(text);
    return FromPattern(pattern, static_cast<int>(digits.size()) * 4, bits, isSigned);
  }
  if (binary) {
    // Every character but '1' counts as a 0 bit.
    if (t.empty() || t.size() > 64) NotAnInteger(text);
    uint64_t pattern = 0;
    // Bits are shifted in from the right, so "101" builds 5 with 3 pattern bits.
    for (char c : t) pattern = (pattern << 1) | (c == '1' ? 1u : 0u);
    return FromPattern(pattern, static_cast<int>(t.size()), bits, isSigned);
  }
  int64_t value = 0;
  std::string_view d = t;
  // from_chars does not accept a leading '+', so it is stripped here; a '-' is left for from_chars
  // to read.
  if (!d.empty() && d.front() == '+') d.remove_prefix(1);
  auto res = std::from_chars(d.data(), d.data() + d.size(), value, 10);
  // A decimal value outside the int64_t range fails here. A decimal value is never masked to
  // `bits`.
  if (d.empty() || res.ec != std::errc() || res.ptr != d.data() + d.size()) NotAnInteger(text);
  return value;
}

bool ParseBooleanText(std::string_view text) {
  // The text is not trimmed, so " ON" is rejected.
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "ON" || upper == "TRUE" || upper == "1") return true;
  if (upper == "OFF" || upper == "FALSE" || upper == "0") return false;
  throw EError("invalid boolean parameter" + std::string(text));
}

}  // namespace tolvek
