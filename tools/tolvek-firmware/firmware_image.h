// A firmware image for the Quarvo drives as the demo installation and the benchmarks need it:
// the information blocks at the start of flash (the executable firmware and its modules, in the
// layout the drives keep them), then the program, all as Intel HEX text with CR LF line ends and
// record types 04, 00 and 01 only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvek {

// One information block: type 2 is the executable firmware (its program start given here counted
// from the flash base, kept in the block as the address), type 5 a module.
struct TFirmwareNode {
  uint16_t Type = 5;
  std::string Name, SubName, Extra;
  uint16_t Version = 0, SubVersion = 0;
  uint32_t StartOffset = 0;
};

struct TFirmwareImage {
  uint32_t FlashBase = 0x800000;
  std::vector<TFirmwareNode> Nodes;
  uint32_t ProgramOffset = 0x1000;
  uint32_t ProgramBytes = 24 * 1024;
};

// The demo drive's next firmware: QVFIRMWARE V3S2, whose curves module is V2S1.
TFirmwareImage DemoFirmware();

// The image's bytes as (address, bytes) runs.
struct TFirmwareRun {
  uint32_t Address;
  std::vector<uint8_t> Bytes;
};
std::vector<TFirmwareRun> ImageRuns(const TFirmwareImage& image);

// `key` != 0: every data byte is XORed with it (the encoded form the drive decodes itself).
std::string HexText(const std::vector<TFirmwareRun>& runs, uint8_t key = 0, size_t recordBytes = 16);

}  // namespace tolvek
