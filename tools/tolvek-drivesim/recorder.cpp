// The recorder: set-up, the computed sampling with its triggers, and its rows.
#include "recorder.h"

#include "drive_model.h"
#include "live_signals.h"

namespace tolvek {

namespace {

// `size` is in bytes. XOR-ing the sign bit and subtracting it extends the sign, so with size 2,
// 0xFFFE gives 0x7FFE - 0x8000 = -2. Sizes 0 and 8 or more return the raw bits unchanged.
int64_t SignExtend(uint64_t raw, uint8_t size) {
  if (size >= 8 || size == 0) return static_cast<int64_t>(raw);
  const uint64_t sign = uint64_t{1} << (8 * size - 1);
  return static_cast<int64_t>((raw ^ sign)) - static_cast<int64_t>(sign);
}

// Gives the position of the highest set bit of a power-of-two size code: 4 gives 2 bytes, 16 gives
// 4, and 0 or 1 give 0.
uint8_t SizeOfCode(uint8_t code) {
  uint8_t size = 0;
  while (code > 1) {
    code >>= 1;
    ++size;
  }
  return size;
}

// Reads a 24-bit address from the request, least significant byte first.
uint32_t Address3(TTalkRequest& r) {
  uint32_t a = r.Byte();
  a |= uint32_t{r.Byte()} << 8;
  a |= uint32_t{r.Byte()} << 16;
  return a;
}

}  // namespace

// Caps both counts at 8, so loops over channels and triggers never go past 8 entries.
TRecorder::TRecorder(TDriveModel& drive, const TLiveSignals* signals, TRecorderConfig config)
    : drive_(drive), signals_(signals), config_(config) {
  if (config_.channels > 8) config_.channels = 8;
  if (config_.triggers > 8) config_.triggers = 8;
}

// Each channel gets maxSamples x 4 bytes, converted to address units. With dataWidth 2 and
// addressStep 1, 1000 samples put channel 1 at bufferAddress + 2000.
uint32_t TRecorder::ChannelAddress(int channel) const {
  const uint32_t bytesPerAddress = drive_.Config().dataWidth / drive_.Config().addressStep;
  return config_.bufferAddress + static_cast<uint32_t>(channel) * (uint32_t{config_.maxSamples} * 4 / bytesPerAddress);
}

// The sample period is baseTimeNs times the divider; 50000 ns with divider 4 gives 200 us.
TSimClock::duration TRecorder::Period() const {
  return std::chrono::duration_cast<TSimClock::duration>(std::chrono::nanoseconds(int64_t{config_.baseTimeNs} * divider_));
}

// A pending start event comes first, then a pending end event, then the next sample. The sample
// time is held at least 2 ms ahead of now.
std::optional<TSimClock::time_point> TRecorder::NextDue() const {
  if (startedEvent_) return armedAt_;
  if (endEvent_) return *endEvent_;
  if (state_ == rsWaiting || state_ == rsRecording) {
    // Waiting for a trigger is looked at every few milliseconds, not at every sample.
    const auto next = armedAt_ + Period() * nextSample_;
    return std::max(next, TSimClock::now() + std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// Takes every sample due up to `now` first, then reports the start (0x87 0x00) before any end
// (0x87 0x02). The end is never sent while the start is still pending.
void TRecorder::TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) {
  Advance(now);
  if (startedEvent_ && now >= armedAt_) {
    startedEvent_ = false;
    frames.push_back({0x87, 0x00});
  }
  if (!startedEvent_ && endEvent_ && now >= *endEvent_) {
    endEvent_.reset();
    frames.push_back({0x87, 0x02});
  }
}

// An address the drive refuses reads as 0. Live signals overlay their values on the bytes at the
// byte address, which is the address times bytes per address.
int64_t TRecorder::ReadValue(uint32_t address, uint8_t size, TSimClock::time_point at) const {
  std::vector<uint8_t> bytes;
  try {
    bytes = drive_.Read(address, size);
  } catch (const EDriveStatus&) {
    return 0;
  }
  if (signals_) {
    const uint32_t bytesPerAddress = drive_.Config().dataWidth / drive_.Config().addressStep;
    signals_->Overlay(uint64_t{address} * bytesPerAddress, bytesPerAddress, bytes, at);
  }
  uint64_t raw = 0;
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) raw |= uint64_t{bytes[i]} << (8 * i);
  return SignExtend(raw, size);
}

// With size 0 the trigger watches one bit: event bit 16 is a rising edge, 1 falling, 64 set, 32
// clear. Otherwise it compares against the level: 16 is an upward crossing, 1 downward, 8 above, 2
// below, 4 equal. With level 100, prev 90 and cur 100, bit 16 holds.
bool TRecorder::TriggerHolds(const TTrigger& t, int64_t prev, int64_t cur) const {
  if (t.size == 0) {
    const bool was = (prev >> t.bit) & 1, is = (cur >> t.bit) & 1;
    return ((t.event & 16) && !was && is) || ((t.event & 1) && was && !is) || ((t.event & 64) && is) ||
           ((t.event & 32) && !is);
  }
  return ((t.event & 16) && prev < t.level && cur >= t.level) || ((t.event & 1) && prev > t.level && cur <= t.level) ||
         ((t.event & 8) && cur > t.level) || ((t.event & 2) && cur < t.level) || ((t.event & 4) && cur == t.level);
}

// Reads each enabled trigger at sample j's own time and stores the value for the next edge test.
// Sample 0 never holds because it has no previous value. Mode 4 needs all triggers, other modes
// any one, and no enabled trigger never fires.
bool TRecorder::Triggered(int64_t j) {
  bool any = false, all = true, enabled = false;
  for (int i = 0; i < config_.triggers; ++i) {
    TTrigger& t = triggers_[static_cast<size_t>(i)];
    if (t.event == 0) continue;
    enabled = true;
    const int64_t cur = ReadValue(t.address, t.size == 0 ? 2 : t.size, armedAt_ + Period() * j);
    const bool holds = j > 0 && TriggerHolds(t, prevTrig_[static_cast<size_t>(i)], cur);
    prevTrig_[static_cast<size_t>(i)] = cur;
    any = any || holds;
    all = all && holds;
  }
  if (!enabled) return false;
  return mode_ == 4 ? all : any;
}

// The ring slot is (j + ringStart) mod samples_, so with 100 samples and ringStart 10, sample 95
// lands in slot 5. The value is written back in ch.size bytes, little-endian.
void TRecorder::TakeSample(int64_t j, TSimClock::time_point at) {
  const int64_t slot = (j + config_.ringStart) % samples_;
  for (int c = 0; c < config_.channels; ++c) {
    const TChannel& ch = channels_[static_cast<size_t>(c)];
    if (ch.size == 0) continue;
    const int64_t value = ReadValue(ch.address, ch.size, at);
    std::vector<uint8_t> bytes(ch.size);
    for (size_t b = 0; b < ch.size; ++b) bytes[b] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b));
    const uint32_t bytesPerAddress = drive_.Config().dataWidth / drive_.Config().addressStep;
    drive_.WriteMemory(ChannelAddress(c) + static_cast<uint32_t>(slot * ch.size / bytesPerAddress), bytes);
  }
}

