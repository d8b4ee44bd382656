// The tree view on a QTreeWidget.
#include "ui/devices/qt_tree_view.h"

#include <QAbstractItemDelegate>
#include <QTreeWidget>

#include "ui/icons.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {
// This item-data role holds the address of the TQtTreeNode that owns the item, so Qt's item
// signals can be mapped back to nodes.
constexpr int kNodeRole = Qt::UserRole + 1;
}

// ---- nodes ----

TQtTreeNode::TQtTreeNode(TQtTreeView& view, TQtTreeNode* parent, QTreeWidgetItem* item)
    : view_(view), parent_(parent), item_(item) {
  // The address is stored as an integer in column 0, so NodeOf can recover the node from any item
  // the tree reports.
  item_->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

TTreeNode* TQtTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

std::string TQtTreeNode::Text() const { return FromQt(item_->text(0)); }

void TQtTreeNode::SetText(const std::string& text) {
  // TQuiet wraps each programmatic change, so the User* handlers, which return while quiet_ is
  // positive, ignore the signals that change causes.
  TQtTreeView::TQuiet quiet(view_);
  item_->setText(0, ToQt(text));
}

void TQtTreeNode::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  UpdateIcon();
}

void TQtTreeNode::SetSelectedIndex(int index) {
  if (index == selectedIndex_) return;
  selectedIndex_ = index;
  UpdateIcon();
}

void TQtTreeNode::UpdateIcon() {
  QIcon icon = TreeIcon(imageIndex_);
  // Selected-state pixmaps are added only when a distinct selected index is set, one pixmap per
  // size that icon offers.
  if (selectedIndex_ >= 0 && selectedIndex_ != imageIndex_) {
    const QIcon selected = TreeIcon(selectedIndex_);
    for (const QSize& size : selected.availableSizes()) icon.addPixmap(selected.pixmap(size), QIcon::Selected);
  }
  TQtTreeView::TQuiet quiet(view_);
  item_->setIcon(0, icon);
}

