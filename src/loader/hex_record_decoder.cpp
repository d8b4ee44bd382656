// The byte-fed Intel HEX record decoder.
#include "loader/hex_record_decoder.h"

#include <iterator>

namespace tolvek {

namespace {

constexpr uint8_t kCr = 13, kLf = 10;
constexpr uint8_t kNoDigit = 0xFF;

// Upper-case hex digits only: files whose digits differ in case from what the drive tools write
// are refused like any other damaged text.
constexpr uint8_t DigitValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return static_cast<uint8_t>(byte - '0');
  if (byte >= 'A' && byte <= 'F') return static_cast<uint8_t>(byte - 'A' + 10);
  // Every other byte gets kNoDigit, a value that no digit has.
  return kNoDigit;
}

}  // namespace

const char* HexFaultName(THexFault fault) {
  static const char* const kNames[] = {
      "no fault",           "unexpected character", "record too short",         "length mismatch",
      "checksum mismatch",  "end of file inside a record", "unknown record type", "bad extended address",
      "no end record",
  };
  const auto index = static_cast<size_t>(fault);
  // The table is indexed by the enum's value, so its entries must stay in THexFault's order;
  // anything past the end gives "unknown fault".
  return index < std::size(kNames) ? kNames[index] : "unknown fault";
}

void THexRecordDecoder::Reset() {
  state_ = sBetween;
  // record_ is kept; the counters and the checksum are reset at the next ':'.
  fault_ = THexFault::None;
}

THexRecordDecoder::TResult THexRecordDecoder::Fail(THexFault fault) {
  state_ = sFailed;
  fault_ = fault;
  return hrError;
}

THexRecordDecoder::TResult THexRecordDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case sAfterCr:
      if (byte == kLf) {
        state_ = sBetween;
        return hrMore;
      }
      // After a lone CR, any byte other than LF is taken as the first byte between records, so a
      // ':' starts the next record.
      [[fallthrough]];
    case sBetween:
      if (byte != ':') return Fail(THexFault::UnexpectedCharacter);
      state_ = sDigits;
      digits_ = bytes_ = 0;
      sum_ = 0;
      return hrMore;
    case sDigits: {
      if (byte == kCr || byte == kLf) {
        state_ = byte == kCr ? sAfterCr : sBetween;
        return Complete();
      }
      const uint8_t value = DigitValue(byte);
      if (value == kNoDigit) return Fail(THexFault::UnexpectedCharacter);
      // An odd count stores the high digit, and an even count completes a byte. For example, "1A"
      // gives high_ 1 and then full 0x1A.
      if (++digits_ % 2 == 1) {
        high_ = value;
        return hrMore;
      }
      const uint8_t full = static_cast<uint8_t>(high_ << 4 | value);
      // The checksum byte is summed too, so a good record sums to 0.
      sum_ = static_cast<uint8_t>(sum_ + full);
      if (bytes_ < 4) {
        // The length byte comes first, so the length is known before any data byte arrives.
        header_[bytes_] = full;
      } else {
        // Data and checksum: more than the length field allows is refused at once, so the
        // record buffer is never overrun.
        const uint16_t at = static_cast<uint16_t>(bytes_ - 4);
        // For example, with length 2, at 0 and 1 are data, at 2 is the checksum (not stored), and
        // at 3 fails.
        if (at > header_[0]) return Fail(THexFault::LengthMismatch);
        if (at < header_[0]) record_.Data[at] = full;
      }
      ++bytes_;
      return hrMore;
    }
    // A failed decoder stays failed until Reset.
    case sFailed: return hrError;
  }
  return hrError;
}

THexRecordDecoder::TResult THexRecordDecoder::Complete() {
  // Ten digits are the least: length, two address bytes, type and checksum. For example,
  // ":00000001FF" has 10 digits and 5 bytes, and 0x01 + 0xFF wraps to 0.
  if (digits_ < 10) return Fail(THexFault::TooShort);
  if (digits_ % 2 != 0 || bytes_ != 5 + header_[0]) return Fail(THexFault::LengthMismatch);
  if (sum_ != 0) return Fail(THexFault::BadChecksum);
  record_.Length = header_[0];
  record_.Address = static_cast<uint16_t>(header_[1] << 8 | header_[2]);
  record_.Type = header_[3];
  return hrRecord;
}

THexRecordDecoder::TResult THexRecordDecoder::Finish() {
  if (state_ == sFailed) return hrError;
  // Ending between records, including after a lone CR, is not a fault of the decoder.
  if (state_ == sDigits) return Fail(THexFault::EndInsideRecord);
  return hrMore;
}

}  // namespace tolvek
