// The simulated drive itself: its link parameters, RAM and flash, the status word with the
// firmware program's life cycle, the parameter-instance states and the information blocks that
// describe the firmware in flash. The links (RS, TP1) and the command table act on this model.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive_activity.h"
#include "drive_parameters.h"
#include "drive_status.h"
#include "live_signals.h"

namespace tolvek {

// The status word bits the PC reads.
constexpr uint16_t StatusReady = 0x8000;
constexpr uint16_t ProgramRunning = 0x4000;

// One information block as the drive keeps it in flash: type 2 describes the executable
// firmware (with its program start address), type 5 one firmware module.
struct TInfoNode {
  uint16_t type = 5;
  std::string name, subName, extra;
  uint16_t version = 0, subVersion = 0;
  uint32_t startAddress = 0;
};

// Everything a drive announces at login, its memory map and its timing.
struct TDriveConfig {
  uint8_t protocol = 32;
  uint8_t addressWidth = 3;
  uint8_t dataWidth = 2;
  uint8_t addressStep = 2;
  uint8_t maxFrame = 255;
  uint16_t word1 = 0x0100;  // the drive's firmware generation
  uint16_t deviceType = 0x0100;
  uint16_t word3 = 0, word4 = 0;
  uint32_t flashBase = 0x800000;
  std::string name = "QUARVO SIM";
  int busyDelayMs = 100;   // how long flash work and program start take
  // Programming time per byte written to flash: writes are answered when their bytes are in, so
  // a download takes what a drive's flash takes (16 us per 16-bit word by default).
  int flashByteNs = 8000;
  int resetTimeMs = 300;   // how long the drive is not ready after a reset
  bool running = false;    // the firmware program runs from power-on
  int instanceCount = 4;   // parameter instances the instance commands address
  // A worn flash sector (fault): erasing the sector holding this address keeps its contents and
  // is answered "flash not erased". Negative: every sector erases.
  int64_t stuckSectorAddress = -1;
};

// Where an information block lies and what the find command answers about it.
struct TInfoBlockRef {
  uint32_t address = 0;
  uint16_t type = 0;
  uint16_t size = 0;
};

// The two memories a parameter lives in: ROM (in flash, kept over a reset) and RAM.
enum TParameterMemory { pmRom, pmRam };

// What the instance commands leave behind for each parameter instance.
enum TInstanceState : uint8_t { isDefaults, isParametersCleared, isAllCleared };

class TMessageBuffer;
class TRecorder;

class TDriveModel {
public:
  // Bytes of one information block record in flash.
  static constexpr uint16_t InfoBlockSize = 64;
  static constexpr uint32_t RegionBytes = 0x100000;
  static constexpr uint32_t FlashSectorBytes = 0x10000;

  // Fails with EError when the widths, the frame length or the memory map do not fit together.
  explicit TDriveModel(const TDriveConfig& config);

  const TDriveConfig& Config() const { return config_; }

  // The login answer's bytes after command and status.
  std::vector<uint8_t> LoginData() const;

  // Memory: addresses are in the drive's address units (address step per data word); counts are
  // bytes. Every operation raises EDriveStatus for a refused request and changes nothing then.
  std::vector<uint8_t> Read(uint32_t address, size_t count) const;
  std::vector<uint8_t> ReadString(uint32_t address, size_t maxLength) const;
  void WriteMemory(uint32_t address, const std::vector<uint8_t>& data);
  void WriteFlash(uint32_t address, const std::vector<uint8_t>& data);
  void EraseFlash(uint32_t address);
  void CopyRamToFlash(uint32_t ramAddress, uint32_t flashAddress, size_t count);
  // Bytes programmed into flash since the last call (what the current command must wait for).
  size_t TakeProgrammedBytes() { return std::exchange(programmedBytes_, 0); }

  // The first information block at or after the address; selector 0 finds any type, another
  // selector only blocks of that node type.
  TInfoBlockRef FindInfoBlock(uint32_t address, uint8_t selector) const;
  // Writes the records into erased flash from the flash base on.
  void InstallInfoBlocks(const std::vector<TInfoNode>& nodes);

  // Status word and program life cycle.
  uint16_t StatusWord(TSimClock::time_point now) const;
  void RequireReady(TSimClock::time_point now) const;
  void StartProgram(uint32_t address);
  void StopProgram() { running_ = false; }
  void Reset(TSimClock::time_point now);
  // RAM bytes a reset leaves as they are (the object sector); addresses as for Read.
  void KeepOverReset(uint32_t address, size_t count) { kept_.emplace_back(address, count); }
  bool IsRunning() const { return running_; }

