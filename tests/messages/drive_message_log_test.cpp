// The simulated drive's message log, served in this process: the 0x04 answers, the records the
// drive writes about the requests it executes, the ring turning over, a reset that clears RAM
// but not the log, and the clock's wrap with its clock record.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "command_table.h"
#include "drive_model.h"
#include "message_buffer.h"
#include "message_commands.h"
#include "recorder.h"

namespace tolvek {
namespace {

using std::chrono::milliseconds;
using TBytes = std::vector<uint8_t>;

class DriveMessageLog : public ::testing::Test {
protected:
  explicit DriveMessageLog(TMessageBufferConfig config = {}) : drive(TDriveConfig{}), t0(TSimClock::now()) {
    drive.InstallInfoBlocks({TInfoNode{}});
    log = std::make_unique<TMessageBuffer>(drive, config, t0);
    drive.SetMessageBuffer(log.get());
    table.Add(StandardCommandRows());
    table.Add(MessageCommandRows());
  }

  TBytes Send(const TBytes& frame, milliseconds at = milliseconds(0)) {
    return table.Execute(frame, drive, t0 + at).final;
  }

  // The record at ring slot `slot` as the PC reads it from RAM: eight words.
  std::vector<uint16_t> SlotWords(size_t slot) {
    const TBytes bytes = drive.Read(log->Address() + static_cast<uint32_t>(slot * 16), 16);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < 16; i += 2) words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
  }

