// The oscilloscope settings dialog.
#include "ui/oscilloscope/osci_set_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "oscilloscope/osci_print.h"
#include "oscilloscope/osci_timing.h"
#include "platform/number_text.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

std::string Number(double value) { return FormatFloatFixed(value, 0, 8); }

// Returns false when the text is not a floating point number.
bool ReadNumber(QLineEdit* edit, double& value) { return TryParseFloat(FromQt(edit->text()), value); }

void NotANumber(QLineEdit* edit) {
  UserInterface().ShowMessage("'" + FromQt(edit->text()) + "' is not a valid floating point value", TMsgDlgType::mtError);
}

// Stored colours are 0x00BBGGRR.
QColor ToColor(int64_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}
// Inverse of ToColor, with red in the low byte: QColor(255, 128, 0) becomes 0x0080FF.
int64_t FromColor(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

// With no unit the caption is "Value " with a trailing space, the same text the label starts with.
QString LevelCaption(const std::string& unit) { return ToQt(unit.empty() ? std::string("Value ") : "Value (" + unit + ")"); }

// The colour is shown as the button's background through a style sheet.
void ShowColor(QPushButton* button, int64_t color) {
  button->setStyleSheet(QStringLiteral("background-color: %1").arg(ToColor(color).name()));
}

}  // namespace

TOsciSetView::~TOsciSetView() {
  // QDialog's destructor hides the dialog, and a line edit that has the focus then ends its
  // editing: by that time this view's own part is gone, so the edits no longer reach it.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->disconnect(this);
}

// Only the general pages, with default display settings and no variables to choose from.
TOsciSetView::TOsciSetView(const TGeneralSettings& settings, QWidget* parent)
    : TOsciSetView(settings, TDisplaySettings(), spGeneral, {}, parent) {}

