// The variable views on the offscreen platform against the simulated drive: the section list
// with its attributes, adding and deleting a user section; the monitor section's list read
// cyclically, its live rows changing about once a second; the property inspector's editable
// and read-only properties; the unit window converting a value; the test window's single
// requests with their status bytes; the section list opening a section's node, and the value
// editor lying over the selected row's value cell. With TOLVEK_SCREENSHOT set it also saves its picture there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

#include "../variables/variable_test_drive.h"
#include "devices/entry_manager.h"
#include "devices/memory_tree_view.h"
#include "devices/unit_manager.h"
#include "ui/debug/test_window.h"
#include "ui/debug/unit_window.h"
#include "ui/variables/var_app_view_form.h"
#include "ui/variables/var_dir_view_form.h"
#include "ui/variables/var_property_inspector.h"
#include "ui/variables/var_view_factory.h"
#include "../support/offscreen_application.h"
#include "../support/shown_views.h"

namespace tolvek::testing {
namespace {

QApplication& Application() { return OffscreenApplication("test_ui_variables"); }

using TRows = std::vector<std::vector<std::string>>;

class VarViews : public VariableEndToEnd {
protected:
  VarViews() { Application(); }

  // Shows the view of the tree item `item` the way the tree window does.
  TApplicationView& Show(TModelItem& item) { return shown.Show(devices->TreeModel(), item); }

  // Runs the main scheduler and Qt's events (the cyclic read's timer is Qt's) until `condition`.
  bool RunWithQt(const std::function<bool()>& condition) {
    return RunUntil([&] {
      QApplication::processEvents();
      return condition();
    });
  }

  std::string ValueOf(TVarAppViewForm& form, const std::string& name) {
    for (const auto& row : form.ShownRows())
      if (row[0] == name) return row[1];
    return "?";
  }