void TQtTreeNode::SetHasChildren(bool hasChildren) {
  TQtTreeView::TQuiet quiet(view_);
  // ShowIndicator draws the expand arrow even before any child exists. Otherwise the arrow appears
  // only once there are children.
  item_->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                             : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TQtTreeNode::Expanded() const { return item_->isExpanded(); }

void TQtTreeNode::Expand() {
  if (Expanded()) return;
  bool allow = true;
  // OnExpanding can veto by clearing allow. If allowed, the expand is made quietly so UserExpanded
  // does not run these callbacks a second time.
  if (view_.OnExpanding) view_.OnExpanding(*this, allow);
  if (!allow) return;
  {
    TQtTreeView::TQuiet quiet(view_);
    item_->setExpanded(true);
  }
  if (view_.OnExpanded) view_.OnExpanded(*this);
}

void TQtTreeNode::Collapse() {
  if (!Expanded()) return;
  bool allow = true;
  if (view_.OnCollapsing) view_.OnCollapsing(*this, allow);
  if (!allow) return;
  {
    TQtTreeView::TQuiet quiet(view_);
    item_->setExpanded(false);
  }
  if (view_.OnCollapsed) view_.OnCollapsed(*this);
}

void TQtTreeNode::DeleteChildren() {
  // With self false, only strict descendants count. A selection inside the subtree being deleted
  // is dropped, reporting nullptr, so selected_ never points at a freed node.
  if (view_.SelectionWithin(*this, false)) view_.DropSelection();
  // In the same way, an edit in progress on a descendant is forgotten, so EditorClosed never uses
  // the freed node.
  if (view_.editing_ && view_.editing_ != this) {
    for (TTreeNode* n = view_.editing_->Parent(); n; n = n->Parent())
      if (n == this) {
        view_.editing_ = nullptr;
        break;
      }
  }
  TQtTreeView::TQuiet quiet(view_);
  // Each deleted item also leaves this node's item. The TQtTreeNode objects of the whole subtree
  // go when children_ is cleared next.
  for (auto& child : children_) delete child->item_;  // frees the item's subtree
  children_.clear();
}

// ---- the view ----

TQtTreeView::TQtTreeView(QTreeWidget* tree) : tree_(tree) {
  reportTimer_.setSingleShot(true);
  // User selection changes are reported kSelectionDelayMs after the last one rather than at once.
  reportTimer_.setInterval(kSelectionDelayMs);
  connect(&reportTimer_, &QTimer::timeout, this, [this] { Report(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { UserSelected(current); });
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { UserExpanded(item); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { UserCollapsed(item); });
  connect(tree_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { EditorClosed(); });
}

TQtTreeView::~TQtTreeView() {
  // OnChange and the pending report are cut off first, so nothing reaches the owner while the
  // nodes are torn down.
  OnChange = nullptr;
  reportTimer_.stop();
  selected_ = nullptr;
  editing_ = nullptr;
  TQuiet quiet(*this);
  top_.clear();
  if (tree_) tree_->clear();
}

TQtTreeNode* TQtTreeView::NodeOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  // An item without node data yields 0, and so nullptr.
  return reinterpret_cast<TQtTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

void TQtTreeView::Clear() {
  // The selection is reported as gone before the nodes are destroyed.
  if (selected_) DropSelection();
  editing_ = nullptr;
  TQuiet quiet(*this);
  top_.clear();
  tree_->clear();
}

TTreeNode* TQtTreeView::AddChild(TTreeNode* parent, const std::string& text) {
  TQuiet quiet(*this);
  auto* owner = static_cast<TQtTreeNode*>(parent);
  // A null parent makes a top-level item; Root answers the first of these.
  auto* item = owner ? new QTreeWidgetItem(owner->item_) : new QTreeWidgetItem(tree_);
  item->setText(0, ToQt(text));
  auto& list = owner ? owner->children_ : top_;
  list.push_back(std::make_unique<TQtTreeNode>(*this, owner, item));
  return list.back().get();
}

TTreeNode* TQtTreeView::Root() const { return top_.empty() ? nullptr : top_.front().get(); }

void TQtTreeView::ShowSelection() {
  TQuiet quiet(*this);
  if (auto* node = static_cast<TQtTreeNode*>(selected_)) {
    tree_->setCurrentItem(node->item_);
    tree_->scrollToItem(node->item_);
  } else {
    tree_->setCurrentItem(nullptr);
    tree_->clearSelection();
  }
}

void TQtTreeView::Select(TTreeNode* node) {
  reportTimer_.stop();
  // Selecting the current node again only shows it again and does not call OnChange.
  if (node == selected_) {
    ShowSelection();
    return;
  }
  selected_ = node;
  ShowSelection();
  if (OnChange) OnChange(node);
}

void TQtTreeView::DropSelection() {
  reportTimer_.stop();
  selected_ = nullptr;
  ShowSelection();
  if (OnChange) OnChange(nullptr);
}

bool TQtTreeView::SelectionWithin(const TQtTreeNode& node, bool self) const {
  for (const TTreeNode* n = self ? selected_ : (selected_ ? selected_->Parent() : nullptr); n; n = n->Parent())
    if (n == &node) return true;
  return false;
}

void TQtTreeView::UserSelected(QTreeWidgetItem* item) {
  if (quiet_ > 0) return;
  // selected_ follows the user at once, but OnChange waits for the timer. Each change restarts the
  // timer, so quick moves report only the last node.
  selected_ = NodeOf(item);
  reportTimer_.start();
}

void TQtTreeView::FlushSelection() {
  // Lets a caller have a pending user selection reported at once instead of after the delay; with
  // nothing pending it does nothing.
  if (!reportTimer_.isActive()) return;
  reportTimer_.stop();
  Report();
}

void TQtTreeView::Report() {
  if (OnChange) OnChange(selected_);
}

void TQtTreeView::UserExpanded(QTreeWidgetItem* item) {
  if (quiet_ > 0) return;
  TQtTreeNode* node = NodeOf(item);
  if (!node) return;
  bool allow = true;
  if (OnExpanding) OnExpanding(*node, allow);
  // A vetoed expand is undone quietly, so the collapse is not taken for a user action.
  if (!allow) {
    TQuiet quiet(*this);
    item->setExpanded(false);
    return;
  }
  if (OnExpanded) OnExpanded(*node);
}

void TQtTreeView::UserCollapsed(QTreeWidgetItem* item) {
  if (quiet_ > 0) return;
  TQtTreeNode* node = NodeOf(item);
  if (!node) return;
  bool allow = true;
  if (OnCollapsing) OnCollapsing(*node, allow);
  if (!allow) {
    TQuiet quiet(*this);
    item->setExpanded(true);
    return;
  }
  if (OnCollapsed) OnCollapsed(*node);
}

bool TQtTreeView::EditSelected() {
  auto* node = static_cast<TQtTreeNode*>(selected_);
  if (!node) return false;
  bool allow = true;
  if (OnEditing) OnEditing(*node, allow);
  if (!allow) return false;
  TQuiet quiet(*this);
  // The item is editable only for this edit; EditorClosed removes the flag again.
  node->item_->setFlags(node->item_->flags() | Qt::ItemIsEditable);
  editing_ = node;
  tree_->editItem(node->item_, 0);
  return true;
}

void TQtTreeView::EditorClosed() {
  TQtTreeNode* node = editing_;
  editing_ = nullptr;
  if (!node) return;
  {
    TQuiet quiet(*this);
    node->item_->setFlags(node->item_->flags() & ~Qt::ItemIsEditable);
  }
  std::string text = node->Text();
  // OnEdited receives the text by reference and may change it. Whatever it leaves is written back
  // to the item.
  if (OnEdited) OnEdited(*node, text);
  node->SetText(text);
}

}  // namespace tolvek