// `pages` builds either the General, Trigger and Advanced tabs or the Display tab, never both.
// AcceptSettings tells the two apart by whether trigCond_ was created.
TOsciSetView::TOsciSetView(const TGeneralSettings& settings, const TDisplaySettings& display, TPages pages,
                           std::vector<TOsciVarSection> variables, QWidget* parent)
    : QDialog(parent), settings_(settings), display_(display), variables_(std::move(variables)) {
  setWindowTitle(QStringLiteral("Oscilloscope Settings"));
  // The trigger and channel rows below index Triggers and Channels up to kTriggers and kChannels.
  settings_.PadTo(kChannels, kTriggers);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  if (pages == spGeneral) {
    BuildGeneral();
    BuildTrigger();
    BuildAdvanced();
    // Show fills the general fields only after every field and unit combo exists.
    Show();
  } else {
    BuildDisplay();
    ShowDisplay();
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  // The Cancel button is kept for LeavingForCancel.
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { AcceptSettings(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TOsciSetView::BuildGeneral() {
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
  // A value field with the choice of its time unit beside it.
  auto withUnit = [this](QLineEdit* edit, QComboBox*& unit, std::string& stored) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    unit = new QComboBox;
    for (const TTimeUnit& known : TimeUnits()) unit->addItem(ToQt(known.Name));
    // A stored unit not in the list falls back to the first one and is written back, so the stored
    // unit always names a listed one.
    const int at = unit->findText(ToQt(stored));
    unit->setCurrentIndex(at >= 0 ? at : 0);
    stored = FromQt(unit->currentText());
    line->addWidget(edit, 1);
    line->addWidget(unit);
    // The combo writes through a reference into settings_. A new unit changes only how values are
    // shown, since the settings keep seconds, and Show redisplays them.
    connect(unit, &QComboBox::currentIndexChanged, this, [this, unit, &stored] {
      stored = FromQt(unit->currentText());
      Show();
    });
    return row;
  };
  form->addRow(QStringLiteral("Recording time:"), withUnit(recTime_, recUnit_, settings_.RecTimeDispUnit));
  form->addRow(QStringLiteral("Number of samples:"), samples_);
  form->addRow(QStringLiteral("Sample period:"), withUnit(period_, periodUnit_, settings_.SampPrdDispUnit));
  form->addRow(pretrigger_, pretValue_);
  form->addRow(delay_, withUnit(delValue_, delayUnit_, settings_.DelTimeDispUnit));
  form->addRow(QStringLiteral("Trigger condition:"), trigCond_);
  form->addRow(QStringLiteral("Acquisition mode:"), acqMode_);
  tabs_->addTab(general, QStringLiteral("General"));
  // editingFinished fires on Return or when the field loses focus, so each value is checked when
  // it is left.
  connect(recTime_, &QLineEdit::editingFinished, this, [this] {
    if (!LeavingForCancel()) RecTimeEntered();
  });
  connect(samples_, &QLineEdit::editingFinished, this, [this] {
    if (!LeavingForCancel()) SamplesEntered();
  });
  connect(period_, &QLineEdit::editingFinished, this, [this] {
    if (!LeavingForCancel()) PeriodEntered();
  });
  connect(pretValue_, &QLineEdit::editingFinished, this, [this] {
    if (!LeavingForCancel()) PretriggerEntered();
  });
  connect(delValue_, &QLineEdit::editingFinished, this, [this] {
    if (!LeavingForCancel()) DelayEntered();
  });
  connect(pretrigger_, &QCheckBox::toggled, this, [this](bool on) {
    settings_.Pretrigger = on;
    pretValue_->setEnabled(on);
  });
  connect(delay_, &QCheckBox::toggled, this, [this](bool on) {
    settings_.Delay = on;
    delValue_->setEnabled(on);
    delayUnit_->setEnabled(on);
  });
  trigCond_->setCurrentIndex(static_cast<int>(settings_.TrigCond));
  acqMode_->setCurrentIndex(settings_.AcqMode);
  // The initial state is set after connecting. The explicit setEnabled calls below are still
  // needed because setChecked(false) on an unchecked box emits no toggled signal.
  pretrigger_->setChecked(settings_.Pretrigger);
  delay_->setChecked(settings_.Delay);
  pretValue_->setEnabled(settings_.Pretrigger);
  delValue_->setEnabled(settings_.Delay);
  delayUnit_->setEnabled(settings_.Delay);
}

void TOsciSetView::BuildTrigger() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  const char* captions[kTriggers] = {"Condition A", "Condition B"};
  for (int i = 0; i < kTriggers; ++i) {
    auto* group = new QGroupBox(QString::fromLatin1(captions[i]));
    auto* form = new QFormLayout(group);
    TTriggerRow& row = triggers_[static_cast<size_t>(i)];
    row.Section = new QComboBox;
    row.Variable = new QComboBox;
    row.Event = new QComboBox;
    row.LevelLabel = new QLabel(QStringLiteral("Value "));
    row.Level = new QLineEdit;
    form->addRow(QStringLiteral("Section:"), row.Section);
    form->addRow(QStringLiteral("Variable:"), row.Variable);
    form->addRow(QStringLiteral("Event:"), row.Event);
    form->addRow(row.LevelLabel, row.Level);
    column->addWidget(group);
    const TTriggerSettings& trigger = settings_.Triggers[static_cast<size_t>(i)];
    for (const TOsciVarSection& section : variables_) row.Section->addItem(ToQt(section.Name));
    // Selects the stored section and variable without firing the handlers connected below.
    FillVariables(row.Section, row.Variable, trigger.DirName, trigger.VarName);
    connect(row.Section, &QComboBox::currentIndexChanged, this, [this, i] {
      const TTriggerRow& r = Trigger(i);
      // A new section leaves no variable chosen, so TriggerVariableChosen returns early and the
      // settings keep the old variable until one is picked.
      FillVariables(r.Section, r.Variable, "", "");
      TriggerVariableChosen(i);
    });
    connect(row.Variable, &QComboBox::currentIndexChanged, this, [this, i] { TriggerVariableChosen(i); });
    connect(row.Event, &QComboBox::currentIndexChanged, this, [this, i](int at) {
      const TTriggerRow& r = Trigger(i);
      // The event's code is stored as item data, and the code, not the row, is saved.
      if (at >= 0) settings_.Triggers[static_cast<size_t>(i)].TrigEvent = r.Event->itemData(at).toInt();
    });
    connect(row.Level, &QLineEdit::editingFinished, this, [this, i] {
    if (!LeavingForCancel()) LevelEntered(i);
  });
    // The event list and the level follow the variable the settings hold.
    const TOsciVarChoice* chosen = ChoiceAt(row.Section, row.Variable);
    // When the stored variable is not found in the lists, the stored VarType decides which events
    // are offered.
    const int32_t type = chosen ? chosen->VarType : trigger.VarType;
    for (const TTrigEventChoice& event : TrigEventsFor(type)) row.Event->addItem(QString::fromLatin1(event.Text), event.Code);
    // An event code not offered falls back to the first event.
    row.Event->setCurrentIndex(std::max(0, row.Event->findData(trigger.TrigEvent)));
    row.Level->setEnabled(TriggerTakesLevel(type));
    row.LevelLabel->setText(LevelCaption(trigger.VarUnit));
    row.Level->setText(ToQt(Number(trigger.Level)));
  }
  column->addStretch(1);
  tabs_->addTab(page, QStringLiteral("Trigger"));
}

void TOsciSetView::BuildAdvanced() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("Section")), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Variable")), 0, 2);
  for (int i = 0; i < kChannels; ++i) {
    TChannelRow& row = channels_[static_cast<size_t>(i)];
    const TChannelSettings& channel = settings_.Channels[static_cast<size_t>(i)];
    row.On = new QCheckBox(ToQt("Channel " + std::to_string(i + 1)));
    row.Section = new QComboBox;
    row.Variable = new QComboBox;
    grid->addWidget(row.On, i + 1, 0);
    grid->addWidget(row.Section, i + 1, 1);
    grid->addWidget(row.Variable, i + 1, 2);
    for (const TOsciVarSection& section : variables_) row.Section->addItem(ToQt(section.Name));
    FillVariables(row.Section, row.Variable, channel.DirName, channel.VarName);
    row.On->setChecked(channel.ChannelOn);
    connect(row.On, &QCheckBox::toggled, this, [this, i](bool on) { settings_.Channels[static_cast<size_t>(i)].ChannelOn = on; });
    connect(row.Section, &QComboBox::currentIndexChanged, this, [this, i] {
      const TChannelRow& r = Channel(i);
      FillVariables(r.Section, r.Variable, "", "");
      // ChannelVariableChosen finds no variable after the refill, so the channel keeps its old one
      // until a new one is picked.
      ChannelVariableChosen(i);
    });
    connect(row.Variable, &QComboBox::currentIndexChanged, this, [this, i] { ChannelVariableChosen(i); });
  }
  showResult_ = new QCheckBox(QStringLiteral("&Show always result in countinuous mode"));
  showResult_->setChecked(settings_.ShowResult);
  connect(showResult_, &QCheckBox::toggled, this, [this](bool on) { settings_.ShowResult = on; });
  grid->addWidget(showResult_, kChannels + 1, 0, 1, 3);
  grid->setRowStretch(kChannels + 2, 1);
  tabs_->addTab(page, QStringLiteral("Advanced"));
}