  TVarListViewFactory listViews;
  TVarDirViewFactory sectionViews;
  TShownViews shown{[this] { RunReady(); }};
};

TEST_F(VarViews, SectionsListCyclicReadAndProperties) {
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  ASSERT_EQ(service.TreeItem()->ViewFactory(), &sectionViews);

  auto& sections = dynamic_cast<TVarDirViewForm&>(Show(*service.TreeItem()));
  EXPECT_EQ(sections.ShownRows(), (TRows{{"I/O", "SP"}, {"Monitor", "SP"}, {"Curves", "SP"}}));
  sections.SelectRow(1);
  EXPECT_FALSE(sections.DeleteEnabled()) << "a system section cannot be deleted";
  sections.AddSectionNamed("Mine");
  ASSERT_TRUE(RunUntil([&] { return sections.ShownRows().size() == 4; }));
  EXPECT_EQ(sections.ShownRows().back(), (std::vector<std::string>{"Mine", ""}));
  sections.SelectRow(3);
  EXPECT_TRUE(sections.DeleteEnabled());
  sections.DeleteSection();
  ASSERT_TRUE(RunUntil([&] { return sections.ShownRows().size() == 3 && !service.FindDir("Mine"); }));

  // The monitor list, read cyclically: a read roughly once a second, live rows moving.
  TDirItem& monitor = *service.FindDir("Monitor");
  auto& list = dynamic_cast<TVarAppViewForm&>(Show(*monitor.TreeNode()));
  ASSERT_EQ(list.ShownRows().size(), 16u);
  EXPECT_EQ(list.ShownRows()[0][0], "Actual position");
  EXPECT_EQ(ValueOf(list, "Actual position"), "") << "nothing read yet";
  const uint64_t before = service.TransferCount();
  list.SetCyclic(true);
  ASSERT_TRUE(RunWithQt([&] { return ValueOf(list, "Actual position") != ""; }));
  const std::string first = ValueOf(list, "Actual position");
  const auto start = std::chrono::steady_clock::now();
  RunWithQt([&] { return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(3300); });
  list.SetCyclic(false);
  const uint64_t reads = service.TransferCount() - before;
  EXPECT_GE(reads, 3u) << "about one read a second";
  EXPECT_LE(reads, 5u) << "not more than about one a second";
  EXPECT_NE(ValueOf(list, "Actual position"), first);

  // A user variable's properties are editable; a tree variable's descriptive ones are not.
  list.SelectRow(0);
  list.NewVariable("UInt16");
  ASSERT_TRUE(RunUntil([&] { return list.ShownRows().size() == 17; }));
  ASSERT_NE(list.SelectedVar(), nullptr);
  EXPECT_EQ(list.SelectedVar()->Name(), "UserVar");
  EXPECT_EQ(list.SelectedRow(), 1) << "made after the selected row";
  list.ShowProperties();
  TVarPropertyInspector& inspector = *list.Inspector();
  EXPECT_LE(inspector.Table()->rowCount(), 10);
  EXPECT_EQ(inspector.windowTitle().toStdString(), "UInt16 Variable");
  EXPECT_TRUE(inspector.SetValue(1, "1000"));
  EXPECT_EQ(list.SelectedVar()->AddressText(), "1000");
  list.CopySelected();
  ASSERT_TRUE(RunUntil([&] { return list.ShownRows().size() == 18; }));
  EXPECT_EQ(list.SelectedVar()->Name(), "UserVar(1)");
  EXPECT_EQ(list.SelectedVar()->AddressText(), "1002");
  list.SelectRow(0);
  list.ShowProperties();
  EXPECT_FALSE(inspector.SetValue(0, "Renamed")) << "the caption of a tree variable is read-only";
  EXPECT_EQ(monitor.GetVarItem(0).Name(), "Actual position");
  EXPECT_TRUE(ui.Boxes.empty()) << ::testing::PrintToString(ui.Boxes);
}

TEST_F(VarViews, UnitWindowConvertsAndTestWindowSendsSingleRequests) {
  TUnitManager units;
  units.LoadUnits("file://" + std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path().string() +
                  "/install/Archives/UnitService/Units.stx");
  TDevice& device = Connect();
  TUnitWindow unitWindow(&units, devices.get());
  unitWindow.SetBaseUnit("Position");
  unitWindow.SetInput("25.4", "mm");
  const auto rows = unitWindow.Conversions();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"m", "0.0254"}));
  EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"in", "1"}));
  unitWindow.SetInput("x", "mm");
  EXPECT_EQ(unitWindow.Conversions()[0].second, "") << "no number, no conversion";
  EXPECT_NE(unitWindow.DeviceUnitsText().find("Drive1"), std::string::npos);
  // TOLVEK_SCREENSHOT names the directory for the user guide's pictures of both windows.
  const char* pictures = std::getenv("TOLVEK_SCREENSHOT");
  if (pictures) {
    unitWindow.SetInput("25.4", "mm");
    unitWindow.resize(560, 420);
    unitWindow.show();
    QApplication::processEvents();
    EXPECT_TRUE(unitWindow.grab().save(QString::fromStdString(std::string(pictures) + "/screenshot-unit-window.png")));
  }

  TTestWindow testWindow(talkClient, *devices);
  testWindow.Send("Drive1", "Write Memory", "1000", "BEEF");
  testWindow.Send("Drive1", "Read Memory", "1000", "0");
  testWindow.Send("Drive1", "Read Memory", "FFFFFFF0", "0");
  ASSERT_TRUE(RunUntil([&] { return testWindow.LogLines().size() == 3; }));
  const auto lines = testWindow.LogLines();
  EXPECT_EQ(lines[1], "Read Memory $001000: status $00 value $BEEF");
  EXPECT_EQ(lines[2].find("Read Memory $FFFFFFF0: status $00"), std::string::npos) << "a refused address has its status";
  if (pictures) {
    testWindow.resize(560, 320);
    testWindow.show();
    QApplication::processEvents();
    EXPECT_TRUE(testWindow.grab().save(QString::fromStdString(std::string(pictures) + "/screenshot-test-window.png")));
  }
  (void)device;
}

