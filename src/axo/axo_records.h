// The Axo controller's records as they travel after the Talk command 0x8C, little-endian:
//
//   table header (40 bytes): u16 format 2, u16 table version, name (16 bytes, 0x00-padded),
//     u16 command count, u16 voltage, u32 payload, s16 orientation, u32 external force,
//     u16 P, D and I gain;
//   command (in a 40-byte area, the rest 0x00): u16 type, caption (16 bytes), then by type
//     1 "AbsMove", 2 "RelMove": s32 Value, u32 ExtraPayload, u16 SpeedPercent;
//     3 "PressToPos": s32 Value, u32 MaxPressForce; 4 "AnTrigPos": u32 0, u32 ExtraPayload,
//     u16 SpeedPercent; any other type ("NOP") nothing;
//   status (28 bytes): u16 state, s32 target, demand and actual position, u16 actual command,
//     u16 flags, u16 inputs, u16 message code, u32 cycle time, u16 indicator word.
//
// Names longer than 16 characters are cut: sent whole they would shift every later field.
// Pure functions: no thread or drive involved. Decoding raises EError for a short answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "script/ref_obj.h"

namespace tolvek {

class TAxoManager;
class TAxoTable;
class TSLRecord;

inline constexpr size_t kAxoNameBytes = 16;
inline constexpr size_t kAxoRecordBytes = 40;
inline constexpr size_t kAxoStatusBytes = 28;
inline constexpr uint16_t kAxoTableFormat = 2;

// Status flag bits and special command numbers of the status record.
inline constexpr uint16_t kAxoInPosition = 0x0001;
inline constexpr uint16_t kAxoHomed = 0x0002;
inline constexpr uint16_t kAxoCommandDone = 0x0004;
inline constexpr uint16_t kAxoInvalidCommand = 0x7FFF;
inline constexpr uint16_t kAxoNoCommand = 0xFFFF;

struct TAxoStatus {
  uint16_t State = 0;
  // Rounded to multiples of 100, halves away from zero.
  int32_t TargetPosition = 0, DemandPosition = 0, ActualPosition = 0;
  uint16_t ActualCommand = kAxoNoCommand;
  uint16_t Flags = 0, Inputs = 0, MessageCode = 0;
  uint32_t CycleTime = 0;
  uint16_t Indicator = 0;
};

// `value` to the nearest multiple of 100, halves away from zero.
int64_t RoundToHundred(int64_t value);
// The name as the controller stores it: cut to 16 bytes, padded with 0x00.
std::string AxoWireName(std::string_view name);

std::string EncodeAxoHeader(const TAxoTable& table, uint16_t tableVersion);
// A table with the header's name and numbers and `count` "NOP" commands captioned "Cmd0",
// "Cmd1", ...; none for an answer of another format or length.
std::unique_ptr<TAxoTable> DecodeAxoHeader(std::string_view bytes, const TAxoManager& definitions);

// The 40-byte area of one command; the layout follows the record's type name.
std::string EncodeAxoCommand(TSLRecord& command);
// A record of the definition of its wire type, with "Caption" and the fields set.
TRef<TSLRecord> DecodeAxoCommand(std::string_view bytes, const TAxoManager& definitions);

TAxoStatus DecodeAxoStatus(std::string_view bytes);

}  // namespace tolvek
