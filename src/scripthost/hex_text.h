// Bytes as scripts write them: two hexadecimal digits per byte.
#pragma once

#include <string>
#include <string_view>

namespace tolvek {

// Each pair of characters read as a hexadecimal byte. An odd length fails "HexToBin: length of
// string must be a multiple of 2"; a pair that is no hexadecimal number fails with the integer
// conversion's text.
std::string HexToBin(std::string_view text);
// Two upper-case hexadecimal digits per byte, in byte order.
std::string BinToHex(std::string_view bytes);

}  // namespace tolvek