// Catches up on every sample whose time has passed, in order, so a late call takes them all at
// their own timestamps.
void TRecorder::Advance(TSimClock::time_point now) {
  while (state_ == rsWaiting || state_ == rsRecording) {
    const auto at = armedAt_ + Period() * nextSample_;
    if (at > now) break;
    const int64_t j = nextSample_++;
    TakeSample(j, at);
    if (state_ == rsWaiting) {
      // Mode 5 fires unconditionally on the pretrigger-th sample; other modes need a trigger at or
      // after it.
      const bool fires = mode_ == 5 ? j == Pretrigger() : (j >= Pretrigger() && Triggered(j));
      // Before the pretrigger, the result is dropped and only the stored previous values matter.
      if (mode_ != 5 && j < Pretrigger()) Triggered(j);  // keeps the previous values for edges
      if (fires) {
        // With pretrigger 20, a trigger at j 57 and offset 0, the window starts at sample 37. A
        // positive offset shifts the start later; a negative one is not used here.
        first_ = j - Pretrigger() + (offset_ > 0 ? offset_ : 0);
        state_ = rsRecording;
        endEvent_ = armedAt_ + Period() * (first_ + samples_ - 1);
      }
    }
    // Stops once the last sample of the window has been taken.
    if (state_ == rsRecording && j >= first_ + samples_ - 1) Finish(rsDone);
  }
}

