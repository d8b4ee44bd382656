// The text writer.
#include "script/stream_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/char_classes.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace tolvek {

namespace {

// Longest texts of the fixed-size tokens, separating blank included.
constexpr size_t kMaxIntText = 21;    // "-9223372036854775808 "
constexpr size_t kMaxFloatText = 40;  // sign, 16 digits, point, 15 decimals and blank
// Bytes a copy may store past the end of what it copies (whole blocks); room is made for them.
constexpr size_t kCopySlack = 16;
// A string buffer starts this small, so that encoding a single value stays cheap.
constexpr size_t kInitialSize = 256;

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// kScaleLimit[d] = 2^51 / 10^d: magnitudes below it, scaled by 10^d, stay below 2^51.
constexpr auto kScaleLimit = [] {
  std::array<double, 16> limits{};
  for (size_t d = 0; d < limits.size(); ++d) limits[d] = 2251799813685248.0 / kPow10[d];
  return limits;
}();

// kDecimalsForBinade[e] = the most decimals (at most 15) whose limit lies above 2^e, for the
// binades below the first limit.
constexpr auto kDecimalsForBinade = [] {
  std::array<int8_t, 51> table{};
  double start = 1;
  for (size_t e = 0; e < table.size(); ++e, start *= 2) {
    int d = 15;
    while (d > 0 && start >= kScaleLimit[static_cast<size_t>(d)]) --d;
    table[e] = static_cast<int8_t>(d);
  }
  return table;
}();

// "00" to "99", for writing two digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the decimal digits of `n` so that they end at `end`; returns where they begin.
inline char* DigitsBefore(char* end, uint64_t n) {
  while (n >= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[static_cast<size_t>(2 * (n % 100))], 2);
    n /= 100;
  }
  if (n >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[static_cast<size_t>(2 * n)], 2);
  } else {
    *--end = static_cast<char>('0' + n);
  }
  return end;
}

// Removes up to `decimals` trailing zeros from `n`, in steps of 8, 4, 2 and 1 digits (at most
// 15 digits go, so one step of each size suffices).
void StripTrailingZeros(uint64_t& n, int& decimals) {
  for (int step : {8, 4, 2, 1}) {
    const auto power = static_cast<uint64_t>(kPow10[step]);
    if (decimals >= step && n % power == 0) {
      n /= power;
      decimals -= step;
    }
  }
}

// The common case of the pattern: a number with a short decimal text, such as a setting of
// "1234.578125" or "0.05". Writes the text (without blank) at `p` and returns its end, or null
// when the number needs the general path below.
//
// The magnitude is scaled by the largest 10^d (d <= 15) that keeps it below 2^51 and rounded to
// an integer n. If n / 10^d, computed exactly rounded, gives the number back, then the decimal
// n * 10^-d reads back as the number; and as the number's neighbours are less than 10^-d away
// (its unit in the last place is at most 2^-52 times its magnitude), no other decimal with d or
// fewer decimals does. So n without its trailing zeros is the shortest text that reads back as
// the number, which is what the general path writes when it has at most 15 significant digits,
// and for magnitudes below 0.1 it is the number rounded to 15 decimals.
char* FastPatternFloat(char* p, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude == 0) {
    // Negative zero reads back as zero anyway: written plainly.
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  if (magnitude >= kScaleLimit[0]) return nullptr;
  // The limits lie a factor of ten apart, so at most one of them falls inside the binade of the
  // magnitude: the table's answer for the binade's start is right or one too many.
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int binade = static_cast<int>(bits >> 52) - 1023;
  int decimals = binade < 0 ? 15 : kDecimalsForBinade[static_cast<size_t>(binade)];
  if (magnitude >= kScaleLimit[static_cast<size_t>(decimals)]) --decimals;
  // Exact: below 2^51 the spacing of floats is at most 1/4, so adding 1/2 rounds nothing.
  uint64_t n = static_cast<uint64_t>(magnitude * kPow10[decimals] + 0.5);
  if (static_cast<double>(n) / kPow10[decimals] != magnitude) return nullptr;
  StripTrailingZeros(n, decimals);
  if (n >= static_cast<uint64_t>(kPow10[15])) return nullptr;  // more than 15 significant digits
  if (value < 0) *p++ = '-';
  // The digits end a block before the buffer's end, so that they and the decimals among them
  // are copied out as whole blocks (the caller makes kCopySlack bytes of room for that).
  char buffer[48];
  char* const digitsEnd = buffer + 32;
  const char* const digits = DigitsBefore(digitsEnd, n);
  const auto length = static_cast<int>(digitsEnd - digits);
  if (length <= decimals) {
    // "0.0025": zeros between the point and the digits.
    std::memcpy(p, "0.", 2);
    p += 2;
    std::memset(p, '0', 16);
    p += decimals - length;
    std::memcpy(p, digits, 16);
    return p + length;
  }
  const int intLength = length - decimals;
  std::memcpy(p, digits, 16);
  p += intLength;
  *p++ = '.';
  if (decimals == 0) {
    *p++ = '0';
    return p;
  }
  std::memcpy(p, digits + intLength, 16);
  return p + decimals;
}