void TOsciSetView::BuildDisplay() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("Offset:")), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Division width:")), 0, 3);
  // Shared by the Y axes and the X axis; `axis` -1 marks the X axis for AxisEntered.
  auto makeRow = [&](TAxisRow& row, const QString& caption, int line, int axis) {
    row.Visible = new QCheckBox(caption);
    row.Offset = new QLineEdit;
    row.DivWidth = new QLineEdit;
    grid->addWidget(row.Visible, line, 0);
    grid->addWidget(row.Offset, line, 2);
    grid->addWidget(row.DivWidth, line, 3);
    connect(row.Offset, &QLineEdit::editingFinished, this, [this, axis] {
    if (!LeavingForCancel()) AxisEntered(axis);
  });
    connect(row.DivWidth, &QLineEdit::editingFinished, this, [this, axis] {
    if (!LeavingForCancel()) AxisEntered(axis);
  });
  };
  for (int i = 0; i < TDisplaySettings::kAxisCount; ++i) {
    TAxisRow& row = axes_[static_cast<size_t>(i)];
    makeRow(row, ToQt("Y" + std::to_string(i + 1) + " Axis"), i + 1, i);
    row.Color = new QPushButton(QStringLiteral("Colour"));
    grid->addWidget(row.Color, i + 1, 1);
    connect(row.Visible, &QCheckBox::toggled, this, [this, i](bool on) { display_.Axis(i).Visible = on; });
    connect(row.Color, &QPushButton::clicked, this, [this, i] {
      // Not modal: the choice arrives when the user makes it.
      auto* chooser = new QColorDialog(ToColor(display_.Axis(i).Color), this);
      // Each click opens its own dialog, which is freed when it closes.
      chooser->setAttribute(Qt::WA_DeleteOnClose);
      connect(chooser, &QColorDialog::colorSelected, this, [this, i](const QColor& color) { SetAxisColor(i, FromColor(color)); });
      chooser->open();
    });
  }
  makeRow(axisX_, QStringLiteral("X Axis"), TDisplaySettings::kAxisCount + 1, -1);
  // The X axis is always visible, so its box is checked and disabled.
  axisX_.Visible->setChecked(true);
  axisX_.Visible->setEnabled(false);
  xUnit_ = new QComboBox;
  for (const TTimeUnit& unit : TimeUnits()) xUnit_->addItem(ToQt(unit.Name));
  const int unitIndex = xUnit_->findText(ToQt(display_.AxisX.DispUnit));
  xUnit_->setCurrentIndex(unitIndex >= 0 ? unitIndex : 0);
  grid->addWidget(xUnit_, TDisplaySettings::kAxisCount + 1, 1);
  connect(xUnit_, &QComboBox::currentIndexChanged, this, [this] {
    // Changing the X unit rescales only the shown numbers; display_ keeps seconds.
    display_.AxisX.DispUnit = FromQt(xUnit_->currentText());
    ShowDisplay();
  });
  grid->setRowStretch(TDisplaySettings::kAxisCount + 2, 1);
  tabs_->addTab(page, QStringLiteral("Display"));
}

