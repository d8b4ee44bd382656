// The flow of the curve wizard dialog without the dialog: its pages and captions, the texts of
// its fields in display units, what "Next >" and "< Back" do on each page, and how the values
// of the page that ended the dialog are applied to a curve. The Qt dialog only shows the
// current page and copies its fields to and from here, so the flow is tested without windows.
//
// Beyond choosing the samples' count, the last page previews the generated curve's position,
// speed and acceleration, and marks the samples where the speed or acceleration exceeds the
// drive's limits, so a move the axis cannot follow is seen before it is accepted.
//
// Main thread only. Next raises EError with the text the dialog shows in a message box and
// stays on its page: "'x' is not a valid floating point value", "Start and end point are the
// same.", "Max Speed, Max Start Acc and Max Stop Acc must be greater than 0.". The settings
// page of a curve is chosen by its wizard's name, so an edited Point To Point curve opens on
// the Point To Point page.
#pragma once

#include <string>
#include <vector>

#include "curves/curve_generators.h"

namespace tolvek {

class TCurve;
class TCurveManager;
class TCurveService;
class TUnitManager;

// The drive's limits for a move, in base units (m/s, m/s²); 0 where the drive told none.
struct TDriveLimits {
  double MaxSpeed = 0.0;
  double MaxAcc = 0.0;
  double MaxDec = 0.0;
  bool Known() const { return MaxSpeed > 0 || MaxAcc > 0 || MaxDec > 0; }
};

// A curve's motion sampled like the curve: position, speed (central differences) and
// acceleration (second differences), in base units, and where the limits are exceeded.
struct TCurveMotion {
  std::vector<double> Time, Position, Speed, Acceleration;
  // Per sample: the speed is beyond the speed limit; the acceleration beyond the acceleration
  // limit (speeding up) or the deceleration limit (slowing down).
  std::vector<bool> SpeedOver, AccOver;
  double PeakSpeed = 0.0, PeakAcc = 0.0;
  bool Exceeds() const;
};

// The motion of `samples` spread over `time` checked against `limits`.
TCurveMotion CurveMotion(const std::vector<double>& samples, double time, const TDriveLimits& limits);

class TCurveWizardController {
public:
  enum TPage : int { wpSelect = 0, wpManual, wpRamp, wpSine, wpMinJerk, wpPointToPoint, wpLength };
  static constexpr int kProposedLength = 16;
  static constexpr int kMinLength = 2;
  static constexpr int kMaxLength = 2024;
  static constexpr size_t kMaxPointToPointName = 22;

  // `units` may be none: the values are then taken as they are typed.
  TCurveWizardController(const TCurveManager& manager, const TUnitManager* units);

  // Starts a new curve on the first page.
  void BeginNew();
  // Starts on the settings page of `curve`'s wizard, with the fields filled from it.
  void BeginEdit(const TCurve& curve);

  TPage Page() const { return page_; }
  bool ForNewCurve() const { return newCurve_; }
  static const char* Caption(TPage page);
  const char* Caption() const { return Caption(page_); }
  // "Next >", or "Finish" where the page ends the dialog.
  std::string NextCaption() const;
  bool BackEnabled() const;
  // The settings page of the selected wizard.
  TPage SettingsPage() const;

  // Moves on; true when the dialog ends with OK. Raises the page's failure and stays.
  bool Next();
  void Back();

  // The lists of the first page.
  std::vector<std::string> WizardNames() const;
  std::vector<std::string> CurveTypeCaptions() const;
  int WizardIndex = 0;
  int CurveTypeIndex = 0;

  // The fields, as typed (display units).
  std::string Name = "Untitled";
  std::string Time = "1000";
  std::string StartPoint = "0", EndPoint = "0";
  std::string MaxSpeed = "1", MaxStartAcc = "1", MaxStopAcc = "1";
  int Length = kMinLength;
  int ProposedLength = kMinLength;
  std::string LengthLabel() const;

  // "[ms]", and the curve type's display units in brackets.
  std::string TimeUnitLabel() const { return "[" + TimeDisplayUnit() + "]"; }
  std::string PointUnitLabel() const;
  std::string SpeedUnitLabel() const;
  std::string AccUnitLabel() const;

  // The values of the page that ended the dialog, applied to `curve` (then regenerated).
  void Apply(TCurve& curve);
  // The new curve: a unique name, the selected type and wizard, the values; added to `service`
  // first, so it stays there when the values fail (the failure is raised).
  TCurve& CreateCurve(TCurveService& service);

  // The samples the dialog would make now (on the length page), in base units.
  std::vector<double> PreviewSamples() const;
  double PreviewTime() const;
  // Their motion against `limits`.
  TCurveMotion Preview(const TDriveLimits& limits) const;

  // Display conversions of the curve type's units (identity without a unit).
  double PointToDisplay(double base) const;
  double SpeedToDisplay(double base) const;
  double AccToDisplay(double base) const;
  std::string TimeDisplayUnit() const { return "ms"; }
  std::string PointDisplayUnit() const;
  std::string SpeedDisplayUnit() const;
  std::string AccDisplayUnit() const;

private:
  std::string WizardName() const;
  TProfileLimits ReadLimits() const;
  double ReadTime() const;
  double Convert(const std::string& baseUnit, const std::string& displayUnit, double value, bool toDisplay) const;
  std::string UnitOf(const char* key) const;

  const TCurveManager& manager_;
  const TUnitManager* units_;
  TPage page_ = wpSelect;
  TPage endedOn_ = wpSelect;
  bool newCurve_ = true;
};

}  // namespace tolvek