// The pattern "0.0##############" applied to the value rounded to 15 significant digits, as
// numbers are shown throughout the system ("123456.789", not its binary expansion). The general
// path, for every number FastPatternFloat leaves alone.
void AppendPatternFloat(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < 0.1) {
    // At most 15 decimals hold fewer than 15 significant digits here: no rounding artefacts.
    AppendFloatFixed(out, value, 1, 15);
    return;
  }
  char buf[40];
  {
    // Common case: the shortest text that reads back as the value has at most 15 significant
    // digits; then it is also the value rounded to 15 digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec == std::errc()) {
      int significant = 0;
      bool seen = false;
      bool point = false;
      for (const char* p = buf; p < res.ptr; ++p) {
        if (*p == '.') {
          point = true;
        } else if (*p >= '0' && *p <= '9') {
          seen = seen || *p != '0';
          if (seen) ++significant;
        }
      }
      // Trailing zeros of an integer part are not significant.
      if (!point)
        for (const char* p = res.ptr; p > buf && p[-1] == '0'; --p) --significant;
      if (significant <= 15) {
        out.append(buf, res.ptr);
        if (!point) out.append(".0");
        return;
      }
    }
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t ePos = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exponent);
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c >= '0' && c <= '9') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (value < 0) out.push_back('-');
  if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits);
    return;
  }
  const auto intDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    out.append(digits);
    out.append(intDigits - digits.size(), '0');
    out.append(".0");
  } else {
    out.append(digits, 0, intDigits);
    out.push_back('.');
    out.append(digits, intDigits);
  }
}

// Whether the value rounded to 15 significant digits (the precision every number text of the
// system carries) ends at or before the 15th decimal, so that the pattern can hold it. Always
// so from 0.1 up; below, a number such as 1.5E-16 or 1.23456789012345E-6 would lose digits, or
// all of its value, to the pattern's fifteen decimals.
bool FitsFifteenDecimals(double value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t ePos = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exponent);
  // "d.dddddddddddddd": the last significant digit's place below the first one.
  size_t last = ePos;
  while (last > 0 && (sci[last - 1] == '0' || sci[last - 1] == '.')) --last;
  int significant = 0;
  for (size_t i = 0; i < last; ++i) significant += sci[i] >= '0' && sci[i] <= '9';
  return significant - 1 - exponent <= 15;
}

// Whether every byte of the word is an ident character.
constexpr bool AllIdentChars(uint64_t word) { return NonIdentBytes(word) == 0; }

// Whether any byte of the word is one the encoder writes as an escape.
constexpr bool AnyEscaped(uint64_t word) { return EscapedBytes(word) != 0; }

// The first `size` (< 8) bytes of a string as a word whose other bytes are `filler`, or false
// when the string's buffer is too small to read a word from or the bytes are not in memory order.
// The bytes past the text lie inside the string's own buffer (its capacity is at least 15 in
// practice), so the read stays within memory the string owns.
inline bool ShortWord(const std::string& text, char filler, uint64_t& word) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    const size_t size = text.size();
    if (text.capacity() + 1 < sizeof(uint64_t)) return false;
    const uint64_t mask = (uint64_t{1} << (8 * size)) - 1;
    word = (LoadWord(text.data()) & mask) | (kOnes * static_cast<uint8_t>(filler) & ~mask);
    return true;
  }
}

