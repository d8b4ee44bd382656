// The curve wizard dialog's flow.
#include "curves/curve_wizard_controller.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "curves/curve.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "curves/curve_wizards.h"
#include "devices/unit_manager.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "script/sl_dictionary.h"

namespace tolvek {

namespace {

// Values written back into the dialog's text fields use 15 significant digits in general form.
std::string Shown(double value) { return FormatFloatGeneral(value, 15); }

}  // namespace

bool TCurveMotion::Exceeds() const {
  return std::find(SpeedOver.begin(), SpeedOver.end(), true) != SpeedOver.end() ||
         std::find(AccOver.begin(), AccOver.end(), true) != AccOver.end();
}

// Works out time, speed and acceleration at each sample from positions spread evenly over `time`,
// and marks the samples beyond the drive limits. With fewer than two samples, or a time that is
// not positive (NaN included), only Position is filled and the rest stays zero or false.
TCurveMotion CurveMotion(const std::vector<double>& samples, double time, const TDriveLimits& limits) {
  TCurveMotion m;
  const size_t n = samples.size();
  m.Position = samples;
  m.Time.resize(n);
  m.Speed.assign(n, 0.0);
  m.Acceleration.assign(n, 0.0);
  m.SpeedOver.assign(n, false);
  m.AccOver.assign(n, false);
  if (n < 2 || !(time > 0)) return m;
  // For example, 5 samples over 2 s give dt = 0.5, so sample i lies at 0.5·i.
  const double dt = time / static_cast<double>(n - 1);
  for (size_t i = 0; i < n; ++i) m.Time[i] = dt * static_cast<double>(i);
  // One-sided at the ends, central inside: the speed at a sample, not between two.
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i == 0 ? 0 : i - 1;
    const size_t b = i + 1 == n ? n - 1 : i + 1;
    // With positions 0, 1, 3 and dt 0.5: at i = 0, a = 0 and b = 1, so the speed is 1/0.5 = 2; at
    // i = 1, a = 0 and b = 2, so it is 3/(0.5·2) = 3.
    m.Speed[i] = (samples[b] - samples[a]) / (dt * static_cast<double>(b - a));
  }
  // This is a second difference, so the first and last samples keep acceleration 0; with the
  // positions above, Acceleration[1] = (3 − 2 + 0)/0.25 = 4.
  for (size_t i = 1; i + 1 < n; ++i) m.Acceleration[i] = (samples[i + 1] - 2 * samples[i] + samples[i - 1]) / (dt * dt);
  // A tolerance of a millionth keeps a move planned exactly at a limit inside it.
  const double tolerance = 1 + 1e-6;
  for (size_t i = 0; i < n; ++i) {
    const double v = m.Speed[i], a = m.Acceleration[i];
    m.PeakSpeed = std::max(m.PeakSpeed, std::abs(v));
    m.PeakAcc = std::max(m.PeakAcc, std::abs(a));
    if (limits.MaxSpeed > 0 && std::abs(v) > limits.MaxSpeed * tolerance) m.SpeedOver[i] = true;
    // Speed and acceleration of opposite signs mean braking, so MaxDec is checked; otherwise
    // MaxAcc is. A limit of zero or less is not checked at all.
    const bool slowingDown = v * a < 0;
    const double accLimit = slowingDown ? limits.MaxDec : limits.MaxAcc;
    if (accLimit > 0 && std::abs(a) > accLimit * tolerance) m.AccOver[i] = true;
  }
  return m;
}

TCurveWizardController::TCurveWizardController(const TCurveManager& manager, const TUnitManager* units)
    : manager_(manager), units_(units) {}

// A new curve starts on the selection page, and an index out of range falls back to the first
// wizard and the first curve type.
void TCurveWizardController::BeginNew() {
  newCurve_ = true;
  page_ = wpSelect;
  endedOn_ = wpSelect;
  if (WizardIndex < 0 || WizardIndex >= manager_.WizardCount()) WizardIndex = 0;
  if (CurveTypeIndex < 0 || CurveTypeIndex >= manager_.CurveTypeCount()) CurveTypeIndex = 0;
}

