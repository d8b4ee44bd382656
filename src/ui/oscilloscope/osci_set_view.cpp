// The oscilloscope settings dialog.
#include "ui/oscilloscope/osci_set_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "oscilloscope/osci_timing.h"
#include "platform/number_text.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Times are shown in milliseconds in this page, with up to eight decimals.
constexpr double kMs = 0.001;

std::string Ms(double seconds) { return FormatFloatFixed(seconds / kMs, 0, 8); }

bool ReadNumber(QLineEdit* edit, double& value) {
  return TryParseFloat(FromQt(edit->text()), value);
}

}  // namespace

TOsciSetView::TOsciSetView(const TGeneralSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("Oscilloscope Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* general = new QWidget;
  auto* form = new QFormLayout(general);
  recTime_ = new QLineEdit;
  samples_ = new QLineEdit;
  period_ = new QLineEdit;
  pretrigger_ = new QCheckBox(QStringLiteral("Pretrigger"));
  pretValue_ = new QLineEdit;
  delay_ = new QCheckBox(QStringLiteral("Delay"));
  delValue_ = new QLineEdit;
  trigCond_ = new QComboBox;
  trigCond_->addItems({"None", "A", "B", "A and B", "A or B"});
  acqMode_ = new QComboBox;
  acqMode_->addItems({"Single Shot", "Continuous"});
  form->addRow(QStringLiteral("Recording time (ms):"), recTime_);
  form->addRow(QStringLiteral("Number of samples:"), samples_);
  form->addRow(QStringLiteral("Sample period (ms):"), period_);
  form->addRow(pretrigger_, pretValue_);
  form->addRow(delay_, delValue_);
  form->addRow(QStringLiteral("Trigger condition:"), trigCond_);
  form->addRow(QStringLiteral("Acquisition mode:"), acqMode_);
  tabs->addTab(general, QStringLiteral("General"));
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(recTime_, &QLineEdit::editingFinished, this, [this] { RecTimeEntered(); });
  connect(samples_, &QLineEdit::editingFinished, this, [this] { SamplesEntered(); });
  connect(period_, &QLineEdit::editingFinished, this, [this] { PeriodEntered(); });
  connect(pretValue_, &QLineEdit::editingFinished, this, [this] { PretriggerEntered(); });
  connect(delValue_, &QLineEdit::editingFinished, this, [this] { DelayEntered(); });
  connect(pretrigger_, &QCheckBox::toggled, this, [this](bool on) {
    settings_.Pretrigger = on;
    pretValue_->setEnabled(on);
  });
  connect(delay_, &QCheckBox::toggled, this, [this](bool on) {
    settings_.Delay = on;
    delValue_->setEnabled(on);
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    settings_.TrigCond = static_cast<TTrigCond>(trigCond_->currentIndex());
    for (size_t i = 0; i < settings_.Triggers.size(); ++i)
      settings_.Triggers[i].TriggerOn = (i == 0 && settings_.TrigCond != TTrigCond::None && settings_.TrigCond != TTrigCond::TrigB) ||
                                        (i == 1 && settings_.TrigCond != TTrigCond::None && settings_.TrigCond != TTrigCond::TrigA);
    settings_.AcqMode = acqMode_->currentIndex();
    if (OnOk) OnOk(settings_);
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  trigCond_->setCurrentIndex(static_cast<int>(settings_.TrigCond));
  acqMode_->setCurrentIndex(settings_.AcqMode);
  pretrigger_->setChecked(settings_.Pretrigger);
  delay_->setChecked(settings_.Delay);
  pretValue_->setEnabled(settings_.Pretrigger);
  delValue_->setEnabled(settings_.Delay);
  Show();
}

void TOsciSetView::Show() {
  recTime_->setText(ToQt(Ms(settings_.RecTime)));
  samples_->setText(ToQt(FormatInt(settings_.NrOfSamples)));
  period_->setText(ToQt(Ms(settings_.NrOfSamples > 1 ? settings_.RecTime / static_cast<double>(settings_.NrOfSamples - 1) : 0)));
  pretValue_->setText(ToQt(FormatInt(settings_.PretValue)));
  delValue_->setText(ToQt(Ms(settings_.DelValue)));
}

void TOsciSetView::RecTimeEntered() {
  double ms = 0;
  if (!ReadNumber(recTime_, ms)) {
    UserInterface().ShowMessage("'" + FromQt(recTime_->text()) + "' is not a valid floating point value", TMsgDlgType::mtError);
    return Show();
  }
  const TTimingCheck check = CheckRecordingTime(ms * kMs, settings_.NrOfSamples, settings_.IncrTime, "ms", kMs);
  if (!check.Message.empty()) UserInterface().ShowMessage(check.Message, TMsgDlgType::mtError);
  settings_.RecTime = check.Value;
  Show();
}

void TOsciSetView::SamplesEntered() {
  int64_t n = 0;
  if (!TryParseInt(FromQt(samples_->text()), n)) {
    UserInterface().ShowMessage("'" + FromQt(samples_->text()) + "' is not a valid integer value", TMsgDlgType::mtError);
    return Show();
  }
  std::string message;
  if (const auto recTime = RecTimeForSamples(settings_.RecTime, settings_.NrOfSamples, n, message)) {
    settings_.RecTime = *recTime;
    settings_.NrOfSamples = n;
  } else {
    UserInterface().ShowMessage(message, TMsgDlgType::mtError);
    samples_->setFocus();
  }
  Show();
}

void TOsciSetView::PeriodEntered() {
  double ms = 0;
  if (!ReadNumber(period_, ms)) return Show();
  const TTimingCheck check = CheckSamplePeriod(ms * kMs, settings_.IncrTime, "ms", kMs);
  if (!check.Message.empty()) UserInterface().ShowMessage(check.Message, TMsgDlgType::mtError);
  settings_.RecTime = static_cast<double>(settings_.NrOfSamples - 1) * check.Value;
  Show();
}

void TOsciSetView::PretriggerEntered() {
  int64_t percent = 0;
  const std::string message = TryParseInt(FromQt(pretValue_->text()), percent) ? CheckPretrigger(percent)
                                                                               : "Pretrigger value must be between 0 and 100 %";
  if (!message.empty()) UserInterface().ShowMessage(message, TMsgDlgType::mtError);
  else settings_.PretValue = percent;
  Show();
}

void TOsciSetView::DelayEntered() {
  double ms = 0;
  if (!ReadNumber(delValue_, ms)) return Show();
  const TTimingCheck check = CheckDelay(ms * kMs, settings_.IncrTime);
  if (!check.Message.empty()) UserInterface().ShowMessage(check.Message, TMsgDlgType::mtError);
  else settings_.DelValue = check.Value;
  Show();
}

}  // namespace tolvek