  // Parameter instances.
  void SetInstanceState(uint8_t instance, TInstanceState state);
  TInstanceState InstanceState(uint8_t instance) const { return instances_.at(instance); }

  // Parameters served by UPID, their values in RAM and flash at the addresses of their records,
  // where word and block reads see them too. Installing writes every parameter's default into
  // its ROM and RAM fields and answers how many parameters lie (partly) outside the memory
  // map; requests for those are refused with dsBadAddress.
  size_t InstallParameters(TParameterTable table);
  const TParameterTable& Parameters() const { return parameters_; }
  // A parameter's value in one memory, as it travels. Refuses an unknown UPID
  // (dsUnknownParameter) and a memory the parameter's AddrUsage does not name (dsParameterAccess).
  std::vector<uint8_t> ReadParameter(uint16_t upid, TParameterMemory memory) const;
  // Writes a value into ROM, RAM or both; every memory written needs its write bit in AddrUsage
  // (dsParameterAccess). A value of the wrong length is refused with dsBadLength, a bit-field
  // value too wide for its field with dsBadArgument. Nothing changes unless all checks pass.
  void WriteParameter(uint16_t upid, bool rom, bool ram, const std::vector<uint8_t>& value);

  // Frames of the drive's own: the model owns its activities and answers for all of them.
  void AddActivity(std::unique_ptr<TDriveActivity> activity);
  // The earliest time an activity has a frame due; none when no activity has one planned.
  std::optional<TSimClock::time_point> NextDue() const;
  // The frames due at `now`, activity by activity in the order they were added.
  std::vector<TTalkFrame> TakeDueFrames(TSimClock::time_point now);

  // The drive's message log (not owned); none: the drive keeps no log. The command table tells
  // it of every request it executed.
  void SetMessageBuffer(TMessageBuffer* buffer) { messageBuffer_ = buffer; }
  // Addresses whose reads follow a wave (not owned); none: memory reads as written.
  void SetLiveSignals(const TLiveSignals* signals) { liveSignals_ = signals; }
  TMessageBuffer* MessageBuffer() const { return messageBuffer_; }
  // The recorder (not owned, also an activity); none: the drive has no recorder.
  void SetRecorder(TRecorder* recorder) { recorder_ = recorder; }
  TRecorder* Recorder() const { return recorder_; }

private:
  struct TRegion {
    uint32_t base = 0;      // first address
    uint32_t addresses = 0; // number of addresses
    std::vector<uint8_t> bytes;
  };
  // The region and byte offset of a range, or EDriveStatus dsBadAddress.
  std::pair<TRegion*, size_t> Locate(uint32_t address, size_t count);
  std::pair<const TRegion*, size_t> Locate(uint32_t address, size_t count) const;
  // Memory as written, without the live signals.
  std::vector<uint8_t> ReadStored(uint32_t address, size_t count) const;
  size_t BytesPerAddress() const { return config_.dataWidth / config_.addressStep; }
  void RequireStopped() const;
  std::vector<uint8_t> EncodeInfoNode(const TInfoNode& node, uint16_t index) const;
  const TDriveParameter& FindParameter(uint16_t upid) const;
  std::vector<uint8_t> GetParameter(const TDriveParameter& p, TParameterMemory memory) const;
  void PutParameter(const TDriveParameter& p, TParameterMemory memory, const std::vector<uint8_t>& value);
  // Whether a write of `count` bytes at `address` lies inside one parameter's ROM field, which
  // the firmware keeps writable although it is in flash; dsBadLength when it starts inside one
  // and runs past its end.
  bool InParameterRom(uint32_t address, size_t count) const;
  void ReloadParametersFromRom();

  TDriveConfig config_;
  TRegion ram_, flash_;
  bool running_ = false;
  size_t programmedBytes_ = 0;
  TSimClock::time_point readyAt_{};
  std::vector<TInstanceState> instances_;
  std::vector<std::unique_ptr<TDriveActivity>> activities_;
  TMessageBuffer* messageBuffer_ = nullptr;
  TRecorder* recorder_ = nullptr;
  const TLiveSignals* liveSignals_ = nullptr;
  TParameterTable parameters_;
  std::vector<std::pair<uint32_t, size_t>> kept_;
};

}  // namespace tolvek
