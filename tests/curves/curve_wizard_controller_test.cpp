// The curve wizard's flow without its dialog: pages, captions and buttons for a new and an
// edited curve, the values in display units and their failures, what the page that ended the
// dialog applies, and the limit marks of the preview against the drive's limits.
#include "curves/curve_wizard_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tasks/task_fixture.h"
#include "curves/curve.h"
#include "curves/curve_manager.h"
#include "devices/unit_manager.h"
#include "script/object_text.h"
#include "script/sl_dictionary.h"

namespace tolvek {
namespace {

using TPage = TCurveWizardController::TPage;

// Copies the two archives from the build directory into the test root, then loads wizards, curve
// types, curve info and units from them. Exactly one curve type must come out of that load.
class CurveWizardFlow : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    // std::filesystem::copy_file fails when the target directory does not exist, so the directory
    // is created first.
    std::filesystem::create_directories(Root() + "Archives");
    for (const char* archive : {"ZezovOreduro.sla", "UnitService.sla"})
      std::filesystem::copy_file(std::string(TOLVEK_BIN_DIR) + "/Archives/" + archive, Root() + "Archives/" + archive);
    manager.RegisterStandardWizards();
    manager.LoadCurveTypes(TCurveManager::kCurveTypesUrl);
    manager.LoadCurveInfo(TCurveManager::kCurveInfoUrl);
    units.LoadUnits();
    ASSERT_EQ(manager.CurveTypeCount(), 1);
  }

  // The wizard's index in the dialog's type list.
  int Wizard(const std::string& name) {
    // Linear search by display name. It gives -1 when no wizard has that name.
    for (int i = 0; i < manager.WizardCount(); ++i)
      if (manager.GetWizard(i).Name() == name) return i;
    return -1;
  }

  // A curve as the dialog makes one of `wizard`.
  std::unique_ptr<TCurve> Made(const std::string& wizard) {
    auto curve = std::make_unique<TCurve>();
    // The wizard info is set up by the named wizard, as the dialog does for a curve of that kind.
    manager.FindWizard(wizard)->InitWizardInfo(curve->WizardInfo());
    return curve;
  }

  TCurveManager manager;
  TUnitManager units;
};

TEST_F(CurveWizardFlow, PointToPointFromZeroToOneHundredMillimetres) {
  TCurveWizardController wizard(manager, &units);
  wizard.BeginNew();
  EXPECT_EQ(wizard.Page(), TPage::wpSelect);
  EXPECT_STREQ(wizard.Caption(), "Curve Wizard");
  EXPECT_FALSE(wizard.BackEnabled());
  EXPECT_EQ(wizard.WizardNames(), (std::vector<std::string>{"Manual", "Ramp", "Sine", "Point To Point", "Minimal Jerk"}));
  EXPECT_EQ(wizard.CurveTypeCaptions(), (std::vector<std::string>{"Position"}));

  wizard.WizardIndex = Wizard("Point To Point");
  // Next returns false when it moves on to another page, and true only once the dialog is
  // finished.
  EXPECT_FALSE(wizard.Next());
  EXPECT_EQ(wizard.Page(), TPage::wpPointToPoint);
  EXPECT_STREQ(wizard.Caption(), "Point To Point Settings");
  EXPECT_EQ(wizard.NextCaption(), "Next >");
  EXPECT_EQ(wizard.TimeUnitLabel() + wizard.PointUnitLabel() + wizard.SpeedUnitLabel() + wizard.AccUnitLabel(),
            "[ms][mm][mm/s][mm/s2]");
  wizard.Name = "Move to the press position";
  wizard.StartPoint = "0";
  wizard.EndPoint = "100";
  wizard.MaxSpeed = "200";
  wizard.MaxStartAcc = wizard.MaxStopAcc = "1000";
  EXPECT_FALSE(wizard.Next());
  EXPECT_EQ(wizard.Page(), TPage::wpLength);
  // In millimetres: 20 mm while speeding up, 20 mm while slowing down, and 60 mm at 200 mm/s.
  EXPECT_EQ(wizard.Time, "700") << "0.2 s up, 0.3 s at speed, 0.2 s down";
  EXPECT_EQ(wizard.Name, "Move to the press posi") << "at most 22 characters";
  EXPECT_EQ(wizard.LengthLabel(), "The proposed length for the curve is 16.");
  EXPECT_EQ(wizard.Length, 16);
  EXPECT_EQ(wizard.NextCaption(), "Finish");

  wizard.Length = 8;
  EXPECT_TRUE(wizard.Next());
  std::unique_ptr<TCurve> made = Made("Point To Point");
  TCurve& curve = *made;
  // Apply converts from display units to base units: 700 ms becomes 0.7 s, 200 mm/s becomes 0.2
  // m/s, and 1000 mm/s² becomes 1 m/s².
  wizard.Apply(curve);
  EXPECT_EQ(curve.Name(), "Move to the press posi");
  EXPECT_DOUBLE_EQ(curve.Time(), 0.7);
  EXPECT_DOUBLE_EQ(curve.MaxSpeed(), 0.2);
  EXPECT_DOUBLE_EQ(curve.MaxStopAcc(), 1.0);
  // The 8 samples over 0.7 s lie 0.1 s apart, which is why sample 1 is checked against the
  // acceleration phase.
  ASSERT_EQ(curve.Count(), 8);
  EXPECT_DOUBLE_EQ(curve.GetData(0), 0.0);
  EXPECT_NEAR(curve.GetData(1), 0.005, 1e-12) << "A t² / 2 after 0.1 s";
  EXPECT_NEAR(curve.GetData(7), 0.1, 1e-12);
}

