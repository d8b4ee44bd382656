// Curves: stored form, sample access, interpolation and generation.
#include "curves/curve.h"

#include <cmath>

#include "curves/curve_manager.h"
#include "curves/curve_wizards.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Reads a script number as a double; a value of any other kind raises the cast error.
double NumberOf(TSLObject* value) { return CastObj<TSLNumber>(value)->GetDouble(); }

}  // namespace

// A new curve has two zero samples and a time of 1.0, so SampleInterval (1.0) and ValueAt work on
// it at once.
TCurve::TCurve() : TEloDataObject(27, 18, kDefaultVersion), wizardInfo_(MakeRef<TSLDictionary>()), samples_{0.0, 0.0} {
  wizardInfo_->SetDoubleWithName("Time", 1.0);
}

TCurve::~TCurve() = default;

std::unique_ptr<TCurve> TCurve::CreateOpen(TSLDictionary& info, TSLDictionary& data, int actualVersion) {
  // The stored version must equal actualVersion, which must not be negative. A wrong type or
  // version is refused before any data is read.
  if (!info.Known("Type") || !info.Known("Version") || info.GetStrWithName("Type") != kTypeName || actualVersion < 0 ||
      info.GetInt64WithName("Version") != actualVersion)
    throw EError("TCurve.CreateOpen: unknown type or version!");
  auto curve = std::make_unique<TCurve>();
  TSLDictionary* wizardInfo = CastObj<TSLDictionary>(data.GetObjWithName("WizardInfo"));
  curve->wizardInfo_ = TRef<TSLDictionary>(CastObj<TSLDictionary>(wizardInfo->CopyObject()));
  TSLArray* stored = CastObj<TSLArray>(data.GetObjWithName("Data"));
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(stored->GetCount()));
  for (int32_t i = 0; i < stored->GetCount(); ++i) {
    auto* number = dynamic_cast<TSLNumber*>(stored->GetObjAtIndex(i));
    // Samples are numbered from 1 in the message: a non-number at index 0 reports sample 1.
    if (!number) throw EError(StrFormat("TCurve.CreateOpen: sample %d is not a number", i + 1));
    samples.push_back(number->GetDouble());
  }
  curve->samples_ = std::move(samples);
  curve->version_ = actualVersion;
  curve->SetName(data.GetStrWithName("CurveName"));
  curve->curveType_ = data.GetStrWithName("CurveType");
  return curve;
}

std::unique_ptr<TCurve> TCurve::Clone() const {
  auto copy = std::make_unique<TCurve>();
  copy->wizardInfo_ = TRef<TSLDictionary>(CastObj<TSLDictionary>(wizardInfo_->CopyObject()));
  copy->samples_ = samples_;
  copy->curveType_ = curveType_;
  copy->version_ = version_;
  copy->SetName(Name());
  return copy;
}

void TCurve::WriteData(TSLDictionary& data) const {
  data.SetStrWithName("CurveName", Name());
  data.SetStrWithName("CurveType", curveType_);
  TRef<TSLArray> samples = MakeRef<TSLArray>();
  samples->Reserve(Count());
  for (double v : samples_) samples->Append(MakeRef<TSLDouble>(v).Get());
  data.SetObjWithName("Data", samples.Get());
  data.SetObjWithName("WizardInfo", wizardInfo_->CopyObject());
  data.SetInt64WithName("XDimID", 0);
  data.SetInt64WithName("YDimID", 0);
}

double TCurve::Time() const { return NumberOf(wizardInfo_->GetObjWithName("Time")); }

void TCurve::SetTime(double time) {
  wizardInfo_->SetDoubleWithName("Time", time);
  SetModified(true);
}

std::string TCurve::WizardType() const { return wizardInfo_->Known("Type") ? wizardInfo_->GetStrWithName("Type") : ""; }

double TCurve::StartPoint() const {
  // A start point set in the wizard info wins over the sample. Otherwise the first sample is used,
  // and an empty curve raises the index error.
  if (wizardInfo_->Known("StartPoint")) return WizardValue("StartPoint");
  return GetData(0);
}

double TCurve::EndPoint() const {
  if (wizardInfo_->Known("EndPoint")) return WizardValue("EndPoint");
  return GetData(Count() - 1);
}