// A field left for "Cancel" is not checked: the user is leaving the dialog anyway.
bool TOsciSetView::LeavingForCancel() const { return cancel_ && QApplication::focusWidget() == cancel_; }

// The X axis is stored in seconds and shown divided by this factor.
double TOsciSetView::XUnitFactor() const { return TimeUnitFactor(display_.AxisX.DispUnit); }

void TOsciSetView::FillVariables(QComboBox* section, QComboBox* variable, const std::string& dir, const std::string& name) {
  // Blocking signals keeps the refill from firing the section and variable handlers, which would
  // overwrite the settings.
  const QSignalBlocker blockSection(section);
  const QSignalBlocker blockVariable(variable);
  if (!dir.empty()) {
    const int at = section->findText(ToQt(dir));
    // An unknown section gives index -1, so no section is selected and the variable list stays
    // empty.
    section->setCurrentIndex(at);
  }
  variable->clear();
  const int index = section->currentIndex();
  if (index < 0 || index >= static_cast<int>(variables_.size())) return;
  for (const TOsciVarChoice& var : variables_[static_cast<size_t>(index)].Variables) variable->addItem(ToQt(var.VarName));
  // An empty or unknown name leaves no variable selected.
  variable->setCurrentIndex(name.empty() ? -1 : variable->findText(ToQt(name)));
}

const TOsciVarChoice* TOsciSetView::ChoiceAt(QComboBox* section, QComboBox* variable) const {
  const int s = section->currentIndex(), v = variable->currentIndex();
  if (s < 0 || s >= static_cast<int>(variables_.size())) return nullptr;
  const auto& vars = variables_[static_cast<size_t>(s)].Variables;
  return v >= 0 && v < static_cast<int>(vars.size()) ? &vars[static_cast<size_t>(v)] : nullptr;
}

