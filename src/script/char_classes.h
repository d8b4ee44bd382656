// The character classes of the text syntax.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvek {

// "0".."9".
constexpr bool IsDigit(uint8_t c) { return static_cast<unsigned>(c - '0') < 10u; }
// "A".."Z", "a".."z", "_".
constexpr bool IsIdentStart(uint8_t c) {
  return static_cast<unsigned>((c | 0x20) - 'a') < 26u || c == '_';
}
// Ident start or digit.
constexpr bool IsIdentChar(uint8_t c) { return IsIdentStart(c) || IsDigit(c); }
// "." and ":", which join the parts of a name.
constexpr bool IsSeparator(uint8_t c) { return c == '.' || c == ':'; }
// NUL, BS, TAB, LF, CR and space.
constexpr bool IsBlank(uint8_t c) {
  return c == 0 || c == 8 || c == 9 || c == 10 || c == 13 || c == 32;
}
// "$", "+", "-" or a digit.
constexpr bool IsNumberStart(uint8_t c) { return c == '$' || c == '+' || c == '-' || IsDigit(c); }
// "0".."9", "A".."F", "a".."f".
constexpr bool IsHexDigit(uint8_t c) {
  return IsDigit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 6u;
}

// The classes as bits of one table, for loops over many bytes.
enum : uint8_t { ccIdentStart = 1, ccIdentChar = 2, ccSeparator = 4, ccEscaped = 8 };

inline constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    uint8_t bits = 0;
    if (IsIdentStart(b)) bits |= ccIdentStart;
    if (IsIdentChar(b)) bits |= ccIdentChar;
    if (IsSeparator(b)) bits |= ccSeparator;
    // Bytes the encoder writes as "@" escapes inside strings.
    if (b == '\n' || b == '\r' || b == '\'' || b == '@') bits |= ccEscaped;
    table[static_cast<size_t>(c)] = bits;
  }
  return table;
}();

// Eight bytes at a time, for names and strings: a word of `kOnes * b` has b in every byte.
inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t LoadWord(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline void StoreWord(char* p, uint64_t word) { std::memcpy(p, &word, sizeof word); }

// The high bit of each byte of `word` that lies in [low, high]; the bytes must be below 0x80, so
// that adding at most 0x80 carries into no neighbour.
constexpr uint64_t BytesInRange(uint64_t word, uint8_t low, uint8_t high) {
  return (word + kOnes * (128u - low)) & ~(word + kOnes * (127u - high)) & kHighBits;
}

// The high bit of each byte that is not an ident character.
constexpr uint64_t NonIdentBytes(uint64_t word) {
  const uint64_t low7 = word & ~kHighBits;
  const uint64_t ident = BytesInRange(low7 | kOnes * 0x20u, 'a', 'z') |
                         BytesInRange(low7, '0', '9') | BytesInRange(low7, '_', '_');
  return (~ident & kHighBits) | (word & kHighBits);
}

// Nonzero when a byte of `word` is one the encoder escapes in strings; the lowest set bit marks
// the first such byte exactly (a borrow runs only towards higher bytes).
constexpr uint64_t EscapedBytes(uint64_t word) {
  auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  return zeroBytes(word ^ (kOnes * '\'')) | zeroBytes(word ^ (kOnes * '@')) |
         zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
}

// Sixteen bytes at a time where the processor has 16-byte vectors (every x86-64 does). Bit i of
// the result stands for byte i.
#if defined(__SSE2__)
inline __m128i LoadBlock16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreBlock16(char* p, __m128i block) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
}

// Bytes in [low, low + span) as all-ones bytes: the bytes are moved so that the range starts at
// -128, where one signed comparison bounds it from above.
inline __m128i BlockInRange(__m128i block, uint8_t low, uint8_t span) {
  const __m128i moved = _mm_add_epi8(block, _mm_set1_epi8(static_cast<char>(0x80 - low)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 + span)));
}

// The bytes that are not ident characters.
inline uint32_t NonIdentBits16(__m128i block) {
  const __m128i letter = BlockInRange(_mm_or_si128(block, _mm_set1_epi8(0x20)), 'a', 26);
  const __m128i digit = BlockInRange(block, '0', 10);
  const __m128i underscore = _mm_cmpeq_epi8(block, _mm_set1_epi8('_'));
  const __m128i ident = _mm_or_si128(_mm_or_si128(letter, digit), underscore);
  return ~static_cast<uint32_t>(_mm_movemask_epi8(ident)) & 0xFFFFu;
}

// The bytes the encoder writes as escapes in strings.
inline uint32_t EscapedBits16(__m128i block) {
  const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('\''));
  const __m128i at = _mm_cmpeq_epi8(block, _mm_set1_epi8('@'));
  const __m128i lf = _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'));
  const __m128i cr = _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, at), _mm_or_si128(lf, cr))));
}
#endif

static_assert(NonIdentBytes(0x5F3930617A415A5Aull) == 0);               // "ZZAza09_"
static_assert(NonIdentBytes(0x5F3930617A412E5Aull) == 0x8000);          // "Z.Aza09_"
static_assert(NonIdentBytes(0xC33930617A415A5Aull) == 0x8000000000000000ull);
static_assert(EscapedBytes(0x6161616161616161ull) == 0);
static_assert((EscapedBytes(0x6140616127616161ull) & -EscapedBytes(0x6140616127616161ull)) ==
              0x80000000ull);  // the quote in byte 3 before the "@" in byte 6

}  // namespace tolvek