double TCurve::WizardValue(const char* key) const { return NumberOf(wizardInfo_->GetObjWithName(key)); }

void TCurve::SetWizardValue(const char* key, double value) {
  wizardInfo_->SetDoubleWithName(key, value);
  SetModified(true);
}

void TCurve::IndexError(const char* operation) const {
  throw EError(StrFormat("%s.%s: index out of bounds.", ClassName(), operation));
}

void TCurve::SetSamples(std::vector<double> samples) {
  samples_ = std::move(samples);
  SetModified(true);
}

double TCurve::GetData(int index) const {
  if (index < 0 || index >= Count()) IndexError("GetData");
  return samples_[static_cast<size_t>(index)];
}

void TCurve::SetData(int index, double value) {
  if (index < 0 || index >= Count()) IndexError("SetData");
  samples_[static_cast<size_t>(index)] = value;
  SetModified(true);
}

void TCurve::AddPoint(double value) {
  samples_.push_back(value);
  SetModified(true);
}

void TCurve::InsertPoint(int index, double value) {
  if (index < 0 || index > Count()) IndexError("InsertPoint");
  samples_.insert(samples_.begin() + index, value);
  SetModified(true);
}

void TCurve::DeletePoint(int index) {
  if (index < 0 || index >= Count()) IndexError("DeletePoint");
  samples_.erase(samples_.begin() + index);
  SetModified(true);
}

double TCurve::SampleInterval() const {
  const double time = Time();
  // The time is spread over the gaps between samples: a time of 2.0 with 5 samples gives 0.5.
  // Fewer than two samples, or a time that is not positive (NaN included), is invalid.
  if (Count() <= 1 || !(time > 0)) throw EError("Invalid curve");
  return time / (Count() - 1);
}

std::pair<double, double> TCurve::MinMax() const {
  // GetData throws on an empty curve. The pair is (max, min): samples 3, -1, 5 give {5, -1}.
  double max = GetData(0), min = max;
  for (size_t i = 1; i < samples_.size(); ++i) {
    const double v = samples_[i];
    if (v > max)
      max = v;
    else if (v < min)
      min = v;
  }
  return {max, min};
}

double TCurve::ValueAt(double t) const {
  const double time = Time();
  // A zero time would divide by zero and a negative one walk the samples backwards.
  if (!(time > 0) || Count() < 1) throw EError("Invalid curve");
  const int n = Count();
  // b is the fractional sample position: 5 samples, time 2.0 and t = 0.75 give b = 1.5, halfway
  // between samples 1 and 2. Positions at or past the end give the last sample, which also covers
  // a single-sample curve.
  const double b = (n - 1) * t / time;
  if (b >= n - 1) return samples_.back();
  const int i = static_cast<int>(std::trunc(b));
  // For b between -1 and 0 the index truncates to 0, and the value lies on the line through the
  // first two samples. A b at or below -1 is refused.
  if (!(b > -1)) IndexError("GetData");
  return samples_[static_cast<size_t>(i)] + (samples_[static_cast<size_t>(i) + 1] - samples_[static_cast<size_t>(i)]) * (b - i);
}

int TCurve::MaxPoints() const {
  // Fifteen points per 0.0008 of time, plus one: a time of 1.0 gives 18750 + 1 = 18751. A negative
  // or NaN time gives 1, and very long times are capped so the int cannot overflow.
  const double limit = std::trunc(Time() / 0.0008 * 15);
  if (!(limit >= 0)) return 1;
  if (limit > 1e9) return 1000000001;
  return static_cast<int>(limit) + 1;
}

int TCurve::PointsToAdd() const { return std::max(0, MaxPoints() - Count()); }

void TCurve::Generate(int n, const TCurveManager& manager) {
  const TCurveWizard* wizard = manager.FindWizard(WizardType());
  if (!wizard) throw EError(StrFormat("%s.Generate: curve wizard '%s' not registered", ClassName(), WizardType()));
  // The wizard works on a copy, and the samples are replaced only if they changed, so a generation
  // that changes nothing leaves the curve unmodified.
  std::vector<double> samples = samples_;
  wizard->GetCalculateValue(*wizardInfo_, samples, n, Time());
  if (samples != samples_) SetSamples(std::move(samples));
}

}  // namespace tolvek