// Enter and a double click select the section's own node in the tree, for system sections and
// for user sections made and deleted while the list is shown.
TEST_F(VarViews, SelectOpensTheSectionsNode) {
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  auto& sections = dynamic_cast<TVarDirViewForm&>(Show(*service.TreeItem()));
  sections.AddSectionNamed("First");
  sections.AddSectionNamed("Second");
  ASSERT_TRUE(RunUntil([&] { return sections.ShownRows().size() == 5; }));
  sections.SelectRow(3);
  sections.DeleteSection();
  ASSERT_TRUE(RunUntil([&] { return sections.ShownRows().size() == 4 && !service.FindDir("First"); }));
  ASSERT_EQ(sections.ShownRows()[3][0], "Second");

  struct TCase {
    const char* what;
    int row;
    std::function<void(QTreeWidget&, int)> gesture;
    const char* section;
  };
  const TCase cases[] = {
      {"Enter on a system section", 1,
       [](QTreeWidget& list, int) { QTest::keyClick(&list, Qt::Key_Return); }, "Monitor"},
      {"double click on a user section", 3,
       [](QTreeWidget& list, int row) { emit list.itemDoubleClicked(list.topLevelItem(row), 0); }, "Second"},
  };
  for (const TCase& c : cases) {
    // The tree catches up with the model's changes first, as between two of the user's clicks.
    RunReady();
    shown.tree.Select(nullptr);
    sections.SelectRow(c.row);
    c.gesture(*sections.List(), c.row);
    ASSERT_NE(shown.SelectedItem(), nullptr) << c.what;
    EXPECT_EQ(shown.SelectedItem(), service.FindDir(c.section)->TreeNode()) << c.what;
    EXPECT_EQ(shown.tree.Selected()->Text(), c.section) << c.what;
  }
  EXPECT_FALSE(sections.OpenSection(7)) << "no row, nothing to open";
}

// The editor sits in the list over the value cell of the selected row, follows it when the list
// scrolls, and is out of sight without a selection.
TEST_F(VarViews, ValueEditorLiesOverTheSelectedValueCell) {
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  auto& list = dynamic_cast<TVarAppViewForm&>(Show(*service.FindDir("Monitor")->TreeNode()));
  QWidget* panel = list.PanelWidget();
  panel->resize(700, 160);
  panel->show();
  QApplication::processEvents();
  QTreeWidget& table = *list.List();
  QLineEdit& editor = *list.Editor();
  ASSERT_EQ(editor.parentWidget(), table.viewport());

  EXPECT_FALSE(editor.isVisible()) << "no row selected";
  auto cellOf = [&](int row) {
    const QRect rect = table.visualItemRect(table.topLevelItem(row));
    return QRect(table.header()->sectionViewportPosition(1), rect.top(), table.columnWidth(1), rect.height());
  };
  for (int row : {0, 2, 15}) {
    list.SelectRow(row);
    QApplication::processEvents();
    EXPECT_TRUE(editor.isVisible()) << "row " << row;
    EXPECT_EQ(editor.geometry(), cellOf(row)) << "row " << row;
  }
  table.verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  EXPECT_EQ(editor.geometry(), cellOf(15)) << "scrolled away with its row";
  table.setColumnWidth(0, 260);
  QApplication::processEvents();
  EXPECT_EQ(editor.geometry(), cellOf(15)) << "moved with the value column";
  panel->hide();
}

// TOLVEK_SCREENSHOT names the directory to save the picture in.
TEST_F(VarViews, PictureOfTheMonitorSection) {
  const char* dir = std::getenv("TOLVEK_SCREENSHOT");
  if (!dir) GTEST_SKIP() << "TOLVEK_SCREENSHOT is not set";
  TDevice& device = Connect();
  TVariableService& service = Variables(device);
  auto& sections = dynamic_cast<TVarDirViewForm&>(Show(*service.TreeItem()));
  auto& list = dynamic_cast<TVarAppViewForm&>(Show(*service.FindDir("Monitor")->TreeNode()));
  list.ShowDetails(true);
  ASSERT_TRUE(list.RequestJob(TVarAppViewForm::jbReadAll));
  ASSERT_TRUE(RunUntil([&] { return ValueOf(list, "Actual position") != ""; }));
  list.SelectRow(0);
  QWidget frame;
  frame.setWindowTitle(QStringLiteral("Variables"));
  auto* layout = new QHBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(&frame);
  QWidget* left = sections.PanelWidget();
  QWidget* right = list.PanelWidget();
  QWidget* leftParent = left->parentWidget();
  QWidget* rightParent = right->parentWidget();
  splitter->addWidget(left);
  splitter->addWidget(right);
  layout->addWidget(splitter);
  left->show();
  right->show();
  splitter->setSizes({220, 720});
  frame.resize(940, 460);
  frame.show();
  QApplication::processEvents();
  EXPECT_TRUE(frame.grab().save(QString::fromStdString(std::string(dir) + "/screenshot-variables.png")));
  left->setParent(leftParent);
  right->setParent(rightParent);
}

}  // namespace
}  // namespace tolvek::testing