  TDriveModel drive;
  TSimClock::time_point t0;
  std::unique_ptr<TMessageBuffer> log;
  TCommandTable table;
};

TEST_F(DriveMessageLog, AnswersDescribeTheRing) {
  EXPECT_EQ(Send({0x04, 0x01}), (TBytes{0x04, 0x00, 0x00, 0x10}));
  EXPECT_EQ(Send({0x04, 0x02}), (TBytes{0x04, 0x00, 0x00, 0xFC, 0x0E, 0x00, 0x04}));
  // The power-on record is the first: pointer 16, one record, no wrap.
  EXPECT_EQ(Send({0x04, 0x03}), (TBytes{0x04, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(SlotWords(0), (std::vector<uint16_t>{msDrive, 0, 0, dmPowerOn, 0, 0, 0, 0}));
  EXPECT_EQ(Send({0x04, 0x03, 0x00}), (TBytes{0x04, dsBadLength}));
  EXPECT_EQ(Send({0x04, 0x07}), (TBytes{0x04, dsUnknownCommand}));
}

TEST_F(DriveMessageLog, RequestsTheDriveLogs) {
  const struct {
    const char* what;
    TBytes frame;
    uint8_t status;
    std::vector<uint16_t> record;  // without the time words
  } cases[] = {
      {"login", {0x01, 'u'}, dsOk, {msDrive, dmLogin, 0, 0, 0, 0}},
      {"flash word over the info block needs an erase",
       {0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF}, dsFlashNotErased, {msFlash, fmWriteRefused, 0x0000, 0x0080, dsFlashNotErased, 0}},
      {"flash block into RAM", {0x32, 0x10, 0x00, 0x00, 0x01, 0x02}, dsWrongMemory, {msFlash, fmWriteRefused, 0x0010, 0, dsWrongMemory, 0}},
      {"sector erased", {0x23, 0x00, 0x00, 0x81}, dsOk, {msFlash, fmErased, 0x0000, 0x0081, 0, 0}},
      {"program stopped", {0x21}, dsOk, {msDrive, dmProgramStopped, 0, 0, 0, 0}},
  };
  int at = 0;
  for (const auto& c : cases) {
    at += 250;
    EXPECT_EQ(Send(c.frame, milliseconds(at)).at(1), c.status) << c.what;
    const std::vector<TMessageRecord> records = log->Records();
    const TMessageRecord& last = records.back();
    EXPECT_EQ((std::vector<uint16_t>{last.id, last.value, last.ext[0], last.ext[1], last.ext[2], last.ext[3]}), c.record)
        << c.what;
    EXPECT_EQ(last.time, static_cast<uint32_t>(at)) << c.what;
  }
  // Reading RAM, polling the status and a refused read log nothing.
  const size_t count = log->Records().size();
  Send({0x03, 0x00});
  Send({0x10, 0x00, 0x00, 0x00});
  Send({0x10, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(log->Records().size(), count);
}

TEST_F(DriveMessageLog, RingKeepsTheNewestAndSurvivesReset) {
  for (int i = 0; i < 70; ++i) log->Write(msMotor, static_cast<uint16_t>(i), {}, t0 + milliseconds(i));
  EXPECT_EQ(log->Count(), 64);
  // 71 records were written: the pointer went round once and stands at slot 71 mod 64.
  EXPECT_EQ(log->Pointer(), 7 * 16);
  EXPECT_EQ(log->Records().front().value, 6);
  EXPECT_EQ(log->Records().back().value, 69);

  EXPECT_EQ(Send({0x22}, milliseconds(100)), (TBytes{0x22, dsOk}));
  // RAM was cleared, the ring is back, with the reset as its newest record.
  EXPECT_EQ(SlotWords(6), (std::vector<uint16_t>{msMotor, 69, 0, 69, 0, 0, 0, 0}));
  EXPECT_EQ(SlotWords(7), (std::vector<uint16_t>{msDrive, 100, 0, dmReset, 0, 0, 0, 0}));
}

class DriveMessageClock : public DriveMessageLog {
protected:
  DriveMessageClock() : DriveMessageLog(TMessageBufferConfig{(uint64_t{1} << 32) - 100, 64, 50}) {}
};

TEST_F(DriveMessageClock, WrapIsLoggedBeforeTheRecordsAfterIt) {
  EXPECT_EQ(log->Records().back().time, 0xFFFFFF9Cu);
  // A motor event is due after 50 ms, before the wrap; the next one comes after it.
  ASSERT_TRUE(log->NextDue().has_value());
  log->TakeDue(t0 + milliseconds(50));
  log->TakeDue(t0 + milliseconds(120));
  const std::vector<TMessageRecord> records = log->Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].id, msMotor);
  EXPECT_EQ(records[1].time, 0xFFFFFFCEu);
  EXPECT_EQ(records[2].id, msClock);
  EXPECT_EQ(records[2].time, 0u);
  EXPECT_EQ(records[3].id, msMotor);
  EXPECT_EQ(records[3].time, 20u);
  // The 0x04 0x03 answer counts the wrap.
  EXPECT_EQ(Send({0x04, 0x03}, milliseconds(130)), (TBytes{0x04, 0x00, 0x40, 0x00, 0x04, 0x00, 0x01, 0x00}));
}

TEST(DriveMessageLogPlace, NarrowDrivesPutTheRingLowerOrGoWithout) {
  const struct {
    const char* what;
    uint8_t addressWidth;
    uint32_t flashBase;
    std::optional<uint32_t> ring;
  } cases[] = {
      {"wide addresses", 3, 0x800000, 0x0EFC00},
      {"two-byte addresses", 2, 0x8000, 0x7000},
      {"RAM too small for either place", 2, 0x1000, std::nullopt},
  };
  for (const auto& c : cases) {
    TDriveConfig config;
    config.addressWidth = c.addressWidth;
    config.flashBase = c.flashBase;
    TDriveModel drive(config);
    TMessageBuffer log(drive, {}, TSimClock::now());
    drive.SetMessageBuffer(&log);
    TCommandTable table;
    table.Add(MessageCommandRows());
    const TBytes answer = table.Execute({0x04, 0x02}, drive, TSimClock::now()).final;
    if (c.ring) {
      EXPECT_EQ(log.Address(), *c.ring) << c.what;
      EXPECT_EQ(answer, (TBytes{0x04, 0x00, static_cast<uint8_t>(*c.ring), static_cast<uint8_t>(*c.ring >> 8),
                                static_cast<uint8_t>(*c.ring >> 16), 0x00, 0x04}))
          << c.what;
    } else {
      EXPECT_FALSE(log.Present()) << c.what;
      EXPECT_EQ(answer, (TBytes{0x04, dsUnknownCommand})) << c.what;
    }
  }
}

// A recording fills the recorder's channel rings; the log must lie outside all of them, or every
// recording wipes what the drive logged.
TEST(DriveMessageLogPlace, TheRingLiesOutsideTheRecordersChannelRings) {
  const TDriveConfig driveConfig;
  TDriveModel drive(driveConfig);
  TMessageBuffer log(drive, {}, TSimClock::now());
  const TRecorderConfig config;
  TRecorder recorder(drive, nullptr, config);
  const uint32_t perAddress = uint32_t{driveConfig.dataWidth} / driveConfig.addressStep;
  const uint32_t logBegin = log.Address();
  const uint32_t logEnd = logBegin + log.BufferBytes() / perAddress;
  for (int channel = 0; channel < config.channels; ++channel) {
    const uint32_t begin = recorder.ChannelAddress(channel);
    const uint32_t end = begin + uint32_t{config.maxSamples} * 4 / perAddress;
    EXPECT_TRUE(logEnd <= begin || end <= logBegin) << "channel " << channel;
  }
}

}  // namespace
}  // namespace tolvek
