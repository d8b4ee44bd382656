// The drive's message ring, its clock and what the drive logs about the requests it serves.
#include "message_buffer.h"

#include "drive_model.h"
#include "drive_status.h"

namespace tolvek {

namespace {

// Where the ring goes: high in RAM, just below the recorder's channel rings (a recording must not
// wipe the log) and where the PC's tests and the demo do not write, or lower for narrow address
// widths; a drive whose RAM holds neither has no log.
constexpr uint32_t RingAddresses[] = {0x0EFC00, 0x7000};

// What a motor event reports, turn by turn: faults, the current (mA) and the temperature (degC).
struct TMotorEvent {
  uint16_t faults;
  uint16_t current;
  uint16_t temperature;
};
constexpr TMotorEvent MotorEvents[] = {
    {mfOvercurrent, 12500, 41},
    {mfOvertemperature, 3100, 90},
    {mfOvercurrent | mfFollowingError, 14800, 43},
    {mfFollowingError, 2200, 39},
};

}  // namespace

TMessageBuffer::TMessageBuffer(TDriveModel& drive, const TMessageBufferConfig& config, TSimClock::time_point powerOn)
    : drive_(drive), config_(config), powerOn_(powerOn), records_(static_cast<size_t>(config.records)) {
  const std::vector<uint8_t> zeros(BufferBytes(), 0);
  for (uint32_t address : RingAddresses) {
    try {
      drive_.WriteMemory(address, zeros);
      address_ = address;
      break;
    } catch (const EDriveStatus&) {
    }
  }
  wrapsLogged_ = ClockMs(powerOn) >> 32;
  if (config_.motorEventsMs > 0) nextMotorEvent_ = powerOn + std::chrono::milliseconds(config_.motorEventsMs);
  Write(msDrive, dmPowerOn, {}, powerOn);
}

uint64_t TMessageBuffer::ClockMs(TSimClock::time_point now) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - powerOn_).count();
  return config_.clockStartMs + static_cast<uint64_t>(elapsed > 0 ? elapsed : 0);
}

uint16_t TMessageBuffer::ClockHighWord(TSimClock::time_point now) {
  CatchUpWraps(now);
  return static_cast<uint16_t>(ClockMs(now) >> 32);
}

void TMessageBuffer::CatchUpWraps(TSimClock::time_point now) {
  const uint64_t wraps = ClockMs(now) >> 32;
  // Each wrap is logged once, stamped with the moment the low 32 bits went back to 0.
  for (; wrapsLogged_ < wraps; ++wrapsLogged_) Store({msClock, 0, 1, {}});
}

void TMessageBuffer::Write(uint16_t id, uint16_t value, std::array<uint16_t, 4> ext, TSimClock::time_point now) {
  CatchUpWraps(now);
  Store({id, static_cast<uint32_t>(ClockMs(now)), value, ext});
}

void TMessageBuffer::Store(const TMessageRecord& record) {
  records_[next_] = record;
  WriteSlot(next_);
  next_ = (next_ + 1) % records_.size();
  if (count_ < records_.size()) ++count_;
}

void TMessageBuffer::WriteSlot(size_t slot) {
  if (!address_) return;
  const TMessageRecord& r = records_[slot];
  const uint16_t words[8] = {r.id, static_cast<uint16_t>(r.time), static_cast<uint16_t>(r.time >> 16), r.value,
                             r.ext[0], r.ext[1], r.ext[2], r.ext[3]};
  std::vector<uint8_t> bytes;
  bytes.reserve(RecordBytes);
  for (uint16_t word : words) {
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  const TDriveConfig& config = drive_.Config();
  const size_t bytesPerAddress = config.dataWidth / config.addressStep;
  drive_.WriteMemory(*address_ + static_cast<uint32_t>(slot * RecordBytes / bytesPerAddress), bytes);
}

void TMessageBuffer::WriteAll() {
  for (size_t slot = 0; slot < records_.size(); ++slot) WriteSlot(slot);
}

uint32_t TMessageBuffer::FrameAddress(const std::vector<uint8_t>& frame, size_t offset) const {
  uint32_t address = 0;
  for (size_t i = 0; i < drive_.Config().addressWidth && offset + i < frame.size(); ++i)
    address |= uint32_t{frame[offset + i]} << (8 * i);
  return address;
}

void TMessageBuffer::CommandExecuted(const std::vector<uint8_t>& frame, uint8_t status, TSimClock::time_point now) {
  const uint8_t command = frame.empty() ? 0 : frame[0];
  auto flash = [&](uint16_t value, uint32_t address, uint16_t code) {
    Write(msFlash, value, {static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16), code, 0}, now);
  };
  if (status == dsOk) {
    switch (command) {
      case 0x01: Write(msDrive, dmLogin, {}, now); break;
      case 0x20: Write(msDrive, dmProgramStarted, {}, now); break;
      case 0x21: Write(msDrive, dmProgramStopped, {}, now); break;
      case 0x22:
        // The reset cleared RAM; the log survives it.
        WriteAll();
        Write(msDrive, dmReset, {}, now);
        break;
      case 0x23: flash(fmErased, FrameAddress(frame, 1), 0); break;
      default: break;
    }
    return;
  }
  // Refused flash writes, with the flash address and the status.
  switch (command) {
    case 0x12:
    case 0x32:
    case 0x37: flash(fmWriteRefused, FrameAddress(frame, 1), status); break;
    case 0x33: flash(fmWriteRefused, FrameAddress(frame, 1 + drive_.Config().addressWidth), status); break;
    default: break;
  }
}

std::optional<TSimClock::time_point> TMessageBuffer::NextDue() const {
  // The next wrap of the 32-bit clock, and the next motor event.
  const uint64_t ms = ClockMs(TSimClock::now());
  const uint64_t toWrap = ((ms >> 32) + 1) * (uint64_t{1} << 32) - ms;
  std::optional<TSimClock::time_point> due;
  if (toWrap < 24ull * 3600 * 1000) due = TSimClock::now() + std::chrono::milliseconds(toWrap);
  if (nextMotorEvent_ && (!due || *nextMotorEvent_ < *due)) due = nextMotorEvent_;
  return due;
}

void TMessageBuffer::TakeDue(TSimClock::time_point now) {
  CatchUpWraps(now);
  if (nextMotorEvent_ && *nextMotorEvent_ <= now) {
    const TMotorEvent& event = MotorEvents[motorEvents_++ % std::size(MotorEvents)];
    Write(msMotor, event.faults, {event.current, event.temperature, 0, 0}, now);
    // A loop held up for several periods logs one event, not a burst.
    const auto period = std::chrono::milliseconds(config_.motorEventsMs);
    do *nextMotorEvent_ += period;
    while (*nextMotorEvent_ <= now);
  }
}

std::vector<TMessageRecord> TMessageBuffer::Records() const {
  std::vector<TMessageRecord> oldestFirst;
  for (size_t i = 0; i < count_; ++i) oldestFirst.push_back(records_[(next_ + records_.size() - count_ + i) % records_.size()]);
  return oldestFirst;
}

}  // namespace tolvek
