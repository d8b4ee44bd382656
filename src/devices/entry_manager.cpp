// Entries, the tree view's events and the synchronisation of one tree view with the model.
#include "devices/entry_manager.h"

#include <algorithm>

#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "platform/error.h"
#include "platform/user_interface.h"

namespace tolvek {

// An entry gets one view-data slot only when its model item has a view factory; otherwise slots_
// is left empty.
TEntryItem::TEntryItem(TEntryManager& manager, TModelItem& item) : manager_(manager), item_(item) {
  if (item.ViewFactory()) slots_.resize(1);
}

TEntryItem::~TEntryItem() = default;

// Returns the data in the slot of the current view index, or null when the index is negative or
// not below ViewCount().
TViewData* TEntryItem::ViewData() const {
  if (viewIndex_ < 0 || viewIndex_ >= ViewCount()) return nullptr;
  return slots_[static_cast<size_t>(viewIndex_)].get();
}

// Takes ownership of `data`: when the current view index has no slot, the object is deleted at
// once and callers must not use it afterwards. Storing the pointer the slot already holds does
// nothing, which keeps reset from deleting the object it is handed.
void TEntryItem::StoreViewData(TViewData* data) {
  if (viewIndex_ < 0 || viewIndex_ >= ViewCount()) {
    delete data;
    return;
  }
  auto& slot = slots_[static_cast<size_t>(viewIndex_)];
  if (slot.get() != data) slot.reset(data);
}

std::string TEntryItem::GetText(const std::string& name) const { return item_.GetText(name); }

// Registers with the model, routes the tree view's events to this manager and rebuilds the view
// with a single root node. The root entry is always entries_[0], and the root item's scratch entry
// index is set to 0 to match. Child nodes are not created here; SetupNode only marks whether the
// root has listed children.
TEntryManager::TEntryManager(TModelManager& model, TTreeView& view) : model_(&model), view_(view) {
  model.AddEntryManager(this);
  view.SetImages(&model.Images());
  view.OnChange = [this](TTreeNode* node) { Change(node); };
  view.OnExpanding = [this](TTreeNode& node, bool& allow) { Expanding(node, allow); };
  view.OnCollapsing = [this](TTreeNode& node, bool& allow) { Collapsing(node, allow); };
  // Expansion state is recorded only on entries of this manager, so a node with null or foreign
  // data is ignored. SetupNode and UpdateNode read the state back to re-expand rebuilt nodes.
  view.OnExpanded = [this](TTreeNode& node) {
    if (Owns(node.Data())) node.Data()->SetExpanded(true);
  };
  view.OnCollapsed = [this](TTreeNode& node) {
    if (Owns(node.Data())) node.Data()->SetExpanded(false);
  };
  view.OnEditing = [this](TTreeNode& node, bool& allow) { Editing(node, allow); };
  view.OnEdited = [this](TTreeNode& node, std::string& text) { Edited(node, text); };
  view.Clear();
  TModelItem& rootItem = model.Root();
  entries_.push_back(rootItem.CreateEntry(*this));
  root_ = entries_.back().get();
  rootItem.SetEntryIndex(0);
  TTreeNode* node = view.AddChild(nullptr, rootItem.Caption());
  node->SetData(root_);
  SetupNode(*node, *root_);
}

// The model is told to forget this manager only while it still exists; the view is always unbound,
// so it stops calling into a destroyed manager.
TEntryManager::~TEntryManager() {
  if (model_) model_->RemoveEntryManager(this);
  Unbind();
}

// Clears every handler before clearing the view, so any events raised by Clear find no handler
// while the entries are being torn down.
void TEntryManager::Unbind() {
  view_.OnChange = nullptr;
  view_.OnExpanding = nullptr;
  view_.OnCollapsing = nullptr;
  view_.OnExpanded = nullptr;
  view_.OnCollapsed = nullptr;
  view_.OnEditing = nullptr;
  view_.OnEdited = nullptr;
  // The nodes point at entries that go now.
  view_.Clear();
  view_.SetImages(nullptr);
}

// Called when the model goes first: entries are dropped and model_ becomes null, which the
// destructor and the event handlers check before touching the model.
void TEntryManager::ModelDestroyed() {
  Unbind();
  root_ = nullptr;
  entries_.clear();
  model_ = nullptr;
}

// Null when nothing is selected or the selected node's data is not an entry of this manager.
TEntryItem* TEntryManager::SelectedEntry() const {
  TTreeNode* node = view_.Selected();
  return node && Owns(node->Data()) ? node->Data() : nullptr;
}

// Ownership is decided by the entry's back reference to its manager, not by membership in
// entries_.
bool TEntryManager::Owns(const TEntryItem* entry) const { return entry && &entry->Manager() == this; }

// Finds or creates this manager's entry for `item` in three tiers. First it tries the item's
// scratch index if that still points at this item's entry here. Then it searches linearly and
// repairs the index. Last it appends a new entry. Example: with three entries and a scratch index
// of 7, the range check fails; the search finds the item at position 1 and stores 1.
TEntryItem& TEntryManager::EntryFor(TModelItem& item) {
  const int index = item.EntryIndex();
  if (index >= 0 && index < EntryCount() && &entries_[static_cast<size_t>(index)]->Item() == &item)
    return *entries_[static_cast<size_t>(index)];
  // The scratch index belongs to whichever manager synchronised last.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (&entries_[i]->Item() == &item) {
      item.SetEntryIndex(static_cast<int>(i));
      return *entries_[i];
    }
  // Entries are never removed here; Synchronise drops the ones whose items have been released.
  entries_.push_back(item.CreateEntry(*this));
  item.SetEntryIndex(EntryCount() - 1);
  return *entries_.back();
}

