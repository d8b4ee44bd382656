// The curve wizards: "Manual", "Ramp", "Sine", "Point To Point" and "Minimal Jerk". Each knows
// the parameters it keeps in a curve's wizard info and turns them into samples with the
// generators of curve_generators.h.
//
// Process-wide and stateless between calls. GetCalculateValue writes the new samples into its
// vector only when the whole generation succeeded. The base raises "<class>.GetExactValue" and
// "<class>.GetCalculateValue" for a wizard that lacks them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tolvek {

class TSLDictionary;
struct TProfileLimits;

class TCurveWizard {
public:
  TCurveWizard(int typeNumber, std::string name) : typeNumber_(typeNumber), name_(std::move(name)) {}
  virtual ~TCurveWizard() = default;

  virtual const char* ClassName() const = 0;
  // The value at normalised position s of a curve of time t.
  virtual double GetExactValue(double s, double t) const;
  // Writes "Type", "Version" and the wizard's parameters with their defaults.
  virtual void InitWizardInfo(TSLDictionary& info) const;
  // Replaces `samples` by n generated values (unchanged on failure).
  virtual void GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const;
  int WizardTypeNumber() const { return typeNumber_; }
  const std::string& Name() const { return name_; }
  int Version() const { return 1; }

protected:
  // The limits from a wizard info (missing keys keep their defaults).
  static TProfileLimits Limits(TSLDictionary& info);

private:
  int typeNumber_;
  std::string name_;
};

class TManualWizard : public TCurveWizard {
public:
  TManualWizard() : TCurveWizard(1, "Manual") {}
  const char* ClassName() const override { return "TManualWizard"; }
  double GetExactValue(double, double) const override { return 0.0; }
  // The samples are the user's: nothing is generated.
  void GetCalculateValue(TSLDictionary&, std::vector<double>&, int, double) const override {}
};

class TRampWizard : public TCurveWizard {
public:
  TRampWizard() : TCurveWizard(2, "Ramp") {}
  const char* ClassName() const override { return "TRampWizard"; }
  void InitWizardInfo(TSLDictionary& info) const override;
  void GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const override;
};

class TSineWizard : public TCurveWizard {
public:
  TSineWizard() : TCurveWizard(3, "Sine") {}
  const char* ClassName() const override { return "TSineWizard"; }
  void InitWizardInfo(TSLDictionary& info) const override;
  void GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const override;
};

class TPToPWizard : public TCurveWizard {
public:
  TPToPWizard() : TCurveWizard(4, "Point To Point") {}
  const char* ClassName() const override { return "TPToPWizard"; }
  void InitWizardInfo(TSLDictionary& info) const override;
  void GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const override;
};

class TMinJerkWizard : public TCurveWizard {
public:
  TMinJerkWizard() : TCurveWizard(5, "Minimal Jerk") {}
  const char* ClassName() const override { return "TMinJerkWizard"; }
  void InitWizardInfo(TSLDictionary& info) const override;
  void GetCalculateValue(TSLDictionary& info, std::vector<double>& samples, int n, double t) const override;
};

}  // namespace tolvek
