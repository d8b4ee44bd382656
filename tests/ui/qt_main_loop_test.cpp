// The main scheduler on Qt's event loop: ready tasks run, the loop goes quiet when none is
// ready, a wake from another thread brings it back, and no slice runs inside another slice's
// nested event loop or while the loop is held.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "kernel/scheduler.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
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

TEST_F(QtMainLoop, NoSliceRunsInsideANestedEventLoopOrWhileHeld) {
  bool nested = false;
  bool overlapped = false;
  int otherSlices = 0;
  TMxTask other(scheduler);
  other.OnExecute = [&](TMxTask&) {
    overlapped |= nested;
    ++otherSlices;
  };
  TMxTask modal(scheduler);
  // A slice that opens a nested event loop, as a modal dialog would.
  modal.OnExecute = [&](TMxTask& t) {
    nested = true;
    QEventLoop inner;
    QTimer::singleShot(100, &inner, &QEventLoop::quit);
    inner.exec();
    nested = false;
    t.Terminate();
  };
  modal.Start();
  other.Start();
  ASSERT_TRUE(RunUntil([&] { return modal.State() == tsTerminated && otherSlices > 10; }));
  EXPECT_FALSE(overlapped);

  loop.Hold();
  const int held = otherSlices;
  QTest::qWait(100);
  EXPECT_EQ(otherSlices, held);
  loop.Release();
  ASSERT_TRUE(RunUntil([&] { return otherSlices > held; }));
  other.Terminate();
  ASSERT_TRUE(RunUntil([&] { return !loop.Active(); }));
}

}  // namespace
}  // namespace tolvek
