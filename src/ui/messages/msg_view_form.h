// The messages view of a device's messages service: a tool bar ("Read messages", "Clear
// messages view", "Export..."), a filter line and the report list of the decoded messages
// (columns "Time", "Source", "Message"), with the count of shown messages in its status bar.
//
// When activated it takes the messages service from the shown tree item and connects its
// service client (made once) to the service's provider; each update pass rebuilds the list
// from the service's messages, so a read shows once, when it is over. Deactivated, it
// disconnects. The actions act only while the client is connected.
//
// A click on a column header sorts by that column, ascending first and toggling on further
// clicks of the same column; texts compare without regard to letter case, and equal texts
// keep the service's order. The filter line takes the terms of the messages filter
// ("source:Flash text:refused from:0:00:10 to:1:00"); a line it cannot read is marked and the
// last good filter stays. "Export..." writes the rows as shown, in their order, as CSV.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/application_view.h"
#include "messages/message_filter.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TMessagesService;
class TServiceClient;
struct TMessage;

class TMsgViewForm : public TApplicationView {
public:
  static constexpr const char* kReadAction = "Read messages";
  static constexpr const char* kClearAction = "Clear messages view";
  static constexpr const char* kExportAction = "Export...";

  TMsgViewForm();
  ~TMsgViewForm() override;

  const char* ClassName() const { return "TMsgViewForm"; }

  // The service shown, while active.
  TMessagesService* Service() const { return service_; }
  bool Connected() const;

  // What the user does, also for tests: the three actions, a header click, the filter line.
  void ReadMessages();
  void ClearMessages();
  // Asks for a file name and writes the shown rows there.
  void Export();
  // Writes the shown rows to `path`; a failure is shown to the user.
  void ExportTo(const std::string& path);
  void ClickColumn(int column);
  void SetFilterText(const std::string& line);

  // The rows as shown: time, source and message of each.
  std::vector<std::vector<std::string>> ShownRows() const;
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }
  bool FilterAccepted() const { return filterAccepted_; }
  std::string StatusText() const;

  QWidget* PanelWidget() const { return panel_; }
  QTreeWidget* List() const { return list_; }
  QLineEdit* FilterEdit() const { return filterEdit_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QWidget* StatusWidget() const;

private:
  void Notified(int code);
  void Rebuild();
  void FilterChanged();
  // The messages the filter lets through, in the order shown.
  std::vector<const TMessage*> Rows() const;

  QWidget* panel_;
  QToolBar* toolBar_;
  QAction* readAction_;
  QAction* clearAction_;
  QAction* exportAction_;
  QLineEdit* filterEdit_;
  QTreeWidget* list_;
  QLabel* status_;
  std::unique_ptr<TQtViewControl> panelControl_;
  std::unique_ptr<TQtViewControl> statusControl_;
  TMessagesService* service_ = nullptr;
  std::unique_ptr<TServiceClient> client_;
  TMessageFilter filter_;
  bool filterAccepted_ = true;
  int sortColumn_ = -1;
  bool ascending_ = true;
  TAnswerGuard guard_;
};

}  // namespace tolvek
