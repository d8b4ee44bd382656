// The core's tree binding on a real tree widget: children are built when the user first
// expands a node, the root cannot be collapsed, a caption is edited in place only where the
// model allows it, the user's selection is reported after a pause, and a node that leaves the
// tree takes Qt's current item with it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "devices/entry_manager.h"
#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "kernel/scheduler.h"
#include "ui/devices/qt_tree_view.h"
#include "ui/platform/qt_main_loop.h"
#include "ui/platform/qt_user_interface.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

using testing::RunUntil;

// The fixture builds a model whose root is captioned Project, with Axis (which holds Parameters)
// and an editable Named under it, and binds that model to a real QTreeWidget through an entry
// manager.
class QtTreeView : public ::testing::Test, private testing::TQtApplicationFirst {
protected:
  QtTreeView() {
    // The user-interface port is installed before anything can show a box, and the destructor
    // clears it only after the entry manager is gone.
    SetUserInterface(&ui);
    model.Root().SetCaption("Project");
    {
      // TModelUpdate groups these changes into one batch; the wait for UpdateInProgress to clear
      // below is what lets the view see the finished batch.
      TModelUpdate update(model);
      axis.SetCaption("Axis");
      model.Root().AddChild(axis);
      params.SetCaption("Parameters");
      axis.AddChild(params);
      named.SetCaption("Named");
      // Only Named gets msEditable, so it is the one node on which the in-place caption editor may
      // open.
      named.SetState(msEditable, true);
      model.Root().AddChild(named);
    }
    EXPECT_TRUE(RunUntil([&] { return !model.UpdateInProgress(); }));
    // The entry manager is created only after the batch has settled, so it binds to the final
    // model; it is held in a unique_ptr so the destructor can drop it before the user interface is
    // cleared.
    entries = std::make_unique<TEntryManager>(model, view);
    // Each report is stored as a caption, or "-" for a null entry, so tests can compare plain
    // strings.
    entries->OnSelectionChanged = [this](TEntryItem* entry) { reported.push_back(entry ? entry->Item().Caption() : "-"); };
    tree.show();
    // Expanding the root builds only its first level, Axis and Named, which gives a count of 2;
    // Parameters is not built yet.
    view.Root()->Expand();
    EXPECT_EQ(view.Root()->Count(), 2);
  }
  ~QtTreeView() override {
    entries.reset();
    SetUserInterface(nullptr);
  }

  // Assumes the node came from this Qt view, and returns the widget item behind it.
  QTreeWidgetItem* ItemOf(TTreeNode* node) { return static_cast<TQtTreeNode*>(node)->WidgetItem(); }
  // Searches only children that have already been built, so it returns null for an unexpanded node
  // as well as for a caption that is not there.
  TTreeNode* Child(TTreeNode* node, const std::string& caption) {
    for (int i = 0; i < node->Count(); ++i)
      if (node->Item(i)->Text() == caption) return node->Item(i);
    return nullptr;
  }

  // Declaration order is construction order: the view takes &tree and the items come from model,
  // so both must be declared first; destruction runs in reverse.
  TQtMainLoop loop;
  TMxScheduler scheduler{&loop};
  TQtUserInterface ui;
  TModelManager model;
  TModelItem& axis = model.NewItem();
  TModelItem& params = model.NewItem();
  TModelItem& named = model.NewItem();
  QTreeWidget tree;
  TQtTreeView view{&tree};
  std::unique_ptr<TEntryManager> entries;
  std::vector<std::string> reported;
};

TEST_F(QtTreeView, ExpandingBuildsChildrenAndTheRootStaysOpen) {
  TTreeNode* axisNode = Child(view.Root(), "Axis");
  ASSERT_NE(axisNode, nullptr);
  EXPECT_EQ(axisNode->Count(), 0);
  // A node whose children are not built yet still shows an expand arrow, which is what lets the
  // user trigger the lazy build.
  EXPECT_EQ(ItemOf(axisNode)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  // Expanding through the widget, as a user would, is what builds the Parameters child.
  tree.expandItem(ItemOf(axisNode));
  ASSERT_EQ(axisNode->Count(), 1);
  EXPECT_EQ(ItemOf(axisNode)->child(0)->text(0), "Parameters");
  EXPECT_TRUE(entries->EntryAt(0).Expanded());

  // The collapse is undone, so the root stays expanded.
  tree.collapseItem(ItemOf(view.Root()));
  EXPECT_TRUE(ItemOf(view.Root())->isExpanded());
}

TEST_F(QtTreeView, CaptionsAreEditedOnlyWhereTheModelAllows) {
  view.Select(Child(view.Root(), "Axis"));
  // Axis lacks msEditable, so EditSelected refuses and no editor opens.
  EXPECT_FALSE(view.EditSelected());
  view.Select(Child(view.Root(), "Named"));
  ASSERT_TRUE(view.EditSelected());
  QLineEdit* editor = nullptr;
  // The line editor appears inside the viewport asynchronously, so the test polls for up to 2000
  // ms.
  ASSERT_TRUE(RunUntil([&] { return (editor = tree.viewport()->findChild<QLineEdit*>()) != nullptr; }, 2000));
  editor->setText("Renamed");
  QTest::keyClick(editor, Qt::Key_Return);
  // Pressing Return ends editing, and the test expects a message box with "end of editing" rather
  // than a rename.
  ASSERT_TRUE(RunUntil([&] { return !ui.OpenBoxes().isEmpty(); }, 2000));
  EXPECT_EQ(ui.OpenBoxes().constFirst()->findChild<QLabel*>("qt_msgbox_label")->text(), "end of editing");
  // The model keeps its caption, and so does the node.
  EXPECT_EQ(ItemOf(Child(view.Root(), "Named"))->text(0), "Named");
}

TEST_F(QtTreeView, TheUsersSelectionIsReportedAfterAPause) {
  reported.clear();
  // setCurrentItem acts like a user's click: the view's selection changes at once, but
  // OnSelectionChanged is only called later from the event loop.
  tree.setCurrentItem(ItemOf(Child(view.Root(), "Axis")));
  EXPECT_EQ(view.Selected(), Child(view.Root(), "Axis"));
  EXPECT_TRUE(reported.empty());
  ASSERT_TRUE(RunUntil([&] { return !reported.empty(); }, 2000));
  EXPECT_EQ(reported, std::vector<std::string>{"Axis"});
}

TEST_F(QtTreeView, ANodeThatLeavesTheTreeLeavesTheSelectionOnItsParent) {
  TTreeNode* axisNode = Child(view.Root(), "Axis");
  // Builds Parameters so that it can be selected.
  axisNode->Expand();
  view.Select(axisNode->Item(0));
  {
    TModelUpdate update(model);
    // Hiding Parameters inside an update removes its node once the batch has been processed.
    params.SetShown(false);
  }
  // The test waits for both the end of the batch and the removal; afterwards the selection, Qt's
  // current item and the last report all point to Axis.
  ASSERT_TRUE(RunUntil([&] { return !model.UpdateInProgress() && Child(view.Root(), "Axis")->Count() == 0; }));
  axisNode = Child(view.Root(), "Axis");
  EXPECT_EQ(view.Selected(), axisNode);
  EXPECT_EQ(tree.currentItem(), ItemOf(axisNode));
  EXPECT_EQ(reported.back(), "Axis");
}

}  // namespace
}  // namespace tolvek
