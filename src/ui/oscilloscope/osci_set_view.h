// The oscilloscope settings dialog ("Oscilloscope Settings"): works on its own copy of the
// general settings and hands it to its owner on "Ok". This build carries the "General" page
// with the timing rules (recording time, number of samples, sample period, pretrigger, delay)
// and the trigger condition and acquisition mode; a rule's message goes through the user
// interface port and the field shows the value kept. Not modal: the owner opens it and goes
// on. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "oscilloscope/osci_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tolvek {

class TOsciSetView : public QDialog {
public:
  // `settings` is copied; its IncrTime is the drive's base time the rules round to.
  explicit TOsciSetView(const TGeneralSettings& settings, QWidget* parent = nullptr);

  const TGeneralSettings& Settings() const { return settings_; }
  // Called with the edited copy when the dialog ends with "Ok".
  std::function<void(const TGeneralSettings&)> OnOk;

  // The fields, for tests: entering text and leaving the field.
  QLineEdit* RecTimeEdit() const { return recTime_; }
  QLineEdit* SamplesEdit() const { return samples_; }
  QLineEdit* PeriodEdit() const { return period_; }
  void RecTimeEntered();
  void SamplesEntered();
  void PeriodEntered();
  void PretriggerEntered();
  void DelayEntered();

private:
  void Show();
  TGeneralSettings settings_;
  QLineEdit* recTime_;
  QLineEdit* samples_;
  QLineEdit* period_;
  QCheckBox* pretrigger_;
  QLineEdit* pretValue_;
  QCheckBox* delay_;
  QLineEdit* delValue_;
  QComboBox* trigCond_;
  QComboBox* acqMode_;
};

}  // namespace tolvek
