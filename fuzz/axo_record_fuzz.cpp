// Fuzz target for the Axo controller's records as the drive answers them: the input is decoded
// as a status record, a table header and a command. A short answer must end in an EError, never
// in a crash or a read past its end; every decoded position is a multiple of 100 within 50 of
// what the drive sent; and what decodes encodes back to bytes that decode to the same record
// (a header and a command read from the drive can be written back unchanged).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "axo/axo_manager.h"
#include "axo/axo_records.h"
#include "curves/axo_table.h"
#include "platform/error.h"
#include "script/sl_record.h"

namespace {

using namespace tolvek;

int64_t SignedAt(std::string_view bytes, size_t pos) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[pos + i])} << (8 * i);
  return static_cast<int32_t>(value);
}

void CheckPosition(int64_t decoded, int64_t sent) {
  if (decoded % 100 != 0) std::abort();
  if (decoded - sent > 50 || sent - decoded > 50) std::abort();
}

void AsStatus(std::string_view bytes) {
  TAxoStatus status;
  try {
    status = DecodeAxoStatus(bytes);
  } catch (const EError&) {
    if (bytes.size() >= kAxoStatusBytes) std::abort();  // a whole record must decode
    return;
  }
  if (bytes.size() < kAxoStatusBytes) std::abort();
  CheckPosition(status.TargetPosition, SignedAt(bytes, 2));
  CheckPosition(status.DemandPosition, SignedAt(bytes, 6));
  CheckPosition(status.ActualPosition, SignedAt(bytes, 10));
}

void AsHeader(std::string_view bytes, const TAxoManager& axo) {
  // A header makes one record per announced command: the cost is linear in the count, and
  // counts in the thousands only slow the search down.
  if (bytes.size() >= 22 && (static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8) > 64) return;
  std::unique_ptr<TAxoTable> table;
  try {
    table = DecodeAxoHeader(bytes, axo);
  } catch (const EError&) {
    return;
  }
  if (!table) return;
  const std::string again = EncodeAxoHeader(*table, 0);
  if (again.size() > kAxoRecordBytes) std::abort();
  std::string padded = again;
  padded.resize(kAxoRecordBytes, '\0');
  const std::unique_ptr<TAxoTable> back = DecodeAxoHeader(padded, axo);
  if (!back || back->TableName != table->TableName || back->CommandCount() != table->CommandCount() ||
      back->Voltage != table->Voltage || back->Payload != table->Payload ||
      back->Orientation != table->Orientation || back->ExtForce != table->ExtForce || back->PGain != table->PGain ||
      back->DGain != table->DGain || back->IGain != table->IGain)
    std::abort();
}

void AsCommand(std::string_view bytes, const TAxoManager& axo) {
  TRef<TSLRecord> command;
  try {
    command = DecodeAxoCommand(bytes, axo);
  } catch (const EError&) {
    return;
  }
  const std::string wire = EncodeAxoCommand(*command);
  if (wire.size() != kAxoRecordBytes) std::abort();
  const TRef<TSLRecord> back = DecodeAxoCommand(wire, axo);
  if (back->GetTypeName() != command->GetTypeName() || EncodeAxoCommand(*back) != wire) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TAxoManager* axo = new TAxoManager();  // the built-in definitions; lives for the run
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  AsStatus(bytes);
  AsHeader(bytes, *axo);
  AsCommand(bytes, *axo);
  return 0;
}
