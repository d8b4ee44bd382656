// The curve wizard dialog.
#include "ui/curves/curve_wizard_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "curves/curve_graph.h"
#include "platform/number_text.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

// One plotted series and the points it hands the plotting control.
struct TWizardForm::TPlot {
  // x and y are parallel and next is the read cursor: OnSetFirst rewinds it and each OnGetValue
  // hands out one point, reporting valid = false after the last. The lambdas capture this, so a
  // TPlot must stay where it was built, which series_ ensures by holding each in a unique_ptr.
  std::vector<double> x, y;
  size_t next = 0;
  TGraphObject object;
  TPlot(QColor color) {
    object.color = color;
    object.OnSetFirst = [this](double) { next = 0; };
    object.OnGetValue = [this](double& px, double& py, bool& valid) {
      valid = next < x.size();
      if (!valid) return;
      px = x[next];
      py = y[next];
      ++next;
    };
  }
};

namespace {

// Field name, caption, and which settings pages show it.
struct TFieldRow {
  const char* name;
  const char* caption;
  // Member of the controller that ToFields and FromFields copy through.
  std::string TCurveWizardController::*value;
  bool onManual, onPlain, onPointToPoint;
};

// The order is shared: fields_ and fieldLabels_ are built in this order, ToFields, FromFields and
// ShowPage index this table by field position, and ShowPage's units array follows it row for row.
const TFieldRow kFields[] = {
    {"Name", "Name:", &TCurveWizardController::Name, true, true, true},
    {"Time", "Time:", &TCurveWizardController::Time, true, true, true},
    {"StartPoint", "Start Point", &TCurveWizardController::StartPoint, false, true, true},
    {"EndPoint", "End Point", &TCurveWizardController::EndPoint, false, true, true},
    {"MaxSpeed", "Max Speed", &TCurveWizardController::MaxSpeed, false, false, true},
    {"MaxStartAcc", "Max Start Acc", &TCurveWizardController::MaxStartAcc, false, false, true},
    {"MaxStopAcc", "Max Stop Acc", &TCurveWizardController::MaxStopAcc, false, false, true},
};

}  // namespace

