// The section list view.
#include "ui/variables/var_dir_view_form.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "comm/service_client.h"
#include "devices/entry_manager.h"
#include "devices/tree_view.h"
#include "devices/model_item.h"
#include "ui/qt_text.h"
#include "variables/var_dir.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

// Enter in the list opens the current section.
class TEnterFilter : public QObject {
public:
  // Parented to the list, so Qt deletes the filter together with the list widget.
  explicit TEnterFilter(std::function<void()> onEnter, QObject* parent) : QObject(parent), onEnter_(std::move(onEnter)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Every event other than a key press returns false, so it passes on to the list unchanged.
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Both the main Return key and the keypad Enter key open the section. Returning true consumes
    // the key, so the list does not handle it as well.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    onEnter_();
    return true;
  }

private:
  std::function<void()> onEnter_;
};

// The node shown for `entry` among the nodes built below `node`.
TTreeNode* NodeOfEntry(TTreeNode* node, const TEntryItem* entry) {
  // Depth-first search over the nodes that already exist. An entry below a node whose children
  // were never built is not found.
  if (!node) return nullptr;
  if (node->Data() == entry) return node;
  for (int i = 0; i < node->Count(); ++i)
    if (TTreeNode* found = NodeOfEntry(node->Item(i), entry)) return found;
  return nullptr;
}

}  // namespace

TVarDirViewForm::TVarDirViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("VarDirViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  toolBar_ = new QToolBar(panel_);
  QAction* addAction = toolBar_->addAction(QStringLiteral("Add Section"));
  deleteAction_ = toolBar_->addAction(QStringLiteral("Delete Section"));
  // The panel is the connection context, so these handlers are dropped when the panel is
  // destroyed.
  QObject::connect(addAction, &QAction::triggered, panel_, [this] { AddSection(); });
  QObject::connect(deleteAction_, &QAction::triggered, panel_, [this] { DeleteSection(); });
  layout->addWidget(toolBar_);
  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Section"), QStringLiteral("Attributes")});
  list_->setRootIsDecorated(false);
  list_->setColumnWidth(0, 220);
  // Deleting is possible only while the current row holds a section that is not a system section.
  QObject::connect(list_, &QTreeWidget::currentItemChanged, panel_, [this] { deleteAction_->setEnabled(DeleteEnabled()); });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, panel_, [this](QTreeWidgetItem* item) {
    OpenSection(list_->indexOfTopLevelItem(item));
  });
  // Enter opens the current row. The filter is parented to list_ and lives as long as the list
  // does.
  list_->installEventFilter(new TEnterFilter([this] { OpenSection(SelectedRow()); }, list_));
  layout->addWidget(list_, 1);
  status_ = new QLabel;
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  // Activation and deactivation notices reach Notified through this callback.
  OnNotification = [this](int code) { Notified(code); };
}

// The client is destroyed in the body, before any member or the base class is torn down. Its
// OnUpdate callback captures this, so no update pass can reach Rebuild on a half-destroyed view.
TVarDirViewForm::~TVarDirViewForm() { client_.reset(); }

void TVarDirViewForm::Notified(int code) {
  if (code == vnActivated) {
    // The service is the owner of the shown item. It is nullptr when there is no item or the owner
    // is not a variable service.
    service_ = Item() ? dynamic_cast<TVariableService*>(Item()->Owner()) : nullptr;
    // The client is made once and kept across deactivations, so reactivating only reconnects it.
    if (!client_) {
      client_ = std::make_unique<TServiceClient>();
      client_->OnUpdate = [this](TServiceClient&) {
        // Only a pass whose ChangeFlags has 0x08 set rebuilds the list; TDirItem::DeleteSection
        // sets this bit.
        if (service_ && (service_->ChangeFlags & 0x08)) Rebuild();
      };
    }
    // The connected check keeps a repeated activation from connecting twice.
    if (service_ && !client_->Connected()) client_->Connect(service_->Provider());
    // Rebuilding right away shows the sections without waiting for the provider's next update
    // pass.
    Rebuild();
  } else if (code == vnDeactivated) {
    if (client_) client_->Disconnect();
    // With service_ cleared, Rebuild leaves an empty list showing "0 sections".
    service_ = nullptr;
    Rebuild();
  }
}

