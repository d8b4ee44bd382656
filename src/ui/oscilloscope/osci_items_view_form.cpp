// The oscilloscope list view.
#include "ui/oscilloscope/osci_items_view_form.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "devices/entry_manager.h"
#include "devices/model_item.h"
#include "devices/tree_view.h"
#include "devices/view_factory_registry.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_service.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Depth-first search from `node` for the node whose data is `entry`. It returns the first match in
// preorder, or null when `node` is null or its subtree has no match.
TTreeNode* NodeOfEntry(TTreeNode* node, const TEntryItem* entry) {
  if (!node) return nullptr;
  if (node->Data() == entry) return node;
  for (int i = 0; i < node->Count(); ++i)
    if (TTreeNode* found = NodeOfEntry(node->Item(i), entry)) return found;
  return nullptr;
}

}  // namespace

TOsciItemsViewForm::TOsciItemsViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("OsciItemsViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(panel_);
  // "Add Item" is kept only as a local and is never disabled, since AddItem checks for a service
  // itself. The other three actions are members so that UpdateActions can enable them by
  // selection.
  QAction* add = bar->addAction(QStringLiteral("Add Item"));
  remove_ = bar->addAction(QStringLiteral("Remove Item "));
  select_ = bar->addAction(QStringLiteral("Select"));
  edit_ = bar->addAction(QStringLiteral("Edit Properties"));
  layout->addWidget(bar);
  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(1);
  list_->setHeaderLabels({QStringLiteral("Name")});
  list_->setRootIsDecorated(false);
  // Extended selection lets Remove take several rows at once; Select and Edit are enabled only
  // with exactly one row selected.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_, 1);
  // The status label has no parent; it is shown through its own view control as the status bar,
  // apart from the panel.
  status_ = new QLabel;
  QObject::connect(add, &QAction::triggered, panel_, [this] { AddItem(); });
  QObject::connect(remove_, &QAction::triggered, panel_, [this] { RemoveItems(); });
  QObject::connect(select_, &QAction::triggered, panel_, [this] {
    const std::vector<int> rows = SelectedRows();
    // SelectedRows is sorted, so this selects the topmost selected row.
    if (!rows.empty()) SelectItem(rows.front());
  });
  QObject::connect(edit_, &QAction::triggered, panel_, [this] { EditProperties(); });
  QObject::connect(list_, &QTreeWidget::itemSelectionChanged, panel_, [this] { UpdateActions(); });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, panel_,
                   [this](QTreeWidgetItem* item) { SelectItem(list_->indexOfTopLevelItem(item)); });
  // The list is rebuilt only in the update pass, after the provider has taken the changes, not
  // when a change is queued.
  client_.OnUpdate = [this](TServiceClient&) { Rebuild(); };
  client_.OnRequest = [this](TServiceClient& client) {
    std::vector<std::function<void(TOsciService&)>> changes;
    // The queue is swapped out before it runs, so a change queued by InTurn during this turn goes
    // into the now empty pending_ instead of the vector being walked.
    changes.swap(pending_);
    if (service_) {
      // If a change throws, the rest of that batch is skipped, the error is shown, and EndOfUpdate
      // is still reached, so the bracket always closes.
      service_->Provider().BeginUpdate();
      try {
        for (auto& change : changes) change(*service_);
      } catch (const std::exception& failure) {
        UserInterface().ShowError(failure.what());
      }
      service_->Provider().EndOfUpdate();
    }
    // The turn is released even with no service bound; in that case the queued changes are
    // discarded.
    client.Release();
  };
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  // Activation binds to the owner of the shown item; deactivation unbinds, which empties the list.
  OnNotification = [this](int code) { Notified(code); };
  UpdateActions();
}

// The client leaves the provider before the widgets it fills go.
TOsciItemsViewForm::~TOsciItemsViewForm() { client_.Disconnect(); }

void TOsciItemsViewForm::Notified(int code) {
  // An owner that is not a TOsciService binds to null.
  if (code == vnActivated) Bind(Item() ? dynamic_cast<TOsciService*>(Item()->Owner()) : nullptr);
  else if (code == vnDeactivated) Bind(nullptr);
}

void TOsciItemsViewForm::Bind(TOsciService* service) {
  // Disconnecting and clearing pending_ first keeps changes queued for the previous service from
  // ever running against the new one.
  client_.Disconnect();
  pending_.clear();
  service_ = service;
  if (service_) client_.Connect(service_->Provider());
  // Rebuilt at once so the list shows the new service's items, or none.
  Rebuild();
}

void TOsciItemsViewForm::InTurn(std::function<void(TOsciService& service)> change) {
  // Without a service the change is dropped, not queued.
  if (!service_) return;
  pending_.push_back(std::move(change));
  // One turn carries every change asked for before it comes.
  if (!client_.Pending()) client_.Request();
}

void TOsciItemsViewForm::AddItem() {
  if (!service_) return;
  // A null answer means the dialog was cancelled. The name is copied into the change because the
  // turn runs after this answer returns.
  UserInterface().TextDialog("Add Item", "Name:", "Untitled", guard_.Guard([this](std::optional<std::string> name) {
    if (!name) return;
    InTurn([name = *name](TOsciService& service) {
      TOsciManager* manager = TOsciManager::Current();
      // The default settings are read when the turn runs, not when the name was given; with no
      // current manager the oscilloscope is created with null settings.
      service.CreateOscilloscope(name, manager ? manager->DefaultSettings() : nullptr);
    });
  }));
}