// A run that stopped before its first window sample leaves no data. Otherwise the count is capped
// at samples_, and startIndex is the ring slot of first_.
void TRecorder::Finish(TRunState state) {
  state_ = state;
  if (first_ < 0 || nextSample_ <= first_) {
    validCount_ = 0;
    return;
  }
  validCount_ = static_cast<uint16_t>(std::min<int64_t>(nextSample_ - first_, samples_));
  startIndex_ = static_cast<uint16_t>((first_ + config_.ringStart) % samples_);
}

// Advances first, so every answer reflects samples due by the request's time.
void TRecorder::Query(TCommandContext& c, uint8_t selector) {
  Advance(c.now);
  switch (selector) {
    case 0x21:
      c.request.End();
      for (int i = 0; i < 4; ++i) c.answer.Byte(static_cast<uint8_t>(config_.baseTimeNs >> (8 * i)));
      c.answer.U16(config_.maxSamples);
      c.answer.Byte(config_.channels);
      c.answer.Byte(config_.triggers);
      return;
    case 0x20: {
      c.request.End();
      // Bit 0 means a finished or aborted run left samples; bit 1 reports failed_.
      const bool data = (state_ == rsDone || state_ == rsAborted) && validCount_ > 0;
      c.answer.U16(static_cast<uint16_t>((data ? 1 : 0) | (failed_ ? 2 : 0)));
      return;
    }
    case 0x60: {
      const uint8_t channel = c.request.Byte();
      c.request.End();
      if (channel >= config_.channels) throw EDriveStatus{dsBadArgument};
      c.answer.Address(ChannelAddress(channel));
      return;
    }
    case 0x23: c.request.End(); c.answer.U16(startIndex_); return;
    // Reports the negated offset as a 16-bit two's-complement word.
    case 0x24: c.request.End(); c.answer.U16(static_cast<uint16_t>(static_cast<int16_t>(-offset_))); return;
    case 0x25: c.request.End(); c.answer.U16(validCount_); return;
    default: throw EDriveStatus{dsBadArgument};
  }
}

