// The core's tree view on a QTreeWidget: nodes mirror the widget's items, the widget's
// expand, collapse, edit and selection events are turned into the tree view's events (asking
// first, undoing what the handler refuses), and a selection the user makes is reported after a
// short pause, so that running through the tree with the keys does not show every node's view.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "devices/tree_view.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tolvek {

class TQtTreeView;

class TQtTreeNode : public TTreeNode {
public:
  TQtTreeNode(TQtTreeView& view, TQtTreeNode* parent, QTreeWidgetItem* item);

  TTreeNode* Parent() const override { return parent_; }
  int Count() const override { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const override;
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetImageIndex(int index) override;
  void SetSelectedIndex(int index) override;
  void SetHasChildren(bool hasChildren) override;
  bool Expanded() const override;
  void Expand() override;
  void Collapse() override;
  void DeleteChildren() override;

  QTreeWidgetItem* WidgetItem() const { return item_; }
  int ImageIndex() const { return imageIndex_; }

private:
  friend class TQtTreeView;
  void UpdateIcon();

  TQtTreeView& view_;
  TQtTreeNode* parent_;
  QTreeWidgetItem* item_;  // owned by the widget
  std::vector<std::unique_ptr<TQtTreeNode>> children_;
  int imageIndex_ = -1;
  int selectedIndex_ = -1;
};

class TQtTreeView : public QObject, public TTreeView {
  Q_OBJECT
public:
  // How long a selection the user made waits before it is reported.
  static constexpr int kSelectionDelayMs = 250;

  // Drives `tree` (not owned; it must outlive this object or be emptied by Clear first).
  explicit TQtTreeView(QTreeWidget* tree);
  ~TQtTreeView() override;

  void SetImages(const TImageList* images) override { images_ = images; }
  void Clear() override;
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text) override;
  TTreeNode* Root() const override;
  TTreeNode* Selected() const override { return selected_; }
  // Selects at once and reports the change at once (the core relies on that while it
  // synchronises); only the user's selections wait.
  void Select(TTreeNode* node) override;

  // Starts editing the selected node's caption in place, when OnEditing allows it.
  bool EditSelected();
  // Reports a selection the user made that is still waiting.
  void FlushSelection();
  bool SelectionPending() const { return reportTimer_.isActive(); }

  QTreeWidget* Widget() const { return tree_; }
  const TImageList* Images() const { return images_; }
  TQtTreeNode* NodeOf(QTreeWidgetItem* item) const;

private:
  friend class TQtTreeNode;

  // Qt signals caused by our own changes are not the user's.
  struct TQuiet {
    explicit TQuiet(TQtTreeView& view) : view_(view) { ++view_.quiet_; }
    ~TQuiet() { --view_.quiet_; }
    TQtTreeView& view_;
  };

  void UserSelected(QTreeWidgetItem* item);
  void UserExpanded(QTreeWidgetItem* item);
  void UserCollapsed(QTreeWidgetItem* item);
  void EditorClosed();
  void Report();
  // The selection is inside `node`'s subtree (the node itself only with `self`).
  bool SelectionWithin(const TQtTreeNode& node, bool self) const;
  void DropSelection();
  void ShowSelection();

  QTreeWidget* tree_;
  const TImageList* images_ = nullptr;
  std::vector<std::unique_ptr<TQtTreeNode>> top_;
  TTreeNode* selected_ = nullptr;
  TQtTreeNode* editing_ = nullptr;
  QTimer reportTimer_;
  int quiet_ = 0;
};

}  // namespace tolvek