// Opens straight on the curve's settings page; since newCurve_ is false, Back stays disabled
// there. A wizard name that is not found leaves WizardIndex as it was, and if names repeat, the
// last match wins.
void TCurveWizardController::BeginEdit(const TCurve& curve) {
  newCurve_ = false;
  endedOn_ = wpSelect;
  for (int i = 0; i < manager_.WizardCount(); ++i)
    if (manager_.GetWizard(i).Name() == curve.WizardType()) WizardIndex = i;
  const int type = manager_.IndexOfCurveType(curve.CurveType());
  if (type >= 0) CurveTypeIndex = type;
  Name = curve.Name();
  Time = Shown(Convert("Time", TimeDisplayUnit(), curve.Time(), true));
  page_ = SettingsPage();
  // A manual curve has no start or end point fields, and only point-to-point also shows speed and
  // the two accelerations.
  if (page_ != wpManual) {
    StartPoint = Shown(PointToDisplay(curve.StartPoint()));
    EndPoint = Shown(PointToDisplay(curve.EndPoint()));
  }
  if (page_ == wpPointToPoint) {
    MaxSpeed = Shown(SpeedToDisplay(curve.MaxSpeed()));
    MaxStartAcc = Shown(AccToDisplay(curve.MaxStartAcc()));
    MaxStopAcc = Shown(AccToDisplay(curve.MaxStopAcc()));
  }
}

const char* TCurveWizardController::Caption(TPage page) {
  static const char* const kCaptions[] = {"Curve Wizard",          "Manual Settings",        "Ramp Settings",
                                          "Sine Settings",         "Minimal Jerk Settings",  "Point To Point Settings",
                                          "Asking for Curve Length"};
  // The array is indexed by TPage, so the captions have to stay in the enum's order.
  return kCaptions[page];
}

std::string TCurveWizardController::NextCaption() const {
  return page_ == wpManual || page_ == wpLength ? "Finish" : "Next >";
}

bool TCurveWizardController::BackEnabled() const {
  if (page_ == wpSelect) return false;
  if (page_ == wpLength) return true;
  return newCurve_;
}

std::string TCurveWizardController::WizardName() const {
  if (WizardIndex < 0 || WizardIndex >= manager_.WizardCount()) return {};
  return manager_.GetWizard(WizardIndex).Name();
}

// Turns the chosen wizard's name into its settings page. An unknown name, or an empty one from an
// index out of range, gives the manual page.
TCurveWizardController::TPage TCurveWizardController::SettingsPage() const {
  static const struct {
    const char* name;
    TPage page;
  } kPages[] = {{"Manual", wpManual},
                {"Ramp", wpRamp},
                {"Sine", wpSine},
                {"Minimal Jerk", wpMinJerk},
                {"Point To Point", wpPointToPoint}};
  const std::string name = WizardName();
  for (const auto& row : kPages)
    if (name == row.name) return row.page;
  return wpManual;
}

std::vector<std::string> TCurveWizardController::WizardNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < manager_.WizardCount(); ++i) names.push_back(manager_.GetWizard(i).Name());
  return names;
}

std::vector<std::string> TCurveWizardController::CurveTypeCaptions() const {
  std::vector<std::string> captions;
  for (int i = 0; i < manager_.CurveTypeCount(); ++i) captions.push_back(manager_.CurveTypeCaption(i));
  return captions;
}

std::string TCurveWizardController::LengthLabel() const {
  return "The proposed length for the curve is " + std::to_string(ProposedLength) + ".";
}

// Converts the Time field from its display unit to the base. A parse error is thrown from here,
// which is how Next checks the page.
double TCurveWizardController::ReadTime() const { return Convert("Time", TimeDisplayUnit(), ParseFloat(Time), false); }

