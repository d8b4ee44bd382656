// The parameter view of one directory: its parameters as rows ("Name", "Value", "Default",
// "Min", "Max", "Attr", "UPID"), a value editor for the selected row, and the status panels
// "Configuration" and "Path: ...". Editing writes through a modify job of the view's
// TParameterClient; undo (Ctrl+Z), redo (Ctrl+Y), "Revert to value read at login" and its
// whole-directory form step through the same jobs.
//
// The window's "&Open project..." loads a configuration file, compares it with the drive and
// shows the differences before anything is written; "&Save" asks for a class directory
// ("Save Parameter Class") and a file; "&Print" prints the device's parameter tree. Every
// question goes through the user-interface port and answers later; nothing here waits.
//
// Rows whose value is not valid show "***"; the view asks for them again at most three times
// after each rebuild of the list. Rows the user may not write show "R", are dimmed and cannot
// be edited. Errors of the user's input are shown in a message box and nothing is sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/application_view.h"
#include "parameters/parameter_client.h"
#include "parameters/parameter_compare.h"
#include "parameters/parameter_tree_print.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TParameter;
class TParameterService;
class TParCompareDialog;

class TParAppViewForm : public TApplicationView {
public:
  static constexpr int kMaxRetries = 3;
  static constexpr int kImageOff = 0, kImageOn = 1, kImageRadioOff = 2, kImageRadioOn = 3, kImageRunning = 59;

  TParAppViewForm();
  ~TParAppViewForm() override;
  const char* ClassName() const { return "TParAppViewForm"; }

  TParameter* Directory() const { return directory_; }
  TParameterService* Service() const { return service_; }
  TParameterClient& Client() { return client_; }

  // What the user does, also for tests.
  void SelectRow(int row);
  TParameter* SelectedNode() const { return selected_; }
  // Enter in the editor: a modify with the text in the current unit system.
  void EnterValue(const std::string& text);
  // Double click or Enter on a row: booleans toggle, other writable rows focus the editor.
  void ActivateRow(int row);
  void ShowDetails(bool on);
  bool DetailsShown() const { return client_.ShowDetails; }
  void OpenProject();
  void SaveProject();
  void Print();
  // Prints into a PDF file instead of asking for a printer; answers when the read ended.
  void PrintToPdf(const std::string& fileName, std::function<void(bool ok)> done);
  // Compares a configuration file with the drive and shows the dialog.
  void CompareWithFile(const std::string& fileName);
  void CompareFiles();

  // Rows as shown, all seven columns.
  std::vector<std::vector<std::string>> ShownRows() const;
  int RetryCount() const { return retries_; }
  std::string PathText() const;
  TParCompareDialog* CompareDialog() const { return compare_.get(); }

  QWidget* PanelWidget() const { return panel_; }
  QTreeWidget* List() const { return list_; }
  QLineEdit* Editor() const { return editor_; }

private:
  void Notified(int code);
  void RebuildList();
  void RefreshValues();
  void ShowSelection();
  void UpdateUndoActions();
  bool KeyPressed(int key, int modifiers, const std::string& text);
  uint8_t UnitSystem() const;
  void HandleAction(TViewAction& action, bool& handled, bool execute);
  void Load(const std::string& fileName);

  QWidget* panel_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLineEdit* editor_ = nullptr;
  QWidget* status_ = nullptr;
  QLabel* configurationPanel_ = nullptr;
  QLabel* pathPanel_ = nullptr;
  QAction* detailsAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  std::unique_ptr<TQtViewControl> panelControl_;
  std::unique_ptr<TQtViewControl> statusControl_;
  TParameterClient client_;
  TParameterService* service_ = nullptr;
  TParameter* directory_ = nullptr;
  std::vector<TParameter*> rows_;
  TParameter* selected_ = nullptr;
  uint32_t editParBit_ = 0;
  int retries_ = 0;
  TParameterCompareJob compareJob_;
  std::unique_ptr<TParCompareDialog> compare_;
  std::unique_ptr<TParameterTreePrint> print_;
  TAnswerGuard guard_;
};

}  // namespace tolvek
