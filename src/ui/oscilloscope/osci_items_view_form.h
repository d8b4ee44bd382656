// The list of a device's oscilloscopes, shown for the oscilloscope service's node: one column
// "Name", and the actions "Add Item" (asks for a name, "Untitled" offered, and makes an
// oscilloscope from the program's default settings), "Remove Item " (the selected ones),
// "Select" (also a double click: selects the oscilloscope's node, whose graph view then takes
// this view's place) and "Edit Properties" (asks for a new name, the current one offered).
//
// Every change runs in a turn of the view's own client of the service's provider, inside the
// provider's update bracket, so other views of the service learn of it in the update pass that
// follows; the list is rebuilt in that pass too. Questions go through the user interface port
// and never wait; an answer that arrives after the view went is dropped. Failures are shown in a
// message box. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_client.h"
#include "devices/application_view.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TOsciService;

class TOsciItemsViewForm : public TApplicationView {
public:
  TOsciItemsViewForm();
  ~TOsciItemsViewForm() override;
  const char* ClassName() const { return "TOsciItemsViewForm"; }

  // Binds to a service without a tree (tests); the node's owner when activated.
  void Bind(TOsciService* service);
  TOsciService* Service() const { return service_; }

  // The actions, also for tests.
  void AddItem();
  void RemoveItems();
  void EditProperties();
  // Selects the node of the oscilloscope in `row` in the tree the view is shown in; false when
  // there is none to select.
  bool SelectItem(int row);

  // Selection by rows, for tests and the actions.
  void SelectRows(const std::vector<int>& rows);
  std::vector<int> SelectedRows() const;
  std::vector<std::string> ShownNames() const;
  QWidget* PanelWidget() const { return panel_; }
  QTreeWidget* List() const { return list_; }

private:
  void Notified(int code);
  void Rebuild();
  void UpdateActions();
  // Runs `change` in the client's next turn, inside an update bracket.
  void InTurn(std::function<void(TOsciService& service)> change);

  QWidget* panel_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* remove_ = nullptr;
  QAction* select_ = nullptr;
  QAction* edit_ = nullptr;
  std::unique_ptr<TQtViewControl> panelControl_, statusControl_;
  TServiceClient client_;
  std::vector<std::function<void(TOsciService&)>> pending_;
  TOsciService* service_ = nullptr;
  TAnswerGuard guard_;
};

// Registers the list view under the oscilloscope manager's kind for the service's node while
// it exists.
class TOsciItemsViewFactory : public TApplicationViewFactory {
public:
  TOsciItemsViewFactory();
  ~TOsciItemsViewFactory() override;

protected:
  std::unique_ptr<TApplicationView> CreateView() override;
};

}  // namespace tolvek