// Copies `text` to `to` in whole blocks and tells whether all of it are ident characters (or,
// with `Escaped`, whether none of it is a byte to escape). A block is read from the text's own
// buffer even past its end: a string's buffer has room for at least 16 bytes (15 characters and
// the terminator), and the bytes past the text only reach the mask that drops them.
#if defined(__SSE2__)
template <bool Escaped>
inline bool CopyBlocks16(const std::string& text, char* to) {
  const size_t size = text.size();
  const char* from = text.data();
  auto bits = [](__m128i block) { return Escaped ? EscapedBits16(block) : NonIdentBits16(block); };
  if (size <= 16) {
    const __m128i block = LoadBlock16(from);
    StoreBlock16(to, block);
    return (bits(block) & ((1u << size) - 1)) == 0;
  }
  // The last block overlaps the one before it.
  uint32_t found = 0;
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = LoadBlock16(from + i);
    StoreBlock16(to + i, block);
    found |= bits(block);
  }
  if (i < size) {
    const __m128i block = LoadBlock16(from + size - 16);
    StoreBlock16(to + size - 16, block);
    found |= bits(block);
  }
  return found == 0;
}
#endif

// Copies `name` to `to` (storing up to kCopySlack bytes past it) and tells whether it consists
// of ident characters only.
inline bool CopyIdentChars(const std::string& name, char* to) {
#if defined(__SSE2__)
  if (name.capacity() + 1 >= 16) return CopyBlocks16<false>(name, to);
#endif
  const size_t size = name.size();
  const char* from = name.data();
  bool plain = true;
  if (size >= sizeof(uint64_t)) {
    // A word at a time, the last word overlapping the one before it.
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
      const uint64_t word = LoadWord(from + i);
      plain = plain && AllIdentChars(word);
      StoreWord(to + i, word);
    }
    if (i < size) {
      const uint64_t word = LoadWord(from + size - sizeof(uint64_t));
      plain = plain && AllIdentChars(word);
      StoreWord(to + size - sizeof(uint64_t), word);
    }
  } else if (uint64_t word; ShortWord(name, 'a', word)) {
    plain = AllIdentChars(word);
    StoreWord(to, word);
  } else {
    for (size_t i = 0; i < size; ++i) {
      const auto c = static_cast<uint8_t>(from[i]);
      plain = plain && (kCharClass[c] & ccIdentChar);
      to[i] = static_cast<char>(c);
    }
  }
  return plain;
}

// Copies `text` to `to` (storing up to kCopySlack bytes past it) and tells whether it holds no
// byte to escape; when it does, the copy is to be overwritten.
inline bool CopyUnescaped(const std::string& text, char* to) {
#if defined(__SSE2__)
  if (text.capacity() + 1 >= 16) return CopyBlocks16<true>(text, to);
#endif
  const size_t size = text.size();
  const char* from = text.data();
  if (size < sizeof(uint64_t)) {
    uint64_t word;
    if (!ShortWord(text, 'a', word) || AnyEscaped(word)) return false;
    StoreWord(to, word);
    return true;
  }
  // A word at a time, the last word overlapping the one before it.
  bool escaped = false;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    const uint64_t word = LoadWord(from + i);
    escaped = escaped || AnyEscaped(word);
    StoreWord(to + i, word);
  }
  if (i < size) {
    const uint64_t word = LoadWord(from + size - sizeof(uint64_t));
    escaped = escaped || AnyEscaped(word);
    StoreWord(to + size - sizeof(uint64_t), word);
  }
  return !escaped;
}

}  // namespace