TWizardForm::TWizardForm(TCurveWizardController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setObjectName(QStringLiteral("WizardForm"));
  auto* layout = new QVBoxLayout(this);
  // Pages are added in the order select, settings, length, which are the indexes 0, 1 and 2 that
  // ShowPage switches to.
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  auto* select = new QWidget;
  auto* selectLayout = new QFormLayout(select);
  selectLayout->addRow(new QLabel(QStringLiteral("Select the type and the wizard for the new curve:")));
  types_ = new QListWidget;
  // The current rows of this list and of yAxis_ are read back as the controller's WizardIndex and
  // CurveTypeIndex.
  for (const std::string& name : controller_.WizardNames()) types_->addItem(ToQt(name));
  selectLayout->addRow(QStringLiteral("Type:"), types_);
  yAxis_ = new QComboBox;
  for (const std::string& caption : controller_.CurveTypeCaptions()) yAxis_->addItem(ToQt(caption));
  selectLayout->addRow(QStringLiteral("Y-Axis:"), yAxis_);
  // Holds only Time and is never read back.
  auto* xAxis = new QComboBox;
  xAxis->addItem(QStringLiteral("Time"));
  selectLayout->addRow(QStringLiteral("X-Axis:"), xAxis);
  pages_->addWidget(select);

  auto* settings = new QWidget;
  auto* settingsLayout = new QFormLayout(settings);
  settingsTitle_ = new QLabel(QStringLiteral("Setting Name and Time for the curve to create:"));
  settingsLayout->addRow(settingsTitle_);
  for (const TFieldRow& row : kFields) {
    auto* line = new QWidget;
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(row.name));
    auto* unit = new QLabel;
    lineLayout->addWidget(edit, 1);
    lineLayout->addWidget(unit);
    auto* caption = new QLabel(QString::fromLatin1(row.caption));
    settingsLayout->addRow(caption, line);
    fields_.emplace_back(row.name, edit);
    fieldLabels_.emplace_back(caption, unit);
  }
  pages_->addWidget(settings);

  auto* lengthPage = new QWidget;
  auto* lengthLayout = new QVBoxLayout(lengthPage);
  lengthLabel_ = new QLabel;
  lengthLayout->addWidget(lengthLabel_);
  length_ = new QSpinBox;
  length_->setRange(TCurveWizardController::kMinLength, TCurveWizardController::kMaxLength);
  lengthLayout->addWidget(length_);
  auto* previews = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    // The quantity stands above its plot: a caption over the narrow label column would be cut.
    auto* column = new QVBoxLayout;
    auto* title = new QLabel;
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    titles_.push_back(title);
    auto* plot = new TGraphControl;
    plot->setMinimumSize(260, 220);
    plot->SetLabDigits(gaY2, 0);
    plot->SetLabDigits(gaY1, 7);
    plot->SetLabFormat(gaY1, "0");
    plot->SetLabFormat(gaX, "0");
    plot->SetLabDigits(gaX, 4);
    column->addWidget(plot, 1);
    previews->addLayout(column, 1);
    plots_.push_back(plot);
  }
  // series_ holds position (blue), speed (green) and acceleration (purple) at 0 to 2, then six red
  // limit lines, two per plot: plot i draws series i in slot 1 and the lines at 3 + 2i and 4 + 2i
  // in slots 2 and 3, so plot 1 gets series 1, 5 and 6.
  for (const QColor& color : {QColor(Qt::blue), QColor(0, 128, 0), QColor(128, 0, 128)}) {
    series_.push_back(std::make_unique<TPlot>(color));
  }
  for (int i = 0; i < 3; ++i) {
    series_.push_back(std::make_unique<TPlot>(QColor(Qt::red)));
    series_.push_back(std::make_unique<TPlot>(QColor(Qt::red)));
  }
  for (int i = 0; i < 3; ++i) {
    plots_[static_cast<size_t>(i)]->SetGraphObject(1, &series_[static_cast<size_t>(i)]->object);
    plots_[static_cast<size_t>(i)]->SetGraphObject(2, &series_[static_cast<size_t>(3 + 2 * i)]->object);
    plots_[static_cast<size_t>(i)]->SetGraphObject(3, &series_[static_cast<size_t>(4 + 2 * i)]->object);
  }
  lengthLayout->addLayout(previews, 1);
  limitText_ = new QLabel;
  limitText_->setStyleSheet(QStringLiteral("color: red"));
  limitText_->setWordWrap(true);
  lengthLayout->addWidget(limitText_);
  // Each change of the spin box is written to the controller and redrawn; ToFields blocks these
  // signals so loading a length causes no preview of its own.
  connect(length_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) {
    controller_.Length = length_->value();
    UpdatePreview();
  });
  pages_->addWidget(lengthPage);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  back_ = new QPushButton(QStringLiteral("< Back"));
  next_ = new QPushButton(QStringLiteral("Next >"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  next_->setDefault(true);
  for (QPushButton* b : {back_, next_, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(back_, &QPushButton::clicked, this, [this] { BackClicked(); });
  connect(next_, &QPushButton::clicked, this, [this] { NextClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // finished comes after accept and reject alike. The completion is moved into a local before it
  // runs, so it can start the dialog again and store a new done_ without destroying the call in
  // progress.
  connect(this, &QDialog::finished, this, [this](int result) {
    if (auto done = std::move(done_)) done(result == QDialog::Accepted);
  });
  resize(860, 520);
}

// Series objects are detached from the plots here, because series_ is destroyed with the members
// while the plots, child widgets, are deleted later by the QDialog base.
TWizardForm::~TWizardForm() {
  for (TGraphControl* plot : plots_)
    for (int slot = 1; slot <= 4; ++slot) plot->SetGraphObject(slot, nullptr);
}

// Looked up by the row name of kFields; an unknown name returns the first field, Name.
QLineEdit& TWizardForm::Field(const char* name) const {
  for (const auto& [fieldName, edit] : fields_)
    if (std::string(fieldName) == name) return *edit;
  return *fields_.front().second;
}

void TWizardForm::Start(std::function<void(bool ok)> done) {
  done_ = std::move(done);
  ToFields();
  ShowPage();
  // open() shows the dialog window-modal and returns at once; the outcome arrives through done_
  // from the finished signal.
  open();
}

void TWizardForm::ToFields() {
  // max(0, ...) turns an index of -1 into the first row.
  types_->setCurrentRow(std::max(0, controller_.WizardIndex));
  yAxis_->setCurrentIndex(std::max(0, controller_.CurveTypeIndex));
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i].second->setText(ToQt(controller_.*kFields[i].value));
  length_->blockSignals(true);
  length_->setValue(controller_.Length);
  length_->blockSignals(false);
}

// All fields are read back, shown or hidden, so fields the current page hides keep what ToFields
// loaded.
void TWizardForm::FromFields() {
  controller_.WizardIndex = std::max(0, types_->currentRow());
  controller_.CurveTypeIndex = std::max(0, yAxis_->currentIndex());
  for (size_t i = 0; i < fields_.size(); ++i) controller_.*kFields[i].value = FromQt(fields_[i].second->text());
  controller_.Length = length_->value();
}

void TWizardForm::ShowPage() {
  using TPage = TCurveWizardController::TPage;
  // Select and length have their own stack pages; every other page shares the settings page and
  // only shows or hides its rows.
  const TPage page = controller_.Page();
  setWindowTitle(QString::fromLatin1(controller_.Caption()));
  next_->setText(ToQt(controller_.NextCaption()));
  back_->setEnabled(controller_.BackEnabled());
  if (page == TPage::wpSelect) {
    pages_->setCurrentIndex(0);
  } else if (page == TPage::wpLength) {
    pages_->setCurrentIndex(2);
    lengthLabel_->setText(ToQt(controller_.LengthLabel()));
    UpdatePreview();
  } else {
    pages_->setCurrentIndex(1);
    // One unit per kFields row; Name has none.
    const std::string units[] = {"",
                                 controller_.TimeUnitLabel(),
                                 controller_.PointUnitLabel(),
                                 controller_.PointUnitLabel(),
                                 controller_.SpeedUnitLabel(),
                                 controller_.AccUnitLabel(),
                                 controller_.AccUnitLabel()};
    for (size_t i = 0; i < fields_.size(); ++i) {
      const TFieldRow& row = kFields[i];
      // Pages other than manual and point to point use the plain flags.
      const bool shown = page == TPage::wpManual ? row.onManual
                         : page == TPage::wpPointToPoint ? row.onPointToPoint
                                                         : row.onPlain;
      fields_[i].second->setVisible(shown);
      fieldLabels_[i].first->setVisible(shown);
      fieldLabels_[i].second->setVisible(shown);
      fieldLabels_[i].second->setText(ToQt(units[i]));
    }
    // The motion time of a point to point curve is computed, not typed.
    Field("Time").setReadOnly(page == TPage::wpPointToPoint);
    // 22 characters on point to point pages; 32767 is the QLineEdit default, lifting that limit on
    // the others.
    Field("Name").setMaxLength(page == TPage::wpPointToPoint ? 22 : 32767);
  }
}

void TWizardForm::NextClicked() {
  // The typed values reach the controller before Next checks them. Next returning true finishes
  // with accept and so done_(true); otherwise, or after a failure shown as an error, fields and
  // page are reloaded from the controller, on whichever page it now stands.
  FromFields();
  try {
    if (controller_.Next()) {
      accept();
      return;
    }
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  ToFields();
  ShowPage();
}

void TWizardForm::BackClicked() {
  // What was typed on this page is kept in the controller before going back.
  FromFields();
  controller_.Back();
  ToFields();
  ShowPage();
}

void TWizardForm::UpdatePreview() {
  TCurveMotion motion;
  // If the controller cannot compute a preview, its message replaces the limit text and the plots
  // keep their last data.
  try {
    motion = controller_.Preview(limits_);
  } catch (const std::exception& failure) {
    limitText_->setText(ToQt(failure.what()));
    return;
  }
  const double toMs = 1000.0;
  const std::vector<double>* values[] = {&motion.Position, &motion.Speed, &motion.Acceleration};
  const std::string captions[] = {"Position [" + controller_.PointDisplayUnit() + "]",
                                  "Speed [" + controller_.SpeedDisplayUnit() + "]",
                                  "Acceleration [" + controller_.AccDisplayUnit() + "]"};
  // Position has no limit; acceleration uses the larger of MaxAcc and MaxDec in both directions,
  // so MaxAcc 5 and MaxDec 8 give lines at +8 and -8 before unit conversion.
  const double limits[] = {0.0, limits_.MaxSpeed, std::max(limits_.MaxAcc, limits_.MaxDec)};
  for (size_t i = 0; i < 3; ++i) {
    TPlot& series = *series_[i];
    series.x.clear();
    series.y.clear();
    for (size_t j = 0; j < values[i]->size(); ++j) {
      const double base = (*values[i])[j];
      // Time comes in seconds and is shown in milliseconds.
      series.x.push_back(motion.Time[j] * toMs);
      series.y.push_back(i == 0 ? controller_.PointToDisplay(base)
                                : i == 1 ? controller_.SpeedToDisplay(base) : controller_.AccToDisplay(base));
    }
    double max = series.y.empty() ? 0 : *std::max_element(series.y.begin(), series.y.end());
    double min = series.y.empty() ? 0 : *std::min_element(series.y.begin(), series.y.end());
    const double end = motion.Time.empty() ? 1.0 : motion.Time.back() * toMs;
    for (size_t k = 0; k < 2; ++k) {
      TPlot& line = *series_[3 + 2 * i + k];
      line.x.clear();
      line.y.clear();
      // A limit of zero or less draws no line for this plot.
      if (limits[i] <= 0) continue;
      const double base = k == 0 ? limits[i] : -limits[i];
      const double shown = i == 1 ? controller_.SpeedToDisplay(base) : controller_.AccToDisplay(base);
      line.x = {0.0, end};
      line.y = {shown, shown};
      // The value range is widened to take in the limit lines so they stay on the plot.
      max = std::max(max, shown);
      min = std::min(min, shown);
    }
    TGraphControl& plot = *plots_[i];
    titles_[i]->setText(ToQt(captions[i]));
    plot.SetCaption(gaX, "Time [ms]");
    TAxisFit fit;
    // If FitAxis finds no fit, the Y1 axis keeps its previous origin and division.
    if (FitAxis(max, min, plot.DivCountY(), fit)) {
      plot.SetOriginY1(fit.Origin);
      plot.SetDivValueY1(fit.Division);
    }
    plot.SetOriginX(0);
    // The X axis spans 0 to the motion's end: 500 ms over 10 divisions gives 50 ms each; an empty
    // motion spans 1 ms.
    if (plot.DivCountX() > 0) plot.SetDivValueX(end / plot.DivCountX());
    plot.update();
  }
  std::string text;
  // Each message appears if any single sample is flagged, and both can appear together.
  if (std::find(motion.SpeedOver.begin(), motion.SpeedOver.end(), true) != motion.SpeedOver.end())
    text += "The speed exceeds the drive's limit of " + FormatFloatGeneral(controller_.SpeedToDisplay(limits_.MaxSpeed)) +
            " " + controller_.SpeedDisplayUnit() + ". ";
  if (std::find(motion.AccOver.begin(), motion.AccOver.end(), true) != motion.AccOver.end())
    text += "The acceleration exceeds the drive's limits of " + FormatFloatGeneral(controller_.AccToDisplay(limits_.MaxAcc)) +
            " / " + FormatFloatGeneral(controller_.AccToDisplay(limits_.MaxDec)) + " " + controller_.AccDisplayUnit() + ".";
  limitText_->setText(ToQt(text));
}

}  // namespace tolvek
