// The curve windows' client: an action runs once, in a turn, inside one update bracket, so the
// other windows redraw once; a second action while one is pending, or one without a provider,
// is ignored; a failing action is shown and still ends its turn.
#include "curves/curve_window_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kernel/kernel_test_support.h"
#include "../support/recording_ports.h"
#include "comm/service_provider.h"
#include "platform/error.h"

namespace tolvek::testing {
namespace {

class CurveWindowClient : public TMainSchedulerFixture {
protected:
  CurveWindowClient() { SetUserInterface(&ui); }
  ~CurveWindowClient() override { SetUserInterface(nullptr); }
  TRecordingUserInterface ui;
  TServiceProvider provider;
};

TEST_F(CurveWindowClient, AnActionRunsOnceInATurnAndOtherWindowsRedrawOnce) {
  TCurveWindowClient window, other;
  EXPECT_FALSE(window.Run([] {})) << "not connected";
  window.Connect(provider);
  other.Connect(provider);
  int updates = 0;
  other.OnUpdate = [&] { ++updates; };
  std::vector<std::string> ran;
  EXPECT_TRUE(window.Run([&] {
    ran.push_back("first");
    EXPECT_EQ(provider.State(), TServiceProvider::psClient);
  }));
  EXPECT_TRUE(ran.empty()) << "the action waits for its turn";
  EXPECT_FALSE(window.Run([&] { ran.push_back("second"); })) << "one is pending";
  ASSERT_TRUE(RunUntil([&] { return !window.Pending() && updates == 1; }));
  RunReady();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(window.Run([&] { ran.push_back("third"); })) << "after the turn the next action is taken";
  ASSERT_TRUE(RunUntil([&] { return !window.Pending(); }));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
}

TEST_F(CurveWindowClient, AFailingActionIsShownAndEndsItsTurn) {
  TCurveWindowClient window;
  window.Connect(provider);
  EXPECT_TRUE(window.Run([] { throw EError("TCurve.GetData: index out of bounds."); }));
  ASSERT_TRUE(RunUntil([&] { return !window.Pending(); }));
  EXPECT_EQ(ui.Boxes, (std::vector<std::string>{"TCurve.GetData: index out of bounds."}));
  EXPECT_EQ(provider.State(), TServiceProvider::psIdle);
  // Gone while its turn is requested: the request is withdrawn.
  {
    TCurveWindowClient gone;
    gone.Connect(provider);
    EXPECT_TRUE(gone.Run([] { ADD_FAILURE() << "ran after its window went"; }));
  }
  RunReady();
  EXPECT_EQ(provider.ClientCount(), 1u);
}

}  // namespace
}  // namespace tolvek::testing
