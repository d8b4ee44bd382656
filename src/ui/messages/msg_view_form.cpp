// The messages view.
#include "ui/messages/msg_view_form.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "comm/service_client.h"
#include "devices/model_item.h"
#include "messages/message_csv.h"
#include "messages/messages_service.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Case-insensitive byte order, as the list sorts.
int CompareFolded(const std::string& a, const std::string& b) {
  // Folds each byte through tolower, cast to unsigned char first so bytes above 127 stay valid
  // input; on a common prefix the shorter text sorts first. Example: "abc" against "ABD" gives -1
  // at 'c' < 'd', "ab" against "AB" gives 0, and "ab" against "abc" gives -1.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Column 0 is the time, 1 the source, and any other index the message text; references are
// returned so the sort copies no strings.
const std::string& Column(const TMessage& message, int column) {
  switch (column) {
    case 0: return message.TimeText;
    case 1: return message.SourceCaption;
    default: return message.Text;
  }
}

}  // namespace

TMsgViewForm::TMsgViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("MsgViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  toolBar_ = new QToolBar(panel_);
  readAction_ = toolBar_->addAction(ToQt(kReadAction));
  clearAction_ = toolBar_->addAction(ToQt(kClearAction));
  toolBar_->addSeparator();
  exportAction_ = toolBar_->addAction(ToQt(kExportAction));
  // Each connection uses panel_ as its context, so it ends when the panel is destroyed.
  QObject::connect(readAction_, &QAction::triggered, panel_, [this] { ReadMessages(); });
  QObject::connect(clearAction_, &QAction::triggered, panel_, [this] { ClearMessages(); });
  QObject::connect(exportAction_, &QAction::triggered, panel_, [this] { Export(); });
  layout->addWidget(toolBar_);

  filterEdit_ = new QLineEdit(panel_);
  filterEdit_->setPlaceholderText(QStringLiteral("Filter: source:Flash text:refused from:0:00:10 to:1:00:00"));
  filterEdit_->setToolTip(QStringLiteral(
      "Terms: source:<part of the source>, text:<part of the message> (or a bare word), "
      "from:<time>, to:<time>. Quote values with blanks: text:\"power on\"."));
  filterEdit_->setClearButtonEnabled(true);
  // The filter is parsed again on each edit of the line.
  QObject::connect(filterEdit_, &QLineEdit::textChanged, panel_, [this] { FilterChanged(); });
  layout->addWidget(filterEdit_);

  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Source"), QStringLiteral("Message")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAlternatingRowColors(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->header()->setSectionsClickable(true);
  // No indicator is shown until the first header click, matching sortColumn_ of -1, which keeps
  // the service's order.
  list_->header()->setSortIndicatorShown(false);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 130);
  list_->setColumnWidth(1, 90);
  // Header clicks go to ClickColumn; the tree's own sorting is not enabled, so the order comes
  // only from Rows.
  QObject::connect(list_->header(), &QHeaderView::sectionClicked, panel_, [this](int column) { ClickColumn(column); });
  layout->addWidget(list_, 1);

  status_ = new QLabel;
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);

  OnNotification = [this](int code) { Notified(code); };
  // Only the three tool bar names are taken; any other action returns with handled left as it was.
  OnActionExecute = [this](TViewAction& action, bool& handled) {
    if (action.Name == kReadAction) ReadMessages();
    else if (action.Name == kClearAction) ClearMessages();
    else if (action.Name == kExportAction) Export();
    else return;
    handled = true;
  };
  OnActionUpdate = [this](TViewAction& action, bool& handled) {
    if (action.Name != kReadAction && action.Name != kClearAction && action.Name != kExportAction) return;
    action.Enabled = Connected();
    handled = true;
  };
  // Runs last, since it touches the list, the actions and the status label; with no service yet it
  // leaves the list empty, the actions disabled and the status "0 messages".
  Rebuild();
}

TMsgViewForm::~TMsgViewForm() {
  // The client leaves the provider before the widgets it updates go.
  client_.reset();
}

bool TMsgViewForm::Connected() const { return client_ && client_->Connected(); }

// On activation the service is the shown item's owner when that is a messages service, else null;
// the client is made on the first activation and kept, and each of its update passes rebuilds the
// list. Deactivation only disconnects it, so a later activation reconnects the same client.
void TMsgViewForm::Notified(int code) {
  if (code == vnActivated) {
    service_ = Item() ? dynamic_cast<TMessagesService*>(Item()->Owner()) : nullptr;
    if (!client_) {
      client_ = std::make_unique<TServiceClient>();
      client_->OnUpdate = [this](TServiceClient&) { Rebuild(); };
    }
    if (service_ && !client_->Connected()) client_->Connect(service_->Provider());
    Rebuild();
  } else if (code == vnDeactivated) {
    if (client_) client_->Disconnect();
    service_ = nullptr;
    Rebuild();
  }
}