// Both points are converted from the point display unit to the curve type's base unit. Speed and
// the two accelerations are read only on the point-to-point page; otherwise they keep the
// TProfileLimits defaults.
TProfileLimits TCurveWizardController::ReadLimits() const {
  TProfileLimits limits;
  limits.StartPoint = Convert(UnitOf("Name"), PointDisplayUnit(), ParseFloat(StartPoint), false);
  limits.EndPoint = Convert(UnitOf("Name"), PointDisplayUnit(), ParseFloat(EndPoint), false);
  if (SettingsPage() == wpPointToPoint) {
    limits.MaxSpeed = Convert(UnitOf("DUnitName"), SpeedDisplayUnit(), ParseFloat(MaxSpeed), false);
    limits.MaxStartAcc = Convert(UnitOf("DDUnitName"), AccDisplayUnit(), ParseFloat(MaxStartAcc), false);
    limits.MaxStopAcc = Convert(UnitOf("DDUnitName"), AccDisplayUnit(), ParseFloat(MaxStopAcc), false);
  }
  return limits;
}

// Moves one page on and answers true when the wizard has finished. The fields are read before
// page_ changes, so a bad number throws and leaves the dialog on the same page.
bool TCurveWizardController::Next() {
  switch (page_) {
    case wpSelect:
      page_ = SettingsPage();
      return false;
    case wpManual:
      // The result is dropped, because only the check that the text parses matters here.
      ReadTime();
      endedOn_ = wpManual;
      return true;
    case wpRamp:
    case wpSine:
    case wpMinJerk:
      ReadTime();
      break;
    case wpPointToPoint: {
      const TProfileLimits limits = ReadLimits();
      if (limits.StartPoint == limits.EndPoint) throw EError("Start and end point are the same.");
      CheckPointToPointLimits(limits);
      // The time is computed from the limits and written back into the Time field in display
      // units, so that Apply later reads this time.
      Time = Shown(Convert("Time", TimeDisplayUnit(), PointToPointTime(limits), true));
      if (Name.size() > kMaxPointToPointName) Name.resize(kMaxPointToPointName);
      break;
    }
    case wpLength:
      // The length is clamped to kMinLength..kMaxLength, and endedOn_ records which settings page
      // led here so that Apply knows what to write.
      Length = std::clamp(Length, kMinLength, kMaxLength);
      endedOn_ = SettingsPage();
      return true;
  }
  // The proposal is always the same, whatever the time.
  ProposedLength = kProposedLength;
  Length = kProposedLength;
  page_ = wpLength;
  return false;
}

// From the length page, Back returns to the settings page; from a settings page it returns to
// selection, which BackEnabled allows only for a new curve.
void TCurveWizardController::Back() {
  if (!BackEnabled()) return;
  page_ = page_ == wpLength ? SettingsPage() : wpSelect;
}

// A manual ending sets only the name and time. Any other ending also sets both points and
// regenerates Length samples, and point-to-point adds its speed and acceleration limits.
// Afterwards the Time field shows the time the curve holds.
void TCurveWizardController::Apply(TCurve& curve) {
  curve.SetName(Name);
  curve.SetTime(ReadTime());
  if (endedOn_ != wpManual) {
    const TProfileLimits limits = ReadLimits();
    curve.SetStartPoint(limits.StartPoint);
    curve.SetEndPoint(limits.EndPoint);
    if (endedOn_ == wpPointToPoint) {
      curve.SetMaxSpeed(limits.MaxSpeed);
      curve.SetMaxStartAcc(limits.MaxStartAcc);
      curve.SetMaxStopAcc(limits.MaxStopAcc);
    }
    curve.Generate(Length, manager_);
  }
  Time = Shown(Convert("Time", TimeDisplayUnit(), curve.Time(), true));
}

