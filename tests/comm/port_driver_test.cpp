// The slot bookkeeping and status bytes every link-protocol driver shares.
#include "comm/port_driver.h"

#include <gtest/gtest.h>

#include <memory>

#include "comm/talk_device.h"
#include "comm/talk_status.h"
#include "kernel/message.h"
#include "kernel/queue.h"
#include "kernel/scheduler.h"
#include "kernel/thread_manager.h"

namespace tolvek {
namespace {

// Stands in for a link-protocol driver. It keeps every frame the shared slot code hands to
// SendFrame, so the test can see what Transmit lets through and how long each frame is.
class TRecordingDriver : public TPortDriver {
public:
  // The base is built with 1, and the test treats slot 0 as the only valid slot. Both Attach(1)
  // and Transmit(1) come back as out of range.
  TRecordingDriver() : TPortDriver(1) {}
  // Always answers 0x42, so the test can check that Transmit returns the driver's own status byte
  // unchanged.
  uint8_t SendFrame(uint8_t slot, const std::string& frame) override {
    sent.push_back(frame);
    lastSlot = slot;
    return 0x42;
  }
  // Frames in the order SendFrame received them. The test reads entry 0 to check that long frames
  // are cut.
  std::vector<std::string> sent;
  // Stays -1 until SendFrame is called for the first time.
  int lastSlot = -1;
};

TEST(PortDriver, SlotsAndStatusBytes) {
  TMxScheduler scheduler;
  TThreadManager threads;
  TRecordingDriver driver;
  // Before Open, Transmit refuses with kTalkDriverNotOpen and never reaches SendFrame.
  EXPECT_EQ(driver.Transmit(0, "x"), kTalkDriverNotOpen);
  driver.Open(scheduler, threads);

  std::vector<std::string> delivered;
  int owner = 0;
  auto handler = [&](const std::string& frame) { delivered.push_back(frame); };
  // Slots run from 0 to the count minus one, so both 1 and -1 are refused before the handler is
  // stored.
  EXPECT_EQ(driver.Attach(1, handler, &owner), kTalkSlotOutOfRange);
  EXPECT_EQ(driver.Attach(-1, handler, &owner), kTalkSlotOutOfRange);
  EXPECT_EQ(driver.Attach(0, handler, &owner), kTalkSuccess);
  // A second handler on a slot that is already held is refused rather than replacing the first
  // one.
  EXPECT_EQ(driver.Attach(0, handler, &owner), kTalkSlotTaken);

  EXPECT_EQ(driver.Transmit(1, "x"), kTalkSlotOutOfRange);
  // A 300-byte frame reaches SendFrame cut to 255 bytes, as the next line checks. The 0x42 from
  // SendFrame passes straight back as Transmit's result.
  EXPECT_EQ(driver.Transmit(0, std::string(300, 'a')), 0x42);
  EXPECT_EQ(driver.sent.at(0).size(), 255u);

  driver.Deliver(0, "frame");
  // Delivering to a slot past the count is dropped quietly; nothing is thrown and no handler runs.
  driver.Deliver(1, "beyond the slots");
  EXPECT_EQ(delivered, std::vector<std::string>{"frame"});

  // Attaching a null handler with a null owner succeeds even on a taken slot and empties it. Later
  // frames for that slot are then dropped.
  EXPECT_EQ(driver.Attach(0, nullptr, nullptr), kTalkSuccess);  // detaches
  driver.Deliver(0, "dropped");
  EXPECT_EQ(delivered.size(), 1u);
  // An emptied slot takes a handler again.
  EXPECT_EQ(driver.Attach(0, handler, &owner), kTalkSuccess);

  // After Close, Transmit is refused again and Deliver no longer reaches the handler that is still
  // attached to slot 0.
  driver.Close();
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_EQ(driver.Transmit(0, "x"), kTalkDriverNotOpen);
  driver.Deliver(0, "after close");
  EXPECT_EQ(delivered.size(), 1u);
}

// The port thread's shortcut: an answer the current service waits for goes straight into its
// queue; everything else is refused and so goes the queued way, which knows the client.
TEST(PortDriver, DirectDeliveryTakesOnlyAnswersForTheCurrentService) {
  TMxScheduler scheduler;
  TThreadManager threads;
  TRecordingDriver driver;
  driver.Open(scheduler, threads);
  TMxQueue requests;
  TMxQueue answers;
  // The device sits on slot 0 of the recording driver, which is why the slot-1 case below is
  // refused.
  auto device = std::make_unique<TDeviceDriver>(&driver, 0, requests, true);
  // From here on, frames whose first byte is 0x10 count as answers for the current service and go
  // into `answers`.
  device->AssignCurrentService(0x10, answers);

  struct TCase {
    const char* what;
    int slot;
    std::string frame;
    bool taken;
  };
  // Only the first case is taken. A different first byte, an empty frame with no first byte to
  // match, and a slot past the driver's count are all refused.
  const TCase cases[] = {
      {"answer for the current service", 0, std::string("\x10\x00\x2A", 3), true},
      {"frame of another service", 0, std::string("\x11\x00", 2), false},
      {"empty frame", 0, std::string(), false},
      {"slot beyond the driver's", 1, std::string("\x10\x00", 2), false},
  };
  for (const TCase& c : cases) {
    // The count before each case lets the check below demand a growth of exactly one when taken
    // and zero when refused.
    const uint32_t before = answers.Count();
    EXPECT_EQ(driver.DeliverDirect(c.slot, c.frame), c.taken) << c.what;
    EXPECT_EQ(answers.Count(), before + (c.taken ? 1u : 0u)) << c.what;
  }
  // Only one case was taken, so the queue holds exactly that frame.
  TMxMessage* answer = answers.GetMessage();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->AsString(), std::string("\x10\x00\x2A", 3));
  // The message removed with GetMessage is freed here by the test.
  FreeMessage(answer);

  // Once the service is released, or the device is gone, nothing is taken any more.
  device->ReleaseCurrentService(answers);
  // With the service released, a frame that matched before is refused.
  EXPECT_FALSE(driver.DeliverDirect(0, std::string("\x10\x00", 2)));
  device->AssignCurrentService(0x10, answers);
  // The device is destroyed while a service is still assigned to it. After that the driver takes
  // nothing for slot 0.
  device.reset();
  EXPECT_FALSE(driver.DeliverDirect(0, std::string("\x10\x00", 2)));
  // Neither refusal after the first answer added anything to the queue.
  EXPECT_EQ(answers.Count(), 0u);
}

}  // namespace
}  // namespace tolvek