void PrefetchElementList(const TSLObject* value) noexcept {
  if (!value) return;
  const std::type_info* const type = &typeid(*value);
  const void* first = nullptr;
  if (type == &typeid(TSLDictionary)) {
    const auto* dictionary = static_cast<const TSLDictionary*>(value);
    if (dictionary->TSLDictionary::GetCount() > 0) first = dictionary->ValueSlotUnchecked(0);
  } else if (type == &typeid(TSLArray)) {
    const std::vector<TSLObject*>& elements = static_cast<const TSLArray*>(value)->Elements();
    if (!elements.empty()) first = elements.data();
  }
  if (first) {
    __builtin_prefetch(first);
    __builtin_prefetch(static_cast<const char*>(first) + 64);
  }
}

bool TSLStreamEncoder::IsValidIdent(std::string_view name) {
  const size_t size = name.size();
  if (size == 0 || !(kCharClass[static_cast<uint8_t>(name[0])] & ccIdentStart)) return false;
  for (size_t i = 1; i < size; ++i) {
    const uint8_t bits = kCharClass[static_cast<uint8_t>(name[i])];
    if (bits & ccIdentChar) continue;
    if (!(bits & ccSeparator) || i + 1 >= size ||
        !(kCharClass[static_cast<uint8_t>(name[i + 1])] & ccIdentStart))
      return false;
  }
  return true;
}

void TSLStreamEncoder::CheckIdent(std::string_view name) const {
  if (!IsValidIdent(name))
    throw EError(StrFormat("%s.CheckIdent: illegal ident '%s'", ClassName(), name));
}

void TSLStreamEncoder::Grow(size_t size) {
  const size_t used = Used();
  // Only the written text is carried over; the string's own growth policy at least doubles the
  // room, so the copies add up to less than the final text.
  size_t room = std::max({used + size, 2 * used, kInitialSize});
  // A text growing past the flush size is likely as large as the last large one: room for that
  // (and a little more) is made at once instead of by doubling.
  if (room > kFlushSize && room < largeText_) room = largeText_ + largeText_ / 16;
  out_.resize(used);
  out_.reserve(room);
  out_.resize(out_.capacity());
  pos_ = out_.data() + used;
  end_ = out_.data() + out_.size();
}

void TSLStreamEncoder::Flush() {
  if (!stream_ || pos_ == out_.data()) return;
  // Emptied first, so a failing stream does not get the same text twice.
  const std::string_view pending(out_.data(), Used());
  pos_ = out_.data();
  stream_->Write(pending);
}

void TSLStreamEncoder::Run(TSLObject* value, size_t initialSize) {
  pos_ = out_.data();
  end_ = out_.data() + out_.size();
  Room(initialSize);
  references_.assign(1, nullptr);
  try {
    EncodeObject(value);
  } catch (...) {
    references_.clear();
    // What was written before the failure reaches the stream, as it would token by token.
    try {
      Flush();
    } catch (...) {
    }
    pos_ = out_.data();
    throw;
  }
  references_.clear();
}

void TSLStreamEncoder::EncodeObject(TSLCharStream& stream, TSLObject* value) {
  stream_ = &stream;
  try {
    Run(value, kFlushSize + 1024);
    Flush();
  } catch (...) {
    stream_ = nullptr;
    throw;
  }
  stream_ = nullptr;
}

std::string TSLStreamEncoder::EncodeToString(TSLObject* value) {
  // Without a stream nothing is flushed: the buffer becomes the text.
  stream_ = nullptr;
  Run(value, kInitialSize);
  const size_t used = Used();
  if (used > kFlushSize) largeText_ = used;
  // A large text that fills most of the buffer takes the buffer itself: copying it would cost
  // about as much as a tenth of writing it. The next large text makes room for this size at once.
  if (used > kFlushSize && out_.size() - used <= used / 4) {
    out_.resize(used);
    std::string text = std::move(out_);
    out_ = std::string();
    pos_ = end_ = out_.data();
    return text;
  }
  std::string text(out_.data(), used);
  // The buffer stays for the next text, which saves growing it again (and, for large texts,
  // the allocator fetching fresh pages from the system); one far larger than the texts now
  // written is given back.
  if (out_.size() > 16 * kFlushSize && used < out_.size() / 8) {
    out_ = std::string();
    end_ = out_.data();
  }
  pos_ = out_.data();
  return text;
}

void TSLStreamEncoder::WriteNull() { WriteToken("@0"); }