// Copies caption and image to a fresh node and shows the expand button only when the item has a
// listed child; no child nodes are created. An entry remembered as expanded is expanded again.
void TEntryManager::SetupNode(TTreeNode& node, TEntryItem& entry) {
  TModelItem& item = entry.Item();
  if (item.Released()) throw EError("TEntryManager.SetupNode: internal error - node released");
  node.SetText(item.Caption());
  node.SetImageIndex(item.ImageIndex());
  node.SetSelectedIndex(item.ImageIndex());
  node.SetHasChildren(item.HasListedChild());
  if (entry.Expanded()) node.Expand();
}

// Deletes the node's existing children, then adds one node per listed model child in model order,
// reusing or creating each child's entry through EntryFor. Unlisted children get neither node nor
// entry. Requires node.Data() to be non-null.
void TEntryManager::BuildChildren(TTreeNode& node) {
  node.DeleteChildren();
  TModelItem& item = node.Data()->Item();
  for (int i = 0; i < item.ChildCount(); ++i) {
    TModelItem& child = item.GetChild(i);
    if (!child.Listed()) continue;
    TEntryItem& entry = EntryFor(child);
    TTreeNode* childNode = view_.AddChild(&node, child.Caption());
    childNode->SetData(&entry);
    SetupNode(*childNode, entry);
  }
}

// Applies the item's change bits to one node and then recurses into every child node. The check
// requires the node's entry to belong to this manager and to sit at its item's scratch index,
// which Synchronise sets up just before calling this.
void TEntryManager::UpdateNode(TTreeNode& node) {
  TEntryItem* entry = node.Data();
  if (!Owns(entry) || entry->Item().EntryIndex() < 0 || entry->Item().EntryIndex() >= EntryCount() ||
      entries_[static_cast<size_t>(entry->Item().EntryIndex())].get() != entry)
    throw EError("TEntryItem.Update: internal error - node mismatch");
  TModelItem& item = entry->Item();
  if (item.Released()) throw EError("TEntryManager.SetupNode: internal error - node released");
  const uint8_t changes = item.ChangeBits();
  if ((changes & mcChildren) && node.Count() > 0) node.DeleteChildren();
  // When children were just deleted, or never built, an entry remembered as expanded gets its
  // children rebuilt from the model; the loop below then visits those new nodes too.
  if (node.Count() == 0 && entry->Expanded()) BuildChildren(node);
  if (changes & mcCaption) {
    node.SetText(item.Caption());
    node.SetImageIndex(item.ImageIndex());
    node.SetSelectedIndex(item.ImageIndex());
  }
  if (changes & mcChildren) node.SetHasChildren(item.HasListedChild());
  for (int i = 0; i < node.Count(); ++i) UpdateNode(*node.Item(i));
  // Expanding comes last, after the children exist, and only when there is at least one child to
  // show.
  if (entry->Expanded() && !node.Expanded() && node.Count() > 0) node.Expand();
}

// Brings the whole view in line with the model after a change and keeps the selection as close to
// where it was as possible. Order matters: scratch indexes are reset and then set from entries_
// before UpdateNode checks them, and released entries are erased only after UpdateNode has rebuilt
// the nodes.
void TEntryManager::Synchronise() {
  TTreeNode* rootNode = view_.Root();
  if (!rootNode) return;

  // The selected node and its ancestors, selected node first.
  std::vector<TEntryItem*> chain;
  // chain[0] holds the selected node's entry and the last element holds the root's entry.
  for (TTreeNode* node = view_.Selected(); node; node = node->Parent()) chain.push_back(node->Data());

  // Every model item first gets -1, so an item with no entry here cannot keep an index set for
  // another manager.
  for (int i = 0; i < model_->ItemCount(); ++i) model_->ItemAt(i).SetEntryIndex(-1);
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i]->Item().SetEntryIndex(static_cast<int>(i));

  UpdateNode(*rootNode);

  // The root is kept expanded, matching Collapsing, which refuses to collapse it.
  root_->SetExpanded(true);
  if (OnSelectionChanged) OnSelectionChanged(SelectedEntry());

  // Only pointers are compared from here on: the chain may hold entries freed below.
  std::erase_if(entries_, [this](const std::unique_ptr<TEntryItem>& entry) {
    // The root entry is kept even when its item reports released, so root_ and entries_[0] stay
    // valid while the view exists.
    return entry->Item().Released() && entry.get() != root_;
  });

  // Walk down the remembered chain from where the selection is now (the root when the
  // selection went with its node), as far as the nodes still hold its entries.
  if (chain.empty()) return;
  // Example: the selection was root > A > B and B's node was deleted, so the current selection is
  // not in the chain. The walk restarts at the root, whose entry is chain[2], selects A if a child
  // of the root still holds A's entry, and stops when no child of A holds B's entry.
  TTreeNode* node = view_.Selected();
  auto position = node ? std::find(chain.begin(), chain.end(), node->Data()) : chain.end();
  if (position == chain.end()) {
    node = rootNode;
    position = std::find(chain.begin(), chain.end(), rootNode->Data());
    if (position == chain.end()) return;
    view_.Select(node);
  }
  while (position != chain.begin()) {
    --position;
    TTreeNode* child = ChildWithEntry(*node, *position);
    if (!child) break;
    node = child;
    view_.Select(node);
  }
}

