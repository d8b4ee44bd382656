// Numbers in the Talk server's message bodies: what is written, and what is read back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "comm/talk_hex.h"

namespace tolvek::testing {
namespace {

// TalkHex writes upper-case digits with no prefix and no leading zeros; zero is written as "0".
TEST(TalkHex, WrittenUpperCaseWithoutPrefixOrLeadingZeros) {
  struct TCase {
    const char* what;
    uint32_t value;
    std::string text;
  };
  const std::vector<TCase> cases = {
      {"zero is one digit", 0, "0"},
      {"a status byte", 0xB2, "B2"},
      {"a single digit", 0xA, "A"},
      {"no leading zero", 0x0100, "100"},
      {"the largest value", 0xFFFFFFFF, "FFFFFFFF"},
      {"digits and letters", 0x1F2E3D, "1F2E3D"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TalkHex(c.value), c.text);
    // Each written text must parse back to the same value, so ParseTalkHex accepts everything
    // TalkHex writes.
    EXPECT_EQ(ParseTalkHex(TalkHex(c.value)), c.value);
  }
}

// Reading accepts lower case, leading zeros and a "0x" or "$" prefix. It returns nullopt for empty
// text, a bare prefix, a non-hex digit, or a value above 32 bits, such as the nine-digit case.
TEST(TalkHex, ReadInAnyHexadecimalForm) {
  struct TCase {
    const char* what;
    std::string text;
    std::optional<uint32_t> value;
  };
  const std::vector<TCase> cases = {
      {"upper case", "1F", 0x1F},
      {"lower case and leading zeros", "001f", 0x1F},
      {"C prefix", "0x1F", 0x1F},
      {"Pascal prefix", "$1F", 0x1F},
      {"empty", "", std::nullopt},
      {"a prefix alone", "$", std::nullopt},
      {"not a digit", "1G", std::nullopt},
      {"beyond 32 bits", "100000000", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty optional only compares equal to nullopt, so every refused text must yield no value
    // at all.
    EXPECT_EQ(ParseTalkHex(c.text), c.value);
  }
}

}  // namespace
}  // namespace tolvek::testing
