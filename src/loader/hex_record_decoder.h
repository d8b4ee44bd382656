// The Intel HEX record decoder: a state machine fed one byte at a time that turns the text of a
// HEX file into records. It never reads ahead and never blocks, so a file reader, a fuzz target
// and a test feed it the same way.
//
// The record syntax is strict: ":" then upper-case hex digits only, the record's bytes summing
// to 0 modulo 256, the digit count matching the length field exactly. A record ends at CR LF,
// LF or a lone CR (files made on Linux end their lines with LF); the only byte allowed before the
// next ":" is the LF of a CR LF pair. Blank lines, blanks, lower-case digits and anything else are
// format errors, so a damaged line is refused before any byte of it reaches a drive.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tolvek {

// One decoded record: its type, 16-bit address and data bytes (at most 255).
struct THexRecord {
  uint8_t Type = 0;
  uint16_t Address = 0;
  uint8_t Length = 0;
  std::array<uint8_t, 255> Data{};
};

// Why a record was refused; the loader shows them all as one format error, tests and the fuzz
// target tell them apart.
enum class THexFault : uint8_t {
  None,
  UnexpectedCharacter,  // before ":" or inside a record
  TooShort,             // fewer digits than length, address, type and checksum need
  LengthMismatch,       // the digits do not match the length field (or an odd digit count)
  BadChecksum,          // the record's bytes do not sum to 0 modulo 256
  EndInsideRecord,      // the file ended before the record's line end
  // Faults of the file rather than of one record (THexFileReader):
  UnknownType,          // a record type other than 00, 01 and 04
  BadExtendedAddress,   // a type 04 record whose length is not 2
  NoEndRecord,          // the file (or an empty file) ended before its end record
};

// A short English name of a fault, for logs and test failures.
const char* HexFaultName(THexFault fault);

class THexRecordDecoder {
public:
  enum TResult : uint8_t {
    hrMore,    // keep feeding
    hrRecord,  // Record() holds a complete, checked record
    hrError,   // Fault() says why; the decoder stays failed until Reset
  };

  // Feeds one byte of the file.
  TResult Feed(uint8_t byte);
  // The file has ended: hrMore when it ended between records (the caller decides whether that
  // is the end of the data), hrError inside a record.
  TResult Finish();
  // Back to the start of a file.
  void Reset();

  const THexRecord& Record() const { return record_; }
  THexFault Fault() const { return fault_; }
  // Whether the decoder is between records and has seen no byte of the next one yet (an LF after
  // CR counts as belonging to the previous record).
  bool BetweenRecords() const { return state_ == sBetween || state_ == sAfterCr; }

private:
  enum TState : uint8_t { sBetween, sAfterCr, sDigits, sFailed };

  TResult Fail(THexFault fault);
  TResult Complete();

  TState state_ = sBetween;
  THexFault fault_ = THexFault::None;
  uint16_t digits_ = 0;   // hex digits seen in the current record
  uint8_t high_ = 0;      // the first digit of a byte
  uint8_t sum_ = 0;
  uint16_t bytes_ = 0;    // bytes completed in the current record
  uint8_t header_[4]{};   // length, address high, address low, type
  THexRecord record_;
};

}  // namespace tolvek