TEST_F(CurveWizardFlow, PagesRefuseWhatTheyCannotUse) {
  const struct {
    const char* what;
    const char* wizard;
    // A pointer to member picks the one field each case spoils.
    std::string TCurveWizardController::*field;
    const char* text;
    const char* error;
  } cases[] = {
      {"equal points", "Point To Point", &TCurveWizardController::EndPoint, "0", "Start and end point are the same."},
      {"no speed", "Point To Point", &TCurveWizardController::MaxSpeed, "0",
       "Max Speed, Max Start Acc and Max Stop Acc must be greater than 0."},
      {"a negative acceleration", "Point To Point", &TCurveWizardController::MaxStopAcc, "-5",
       "Max Speed, Max Start Acc and Max Stop Acc must be greater than 0."},
      {"a point that is no number", "Point To Point", &TCurveWizardController::StartPoint, "1,5",
       "'1,5' is not a valid floating point value"},
      {"a ramp's time that is no number", "Ramp", &TCurveWizardController::Time, "fast",
       "'fast' is not a valid floating point value"},
      {"a manual curve's time that is no number", "Manual", &TCurveWizardController::Time, "",
       "'' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    TCurveWizardController wizard(manager, &units);
    wizard.BeginNew();
    wizard.WizardIndex = Wizard(c.wizard);
    wizard.Next();
    // EndPoint is set before the spoiled field is written. In the equal-points case the field is
    // EndPoint itself, so the "0" wins.
    wizard.EndPoint = "10";
    wizard.*c.field = c.text;
    const TPage page = wizard.Page();
    // The refused Next throws with the parse or range message and does not leave the page. A comma
    // as decimal separator is not accepted.
    EXPECT_EQ(FailureOf([&] { wizard.Next(); }), c.error) << c.what;
    EXPECT_EQ(wizard.Page(), page) << c.what << ": the page stays";
  }
}

// A new curve starts on the select page and can go back to it. An edited curve opens straight on
// its own settings page, where Back does nothing.
TEST_F(CurveWizardFlow, BackAndFinishByPage) {
  const struct {
    const char* what;
    const char* wizard;
    bool newCurve;
    TPage settings;
    bool backFromSettings;
  } cases[] = {
      {"a new ramp", "Ramp", true, TPage::wpRamp, true},
      {"a new minimal jerk curve", "Minimal Jerk", true, TPage::wpMinJerk, true},
      {"an edited sine", "Sine", false, TPage::wpSine, false},
      {"an edited point to point curve opens its own page", "Point To Point", false, TPage::wpPointToPoint, false},
  };
  for (const auto& c : cases) {
    TCurveWizardController wizard(manager, &units);
    std::unique_ptr<TCurve> made = Made(c.wizard);
    TCurve& curve = *made;
    // Stored in metres, so BeginEdit shows 0.01 m as "10" in millimetres.
    curve.SetStartPoint(0.01);
    curve.SetEndPoint(0.02);
    if (c.newCurve) {
      wizard.BeginNew();
      wizard.WizardIndex = Wizard(c.wizard);
      wizard.Next();
    } else {
      wizard.BeginEdit(curve);
      EXPECT_EQ(wizard.StartPoint, "10") << c.what << ": in millimetres";
      EXPECT_EQ(wizard.Time, "1000") << c.what;
    }
    EXPECT_EQ(wizard.Page(), c.settings) << c.what;
    EXPECT_EQ(wizard.BackEnabled(), c.backFromSettings) << c.what;
    wizard.Next();
    ASSERT_EQ(wizard.Page(), TPage::wpLength) << c.what;
    wizard.Back();
    EXPECT_EQ(wizard.Page(), c.settings) << c.what << ": back from the length page";
    wizard.Back();
    // From the settings page, a new curve returns to select, while an edited curve stays where it
    // is.
    EXPECT_EQ(wizard.Page(), c.backFromSettings ? TPage::wpSelect : c.settings) << c.what;
  }
}

TEST_F(CurveWizardFlow, AManualCurveKeepsItsSamples) {
  TCurveWizardController wizard(manager, &units);
  std::unique_ptr<TCurve> made = Made("Manual");
  TCurve& curve = *made;
  curve.SetSamples({1, 2, 3});
  wizard.BeginEdit(curve);
  // A manual curve has no length page, so its first page already offers Finish.
  EXPECT_EQ(wizard.Page(), TPage::wpManual);
  EXPECT_EQ(wizard.NextCaption(), "Finish");
  wizard.Name = "Hand made";
  wizard.Time = "250";
  EXPECT_TRUE(wizard.Next());
  wizard.Apply(curve);
  // Apply on a manual curve keeps the samples and changes only the name and the time: 250 ms
  // becomes 0.25 s.
  EXPECT_EQ(curve.Samples(), (std::vector<double>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(curve.Time(), 0.25);
  EXPECT_EQ(curve.Name(), "Hand made");
}

TEST_F(CurveWizardFlow, APreviewMarksWhereTheDriveCannotFollow) {
  TCurveWizardController wizard(manager, &units);
  wizard.BeginNew();
  wizard.WizardIndex = Wizard("Point To Point");
  wizard.Next();
  wizard.StartPoint = "0";
  wizard.EndPoint = "100";
  wizard.MaxSpeed = "200";
  wizard.MaxStartAcc = "1000";
  wizard.MaxStopAcc = "500";
  wizard.Next();
  wizard.Length = 701;  // a sample every millisecond

  const struct {
    const char* what;
    TDriveLimits limits;
    bool speedOver, accOver;
  } cases[] = {
      {"no limits known", {}, false, false},
      {"limits above the move", {0.25, 2, 2}, false, false},
      {"speed limit below the requested speed", {0.15, 2, 2}, true, false},
      {"deceleration limit below the stop", {0.25, 2, 0.4}, false, true},
  };
  for (const auto& c : cases) {
    const TCurveMotion motion = wizard.Preview(c.limits);
    ASSERT_EQ(motion.Position.size(), 701u) << c.what;
    // The peaks match the requested move whatever the limits are; only the marks depend on the
    // limits.
    EXPECT_NEAR(motion.PeakSpeed, 0.2, 1e-3) << c.what;
    EXPECT_NEAR(motion.PeakAcc, 1.0, 0.05) << c.what;
    // A case counts as over if any sample carries the mark.
    const bool speedOver = std::find(motion.SpeedOver.begin(), motion.SpeedOver.end(), true) != motion.SpeedOver.end();
    const bool accOver = std::find(motion.AccOver.begin(), motion.AccOver.end(), true) != motion.AccOver.end();
    EXPECT_EQ(speedOver, c.speedOver) << c.what;
    EXPECT_EQ(accOver, c.accOver) << c.what;
    // Exceeds is true exactly when either kind of mark is set somewhere.
    EXPECT_EQ(motion.Exceeds(), c.speedOver || c.accOver) << c.what;
  }
  // At full speed (t = 0.35 s) the mark is set, in the first millisecond it is not.
  const TCurveMotion over = wizard.Preview({0.15, 2, 2});
  EXPECT_TRUE(over.SpeedOver[350]);
  EXPECT_FALSE(over.SpeedOver[1]);
}

}  // namespace
}  // namespace tolvek
