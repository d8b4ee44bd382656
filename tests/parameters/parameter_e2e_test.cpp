// The parameter service against the simulated drive over the RS link, with the demo drive's
// parameter trees: the whole tree loads, the values the tree depends on are read at start,
// and a value written comes back from the drive; a selection that sets a visibility flag
// shows and hides directories in the device tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/status_service.h"
#include "parameter_drive_fixture.h"
#include "parameter_test_support.h"

namespace tolvek::testing {
namespace {

using ParameterEndToEnd = ParameterDriveFixture;

TEST_F(ParameterEndToEnd, DemoTreesLoadReadAndWriteThroughTheSimulatedDrive) {
  TParameterService& service = Login();
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  EXPECT_TRUE(ui.Boxes.empty()) << ::testing::PrintToString(ui.Boxes);
  EXPECT_EQ(service.TreeNames().size(), 3u);
  EXPECT_GT(service.ParameterCount(), 100);
  EXPECT_GT(service.ClassDirCount(), 0);

  // The motor type is read at start: its custom child sets a flag.
  TParameter& motorType = *service.FindParameter("MotorType");
  ASSERT_TRUE(motorType.IsValid());
  EXPECT_EQ(motorType.GetIntValue(), 0);
  TParameter& dataSheet = *service.FindParameter("MotorDataSheet");
  TParameter& custom = *service.FindParameter("MotorCustom");
  EXPECT_TRUE(dataSheet.Has(pmVisible));
  EXPECT_FALSE(custom.Has(pmVisible));
  EXPECT_FALSE(custom.TreeNode()->Shown());

  // A value written to the drive is read back from it.
  TParameter& pitch = *service.FindParameter("MotorPolePitch");
  EXPECT_FALSE(pitch.IsValid()) << "only what the tree depends on is read at start";
  Job(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    pitch.RequestUpdate(c);
  }, &TParameterService::ExecuteUpdate);
  ASSERT_TRUE(pitch.IsValid());
  EXPECT_EQ(pitch.GetIntValue(), 30000);
  pitch.SetValueText("45", usMetric);
  Job(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    pitch.RequestModify(c);
  }, &TParameterService::ExecuteModify);
  EXPECT_EQ(pitch.GetIntValue(), 45000);
  Job(service, [&](TServiceClient& c) {
    service.PrepareUpdate(c);
    pitch.Invalidate(c);
    EXPECT_FALSE(pitch.IsValid());
    pitch.RequestUpdate(c);
  }, &TParameterService::ExecuteUpdate);
  EXPECT_EQ(pitch.GetIntValue(), 45000);

  // Choosing the custom motor sets its flag: the custom data show, the data sheet hides.
  Job(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    service.FindParameter("MotorTypeCustom")->SetBoolValue(true);
    motorType.RequestModify(c);
  }, &TParameterService::ExecuteModify);
  EXPECT_EQ(motorType.GetIntValue(), 2);
  EXPECT_TRUE(custom.Has(pmVisible));
  EXPECT_TRUE(custom.TreeNode()->Shown());
  EXPECT_FALSE(dataSheet.Has(pmVisible));
  EXPECT_FALSE(dataSheet.TreeNode()->Shown());

  // While the drive's program runs, a node without leave to change then is not written.
  auto& status = dynamic_cast<TStatusService&>(device->GetService("StatusService"));
  status.RequestStart();
  ASSERT_TRUE(RunUntil([&] { return status.IsProgramRunning(); }));
  pitch.SetValueText("50", usMetric);
  Job(service, [&](TServiceClient& c) {
    service.PrepareModify(c);
    pitch.RequestModify(c);
  }, &TParameterService::ExecuteModify);
  EXPECT_EQ(ui.Boxes, std::vector<std::string>{"Pole pitch: Before changing this parameter stop the controller."});
  EXPECT_EQ(pitch.GetIntValue(), 45000);
}

}  // namespace
}  // namespace tolvek::testing
