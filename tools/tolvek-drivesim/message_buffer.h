// The drive's message log: a ring of 16-byte records in RAM that the drive writes by itself
// (power on, login, program start and stop, reset, flash erase, refused flash writes, wraps of
// its clock and, when asked, periodic motor events), and the millisecond clock that stamps
// them. The PC learns where the ring is with Talk command 0x04 and reads it with read-block
// requests like any RAM.
//
// Record (all words least significant byte first): u16 ID (the message source), u16 TimeLow,
// u16 TimeHigh (the low and high halves of the 32-bit clock), u16 MsgValue, 4 x u16 extra
// values. PtrToNextMsg is the byte offset (from the ring's start) where the next record goes;
// NumberOfMsg counts the valid records, so the oldest is at (PtrToNextMsg - NumberOfMsg * 16)
// modulo the ring's size. The clock counts milliseconds from a settable start in 64 bits; the
// records keep its low 32 bits, the 0x04 0x03 answer its wraps (bits 32 to 47), and each wrap
// writes a clock record stamped 0, so the PC can tell which records are older than a wrap.
//
// The records stay in the buffer, not only in RAM: a reset clears RAM and the ring is written
// back, as the drive keeps its log across resets. The clock keeps running through a reset.
// Everything runs on the serve loop's thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive_activity.h"

namespace tolvek {

class TDriveModel;

// Message sources and values, as the demo drive's modules describe them.
enum TMessageSourceId : uint16_t { msDrive = 1, msFlash = 2, msClock = 3, msMotor = 4 };
enum TDriveMessage : uint16_t { dmPowerOn = 1, dmProgramStarted = 2, dmProgramStopped = 4, dmReset = 8, dmLogin = 16 };
enum TFlashMessage : uint16_t { fmWriteRefused = 1, fmErased = 2 };
enum TMotorFault : uint16_t { mfOvercurrent = 1, mfOvertemperature = 2, mfFollowingError = 4 };

struct TMessageRecord {
  uint16_t id = 0;
  uint32_t time = 0;  // low 32 bits of the clock
  uint16_t value = 0;
  std::array<uint16_t, 4> ext{};
};

struct TMessageBufferConfig {
  uint64_t clockStartMs = 0;  // the clock's value at power-on
  int records = 64;           // ring size in records
  int motorEventsMs = 0;      // a motor event every so many ms; 0: none
};

class TMessageBuffer {
public:
  static constexpr uint16_t RecordBytes = 16;

  // Places the ring in the drive's RAM (the first of a few addresses where it fits; none when
  // it fits nowhere, and then the drive has no message log) and writes the power-on record.
  TMessageBuffer(TDriveModel& drive, const TMessageBufferConfig& config, TSimClock::time_point powerOn);

  bool Present() const { return address_.has_value(); }
  uint32_t Address() const { return address_.value_or(0); }
  uint16_t BufferBytes() const { return static_cast<uint16_t>(records_.size() * RecordBytes); }
  uint16_t Pointer() const { return static_cast<uint16_t>(next_ * RecordBytes); }
  uint16_t Count() const { return static_cast<uint16_t>(count_); }

  // The clock at `now`: milliseconds since power-on plus the start.
  uint64_t ClockMs(TSimClock::time_point now) const;
  // Its wraps of 32 bits, as 0x04 0x03 answers them; clock records of passed wraps are written first.
  uint16_t ClockHighWord(TSimClock::time_point now);

  // Appends a record stamped `now` (clock records of wraps passed since the last record first).
  void Write(uint16_t id, uint16_t value, std::array<uint16_t, 4> ext, TSimClock::time_point now);
  // What the drive logs about a request it executed: the Talk frame and its final status.
  void CommandExecuted(const std::vector<uint8_t>& frame, uint8_t status, TSimClock::time_point now);

  // The motor events and the clock's wraps, as an activity of the drive model (it sends no
  // frames, it only writes records when they are due).
  std::optional<TSimClock::time_point> NextDue() const;
  void TakeDue(TSimClock::time_point now);

  // The records oldest first, as the ring holds them.
  std::vector<TMessageRecord> Records() const;

private:
  void CatchUpWraps(TSimClock::time_point now);
  void Store(const TMessageRecord& record);
  void WriteSlot(size_t slot);
  void WriteAll();
  uint32_t FrameAddress(const std::vector<uint8_t>& frame, size_t offset) const;

  TDriveModel& drive_;
  TMessageBufferConfig config_;
  TSimClock::time_point powerOn_;
  std::optional<uint32_t> address_;
  std::vector<TMessageRecord> records_;
  size_t next_ = 0;
  size_t count_ = 0;
  uint64_t wrapsLogged_ = 0;
  std::optional<TSimClock::time_point> nextMotorEvent_;
  uint16_t motorEvents_ = 0;
};

// The activity through which the drive model's serve loop wakes the buffer.
class TMessageBufferActivity : public TDriveActivity {
public:
  explicit TMessageBufferActivity(TMessageBuffer& buffer) : buffer_(buffer) {}
  std::optional<TSimClock::time_point> NextDue() const override { return buffer_.NextDue(); }
  void TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>&) override { buffer_.TakeDue(now); }

private:
  TMessageBuffer& buffer_;
};

}  // namespace tolvek
