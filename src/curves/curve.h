// A curve: equally spaced samples (doubles in the base unit of its curve type) over a total
// time, with the wizard info that says how it was made.
//
// Main thread only. A curve owns its samples and its wizard info outright: stored dictionaries
// it is opened from are copied, never shared, so two curves (or a curve and the configuration
// item it came from) never see each other's edits. Failures raise EError with the class name:
// "TCurve.GetData: index out of bounds.", "TCurve.CreateOpen: unknown type or version!",
// "Invalid curve" (sample interval or value of a curve with fewer than 2 samples or a time
// that is not above 0), the wizard's texts from Generate (which leaves the samples as they were).
#pragma once

#include <string>
#include <vector>

#include "curves/data_object.h"
#include "script/ref_obj.h"

namespace tolvek {

class TCurveManager;
class TCurveService;

class TCurve : public TEloDataObject {
public:
  static constexpr const char* kTypeName = "NewCurve";
  static constexpr int kDefaultVersion = 3;

  // A new curve: version 3, no name, time 1.0, samples [0, 0], type "LinPosTime".
  TCurve();
  ~TCurve() override;

  // Re-created from stored dictionaries whose "Info" must carry "NewCurve" and `actualVersion`
  // (< 0: no curve info loaded, every version is refused). Integer samples become doubles.
  static std::unique_ptr<TCurve> CreateOpen(TSLDictionary& info, TSLDictionary& data, int actualVersion);
  // A deep copy (name, type, wizard info, samples).
  std::unique_ptr<TCurve> Clone() const;

  const char* ClassName() const override { return "TCurve"; }
  std::string GetTypeName() const override { return kTypeName; }
  void WriteData(TSLDictionary& data) const override;

  double Time() const;
  void SetTime(double time);
  std::string WizardType() const;
  TSLDictionary& WizardInfo() const { return *wizardInfo_; }
  double StartPoint() const;
  double EndPoint() const;
  void SetStartPoint(double value) { SetWizardValue("StartPoint", value); }
  void SetEndPoint(double value) { SetWizardValue("EndPoint", value); }
  double MaxSpeed() const { return WizardValue("MaxSpeed"); }
  void SetMaxSpeed(double value) { SetWizardValue("MaxSpeed", value); }
  double MaxStartAcc() const { return WizardValue("MaxStartAcc"); }
  void SetMaxStartAcc(double value) { SetWizardValue("MaxStartAcc", value); }
  double MaxStopAcc() const { return WizardValue("MaxStopAcc"); }
  void SetMaxStopAcc(double value) { SetWizardValue("MaxStopAcc", value); }

  // The curve info's version a curve is stamped with.
  void SetVersion(int version) { version_ = version; }
  const std::string& CurveType() const { return curveType_; }
  void SetCurveType(const std::string& type) { curveType_ = type; }

  int Count() const { return static_cast<int>(samples_.size()); }
  const std::vector<double>& Samples() const { return samples_; }
  // Replaces every sample (a generator's result) and marks the curve modified.
  void SetSamples(std::vector<double> samples);
  double GetData(int index) const;
  void SetData(int index, double value);
  void AddPoint(double value);
  // Inserts before `index` (0..Count).
  void InsertPoint(int index, double value);
  void DeletePoint(int index);

  // Time / (Count − 1).
  double SampleInterval() const;
  // (max, min) as the drive tools scan them.
  std::pair<double, double> MinMax() const;
  // Linear interpolation; at and beyond the end the last sample; a time a whole sample before
  // the start raises the GetData error.
  double ValueAt(double t) const;
  // The most samples the editors offer: Trunc(Time / 0.0008 × 15) + 1.
  int MaxPoints() const;
  // How many points the editors may add now: MaxPoints − Count, at least 0.
  int PointsToAdd() const;
  // Generates `n` samples with the wizard the wizard info names; the samples change only on
  // success.
  void Generate(int n, const TCurveManager& manager);

  TCurveService* Owner() const { return owner_; }
  void SetOwner(TCurveService* owner) { owner_ = owner; }

private:
  double WizardValue(const char* key) const;
  void SetWizardValue(const char* key, double value);
  [[noreturn]] void IndexError(const char* operation) const;

  TRef<TSLDictionary> wizardInfo_;
  std::vector<double> samples_;
  std::string curveType_ = "LinPosTime";
  TCurveService* owner_ = nullptr;
};

}  // namespace tolvek
