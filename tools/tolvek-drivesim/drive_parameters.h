// The parameters a drive serves by UPID (commands 0x88 and 0x89), taken from the same parameter
// tree files (ParTrees/<module>.IN2) that Tolvek loads for the drive's modules, read with the
// system's own text decoder so that both ends agree on sizes, addresses and defaults. Only
// nodes that travel by UPID are kept; directories, radio/check/enumeration children and nodes
// with UPID -1 have nothing of their own in the drive. Loading fails with EError naming the
// file and the record.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvek {

struct TInfoNode;

// How a parameter's value lies in memory.
enum class TParameterLayout : uint8_t {
  plBytes,   // the value bytes as they travel, least significant first (integers, 16-bit words)
  plBit,     // one bit of the 16-bit word at the address (Bool16); travels as 2 bytes, 1 or 0
  plBits,    // a field of bits of the 16-bit word at the address (RadioDirBit); travels as 2 bytes
  plString,  // a field of MaxSize bytes, NUL padded; travels as its text without terminator
};

// AddrUsage bits: which memories the PC reads and writes.
constexpr uint16_t AuReadRam = 0x0001, AuWriteRam = 0x0002, AuReadRom = 0x0004, AuWriteRom = 0x0008;

struct TDriveParameter {
  uint16_t upid = 0;
  std::string name;       // the record's "Name", for messages
  std::string className;  // the record's type name ("UInt16", "CapDir", ...)
  TParameterLayout layout = TParameterLayout::plBytes;
  // Value bytes on the wire for fixed sizes; for strings the field's bytes in memory (MaxSize).
  size_t size = 0;
  // The longest text a write may carry: MaxSize for "String"; MaxSize - 1 for "CapDir", whose
  // text is also written with its terminator by the string command.
  size_t maxText = 0;
  uint16_t addrUsage = 0;
  uint32_t ramAddress = 0, romAddress = 0;
  uint8_t ramBit = 0, romBit = 0;  // first bit of a bit or bit field
  uint8_t bitWidth = 1;            // bits of a bit field: enough for its largest child value
  std::vector<uint8_t> defaultValue;  // as it travels

  bool HasRam() const { return addrUsage & (AuReadRam | AuWriteRam); }
  bool HasRom() const { return addrUsage & (AuReadRom | AuWriteRom); }
  // Bytes the parameter occupies in memory at each of its addresses.
  size_t FieldBytes() const { return layout == TParameterLayout::plBytes || layout == TParameterLayout::plString ? size : 2; }
};

class TParameterTable {
public:
  // Adds the parameters of one parameter tree file.
  void LoadTreeFile(const std::string& fileName);
  // Adds one parameter; fails with EError when its UPID is already taken.
  void Add(TDriveParameter parameter);
  const TDriveParameter* Find(uint16_t upid) const;
  const std::vector<TDriveParameter>& All() const { return parameters_; }

private:
  std::vector<TDriveParameter> parameters_;
  std::unordered_map<uint16_t, size_t> byUpid_;
};

// A module's name as Tolvek composes it from its information block.
std::string ModuleName(const TInfoNode& node);

// Loads ParTrees-style tree files "<dir>/<module name>.IN2" for every module block (type 5) of
// `nodes`, in order. A module without a file is listed in `missing` (its parameters are then not
// served); a file that cannot be read or holds a broken record fails with EError.
TParameterTable LoadModuleParameters(const std::string& dir, const std::vector<TInfoNode>& nodes,
                                     std::vector<std::string>& missing);

}  // namespace tolvek