void TMsgViewForm::ReadMessages() {
  if (!Connected()) return;
  // Failures of the service are shown to the user instead of leaving the action handler.
  try {
    service_->ReadMessages();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TMsgViewForm::ClearMessages() {
  if (!Connected()) return;
  try {
    service_->ClearMessages();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TMsgViewForm::Export() {
  if (!Connected()) return;
  // The file name arrives later through the callback; no name, as when the dialog is cancelled,
  // writes nothing.
  UserInterface().SaveFileDialog("Export messages", {{"Comma-separated values (*.csv)", "*.csv"}}, "messages.csv",
                                 guard_.Guard([this](std::optional<std::string> file) {
                                   if (file) ExportTo(*file);
                                 }));
}

void TMsgViewForm::ExportTo(const std::string& path) {
  try {
    // Rows() recomputes the filter and the sort, so the file holds what the list shows, in the
    // same order.
    WriteMessagesCsv(path, Rows());
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TMsgViewForm::ClickColumn(int column) {
  if (column < 0 || column > 2) return;
  // A repeat click on the sorted column flips the direction, any other column starts ascending:
  // clicks on 1, 1, 0 give column 1 ascending, column 1 descending, then column 0 ascending.
  ascending_ = column == sortColumn_ ? !ascending_ : true;
  sortColumn_ = column;
  list_->header()->setSortIndicatorShown(true);
  list_->header()->setSortIndicator(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  Rebuild();
}

void TMsgViewForm::SetFilterText(const std::string& line) { filterEdit_->setText(ToQt(line)); }

// A line that fails to parse leaves filter_ as it was and skips the rebuild, so the list keeps the
// last good filter's rows while the line turns red with the reason as its tooltip; a good line
// clears both the colour and the tooltip.
void TMsgViewForm::FilterChanged() {
  try {
    filter_ = ParseMessageFilter(FromQt(filterEdit_->text()));
    filterAccepted_ = true;
    filterEdit_->setStyleSheet(QString());
    filterEdit_->setToolTip(QString());
  } catch (const std::exception& failure) {
    filterAccepted_ = false;
    filterEdit_->setStyleSheet(QStringLiteral("QLineEdit { background: #ffe0e0; }"));
    filterEdit_->setToolTip(ToQt(failure.what()));
    return;
  }
  Rebuild();
}

std::vector<const TMessage*> TMsgViewForm::Rows() const {
  if (!service_) return {};
  // Filters first, then sorts; stable_sort keeps the service's order among equal texts, and
  // descending treats order > 0 as "a goes first".
  std::vector<const TMessage*> rows = FilterMessages(service_->Messages(), filter_);
  if (sortColumn_ >= 0) {
    const int column = sortColumn_;
    const bool ascending = ascending_;
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](const TMessage* a, const TMessage* b) {
      const int order = CompareFolded(Column(*a, column), Column(*b, column));
      return ascending ? order < 0 : order > 0;
    });
  }
  return rows;
}

void TMsgViewForm::Rebuild() {
  // All items are built before one addTopLevelItems call with updates off, so the list repaints
  // once rather than per row; the status is set after the fill because StatusText counts the
  // list's rows.
  const std::vector<const TMessage*> rows = Rows();
  list_->setUpdatesEnabled(false);
  list_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TMessage* message : rows)
    items.append(new QTreeWidgetItem({ToQt(message->TimeText), ToQt(message->SourceCaption), ToQt(message->Text)}));
  list_->addTopLevelItems(items);
  list_->setUpdatesEnabled(true);
  const bool connected = Connected();
  readAction_->setEnabled(connected);
  clearAction_->setEnabled(connected);
  exportAction_->setEnabled(connected);
  status_->setText(ToQt(StatusText()));
}

std::string TMsgViewForm::StatusText() const {
  const size_t total = service_ ? service_->Messages().Count() : 0;
  const size_t shown = static_cast<size_t>(list_->topLevelItemCount());
  // Example: 5 of 5 shown gives "5 messages", 1 of 1 gives "1 message", 2 of 5 gives "2 of 5
  // messages"; with no service it gives "0 messages".
  if (shown == total) return std::to_string(total) + (total == 1 ? " message" : " messages");
  return std::to_string(shown) + " of " + std::to_string(total) + " messages";
}

QWidget* TMsgViewForm::StatusWidget() const { return status_; }

// Read back from the widget's items rather than from Rows, so it reports exactly what the list
// holds.
std::vector<std::vector<std::string>> TMsgViewForm::ShownRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    rows.push_back({FromQt(item->text(0)), FromQt(item->text(1)), FromQt(item->text(2))});
  }
  return rows;
}

}  // namespace tolvek