void TOsciSetView::TriggerVariableChosen(int index) {
  const TTriggerRow& row = Trigger(index);
  const TOsciVarChoice* var = ChoiceAt(row.Section, row.Variable);
  if (!var) return;
  TTriggerSettings& trigger = settings_.Triggers[static_cast<size_t>(index)];
  var->CopyTo(trigger);
  // The event chosen before stays when the new variable's type offers it too.
  const QString before = row.Event->currentText();
  {
    const QSignalBlocker block(row.Event);
    row.Event->clear();
    for (const TTrigEventChoice& event : TrigEventsFor(var->VarType)) row.Event->addItem(QString::fromLatin1(event.Text), event.Code);
    // The previous event is kept by its text when the new type offers it, and the first event is
    // chosen otherwise.
    row.Event->setCurrentIndex(std::max(0, row.Event->findText(before)));
  }
  // When the new type offers no events, the previous event code stays.
  trigger.TrigEvent = row.Event->count() > 0 ? row.Event->currentData().toInt() : trigger.TrigEvent;
  row.Level->setEnabled(TriggerTakesLevel(var->VarType));
  row.LevelLabel->setText(LevelCaption(var->VarUnit));
}

void TOsciSetView::ChannelVariableChosen(int index) {
  const TChannelRow& row = Channel(index);
  if (const TOsciVarChoice* var = ChoiceAt(row.Section, row.Variable)) var->CopyTo(settings_.Channels[static_cast<size_t>(index)]);
}

void TOsciSetView::LevelEntered(int index) {
  TTriggerSettings& trigger = settings_.Triggers[static_cast<size_t>(index)];
  QLineEdit* edit = Trigger(index).Level;
  double level = 0;
  if (ReadNumber(edit, level)) trigger.Level = level;
  else NotANumber(edit);
  // Rewriting the field with the stored level restores the old value after a rejected entry.
  edit->setText(ToQt(Number(trigger.Level)));
}

void TOsciSetView::AxisEntered(int axis) {
  TAxisDisplayInfo& info = axis < 0 ? display_.AxisX : display_.Axis(axis);
  const TAxisRow& row = axis < 0 ? axisX_ : Axis(axis);
  // X values are typed in the chosen unit: with ms selected, entering 2 stores 0.002 s. Y axes use
  // factor 1.
  const double factor = axis < 0 ? XUnitFactor() : 1.0;
  double value = 0;
  if (!ReadNumber(row.Offset, value)) NotANumber(row.Offset);
  else info.Offset = value * factor;
  // The two fields are checked separately, so a valid offset is kept even when the width is
  // rejected.
  if (!ReadNumber(row.DivWidth, value)) NotANumber(row.DivWidth);
  // A division of no width would leave the plot nothing to scale by.
  else if (!(value > 0)) UserInterface().ShowMessage("Division width must be greater than 0", TMsgDlgType::mtError);
  else info.DivWidth = value * factor;
  // Rewrites both fields from the stored values, undoing any rejected text.
  ShowDisplay();
}

void TOsciSetView::SetAxisColor(int axis, int64_t color) {
  display_.Axis(axis).Color = color;
  ShowColor(Axis(axis).Color, color);
}

void TOsciSetView::AcceptSettings() {
  // trigCond_ exists only with the general pages.
  if (trigCond_) {
    // The combo row is cast to TTrigCond, so the rows must stay in the enum's order.
    settings_.TrigCond = static_cast<TTrigCond>(trigCond_->currentIndex());
    // The drive is sent exactly the triggers the condition uses.
    const bool a = settings_.TrigCond != TTrigCond::None && settings_.TrigCond != TTrigCond::TrigB;
    const bool b = settings_.TrigCond != TTrigCond::None && settings_.TrigCond != TTrigCond::TrigA;
    // Trigger A is on for "A", "A and B" and "A or B", and B likewise for conditions naming B. For
    // example, "A" turns trigger 0 on and trigger 1 off; triggers past the second are always off.
    for (size_t i = 0; i < settings_.Triggers.size(); ++i) settings_.Triggers[i].TriggerOn = (i == 0 && a) || (i == 1 && b);
    settings_.AcqMode = acqMode_->currentIndex();
    // OnOk receives the settings before accept() closes the dialog.
    if (OnOk) OnOk(settings_);
  } else if (OnDisplayOk) {
    OnDisplayOk(display_);
  }
  accept();
}