// Appends a fresh curve under a unique name, sets its type, version and wizard info, and fills it
// from the fields, all within one provider update. A failure closes that update before the error
// is passed on.
TCurve& TCurveWizardController::CreateCurve(TCurveService& service) {
  TCurve* curve = nullptr;
  service.Provider().BeginUpdate();
  try {
    curve = &service.InsertUniqueCurve(service.CurveCount(), std::make_unique<TCurve>());
    if (CurveTypeIndex >= 0 && CurveTypeIndex < manager_.CurveTypeCount())
      curve->SetCurveType(manager_.CurveTypeName(CurveTypeIndex));
    if (manager_.CurveInfoVersion() >= 0) curve->SetVersion(manager_.CurveInfoVersion());
    manager_.GetWizard(WizardIndex).InitWizardInfo(curve->WizardInfo());
    Apply(*curve);
  } catch (...) {
    service.Provider().EndOfUpdate();
    throw;
  }
  service.Provider().EndOfUpdate();
  return *curve;
}

// Builds the samples for the dialog's graph from the current fields without touching any curve.
// The manual wizard and unknown names give no samples.
std::vector<double> TCurveWizardController::PreviewSamples() const {
  const std::string wizard = WizardName();
  const TProfileLimits limits = ReadLimits();
  const double time = ReadTime();
  // The length is clamped just as the length page clamps it.
  const int n = std::clamp(Length, kMinLength, kMaxLength);
  if (wizard == "Ramp") return RampSamples(limits.StartPoint, limits.EndPoint, n);
  if (wizard == "Sine") return SineSamples(limits.StartPoint, limits.EndPoint, n);
  if (wizard == "Minimal Jerk") return MinJerkSamples(limits.StartPoint, limits.EndPoint, n, time);
  if (wizard == "Point To Point") return PointToPointSamples(limits, n, time);
  return {};
}

double TCurveWizardController::PreviewTime() const { return ReadTime(); }

TCurveMotion TCurveWizardController::Preview(const TDriveLimits& limits) const {
  return CurveMotion(PreviewSamples(), PreviewTime(), limits);
}

// Units come from the selected curve type's y axis under `key`, and no valid type gives an empty
// unit.
std::string TCurveWizardController::UnitOf(const char* key) const {
  if (CurveTypeIndex < 0 || CurveTypeIndex >= manager_.CurveTypeCount()) return {};
  return manager_.YAxisUnit(CurveTypeIndex, key);
}

std::string TCurveWizardController::PointDisplayUnit() const { return UnitOf("DisplayUnit"); }
std::string TCurveWizardController::SpeedDisplayUnit() const { return UnitOf("DisplayDUnit"); }
std::string TCurveWizardController::AccDisplayUnit() const { return UnitOf("DisplayDDUnit"); }
std::string TCurveWizardController::PointUnitLabel() const { return "[" + PointDisplayUnit() + "]"; }
std::string TCurveWizardController::SpeedUnitLabel() const { return "[" + SpeedDisplayUnit() + "]"; }
std::string TCurveWizardController::AccUnitLabel() const { return "[" + AccDisplayUnit() + "]"; }

double TCurveWizardController::PointToDisplay(double base) const {
  return Convert(UnitOf("Name"), PointDisplayUnit(), base, true);
}
double TCurveWizardController::SpeedToDisplay(double base) const {
  return Convert(UnitOf("DUnitName"), SpeedDisplayUnit(), base, true);
}
double TCurveWizardController::AccToDisplay(double base) const {
  return Convert(UnitOf("DDUnitName"), AccDisplayUnit(), base, true);
}

// When the base unit or its display unit is not found, the value is returned unchanged, except for
// the time fallback below.
double TCurveWizardController::Convert(const std::string& baseUnit, const std::string& displayUnit, double value,
                                       bool toDisplay) const {
  const TBaseUnit* base = units_ ? units_->FindBaseUnit(baseUnit) : nullptr;
  const TDisplayUnit* unit = base ? base->FindDisplayUnit(displayUnit) : nullptr;
  if (unit) return toDisplay ? unit->ToDisplay(value) : unit->FromDisplay(value);
  // Times are always shown in milliseconds, also before the unit definitions are read.
  if (baseUnit == "Time" && displayUnit == "ms") return toDisplay ? value * 1000 : value / 1000;
  return value;
}

}  // namespace tolvek