void TOsciItemsViewForm::RemoveItems() {
  if (!service_) return;
  // By name: rows are positions at the time of asking, and the turn comes later.
  std::vector<std::string> names;
  for (int row : SelectedRows()) names.push_back(FromQt(list_->topLevelItem(row)->text(0)));
  if (names.empty()) return;
  // Each name is looked up again at turn time, and a name that is already gone is skipped.
  InTurn([names](TOsciService& service) {
    for (const std::string& name : names)
      if (const int index = service.IndexOf(name); index >= 0) service.Delete(index);
  });
}

void TOsciItemsViewForm::EditProperties() {
  const std::vector<int> rows = SelectedRows();
  if (!service_ || rows.empty()) return;
  // Only the topmost selected row is edited, and it is located later by this name.
  const std::string current = FromQt(list_->topLevelItem(rows.front())->text(0));
  UserInterface().TextDialog("Edit Properties", "Name:", current,
                             guard_.Guard([this, current](std::optional<std::string> name) {
                               // A cancelled or unchanged name queues nothing.
                               if (!name || *name == current) return;
                               InTurn([current, name = *name](TOsciService& service) {
                                 // The old name is looked up at turn time, so if that oscilloscope
                                 // was removed or renamed in the meantime, nothing happens.
                                 if (const int index = service.IndexOf(current); index >= 0) service.Rename(index, name);
                               });
                             }));
}

bool TOsciItemsViewForm::SelectItem(int row) {
  // With no tree entry, as after Bind in tests, there is no node to select.
  if (!service_ || row < 0 || row >= list_->topLevelItemCount() || !Entry()) return false;
  // The row maps to a service index by its shown name, so a list not yet rebuilt after a removal
  // returns false rather than selecting a different oscilloscope.
  const int index = service_->IndexOf(FromQt(list_->topLevelItem(row)->text(0)));
  if (index < 0 || !service_->At(index).Node) return false;
  TModelItem* wanted = service_->At(index).Node;
  TTreeView& tree = Entry()->Manager().TreeView();
  // This view's own node is searched for across the whole tree; its children are the nodes of the
  // oscilloscopes.
  TTreeNode* own = NodeOfEntry(tree.Root(), Entry());
  if (!own) return false;
  // Child nodes are built when a node expands; one left expanded without them is collapsed
  // first so that expanding builds them again.
  if (own->Count() == 0) {
    if (own->Expanded()) own->Collapse();
    own->Expand();
  }
  for (int i = 0; i < own->Count(); ++i) {
    TTreeNode* child = own->Item(i);
    // Children are matched by comparing the address of the model item they show with the
    // oscilloscope's Node.
    if (child->Data() && &child->Data()->Item() == wanted) {
      tree.Select(child);
      return true;
    }
  }
  return false;
}

void TOsciItemsViewForm::SelectRows(const std::vector<int>& rows) {
  list_->clearSelection();
  for (int row : rows)
    if (row >= 0 && row < list_->topLevelItemCount()) list_->topLevelItem(row)->setSelected(true);
  // Moves the current item to the first given row without changing the selection just made.
  if (!rows.empty() && rows.front() < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(rows.front()), 0, QItemSelectionModel::NoUpdate);
  // Called directly because clearing an already empty selection with no rows given fires no
  // selection signal.
  UpdateActions();
}

std::vector<int> TOsciItemsViewForm::SelectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(item));
  // Sorted so that callers can take front() as the topmost selected row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> TOsciItemsViewForm::ShownNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) names.push_back(FromQt(list_->topLevelItem(i)->text(0)));
  return names;
}

void TOsciItemsViewForm::Rebuild() {
  std::vector<std::string> selected;
  // The selection survives the rebuild by name. For example, with "a" and "b" selected and "a"
  // removed, only "b" is selected afterwards; every row with a selected name is reselected.
  for (int row : SelectedRows()) selected.push_back(FromQt(list_->topLevelItem(row)->text(0)));
  list_->clear();
  for (int i = 0; service_ && i < service_->Count(); ++i) {
    auto* item = new QTreeWidgetItem({ToQt(service_->At(i).Name())});
    list_->addTopLevelItem(item);
    if (std::find(selected.begin(), selected.end(), service_->At(i).Name()) != selected.end()) item->setSelected(true);
  }
  // For example "3 oscilloscopes"; an unbound view shows "0 oscilloscopes".
  status_->setText(ToQt(std::to_string(list_->topLevelItemCount()) + " oscilloscopes"));
  UpdateActions();
}

void TOsciItemsViewForm::UpdateActions() {
  const size_t selected = list_->selectedItems().size();
  // Remove needs at least one selected row; Select and Edit need exactly one.
  remove_->setEnabled(service_ && selected > 0);
  select_->setEnabled(service_ && selected == 1);
  edit_->setEnabled(service_ && selected == 1);
}

TOsciItemsViewFactory::TOsciItemsViewFactory() { ViewFactories().Register(TOsciManager::kItemsViewKind, this); }

TOsciItemsViewFactory::~TOsciItemsViewFactory() {
  // Unregisters only if the registry still maps the kind to this factory, so a factory registered
  // later under the same kind stays in place.
  if (ViewFactories().Find(TOsciManager::kItemsViewKind) == this) ViewFactories().Unregister(TOsciManager::kItemsViewKind);
  DestroyViews();
}

// Each view starts unbound and binds to a service when it is activated.
std::unique_ptr<TApplicationView> TOsciItemsViewFactory::CreateView() { return std::make_unique<TOsciItemsViewForm>(); }

}  // namespace tolvek
