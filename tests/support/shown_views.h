// Views of device-tree items shown the way the tree window shows them, for the window suites:
// an entry manager over an in-memory tree view, an item's entry found by expanding the tree
// down to it, and the view shown in an in-memory host panel. Every view shown through it is
// hidden again, in the order shown, when it goes, before the entry manager. A fixture declares
// it after the view factories it registers, so the views are hidden while their factories
// still exist. Main thread only; `runReady` runs the work the entry manager posts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "devices/application_view.h"
#include "devices/entry_manager.h"
#include "devices/memory_tree_view.h"
#include "devices/view_control.h"

namespace tolvek::testing {

class TShownViews {
public:
  explicit TShownViews(std::function<void()> runReady) : runReady_(std::move(runReady)) {}
  ~TShownViews() {
    for (auto& [view, entry] : shown_) HideEntryView(*view, *entry);
    entries_.reset();
  }
  TShownViews(const TShownViews&) = delete;
  TShownViews& operator=(const TShownViews&) = delete;

  // Shows the view of `item` of `model`'s tree; the entry manager is made on the first call.
  TApplicationView& Show(TModelManager& model, TModelItem& item) {
    if (!entries_) entries_ = std::make_unique<TEntryManager>(model, tree);
    runReady_();
    TEntryItem* entry = Find(tree.Root(), item);
    EXPECT_NE(entry, nullptr);
    return ShowEntry(*entry);
  }

  // Shows the view of an entry found before (again, after Hide).
  TApplicationView& ShowEntry(TEntryItem& entry) {
    TApplicationView* view = ShowEntryView(entry, &host, nullptr, &statusHost);
    EXPECT_NE(view, nullptr);
    shown_.emplace_back(view, &entry);
    return *view;
  }

  // Hides a view shown through this object; it is not hidden again at the end.
  void Hide(TApplicationView& view) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
      if (it->first != &view) continue;
      HideEntryView(view, *it->second);
      shown_.erase(it);
      return;
    }
    ADD_FAILURE() << "the view was not shown here";
  }

  // The entry whose view `view` is, or null.
  TEntryItem* EntryOf(const TApplicationView& view) const {
    for (const auto& [shownView, entry] : shown_)
      if (shownView == &view) return entry;
    return nullptr;
  }

  // The entry of `item` below `node`, expanding each node on the way as a user would.
  TEntryItem* Find(TTreeNode* node, TModelItem& item) {
    node->Expand();
    runReady_();
    for (int i = 0; i < node->Count(); ++i) {
      TTreeNode* child = node->Item(i);
      if (child->Data() && &child->Data()->Item() == &item) return child->Data();
      if (TEntryItem* found = Find(child, item)) return found;
    }
    return nullptr;
  }

  // The model item of the selected tree node, or null.
  TModelItem* SelectedItem() const {
    return tree.Selected() && tree.Selected()->Data() ? &tree.Selected()->Data()->Item() : nullptr;
  }

  TMemoryTreeView tree;
  TMemoryViewControl host, statusHost;

private:
  std::function<void()> runReady_;
  std::unique_ptr<TEntryManager> entries_;
  std::vector<std::pair<TApplicationView*, TEntryItem*>> shown_;
};

}  // namespace tolvek::testing
