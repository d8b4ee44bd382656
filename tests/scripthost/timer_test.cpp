// The "Timer" script class: a time-out that is not over at once, ends after its time, counts
// down, and stays right where the 32-bit tick wraps or passes 2^31.
#include "scripthost/timer_script_class.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../tasks/task_fixture.h"
#include "platform/tick_count.h"

namespace tolvek {
namespace {

// Moves the tick so that it reads `tick` now; the original tick comes back with the object.
class TTickAt {
public:
  explicit TTickAt(uint32_t tick) {
    SetTickCountOffset(0);
    SetTickCountOffset(tick - GetTickCount());
  }
  ~TTickAt() { SetTickCountOffset(0); }
};

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TEST(TickTimer, ExpiresAfterItsTimeAndCountsDownAcrossTheWrap) {
  // Ticks just below 2^31 and 2^32 put the deadline across the sign bit and across the wrap.
  for (uint32_t start : {1000u, 0x7FFFFFC0u, 0xFFFFFFC0u}) {
    TTickAt tick(start);
    TTickTimer timer;
    timer.Start(100);
    EXPECT_FALSE(timer.IsExpired()) << start;
    const int32_t first = timer.TicksToGo();
    EXPECT_GT(first, 50) << start;
    EXPECT_LE(first, 100) << start;
    Sleep(30);
    EXPECT_LT(timer.TicksToGo(), first) << start;
    Sleep(100);
    EXPECT_TRUE(timer.IsExpired()) << start;
    EXPECT_LT(timer.TicksToGo(), 0) << start;
  }
}

TEST(TickTimer, TimeOutsBeyondTheSignedRangeAreHeldInIt) {
  TTickTimer timer;
  timer.Start(int64_t{1} << 40);
  EXPECT_FALSE(timer.IsExpired());
  EXPECT_GT(timer.TicksToGo(), 0x7FFF0000);
  timer.Start(-(int64_t{1} << 40));
  EXPECT_TRUE(timer.IsExpired());
  timer.Start(0);
  EXPECT_FALSE(timer.IsExpired());
  Sleep(5);
  EXPECT_TRUE(timer.IsExpired());
}

using TimerScriptTest = TaskFixture;

TEST_F(TimerScriptTest, ScriptsStartAndAskATimer) {
  storage_->AnnounceScriptClass("Timer", std::make_shared<TTimerScriptClass>());
  auto task = Task("Create:Timer /t exch def 200 t.Start t.IsExpired t.TicksToGo 0 gt 300 wait t.IsExpired "
                   "t.TicksToGo 0 lt");
  task->Start();
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "#0 #1 #1 #1");
}

}  // namespace
}  // namespace tolvek
