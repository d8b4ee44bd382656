// The curve wizard dialog: the pages of TCurveWizardController shown one at a time, "< Back",
// "Next >" (or "Finish") and "Cancel"; a page's failure is shown in a message box and the page
// stays. The length page previews the curve's position, speed and acceleration side by side,
// with the drive's speed and acceleration limits drawn as red lines and named in red when the
// curve goes beyond them. The dialog is shown without an event loop of its own: the end comes
// through the completion. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "curves/curve_wizard_controller.h"
#include "ui/plot/graph_control.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace tolvek {

class TWizardForm : public QDialog {
  Q_OBJECT
public:
  TWizardForm(TCurveWizardController& controller, QWidget* parent = nullptr);
  ~TWizardForm() override;

  // Shows the controller's current page; `done` learns whether the dialog ended with OK.
  void Start(std::function<void(bool ok)> done);
  // The limits the preview marks (none known: no marks).
  void SetDriveLimits(const TDriveLimits& limits) { limits_ = limits; }

  void NextClicked();
  void BackClicked();

  TCurveWizardController& Controller() const { return controller_; }
  QListWidget& TypeList() const { return *types_; }
  QLineEdit& Field(const char* name) const;
  QSpinBox& LengthEdit() const { return *length_; }
  QLabel& LimitText() const { return *limitText_; }
  QPushButton& NextButton() const { return *next_; }
  // The preview's three plots: position, speed, acceleration.
  TGraphControl& PreviewPlot(int index) const { return *plots_[static_cast<size_t>(index)]; }

private:
  struct TPlot;
  void ShowPage();
  void ToFields();
  void FromFields();
  void UpdatePreview();

  TCurveWizardController& controller_;
  TDriveLimits limits_;
  std::function<void(bool ok)> done_;
  QStackedWidget* pages_;
  QListWidget* types_;
  QComboBox* yAxis_;
  QLabel* settingsTitle_;
  std::vector<std::pair<const char*, QLineEdit*>> fields_;
  std::vector<std::pair<QLabel*, QLabel*>> fieldLabels_;
  QLabel* lengthLabel_;
  QSpinBox* length_;
  QLabel* limitText_;
  std::vector<TGraphControl*> plots_;
  std::vector<QLabel*> titles_;
  std::vector<std::unique_ptr<TPlot>> series_;
  QPushButton* back_;
  QPushButton* next_;
};

}  // namespace tolvek
