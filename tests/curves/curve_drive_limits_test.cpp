// The drive's limits for the curve wizard, read through the parameter service of the simulated
// demo drive: its speed, acceleration and deceleration limits in base units once read; a speed
// limit lowered on the drive marks the move the wizard planned above it.
#include "curves/curve_drive_limits.h"

#include <gtest/gtest.h>

#include "../parameters/parameter_drive_fixture.h"
#include "curves/curve_manager.h"
#include "platform/number_text.h"

namespace tolvek::testing {
namespace {

using CurveDriveLimits = ParameterDriveFixture;

TEST_F(CurveDriveLimits, ReadThroughTheParameterService) {
  TParameterService& parameters = Login();
  const std::vector<std::string> texts = ReadBack(parameters, {"SpeedLimit", "AccLimit", "DecLimit"});
  ASSERT_EQ(texts.size(), 3u);
  const TDriveLimits limits = ReadDriveLimits(*device);
  EXPECT_DOUBLE_EQ(limits.MaxSpeed, 2.0) << "2000 mm/s, the demo drive's default";
  EXPECT_DOUBLE_EQ(limits.MaxAcc, ParseFloat(texts[1]));
  EXPECT_DOUBLE_EQ(limits.MaxDec, ParseFloat(texts[2]));

  TCurveManager curves;
  curves.RegisterStandardWizards();
  TCurveWizardController wizard(curves, nullptr);
  wizard.BeginNew();
  wizard.WizardIndex = 3;
  wizard.Next();
  // Base units: no unit definitions are loaded.
  wizard.StartPoint = "0";
  wizard.EndPoint = "0.1";
  wizard.MaxSpeed = "0.2";
  wizard.MaxStartAcc = wizard.MaxStopAcc = "1";
  wizard.Next();
  wizard.Length = 701;
  EXPECT_FALSE(wizard.Preview(ReadDriveLimits(*device)).Exceeds());

  Write(parameters, {{"SpeedLimit", "0.15"}});
  EXPECT_EQ(ReadBack(parameters, {"SpeedLimit"}), (std::vector<std::string>{"0.15"}));
  EXPECT_DOUBLE_EQ(ReadDriveLimits(*device).MaxSpeed, 0.15);
  const TCurveMotion motion = wizard.Preview(ReadDriveLimits(*device));
  EXPECT_TRUE(motion.Exceeds());
  EXPECT_TRUE(motion.SpeedOver[350]);
}

}  // namespace
}  // namespace tolvek::testing