void TRecorder::Setup(TCommandContext& c, uint8_t selector) {
  // Every setup is refused while a run is waiting or recording.
  if (state_ == rsWaiting || state_ == rsRecording) throw EDriveStatus{dsProgramRunning};
  switch (selector) {
    case 0x00: {
      const uint8_t what = c.request.Byte();
      c.request.End();
      // 0x08 discards the last result; 0x0F returns to mode 5 and clears all triggers and
      // channels. Any value clears failed_.
      if (what == 0x08) {
        state_ = rsIdle;
        validCount_ = 0;
      }
      if (what == 0x0F) {
        mode_ = 5;
        triggers_ = {};
        channels_ = {};
      }
      failed_ = false;
      return;
    }
    case 0x02: {
      const uint16_t k = c.request.U16();
      const int16_t offset = static_cast<int16_t>(c.request.U16());
      c.request.End();
      // A zero divider would give a zero period.
      if (k == 0) throw EDriveStatus{dsBadArgument};
      divider_ = k;
      offset_ = offset;
      return;
    }
    case 0x03: {
      const uint16_t n = c.request.U16();
      c.request.End();
      if (n < 2 || n > config_.maxSamples) throw EDriveStatus{static_cast<TDriveStatus>(dsSamplingSize)};
      // The pretrigger must leave at least one sample after it in the window.
      if (Pretrigger() >= n) throw EDriveStatus{static_cast<TDriveStatus>(dsPretrigger)};
      samples_ = n;
      return;
    }
    case 0x01: {
      const uint8_t mode = c.request.Byte();
      c.request.End();
      if (mode != 0 && mode != 4 && mode != 5) throw EDriveStatus{dsBadArgument};
      mode_ = mode;
      return;
    }
    case 0x80: {
      const uint8_t index = c.request.Byte();
      if (index >= config_.triggers) throw EDriveStatus{dsBadArgument};
      TTrigger t;
      const uint8_t event = c.request.Byte();
      const uint8_t code = c.request.Byte();
      t.address = Address3(c.request);
      // Event 0 disables the trigger and skips one byte. Code 1 selects a bit (0..15); any other
      // code gives a 2- or 4-byte level. Bit 0x80 of the event is dropped.
      if (event == 0) {
        c.request.Byte();
      } else if (code == 1) {
        t.bit = c.request.Byte();
        if (t.bit > 15) throw EDriveStatus{dsBadArgument};
      } else {
        t.size = SizeOfCode(code);
        if (t.size != 2 && t.size != 4) throw EDriveStatus{dsBadArgument};
        uint64_t raw = 0;
        for (uint8_t b = 0; b < t.size; ++b) raw |= uint64_t{c.request.Byte()} << (8 * b);
        t.level = SignExtend(raw, t.size);
      }
      c.request.End();
      t.event = event == 0 ? 0 : static_cast<uint8_t>(event & 0x7F);
      triggers_[index] = t;
      return;
    }
    case 0x40: {
      const uint8_t mask = c.request.Byte();
      const uint8_t code = c.request.Byte();
      c.request.End();
      int channel = -1;
      // The mask must be exactly one channel's bit, so 0x04 selects channel 2. Code 0 switches the
      // channel off by giving it size 0.
      for (int i = 0; i < config_.channels; ++i)
        if (mask == (1u << i)) channel = i;
      if (channel < 0) throw EDriveStatus{dsBadArgument};
      const uint8_t size = code == 0 ? 0 : SizeOfCode(static_cast<uint8_t>(code & 0x7F));
      if (code != 0 && size != 2 && size != 4) throw EDriveStatus{dsBadArgument};
      channels_[static_cast<size_t>(channel)].size = size;
      return;
    }
    case 0x41: {
      const uint8_t channel = c.request.Byte();
      const uint32_t address = Address3(c.request);
      // Skips one byte after the address.
      c.request.Byte();
      c.request.End();
      if (channel >= config_.channels) throw EDriveStatus{dsBadArgument};
      channels_[channel].address = address;
      return;
    }
    default: throw EDriveStatus{dsBadArgument};
  }
}

// 0x00 arms a new run from this moment and clears its previous result. 0x01 and 0x03 end a running
// one as aborted and drop both pending events.
void TRecorder::Control(TCommandContext& c, uint8_t selector) {
  c.request.End();
  Advance(c.now);
  switch (selector) {
    case 0x01:
      if (state_ == rsWaiting || state_ == rsRecording) Finish(rsAborted);
      startedEvent_ = false;
      endEvent_.reset();
      return;
    case 0x00:
      state_ = rsWaiting;
      armedAt_ = c.now;
      nextSample_ = 0;
      first_ = -1;
      prevTrig_ = {};
      validCount_ = 0;
      startIndex_ = 0;
      failed_ = false;
      startedEvent_ = true;
      endEvent_.reset();
      return;
    case 0x03:
      if (state_ == rsWaiting || state_ == rsRecording) {
        // The PC asks for the status after its abort; no "sampling end" follows.
        Finish(rsAborted);
      }
      startedEvent_ = false;
      endEvent_.reset();
      return;
    default: throw EDriveStatus{dsBadArgument};
  }
}

namespace {

// A drive without a recorder, or with one configured absent, refuses these commands as unknown.
TRecorder& Rec(TCommandContext& c) {
  TRecorder* recorder = c.drive.Recorder();
  if (!recorder || !recorder->Config().present) throw EDriveStatus{dsUnknownCommand};
  return *recorder;
}

// The second request byte is read here and passed on as the selector.
void Query(TCommandContext& c) { Rec(c).Query(c, c.request.Byte()); }
void Setup(TCommandContext& c) { Rec(c).Setup(c, c.request.Byte()); }
void Control(TCommandContext& c) { Rec(c).Control(c, c.request.Byte()); }

constexpr TCommandRow Rows[] = {
    {0x84, -1, "RecorderQuery", false, false, Query},
    {0x85, -1, "RecorderSetup", false, false, Setup},
    {0x86, -1, "RecorderControl", false, false, Control},
};

}  // namespace

std::span<const TCommandRow> RecorderCommandRows() { return Rows; }

}  // namespace tolvek