void TOsciSetView::Show() {
  // The recording time spans NrOfSamples - 1 intervals: 10 ms over 1001 samples gives 10 µs. With
  // fewer than two samples the period shows as 0.
  const double period = settings_.NrOfSamples > 1 ? settings_.RecTime / static_cast<double>(settings_.NrOfSamples - 1) : 0;
  // Times are stored in seconds and shown divided by the factor of their chosen unit.
  recTime_->setText(ToQt(Number(settings_.RecTime / TimeUnitFactor(settings_.RecTimeDispUnit))));
  samples_->setText(ToQt(FormatInt(settings_.NrOfSamples)));
  period_->setText(ToQt(Number(period / TimeUnitFactor(settings_.SampPrdDispUnit))));
  pretValue_->setText(ToQt(FormatInt(settings_.PretValue)));
  delValue_->setText(ToQt(Number(settings_.DelValue / TimeUnitFactor(settings_.DelTimeDispUnit))));
}

void TOsciSetView::ShowDisplay() {
  for (int i = 0; i < TDisplaySettings::kAxisCount; ++i) {
    const TAxisRow& row = Axis(i);
    const TAxisDisplayInfo& info = display_.Axis(i);
    // Blocked so that setting the box does not go through the Visible toggled handler.
    const QSignalBlocker block(row.Visible);
    row.Visible->setChecked(info.Visible);
    ShowColor(row.Color, info.Color);
    row.Offset->setText(ToQt(Number(info.Offset)));
    row.DivWidth->setText(ToQt(Number(info.DivWidth)));
  }
  axisX_.Offset->setText(ToQt(Number(display_.AxisX.Offset / XUnitFactor())));
  axisX_.DivWidth->setText(ToQt(Number(display_.AxisX.DivWidth / XUnitFactor())));
}

void TOsciSetView::RecTimeEntered() {
  double value = 0;
  if (!ReadNumber(recTime_, value)) {
    NotANumber(recTime_);
    // Text that is not a number leaves the settings unchanged and shows the stored value again.
    return Show();
  }
  const double factor = TimeUnitFactor(settings_.RecTimeDispUnit);
  const TTimingCheck check =
      CheckRecordingTime(value * factor, settings_.NrOfSamples, settings_.IncrTime, settings_.RecTimeDispUnit, factor);
  if (!check.Message.empty()) UserInterface().ShowMessage(check.Message, TMsgDlgType::mtError);
  // The checked value is stored even when a message was shown.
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
  // On success, the recording time and sample count change together. On failure the count is not
  // taken, and focus returns to the field.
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
  double value = 0;
  if (!ReadNumber(period_, value)) {
    NotANumber(period_);
    return Show();
  }
  const double factor = TimeUnitFactor(settings_.SampPrdDispUnit);
  const TTimingCheck check = CheckSamplePeriod(value * factor, settings_.IncrTime, settings_.SampPrdDispUnit, factor);
  if (!check.Message.empty()) UserInterface().ShowMessage(check.Message, TMsgDlgType::mtError);
  // A period is stored as a recording time of NrOfSamples - 1 periods: 1000 samples at 10 µs gives
  // 9.99 ms.
  settings_.RecTime = static_cast<double>(settings_.NrOfSamples - 1) * check.Value;
  Show();
}

void TOsciSetView::PretriggerEntered() {
  int64_t percent = 0;
  // Both text that is not an integer and an out-of-range percentage show a message; PretValue
  // changes only when there is none.
  const std::string message = TryParseInt(FromQt(pretValue_->text()), percent) ? CheckPretrigger(percent)
                                                                               : "Pretrigger value must be between 0 and 100 %";
  if (!message.empty()) UserInterface().ShowMessage(message, TMsgDlgType::mtError);
  else settings_.PretValue = percent;
  Show();
}

void TOsciSetView::DelayEntered() {
  double value = 0;
  if (!ReadNumber(delValue_, value)) {
    NotANumber(delValue_);
    return Show();
  }
  const TTimingCheck check = CheckDelay(value * TimeUnitFactor(settings_.DelTimeDispUnit), settings_.IncrTime);
  if (!check.Message.empty()) UserInterface().ShowMessage(check.Message, TMsgDlgType::mtError);
  else settings_.DelValue = check.Value;
  Show();
}

}  // namespace tolvek
