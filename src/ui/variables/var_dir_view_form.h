// The section list of a variable service: columns "Section" and "Attributes" ("S" system
// section, "P" made from parameters), with "Add Section" (the name asked in "Create New
// Variable Section") and "Delete Section" (not for system sections). Both are jobs of the
// service's provider. The list is rebuilt on an update pass that created or deleted sections.
// Enter or a double click on a row selects that section's node in the tree the view is shown
// in, which shows the section's variable list in place of this view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/application_view.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TDirItem;
class TServiceClient;
class TVariableService;

class TVarDirViewForm : public TApplicationView {
public:
  TVarDirViewForm();
  ~TVarDirViewForm() override;

  const char* ClassName() const { return "TVarDirViewForm"; }
  TVariableService* Service() const { return service_; }

  // Asks for a name and queues the creation.
  void AddSection();
  void AddSectionNamed(const std::string& name);
  // Queues the deletion of the selected section, unless it is a system section.
  void DeleteSection();
  void SelectRow(int row);
  int SelectedRow() const;
  bool DeleteEnabled() const;
  // Selects the node of the section in `row` in the tree; false when there is none to select.
  bool OpenSection(int row);

  // Section name and attributes of each row.
  std::vector<std::vector<std::string>> ShownRows() const;
  QWidget* PanelWidget() const { return panel_; }
  QTreeWidget* List() const { return list_; }

private:
  void Notified(int code);
  void Rebuild();
  TDirItem* SectionOfRow(int row) const;

  QWidget* panel_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* deleteAction_ = nullptr;
  std::unique_ptr<TQtViewControl> panelControl_;
  std::unique_ptr<TQtViewControl> statusControl_;
  std::unique_ptr<TServiceClient> client_;
  TVariableService* service_ = nullptr;
  TAnswerGuard guard_;
};

}  // namespace tolvek
