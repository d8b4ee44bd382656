// Each injected fault, observed on the line. Requests are block reads whose answer length tells
// which request an answer belongs to.
#include <gtest/gtest.h>
#include <signal.h>

#include "sim_client.h"

namespace tolvek::test {
namespace {

using TClock = std::chrono::steady_clock;

// Block read of count bytes from address 0. Its answer payload is the echoed command, a status
// byte and count data bytes, so a size of 2 + count tells which request it answers.
TBytes ReadOf(uint8_t count) { return {0x30, 0x00, 0x00, 0x00, count}; }

TEST(Faults, DropCorruptAndGarbageFollowTheAnswerCount) {
  struct TExpect {
    bool arrives, sumOk;
    size_t garbage;
  };
  struct TCase {
    std::vector<std::string> options;
    std::vector<TExpect> answers;
  };
  // Faults count answers, dropped ones included. In the last case, drop every 3 takes the third
  // answer, corrupt every 2 still hits the second and fourth, and the 2 garbage bytes precede each
  // answer sent but not the dropped one.
  const TCase cases[] = {
      {{"--drop-every", "2"},
       {{true, true, 0}, {false, false, 0}, {true, true, 0}, {false, false, 0}, {true, true, 0}}},
      {{"--corrupt-every", "2"}, {{true, true, 0}, {true, false, 0}, {true, true, 0}, {true, false, 0}}},
      {{"--garbage", "7"}, {{true, true, 7}, {true, true, 7}}},
      {{"--drop-every", "3", "--corrupt-every", "2", "--garbage", "2"},
       {{true, true, 2}, {true, false, 2}, {false, false, 0}, {true, false, 2}, {true, true, 2}}},
  };
  for (const TCase& c : cases) {
    TSimProcess sim(c.options);
    TLineClient line(sim.Device());
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const uint8_t count = static_cast<uint8_t>(i + 1);
      line.SendFrame(ReadOf(count));
      // No answer is awaited for a dropped request, so the next request's answer must be the next
      // frame read.
      if (!c.answers[i].arrives) continue;
      TBytes skipped;
      // Bytes skipped before the frame is found collect in skipped, whose size checks the
      // --garbage count.
      const std::optional<TRsFrame> frame = line.ReadFrame(Eventually, &skipped);
      ASSERT_TRUE(frame) << testing::PrintToString(c.options) << " answer " << i + 1;
      // A dropped answer leaves no trace: this is the answer to this very request.
      EXPECT_EQ(frame->payload.size(), 2u + count) << testing::PrintToString(c.options) << " answer " << i + 1;
      EXPECT_EQ(frame->sumOk, c.answers[i].sumOk) << testing::PrintToString(c.options) << " answer " << i + 1;
      EXPECT_EQ(skipped.size(), c.answers[i].garbage) << testing::PrintToString(c.options);
    }
    sim.Stop();
    const std::string counters = sim.Stderr();
    // The request counter printed on stderr counts every request, whether or not its answer was
    // dropped.
    EXPECT_NE(counters.find("requests: " + std::to_string(c.answers.size())), std::string::npos) << counters;
  }
}

TEST(Faults, SigUsr1EndsTheFaultsAndSigUsr2BringsThemBack) {
  TSimProcess sim({"--drop-every", "1", "--garbage", "3"});
  TLineClient line(sim.Device());
  // With --drop-every 1, nothing comes back during the whole 300 ms wait before SIGUSR1 is sent.
  line.SendFrame(ReadOf(1));
  EXPECT_TRUE(line.Drain(300ms).empty()) << "every answer is dropped";
  ASSERT_EQ(::kill(sim.Pid(), SIGUSR1), 0);
  // The signal and the next request race; the drive answers cleanly once it took the signal.
  std::optional<TRsFrame> frame;
  TBytes skipped;
  // Up to 50 tries of 200 ms each allow about ten seconds for the signal to take effect. Answers
  // to tries sent before then are still dropped.
  for (int attempt = 0; attempt < 50 && !frame; ++attempt) {
    line.SendFrame(ReadOf(2));
    frame = line.ReadFrame(200ms, &skipped);
  }
  ASSERT_TRUE(frame) << "no answer after SIGUSR1";
  EXPECT_TRUE(frame->sumOk);
  EXPECT_TRUE(skipped.empty()) << "no garbage any more";
  // Five bytes: the echo, the status and three data bytes.
  EXPECT_EQ(line.Talk(ReadOf(3)).size(), 5u) << "and it stays so";
  // SIGUSR2 brings the command line's faults back.
  ASSERT_EQ(::kill(sim.Pid(), SIGUSR2), 0);
  bool dropped = false;
  // A single missing answer shows the faults are back, since --drop-every 1 drops each answer.
  for (int attempt = 0; attempt < 50 && !dropped; ++attempt) {
    line.SendFrame(ReadOf(4));
    dropped = !line.ReadFrame(200ms, &skipped);
  }
  EXPECT_TRUE(dropped) << "answers still arrive after SIGUSR2";
  EXPECT_EQ(sim.Stop(), 0) << "the signals do not end the drive";
}

TEST(Faults, SilentAfterSomeAnswers) {
  TSimProcess sim({"--silent-after", "2"});
  TLineClient line(sim.Device());
  // Answers 1 and 2 come back; the third request then gets nothing within 1.5 s.
  EXPECT_EQ(line.Talk(ReadOf(1)).size(), 3u);
  EXPECT_EQ(line.Talk(ReadOf(2)).size(), 4u);
  line.SendFrame(ReadOf(3));
  EXPECT_TRUE(line.Drain(1500ms).empty());
}

TEST(Faults, LateAnswersComeAfterThePcGaveUp) {
  TSimProcess sim({"--late-every", "2", "--late-ms", "2500"});
  TLineClient line(sim.Device());
  EXPECT_EQ(line.Talk(ReadOf(1)).size(), 3u);
  const auto sent = TClock::now();
  // With --late-every 2, the second answer is held back by 2500 ms; the check allows 100 ms of
  // timing slack.
  const TBytes late = line.Talk(ReadOf(2));
  EXPECT_EQ(late.size(), 4u);
  EXPECT_GE(TClock::now() - sent, 2400ms);
}

TEST(Faults, AnswersInSmallPieces) {
  TSimProcess sim({"--pieces", "2", "--piece-gap", "60"});
  TLineClient line(sim.Device());
  line.SendFrame(ReadOf(6));  // 11 bytes on the line: six pieces, five pauses
  const TBytes first = line.Read(1);
  ASSERT_EQ(first, TBytes{0xA5});
  // Timing starts at the first byte, so all five 60 ms pauses (300 ms) still lie ahead; 250 ms
  // leaves a margin.
  const auto firstAt = TClock::now();
  const TBytes rest = line.Read(10);
  EXPECT_EQ(rest.size(), 10u);
  EXPECT_GE(TClock::now() - firstAt, 250ms);
}

TEST(Faults, UnsolicitedFramesArriveUnasked) {
  struct TCase {
    std::vector<std::string> options;
    TBytes frame;
  };
  const TCase cases[] = {
      {{"--unsolicited", "50"}, {0x87, 0x03, 0xA0, 0x86, 0x01, 0x00}},
      {{"--unsolicited", "50", "--unsolicited-frame", "04 01 02"}, {0x04, 0x01, 0x02}},
  };
  for (const TCase& c : cases) {
    TSimProcess sim(c.options);
    TLineClient line(sim.Device());
    // Two frames of the same content show that the unsolicited frame repeats. The second case
    // replaces the default frame with the one given on the command line.
    for (int i = 0; i < 2; ++i) {
      const std::optional<TRsFrame> frame = line.ReadFrame();
      ASSERT_TRUE(frame);
      EXPECT_TRUE(frame->sumOk);
      EXPECT_EQ(frame->payload, c.frame);
    }
  }
}

TEST(Faults, ApplyToTp1Replies) {
  TSimProcess sim({"--link", "tp1", "--corrupt-every", "2"});
  TLineClient line(sim.Device());
  // Answers count echo and reply alike: the echo is right, the reply's check byte is not.
  line.Write({':', 0x00, 0x00, 0x12, 0x34, 0x00, 0x00});
  EXPECT_EQ(line.Read(1), TBytes{0x46});
  line.Write({0x21});
  EXPECT_EQ(line.Read(3), (TBytes{0x00, 0x00, 0x01}));
}

}  // namespace
}  // namespace tolvek::test
