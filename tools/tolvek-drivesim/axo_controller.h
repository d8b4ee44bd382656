// The Axo motion controller of an Axo drive: the Talk command 0x8C with its sub-commands, the
// command table in the drive's RAM, one simulated axis that moves over time, and the
// controller's event frame 0x8D when a move ends.
//
// The table lies in RAM at the table address (default $0C0000, above the object sector), where
// block writes reach it too (the PC's Axo table writer writes it there): the 40-byte header
// record, then command n (1-based) in the 40-byte area at table address + 40 * n. A reset keeps
// it. Sub-commands
// (bytes after 0x8C; answers after command and status):
//   01                 -> header (40 bytes)          02 u16 n        -> command area n (40)
//   03                 -> status (28 bytes)          04              -> u16 control word
//   06                 -> three u16 version words    11 header(40)   write the header
//   12 u16 n area(40)  write command n               14 u16          write the control word
//   15 33 x u16        write the sequence            20 u16 n        execute command n
//   22 s32 pos, u32 speed, u32 acc, u32 dec          move to pos (teach)
// A request of another length is refused with dsBadLength, a command number outside the table
// with dsBadArgument. With a busy interval N every Nth 0x8C request is answered 0xEC (busy).
//
// The axis moves at a straight speed: a table command at its "SpeedPercent" of the maximum
// speed, a teach move at its speed in position units per millisecond; every move takes at least
// 20 ms. When it arrives the status shows the position, in-position and command done, and the
// controller sends 8D 00 01 00. Everything runs on the serve loop's thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_table.h"
#include "drive_activity.h"

namespace tolvek {

class TDriveModel;
class TSLObject;

inline constexpr uint8_t dsAxoBusy = 0xEC;

struct TAxoCommandSpec {
  uint16_t type = 0;
  std::string caption;
  int32_t value = 0;
  uint32_t extra = 0;    // ExtraPayload, or MaxPressForce of a press command
  uint16_t speedPercent = 100;
};

struct TAxoControllerConfig {
  bool present = false;
  bool running = true;             // the controller's program runs from power-on
  uint32_t tableAddress = 0x0C0000;
  uint16_t maxCommands = 64;
  std::array<uint16_t, 3> versions{1, 0, 17};
  int64_t maxSpeed = 2'000'000;    // position units per second at 100 %
  uint16_t busyEvery = 0;          // 0: never busy
  // The table the drive holds at power-on (none: an empty RAM area, whose header is no table).
  bool hasTable = false;
  std::string tableName;
  uint16_t voltage = 7200, orientation = 0, pGain = 0, dGain = 0, iGain = 0;
  uint32_t payload = 0, extForce = 0;
  std::vector<TAxoCommandSpec> commands;
};

// The controller of `root`'s "/Axo" dictionary (not present without one): optional /Running
// (default #1), /TableAddress, /MaxSpeed, /Versions (three numbers), /Table [D /Name /Voltage
// /Payload /Orientation /ExtForce /PGain /DGain /IGain ] and /Commands (dictionaries with
// /Type, /Caption, /Value, /Extra, /SpeedPercent). Fails with EError naming `where`.
TAxoControllerConfig ReadAxoController(TSLObject* root, const std::string& where);

// The 40-byte records as the PC's service encodes them.
std::vector<uint8_t> EncodeAxoHeaderRecord(const TAxoControllerConfig& config);
std::vector<uint8_t> EncodeAxoCommandRecord(const TAxoCommandSpec& command);

class TAxoController : public TDriveActivity {
public:
  // Writes the power-on table into the drive's RAM and keeps its area over resets.
  TAxoController(TDriveModel& drive, TAxoControllerConfig config, TSimClock::time_point powerOn);
  ~TAxoController() override;

  std::optional<TSimClock::time_point> NextDue() const override;
  void TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) override;

  // The request after the command byte (sub-command first); called by the rows.
  void Serve(TCommandContext& c, uint8_t sub);
  // The controller serving `drive`, or none.
  static TAxoController* Of(const TDriveModel& drive);

  int32_t Position(TSimClock::time_point now) const;
  uint16_t ControlWord() const { return controlWord_; }
  const std::array<uint16_t, 33>& Sequence() const { return sequence_; }
  uint64_t Requests() const { return requests_; }

private:
  uint32_t RecordAddress(uint16_t number) const;
  uint16_t CommandCount() const;
  void MoveTo(int32_t target, double unitsPerSecond, uint16_t command, TSimClock::time_point now);
  std::vector<uint8_t> StatusRecord(TSimClock::time_point now) const;

  TDriveModel& drive_;
  TAxoControllerConfig config_;
  TSimClock::time_point powerOn_;
  uint64_t requests_ = 0;
  uint16_t controlWord_ = 0;
  std::array<uint16_t, 33> sequence_{};
  // The axis: a straight move from `from_` at `start_` to `target_` at `end_`.
  int32_t from_ = 0, target_ = 0;
  TSimClock::time_point start_{}, end_{};
  uint16_t actualCommand_ = 0xFFFF;
  bool eventDue_ = false;
};

// The 0x8C rows, one per sub-command; a drive without a controller refuses them as unknown.
std::span<const TCommandRow> AxoCommandRows();

}  // namespace tolvek
