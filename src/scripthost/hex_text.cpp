// Hexadecimal byte text.
#include "scripthost/hex_text.h"

#include <cstdint>

#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"

namespace tolvek {

// Each pair gets a "$" in front so the integer conversion reads it as hexadecimal: "4F" becomes
// "$4F", which is 79, so the byte 79 is appended.
std::string HexToBin(std::string_view text) {
  if (text.size() % 2 != 0) throw EError("HexToBin: length of string must be a multiple of 2");
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    std::string pair = "$";
    pair += text.substr(i, 2);
    // A sign would pass the integer conversion ("$-1") but is no hexadecimal digit.
    int64_t value = -1;
    if (pair[1] != '-' && pair[1] != '+') value = ParseInt(pair);
    // The -1 left for a signed pair also lands here, so "+1" and "-1" fail with the same message
    // as any other pair that is not hexadecimal.
    if (value < 0 || value > 0xFF) throw EConvertError(StrFormat("'%s' is not a valid integer value", pair));
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

std::string BinToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    // The high four bits come first: the byte 0xA7 (167) gives 'A', then '7'.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace tolvek
