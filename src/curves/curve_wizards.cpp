// The five wizards over the generators.
#include "curves/curve_wizards.h"

#include "curves/curve_generators.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Both points start at 0, so a new Ramp, Sine, Point To Point or Minimal Jerk info has equal start
// and end until the user sets them; each of these wizards calls it right after the base keys.
void InitPoints(TSLDictionary& info) {
  info.SetDoubleWithName("StartPoint", 0.0);
  info.SetDoubleWithName("EndPoint", 0.0);
}

// Returns `fallback` when the key is absent, so an info written without a key still reads; a
// present key is read as a TSLNumber.
double Number(TSLDictionary& info, const char* key, double fallback) {
  if (!info.Known(key)) return fallback;
  return CastObj<TSLNumber>(info.GetObjWithName(key))->GetDouble();
}

}  // namespace

// Only TManualWizard overrides this, so any other wizard raises its own class name here, e.g.
// "TRampWizard.GetExactValue".
double TCurveWizard::GetExactValue(double, double) const {
  throw EError(StrFormat("%s.GetExactValue", ClassName()));
}

// "Type" holds the wizard's display name, e.g. "Point To Point", and "Version" is Version(), which
// is 1.
void TCurveWizard::InitWizardInfo(TSLDictionary& info) const {
  info.SetStrWithName("Type", name_);
  info.SetInt64WithName("Version", Version());
}

void TCurveWizard::GetCalculateValue(TSLDictionary&, std::vector<double>&, int, double) const {
  throw EError(StrFormat("%s.GetCalculateValue", ClassName()));
}

// The defaults (0 for both points, 1 for speed and both accelerations) match what
// TPToPWizard::InitWizardInfo writes, so a missing key reads as a fresh default.
TProfileLimits TCurveWizard::Limits(TSLDictionary& info) {
  TProfileLimits limits;
  limits.StartPoint = Number(info, "StartPoint", 0.0);
  limits.EndPoint = Number(info, "EndPoint", 0.0);
  limits.MaxSpeed = Number(info, "MaxSpeed", 1.0);
  limits.MaxStartAcc = Number(info, "MaxStartAcc", 1.0);
  limits.MaxStopAcc = Number(info, "MaxStopAcc", 1.0);
  return limits;
}

void TRampWizard::InitWizardInfo(TSLDictionary& info) const {
  TCurveWizard::InitWizardInfo(info);
  InitPoints(info);
}

// The time argument is ignored: a ramp depends only on the two points and n. `samples` is assigned
// only after RampSamples returns, so a throw leaves it unchanged.
void TRampWizard::GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double) const {
  const TProfileLimits p = Limits(info);
  samples = RampSamples(p.StartPoint, p.EndPoint, n);
}

void TSineWizard::InitWizardInfo(TSLDictionary& info) const {
  TCurveWizard::InitWizardInfo(info);
  InitPoints(info);
}

void TSineWizard::GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double) const {
  const TProfileLimits p = Limits(info);
  samples = SineSamples(p.StartPoint, p.EndPoint, n);
}

void TPToPWizard::InitWizardInfo(TSLDictionary& info) const {
  TCurveWizard::InitWizardInfo(info);
  InitPoints(info);
  info.SetDoubleWithName("MaxSpeed", 1.0);
  info.SetDoubleWithName("MaxStartAcc", 1.0);
  info.SetDoubleWithName("MaxStopAcc", 1.0);
}

// The only generator given all five limits together with the time t.
void TPToPWizard::GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const {
  samples = PointToPointSamples(Limits(info), n, t);
}

void TMinJerkWizard::InitWizardInfo(TSLDictionary& info) const {
  TCurveWizard::InitWizardInfo(info);
  InitPoints(info);
}

// Uses the points and t; any speed or acceleration keys in the info are ignored.
void TMinJerkWizard::GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const {
  const TProfileLimits p = Limits(info);
  samples = MinJerkSamples(p.StartPoint, p.EndPoint, n, t);
}

}  // namespace tolvek
