// The curve list view of a curve service's tree item: one row per curve (number, "Curve, "
// type and wizard, time and samples), "Curv&e" (a new curve with the wizard), "Edit
// Properties", "Join Curves", "Delete", "Read Object Sector" and "Write Object Sector" (with
// the Control key: under the script debugger; offered while the drive's status service reports
// it ready and the curve service is idle). Changes of the curves run in a turn of the
// curve service's provider (TCurveWindowClient). Reading and writing show their progress in the
// status bar until the service is idle again. Failures are shown in message boxes; questions
// and dialogs never block. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "curves/curve_wizard_controller.h"
#include "devices/application_view.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QTimer;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TCurve;
class TCurveService;
class TCurveWindowClient;
class TWizardForm;

class TCurveListViewForm : public TApplicationView {
public:
  TCurveListViewForm();
  ~TCurveListViewForm() override;

  // Binds to a service without a tree (tests, and the item's view when shown).
  void Bind(TCurveService* service);
  TCurveService* Service() const { return service_; }
  QWidget& Panel() const { return *panel_; }
  QTreeWidget& List() const { return *list_; }
  const std::string& StatusText() const { return statusText_; }
  TWizardForm* Wizard() const { return wizard_.get(); }
  TCurveWizardController* WizardFlow() const { return flow_.get(); }

  // The rows' texts, as shown.
  std::vector<std::string> RowTexts(int row) const;
  // The actions, also for tests.
  void NewCurve();
  void EditProperties();
  void JoinCurves();
  void DeleteSelected();
  void ReadObjectSector(bool debug);
  void WriteObjectSector(bool debug);
  // Whether an action waits for its turn of the curve service.
  bool Pending() const;
  // Selects the selected curve's node in the device tree, which shows its graph.
  void OpenSelected();
  // Selects the rows (0-based).
  void Select(const std::vector<int>& rows);
  void Rebuild();

private:
  void Notified(int code);
  std::vector<TCurve*> SelectedCurves() const;
  void UpdateActions();
  void Watch(const std::string& what);
  void AskJoinLength(const std::vector<TCurve*>& curves);
  void AskMismatch(std::vector<TCurve*> curves, size_t k);
  TWizardForm& WizardDialog();

  QWidget* panel_;
  QTreeWidget* list_;
  QLabel* status_;
  QAction* new_;
  QAction* edit_;
  QAction* join_;
  QAction* delete_;
  QAction* read_;
  QAction* write_;
  QTimer* progress_;
  std::string statusText_;
  TCurveService* service_ = nullptr;
  std::unique_ptr<TCurveWindowClient> client_;
  std::unique_ptr<TCurveWizardController> flow_;
  std::unique_ptr<TWizardForm> wizard_;
  TAnswerGuard guard_;
  std::unique_ptr<TQtViewControl> panelControl_, statusControl_;
};

}  // namespace tolvek
