// The variable list of one section: columns "Name", "Value", "Type", "Address", "Scale", a
// value editor (red, fixed pitch) over the value cell of the selected variable, a property inspector, and the
// actions read, write, read all, "Read All Variables Cyclically", "Copy Var", delete, the
// "New … Variable" actions and "Show Details".
//
// When activated it takes the section from the shown tree item and connects its service client
// to the variable service's provider. The list is rebuilt on every update pass of that
// provider. Reads and writes are jobs done in the client's turns, one pending at a time, each
// marked between the service's BeginUpdate and EndOfUpdate; the transfer that follows is the
// service's. While the cyclic read is on, a read of all rows is requested, then after 1000 ms
// the view checks every 333 ms whether it has ended before requesting the next.
//
// Failures of the user's input (value texts, names, addresses) are shown in a message box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/application_view.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QLineEdit;
class QTimer;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TDirItem;
class TServiceClient;
class TVarItem;
class TVariableService;
class TVarPropertyInspector;

class TVarAppViewForm : public TApplicationView {
public:
  static constexpr const char* kCyclicAction = "Read All Variables Cyclically";
  static constexpr const char* kCopyAction = "Copy Var";
  enum TJob : int { jbNone = 0, jbReadSelected, jbWriteSelected, jbReadAll, jbRemoveSelected };
  // Between the checks of the cyclic read.
  static constexpr int kCyclicPauseMs = 1000;
  static constexpr int kCyclicCheckMs = 333;

  TVarAppViewForm();
  ~TVarAppViewForm() override;

  const char* ClassName() const { return "TVarAppViewForm"; }

  TDirItem* Section() const { return dir_; }
  bool Connected() const;

  // What the user does, also for tests.
  // Queues the job; false when another one is pending (or nothing is shown).
  bool RequestJob(TJob job);
  void SetCyclic(bool on);
  bool Cyclic() const { return cyclic_; }
  // Creates a user variable of the registry type after the selected row and selects it.
  void NewVariable(const std::string& typeName);
  void CopySelected();
  void SelectRow(int row);
  int SelectedRow() const;
  TVarItem* SelectedVar() const;
  // Stores the editor's text in the selected variable (errors in a message box).
  void EnterValue(const std::string& text);
  void ShowDetails(bool on);
  // Opens the property inspector of the selected variable.
  void ShowProperties();

  // The rows as shown: name, value, type, address and scale of each.
  std::vector<std::vector<std::string>> ShownRows() const;
  // Update passes that rebuilt the list.
  int RebuildCount() const { return rebuilds_; }
  TJob PendingJob() const { return job_; }

  QWidget* PanelWidget() const { return panel_; }
  QTreeWidget* List() const { return list_; }
  QLineEdit* Editor() const { return editor_; }
  QToolBar* ToolBar() const { return toolBar_; }
  TVarPropertyInspector* Inspector() const { return inspector_.get(); }

private:
  void Notified(int code);
  void Rebuild();
  void RunJob(TServiceClient& client);
  void CyclicTick();
  void ToggleBoolean();
  // Lays the editor over the value cell of the selected row; hidden without one in sight.
  void PlaceEditor();
  bool eventFilterKey(int key, int modifiers, const std::string& text);
  uint8_t ListMask() const;
  uint8_t WriteMask() const;

  QWidget* panel_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLineEdit* editor_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* cyclicAction_ = nullptr;
  QAction* detailsAction_ = nullptr;
  QTimer* cyclicTimer_ = nullptr;
  std::unique_ptr<TQtViewControl> panelControl_;
  std::unique_ptr<TQtViewControl> statusControl_;
  std::unique_ptr<TServiceClient> client_;
  std::unique_ptr<TVarPropertyInspector> inspector_;
  TVariableService* service_ = nullptr;
  TDirItem* dir_ = nullptr;
  std::vector<TVarItem*> rows_;
  TVarItem* selected_ = nullptr;
  // The variable the inspector shows; it may differ from the selected one.
  TVarItem* inspected_ = nullptr;
  TJob job_ = jbNone;
  bool cyclic_ = false;
  bool cyclicPaused_ = false;
  int rebuilds_ = 0;
  std::string lastIntType_ = "UInt16";
  TAnswerGuard guard_;
};

}  // namespace tolvek