void TSLStreamEncoder::WriteToken(std::string_view text) {
  Room(text.size() + 1);
  std::memcpy(pos_, text.data(), text.size());
  pos_ += text.size();
  *pos_++ = ' ';
}

void TSLStreamEncoder::WriteInt(int64_t value) {
  Room(kMaxIntText);
  pos_ = std::to_chars(pos_, end_, value).ptr;
  *pos_++ = ' ';
}

void TSLStreamEncoder::WriteDouble(double value) {
  if (!std::isfinite(value))
    throw EError(StrFormat("%s.WriteDouble: the number %s cannot be written", ClassName(),
                           FormatFloatGeneral(value, 15)));
  const double magnitude = std::fabs(value);
  if (magnitude < 1e18) {
    Room(kMaxFloatText + kCopySlack);
    // Every number it takes is exact within 15 decimals, so it never needs the check below.
    if (char* end = FastPatternFloat(pos_, value)) {
      pos_ = end;
      *pos_++ = ' ';
      return;
    }
    if (magnitude >= 0.1 || FitsFifteenDecimals(value)) {
      std::string text;
      AppendPatternFloat(text, value);
      WriteToken(text);
      return;
    }
  }
  std::string text = FormatFloatGeneral(value, 15);
  // Next to the largest float, 15 digits round up past it and would not read back.
  double check = 0;
  if (!TryParseFloat(text, check)) text = FormatFloatGeneral(value, 17);
  WriteToken(text);
}

void TSLStreamEncoder::WriteString(const std::string& text) {
  const size_t size = text.size();
  // Every byte takes at most two, as an escape; whole blocks are stored.
  Room(2 * size + 3 + kCopySlack);
  char* p = pos_;
  *p++ = '\'';
  // Most strings hold no byte to escape: copied and checked in one pass.
  if (CopyUnescaped(text, p)) {
    p[size] = '\'';
    p[size + 1] = ' ';
    pos_ = p + size + 2;
    return;
  }
  for (char c : text) {
    if (kCharClass[static_cast<uint8_t>(c)] & ccEscaped) [[unlikely]] {
      *p++ = '@';
      c = c == '\n' ? 'l' : c == '\r' ? 'n' : c;
    }
    *p++ = c;
  }
  p[0] = '\'';
  p[1] = ' ';
  pos_ = p + 2;
}

void TSLStreamEncoder::WriteBoolean(bool value) { WriteToken(value ? "#1" : "#0"); }

void TSLStreamEncoder::WriteAnyIdent(const std::string& name, bool executable) {
  const size_t size = name.size();
  // A short name is stored as a whole block.
  Room(size + 2 + kCopySlack);
  char* p = pos_;
  if (!executable) *p++ = '/';
  // Copies and checks in one pass: a name of ident characters only is valid when it starts with
  // an ident-start character; anything else (separators, bad bytes, empty) gets the full check.
  const bool plain = CopyIdentChars(name, p);
  if (!plain || size == 0 || !(kCharClass[static_cast<uint8_t>(name[0])] & ccIdentStart))
      [[unlikely]]
    CheckIdent(name);
  p[size] = ' ';
  pos_ = p + size + 1;
}

void TSLStreamEncoder::EncodeComposite(TSLComposite& composite) {
  const int32_t k = composite.GetEncoderIndex();
  if (k >= 1 && k < static_cast<int32_t>(references_.size()) && references_[k] == &composite) {
    Room(kMaxIntText + 1);
    *pos_++ = '@';
    WriteInt(k);
    return;
  }
  const std::string& name = composite.GetName();
  if (!name.empty()) CheckIdent(name);
  composite.SetEncoderIndex(static_cast<int32_t>(references_.size()));
  references_.push_back(&composite);
  Room(name.size() + 4);
  *pos_++ = '[';
  *pos_++ = composite.GetTypeChar();
  if (!name.empty()) {
    *pos_++ = ':';
    std::memcpy(pos_, name.data(), name.size());
    pos_ += name.size();
  }
  *pos_++ = ' ';
  composite.EncodeContents(*this);
  Room(2);
  *pos_++ = ']';
  *pos_++ = ' ';
}

}  // namespace tolvek
