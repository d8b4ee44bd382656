// The main scheduler on Qt's event loop: ready tasks run, the loop goes quiet when none is
// ready, and a wake from another thread brings it back.
#include <gtest/gtest.h>

#include <thread>

#include "kernel/scheduler.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
#include "../support/hosted_descriptor.h"
#include "ui/platform/qt_main_loop.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

using testing::RunUntil;

class QtMainLoop : public ::testing::Test, private testing::TQtApplicationFirst {
protected:
  TQtMainLoop loop;
  TMxScheduler scheduler{&loop};
};

TEST_F(QtMainLoop, RunsReadyTasksAndGoesQuietWhenNoneIsReady) {
  TMxSignal signal;
  int slices = 0;
  TMxTask task(scheduler);
  // Three slices in a row, then a wait for the signal.
  task.OnExecute = [&](TMxTask& t) {
    if (++slices % 3 != 0) return;
    signal.SetSignal(false);
    t.WaitFor(signal, kMxInfinite);
  };
  task.Start();
  ASSERT_TRUE(RunUntil([&] { return slices == 3 && !loop.Active(); }));
  const long calls = loop.HandlerCalls();
  QTest::qWait(200);
  EXPECT_EQ(loop.HandlerCalls(), calls) << "an idle loop calls nobody";
  EXPECT_EQ(slices, 3);

  std::thread([&] { signal.SetSignal(true); }).join();
  ASSERT_TRUE(RunUntil([&] { return slices == 6 && !loop.Active(); }));
  EXPECT_EQ(scheduler.ReadyCount(), 0u);
  task.Stop();
}

TEST_F(QtMainLoop, AHostedDescriptorIsServedOnTheGuiThreadUntilUnhosted) {
  testing::THostedDescriptor hosted;
  hosted.HostIn(loop);
  std::thread([&] { hosted.Descriptor.SetEvent(); }).join();
  ASSERT_TRUE(RunUntil([&] { return hosted.Served == 1; }));
  EXPECT_EQ(hosted.ServedOn, std::this_thread::get_id());
  loop.UnhostDescriptor();
  hosted.Descriptor.SetEvent();
  QTest::qWait(50);
  EXPECT_EQ(hosted.Served, 1);
}

}  // namespace
}  // namespace tolvek
