// The simulated drive's recorder in process: its refusals (with its own statuses 0xA4 and
// 0xA5), a ring that starts at the configured slot, and the events at the sample times.
#include <gtest/gtest.h>

#include "command_table.h"
#include "drive_model.h"
#include "recorder.h"

namespace tolvek {
namespace {

class Recorder : public ::testing::Test {
protected:
  Recorder() {
    auto owned = std::make_unique<TRecorder>(drive, nullptr, TRecorderConfig{1'000'000, 100, 4, 2, 0x0F0000, 7, true});
    recorder = owned.get();
    drive.SetRecorder(recorder);
    drive.AddActivity(std::move(owned));
    table.Add(RecorderCommandRows());
  }
  // The status byte of the answer to `frame` at `now`.
  std::vector<uint8_t> Send(std::vector<uint8_t> frame, TSimClock::time_point now) {
    return table.Execute(frame, drive, now).final;
  }
  TDriveModel drive{TDriveConfig{}};
  TCommandTable table;
  TRecorder* recorder;
  TSimClock::time_point t0 = TSimClock::now();
};

TEST_F(Recorder, RefusesWhatItCannotRecord) {
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    uint8_t status;
  };
  const Case cases[] = {
      {"sample divider 0", {0x85, 0x02, 0x00, 0x00, 0x00, 0x00}, 0x16},
      {"one sample", {0x85, 0x03, 0x01, 0x00}, 0xA4},
      {"more than MaxSamples", {0x85, 0x03, 0x65, 0x00}, 0xA4},
      {"100 samples are fine", {0x85, 0x03, 0x64, 0x00}, 0x00},
      {"a pretrigger of 100 samples", {0x85, 0x02, 0x01, 0x00, 0x9C, 0xFF}, 0x00},
      {"... then reaches N", {0x85, 0x03, 0x64, 0x00}, 0xA5},
      {"a channel mask of two bits", {0x85, 0x40, 0x03, 0x84}, 0x16},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> answer = Send(c.frame, t0);
    ASSERT_GE(answer.size(), 2u) << c.what;
    EXPECT_EQ(answer[1], c.status) << c.what;
  }
}

TEST_F(Recorder, TellsStartAndEndAtTheirTimesAndStartsTheRingAtItsSlot) {
  Send({0x85, 0x02, 0x02, 0x00, 0x00, 0x00}, t0);  // 2 ms per sample
  Send({0x85, 0x03, 0x0A, 0x00}, t0);              // 10 samples
  Send({0x85, 0x40, 0x01, 0x84}, t0);              // channel 1, 2 bytes
  Send({0x85, 0x41, 0x00, 0x00, 0x10, 0x00, 0x00}, t0);
  Send({0x86, 0x00}, t0);
  EXPECT_EQ(drive.NextDue(), t0);
  EXPECT_EQ(drive.TakeDueFrames(t0), (std::vector<TTalkFrame>{{0x87, 0x00}}));
  // The last of 10 samples 2 ms apart is taken 18 ms after the arm.
  EXPECT_TRUE(drive.TakeDueFrames(t0 + std::chrono::milliseconds(17)).empty());
  EXPECT_EQ(drive.TakeDueFrames(t0 + std::chrono::milliseconds(18)), (std::vector<TTalkFrame>{{0x87, 0x02}}));
  const auto later = t0 + std::chrono::milliseconds(20);
  EXPECT_EQ(Send({0x84, 0x20}, later), (std::vector<uint8_t>{0x84, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Send({0x84, 0x23}, later), (std::vector<uint8_t>{0x84, 0x00, 0x07, 0x00}));
  EXPECT_EQ(Send({0x84, 0x25}, later), (std::vector<uint8_t>{0x84, 0x00, 0x0A, 0x00}));
}

}  // namespace
}  // namespace tolvek