TTreeNode* TEntryManager::ChildWithEntry(TTreeNode& node, const TEntryItem* entry) const {
  for (int i = 0; i < node.Count(); ++i)
    if (node.Item(i)->Data() == entry) return node.Item(i);
  return nullptr;
}

// Unlike ChildWithEntry, this may build the node's children first, so a path can reach nodes that
// were never expanded. Captions are compared exactly, and the first matching child wins when
// captions repeat.
TTreeNode* TEntryManager::ChildWithCaption(TTreeNode& node, const std::string& caption) {
  if (node.Count() == 0 && Owns(node.Data()) && node.Data()->Item().HasListedChild()) BuildChildren(node);
  for (int i = 0; i < node.Count(); ++i)
    if (node.Item(i)->Text() == caption) return node.Item(i);
  return nullptr;
}

std::string TEntryManager::PathOfSelection() const {
  TTreeNode* selected = view_.Selected();
  if (!selected) return "";
  std::vector<std::string> captions;
  TTreeNode* node = selected;
  for (; node->Parent(); node = node->Parent()) captions.push_back(node->Text());
  std::string path = node->Text() + "://";
  for (auto caption = captions.rbegin(); caption != captions.rend(); ++caption) {
    if (caption != captions.rbegin()) path += '/';
    path += *caption;
  }
  return path;
}

// With "://" the path is absolute: the part before it must equal the root's caption or EError is
// thrown, and the walk starts at the root. Without it the walk starts at the current selection, or
// at the root when nothing is selected. Each node reached is selected, ".." goes to the parent,
// and the walk stops at the first component that cannot be followed.
void TEntryManager::SelectPath(const std::string& path) {
  TTreeNode* rootNode = view_.Root();
  if (!rootNode) return;
  std::string rest = path;
  TTreeNode* node = view_.Selected();
  const size_t separator = path.find("://");
  if (separator != std::string::npos) {
    if (path.substr(0, separator) != rootNode->Text()) throw EError("internal error: tree name error");
    rest = path.substr(separator + 3);
    node = rootNode;
    view_.Select(node);
  }
  if (!node) node = rootNode;
  size_t start = 0;
  // The loop runs once past the last separator. For "a/", after "a" start is 2, equal to the size;
  // the final component is empty and skipped, and start becomes 3, which ends the loop.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string component = rest.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    TTreeNode* next = component == ".." ? node->Parent() : ChildWithCaption(*node, component);
    if (!next) return;
    node = next;
    view_.Select(node);
  }
}

// Selection changes are not reported while the model is gone or being updated; Synchronise reports
// the selection itself afterwards.
void TEntryManager::Change(TTreeNode* node) {
  if (!model_ || model_->UpdateInProgress()) return;
  if (OnSelectionChanged) OnSelectionChanged(node && Owns(node->Data()) ? node->Data() : nullptr);
}

// Children are built lazily, on the first expansion of a node that has listed children but no
// child nodes yet.
void TEntryManager::Expanding(TTreeNode& node, bool& allow) {
  if (!model_ || !Owns(node.Data())) return;
  TModelItem& item = node.Data()->Item();
  const bool unbuilt = node.Count() == 0 && item.HasListedChild();
  // Building nodes now would show a model that is half way through a change.
  if (model_->UpdateInProgress() || model_->Synchronising()) {
    // Only an expansion that would need building is refused; a node whose children already exist
    // may still open.
    if (unbuilt) allow = false;
    return;
  }
  if (unbuilt) BuildChildren(node);
}

// The root is never collapsed, so the first level of the tree always stays visible.
void TEntryManager::Collapsing(TTreeNode& node, bool& allow) {
  if (&node == view_.Root()) allow = false;
}

// Only entries of this manager whose item has the msEditable state may be edited.
void TEntryManager::Editing(TTreeNode& node, bool& allow) {
  allow = Owns(node.Data()) && node.Data()->Item().State(msEditable);
}

// After the message, the edited text is replaced by the model's caption; for a node not owned
// here, the typed text is kept.
void TEntryManager::Edited(TTreeNode& node, std::string& text) {
  UserInterface().ShowMessage("end of editing", TMsgDlgType::mtInformation);
  // The model keeps its caption, so the node does too.
  if (Owns(node.Data())) text = node.Data()->Item().Caption();
}

}  // namespace tolvek
