// The drive's recorder: up to four channels sampled at a multiple of the recorder's base time
// into a ring in RAM, started by up to two trigger conditions evaluated on the sampled values,
// with pretrigger (negative trigger offset) and delay (positive). Commands 0x84 (query), 0x85
// (set-up) and 0x86 (control); it tells the PC "sampling started" (0x87 00) and "sampling end"
// (0x87 02) at the times they happen, as an activity of the drive model.
//
// Sampling is computed, not clocked: sample j of a run is taken at arm time + j * period, from
// the drive's memory with the live signals at that time, whenever the serve loop looks (at a
// request or at the recorder's next due time). A counter signal on the recorder's base time
// therefore records exactly k counts per sample.
//
// Refusals: 0x85 0x02 with k = 0 (dsBadArgument); 0x85 0x03 with N < 2 or N > MaxSamples answers
// 0xA4, with the pretrigger samples (-offset) reaching N 0xA5: statuses of the recorder's own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "command_table.h"
#include "drive_activity.h"

namespace tolvek {

class TDriveModel;
class TLiveSignals;

constexpr uint8_t dsSamplingSize = 0xA4;   // N outside 2..MaxSamples
constexpr uint8_t dsPretrigger = 0xA5;     // the pretrigger samples reach N

struct TRecorderConfig {
  uint32_t baseTimeNs = 1'000'000;  // the live signals' base tick unless given
  uint16_t maxSamples = 4096;
  uint8_t channels = 4;
  uint8_t triggers = 2;
  uint32_t bufferAddress = 0x0F0000;  // first channel's ring, in address units
  uint16_t ringStart = 37;            // the slot the first sample of a run goes to
  bool present = true;
};

class TRecorder : public TDriveActivity {
public:
  TRecorder(TDriveModel& drive, const TLiveSignals* signals, TRecorderConfig config);
  const TRecorderConfig& Config() const { return config_; }

  std::optional<TSimClock::time_point> NextDue() const override;
  void TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) override;

  // Command parts, called by the rows (each request's bytes after the selector).
  void Query(TCommandContext& c, uint8_t selector);
  void Setup(TCommandContext& c, uint8_t selector);
  void Control(TCommandContext& c, uint8_t selector);

  uint32_t ChannelAddress(int channel) const;

private:
  struct TTrigger {
    uint8_t event = 0;  // event bits; 0: off
    uint8_t size = 0;   // bytes; 0 with a bit number for a boolean
    uint32_t address = 0;
    uint8_t bit = 0;
    int64_t level = 0;
  };
  struct TChannel {
    uint8_t size = 0;  // 0: off
    uint32_t address = 0;
  };
  enum TRunState { rsIdle, rsWaiting, rsRecording, rsDone, rsAborted };

  // Takes every sample due up to `now`.
  void Advance(TSimClock::time_point now);
  void TakeSample(int64_t j, TSimClock::time_point at);
  int64_t ReadValue(uint32_t address, uint8_t size, TSimClock::time_point at) const;
  bool TriggerHolds(const TTrigger& t, int64_t prev, int64_t cur) const;
  bool Triggered(int64_t j);
  void Finish(TRunState state);
  TSimClock::duration Period() const;
  int64_t Pretrigger() const { return offset_ < 0 ? -offset_ : 0; }

  TDriveModel& drive_;
  const TLiveSignals* signals_;
  TRecorderConfig config_;
  // Set-up.
  uint16_t divider_ = 1;
  int16_t offset_ = 0;
  uint16_t samples_ = 100;
  uint8_t mode_ = 5;
  std::array<TTrigger, 8> triggers_{};
  std::array<TChannel, 8> channels_{};
  // The run.
  TRunState state_ = rsIdle;
  TSimClock::time_point armedAt_{};
  int64_t nextSample_ = 0;          // index of the next sample to take
  int64_t first_ = -1;              // first sample of the recording, once known
  std::array<int64_t, 8> prevTrig_{};
  bool startedEvent_ = false;       // "sampling started" still to send
  std::optional<TSimClock::time_point> endEvent_;  // "sampling end" due then
  uint16_t validCount_ = 0;
  uint16_t startIndex_ = 0;
  bool failed_ = false;
};

// The recorder's rows (0x84 with selectors 0x20, 0x21, 0x23, 0x24, 0x25, 0x60; 0x85 and 0x86).
// They serve the recorder installed in the model (TDriveModel::SetRecorder); a drive without
// one refuses them as unknown commands.
std::span<const TCommandRow> RecorderCommandRows();

}  // namespace tolvek
