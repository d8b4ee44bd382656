// The number and boolean texts of parameter values: hexadecimal and binary digit strings of a
// value's width, and the parsing of every text the value texts show.
//
// Failures: "'%s' is not a valid integer value" for a text that is no number of its form,
// "invalid boolean parameter" followed by the text for a boolean text that is none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

// "$" and the 64-bit pattern of `value` in upper-case hexadecimal, at least `digits` digits.
std::string HexValueText(int64_t value, int digits);
// The low `bits` bits of `value`, most significant first.
std::string BinValueText(int64_t value, int bits);

// An integer text as the value texts show it: decimal as a signed 64-bit number; "$" and
// hexadecimal digits, or (with `binary`) binary digits, as a bit pattern. A pattern no wider
// than `bits` is read in `bits` bits, sign-extended when `isSigned`; a wider one as 64 bits.
int64_t ParseValueText(std::string_view text, int bits, bool isSigned, bool binary);

// "ON", "TRUE", "1" are true and "OFF", "FALSE", "0" false, in any letter case.
bool ParseBooleanText(std::string_view text);

}  // namespace tolvek
