// The oscilloscope settings dialog ("Oscilloscope Settings"): works on its own copy of the
// general settings (padded to four channels and two triggers) and of the display settings,
// and hands them to its owner on "Ok". It opens either with the pages "General", "Trigger" and
// "Advanced" or with the page "Display" alone.
//
// General: recording time, number of samples, sample period, pretrigger, delay, trigger
// condition and acquisition mode, kept to the timing rules; times are shown in the unit chosen
// beside them (the display units of "Time"), and stored in seconds. Trigger: per condition a section,
// a variable of it, the events its type allows and, for numeric variables, the level in the
// variable's unit. Advanced: the channels ("Channel 1" ... "Channel 4") with their variables,
// and whether continuous runs show every result. Display: per Y axis whether it shows, its
// colour, offset and division width in the channel's unit; the X axis's offset and division
// width in a time unit.
//
// A rule's message goes through the user interface port and the field shows the value kept;
// nothing raises out of the dialog; a field left for "Cancel" is not checked, and Escape
// cancels. Not modal: the owner opens it and goes on. GUI thread only.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <vector>

#include "oscilloscope/osci_display_settings.h"
#include "oscilloscope/osci_settings.h"
#include "oscilloscope/osci_var_choice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tolvek {

class TOsciSetView : public QDialog {
public:
  enum TPages { spGeneral, spDisplay };
  static constexpr int kChannels = 4;
  static constexpr int kTriggers = 2;

  // The general pages without variables to choose from; `settings` is copied, its IncrTime is
  // the drive's base time the rules round to.
  explicit TOsciSetView(const TGeneralSettings& settings, QWidget* parent = nullptr);
  ~TOsciSetView() override;
  TOsciSetView(const TGeneralSettings& settings, const TDisplaySettings& display, TPages pages,
               std::vector<TOsciVarSection> variables, QWidget* parent = nullptr);

  const TGeneralSettings& Settings() const { return settings_; }
  const TDisplaySettings& Display() const { return display_; }
  // Called with the edited copies when the dialog ends with "Ok".
  std::function<void(const TGeneralSettings&)> OnOk;
  std::function<void(const TDisplaySettings&)> OnDisplayOk;
  QTabWidget* Pages() const { return tabs_; }

  // The fields, for tests: entering text and leaving the field.
  QLineEdit* RecTimeEdit() const { return recTime_; }
  QLineEdit* SamplesEdit() const { return samples_; }
  QLineEdit* PeriodEdit() const { return period_; }
  QLineEdit* PretriggerEdit() const { return pretValue_; }
  QLineEdit* DelayEdit() const { return delValue_; }
  QComboBox* TrigCondBox() const { return trigCond_; }
  // The time units of recording time, sample period and delay.
  QComboBox* RecTimeUnit() const { return recUnit_; }
  QComboBox* PeriodUnit() const { return periodUnit_; }
  QComboBox* DelayUnit() const { return delayUnit_; }
  void RecTimeEntered();
  void SamplesEntered();
  void PeriodEntered();
  void PretriggerEntered();
  void DelayEntered();

  struct TTriggerRow {
    QComboBox* Section;
    QComboBox* Variable;
    QComboBox* Event;
    QLabel* LevelLabel;
    QLineEdit* Level;
  };
  struct TChannelRow {
    QCheckBox* On;
    QComboBox* Section;
    QComboBox* Variable;
  };
  struct TAxisRow {
    QCheckBox* Visible;
    QPushButton* Color;
    QLineEdit* Offset;
    QLineEdit* DivWidth;
  };
  const TTriggerRow& Trigger(int index) const { return triggers_.at(static_cast<size_t>(index)); }
  const TChannelRow& Channel(int index) const { return channels_.at(static_cast<size_t>(index)); }
  const TAxisRow& Axis(int index) const { return axes_.at(static_cast<size_t>(index)); }
  const TAxisRow& AxisX() const { return axisX_; }
  QComboBox* XUnit() const { return xUnit_; }
  QCheckBox* ShowResult() const { return showResult_; }
  void LevelEntered(int trigger);
  // `axis` -1 is the X axis.
  void AxisEntered(int axis);
  void SetAxisColor(int axis, int64_t color);
  // "Ok", as the button does it.
  void AcceptSettings();

private:
  void BuildGeneral();
  void BuildTrigger();
  void BuildAdvanced();
  void BuildDisplay();
  void Show();
  void ShowDisplay();
  void FillVariables(QComboBox* section, QComboBox* variable, const std::string& dir, const std::string& name);
  const TOsciVarChoice* ChoiceAt(QComboBox* section, QComboBox* variable) const;
  void TriggerVariableChosen(int index);
  void ChannelVariableChosen(int index);
  double XUnitFactor() const;
  bool LeavingForCancel() const;

  TGeneralSettings settings_;
  TDisplaySettings display_;
  std::vector<TOsciVarSection> variables_;
  QTabWidget* tabs_;
  QLineEdit* recTime_ = nullptr;
  QLineEdit* samples_ = nullptr;
  QLineEdit* period_ = nullptr;
  QCheckBox* pretrigger_ = nullptr;
  QLineEdit* pretValue_ = nullptr;
  QCheckBox* delay_ = nullptr;
  QLineEdit* delValue_ = nullptr;
  QComboBox* trigCond_ = nullptr;
  QComboBox* acqMode_ = nullptr;
  QComboBox* recUnit_ = nullptr;
  QComboBox* periodUnit_ = nullptr;
  QComboBox* delayUnit_ = nullptr;
  QCheckBox* showResult_ = nullptr;
  std::array<TTriggerRow, kTriggers> triggers_{};
  std::array<TChannelRow, kChannels> channels_{};
  std::array<TAxisRow, TDisplaySettings::kAxisCount> axes_{};
  TAxisRow axisX_{};
  QComboBox* xUnit_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tolvek