void TVarDirViewForm::AddSection() {
  if (!service_) return;
  // The name arrives later through the guarded callback. A cancelled dialog (nullopt) or an empty
  // name queues nothing.
  UserInterface().TextDialog("Create New Variable Section", "Section name:", "",
                             guard_.Guard([this](std::optional<std::string> name) {
                               if (name && !name->empty()) AddSectionNamed(*name);
                             }));
}

void TVarDirViewForm::AddSectionNamed(const std::string& name) {
  if (service_) service_->QueueJob(TVariableJob::jtCreateSection, name);
}

int TVarDirViewForm::SelectedRow() const {
  // Returns -1 when no row is current.
  return list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
}

// Rows skip deleted sections, so a row number is no section index: the name finds the section.
TDirItem* TVarDirViewForm::SectionOfRow(int row) const {
  // Rows are matched to sections by their name text, so the row's first column must stay the
  // section name.
  if (!service_ || row < 0 || row >= list_->topLevelItemCount()) return nullptr;
  TDirItem* dir = service_->FindDir(FromQt(list_->topLevelItem(row)->text(0)));
  // A section found by name but already marked deleted counts as no section.
  return dir && !(dir->Flags & dfDeleted) ? dir : nullptr;
}

bool TVarDirViewForm::DeleteEnabled() const {
  TDirItem* dir = SectionOfRow(SelectedRow());
  return dir && !(dir->Flags & dfSystem);
}

void TVarDirViewForm::DeleteSection() {
  if (!DeleteEnabled()) return;
  // DeleteEnabled has just guaranteed that SectionOfRow returns a section here. The row stays in
  // the list until an update pass with 0x08 rebuilds it.
  service_->QueueJob(TVariableJob::jtDeleteSection, SectionOfRow(SelectedRow())->Name);
}

bool TVarDirViewForm::OpenSection(int row) {
  TDirItem* dir = SectionOfRow(row);
  // Opening needs a live section that has a tree node, and a view that is shown for an entry.
  if (!dir || !dir->TreeNode() || !Entry()) return false;
  TTreeView& tree = Entry()->Manager().TreeView();
  // The view's own node is looked up by searching the whole tree for its entry.
  TTreeNode* own = NodeOfEntry(tree.Root(), Entry());
  if (!own) return false;
  // Child nodes are built when a node expands, and dropped when the sections change; a node
  // left expanded without them is collapsed first so that expanding builds them again.
  if (own->Count() == 0) {
    if (own->Expanded()) own->Collapse();
    own->Expand();
  }
  for (int i = 0; i < own->Count(); ++i) {
    TTreeNode* child = own->Item(i);
    // The child is matched by comparing its model item with the section's node, not by caption.
    if (child->Data() && &child->Data()->Item() == dir->TreeNode()) {
      // Selecting the node shows its view in place of this one.
      tree.Select(child);
      return true;
    }
  }
  // No child of this view's node belongs to the section.
  return false;
}

void TVarDirViewForm::SelectRow(int row) {
  // A row out of range leaves the selection unchanged.
  if (row >= 0 && row < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(row));
}

std::vector<std::vector<std::string>> TVarDirViewForm::ShownRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    rows.push_back({FromQt(list_->topLevelItem(i)->text(0)), FromQt(list_->topLevelItem(i)->text(1))});
  return rows;
}

void TVarDirViewForm::Rebuild() {
  // Clearing drops the current item, so the delete action is recomputed at the end.
  list_->clear();
  for (int i = 0; service_ && i < service_->DirCount(); ++i) {
    TDirItem& dir = service_->GetDirItem(i);
    // Skipping deleted sections shifts the rows. For sections A, B (deleted) and C, the rows are A
    // and C, so row 1 is section index 2.
    if (dir.Flags & dfDeleted) continue;
    std::string attributes;
    // A system section made from parameters shows "SP".
    if (dir.Flags & dfSystem) attributes += "S";
    if (dir.Flags & dfParameters) attributes += "P";
    list_->addTopLevelItem(new QTreeWidgetItem({ToQt(dir.Name), ToQt(attributes)}));
  }
  deleteAction_->setEnabled(DeleteEnabled());
  // Three listed sections show as "3 sections".
  status_->setText(ToQt(std::to_string(list_->topLevelItemCount()) + " sections"));
}

}  // namespace tolvek
