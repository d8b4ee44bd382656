// The device tree window with the program's main window behind it: the drive actions and the
// device's icon follow the selected device's status service; the tree hides and comes back at
// its place; the quick re-run of a script; the main window's lists in the window's menus; the
// unit-system items; saving and opening a configuration with the user's choice of data.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTreeWidget>
#include <filesystem>

#include "devices/configuration_file.h"
#include "devices/data_interface.h"
#include "devices/entry_manager.h"
#include "devices/model_item.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/unit_manager.h"
#include "ui/icons.h"
#include "ui/platform/qt_list_dialog.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;
using testing::RunUntil;

// The file dialog a window opened without blocking, if one shows.
QFileDialog* VisibleFileDialog() {
  // Scans the top-level widgets and returns the first visible QFileDialog, or null.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// Polls for up to 5000 ms and returns null if no file dialog shows.
QFileDialog* OpenFileDialog() {
  RunUntil([] { return VisibleFileDialog() != nullptr; }, 5000);
  return VisibleFileDialog();
}

// UiFixture supplies the program host, the simulator, files under root_ and the login helpers.
class TreeAppForm : public testing::UiFixture {
protected:
  // UpdateActions refreshes the enabled states first, so the result matches the current selection
  // and status without waiting for the window to refresh them itself.
  bool Enabled(TTreeAppForm& window, const char* name) {
    window.UpdateActions();
    return window.Action(name)->isEnabled();
  }
  // Gives the menu's action texts in order, with their ampersands included.
  std::vector<std::string> MenuTexts(QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
    return texts;
  }
};

TEST_F(TreeAppForm, DriveActionsAndTheDeviceIconFollowTheStatusService) {
  StartSimulator();
  WriteConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  // Drive actions need a ready drive; device actions need a selected, logged-in device.
  const char* driveActions[] = {"Start", "Stop", "&Reset", "&Download..."};
  const char* deviceActions[] = {"Lo&gout", "Open...", "&Open project...", "&Save...", "&Save"};
  // Nothing is selected before the login, so every action is disabled.
  for (const char* name : driveActions) EXPECT_FALSE(Enabled(*window, name)) << name;
  for (const char* name : deviceActions) EXPECT_FALSE(Enabled(*window, name)) << name;

  // The login opens the login window, PressLoginOk accepts it, and BOX1 must then exist and reach
  // dsStarted.
  window->Action("&Login...")->trigger();
  ASSERT_TRUE(RunUntil([&] { return host.LoginWindow() && host.LoginWindow()->isVisible(); }));
  PressLoginOk();
  ASSERT_TRUE(RunUntil([&] {
    return form->DeviceManager().DeviceExists("BOX1") &&
           form->DeviceManager().GetDevice("BOX1").DeviceState() == dsStarted;
  }));
  TDevice& device = form->DeviceManager().GetDevice("BOX1");
  // The node's caption joins the device name and its port, COM1.
  TTreeNode* node = DeviceNode(*window, "BOX1 on COM1");
  ASSERT_NE(node, nullptr);
  window->TreeView().Select(node);
  // Selecting a device node connects the window's status client to that device.
  ASSERT_TRUE(window->StatusClient().Connected());

  // Ready, no program running.
  ASSERT_TRUE(RunUntil([&] { return window->Action("Start")->isEnabled(); }));
  for (const char* name : driveActions) EXPECT_TRUE(Enabled(*window, name)) << name;
  for (const char* name : deviceActions) EXPECT_TRUE(Enabled(*window, name)) << name;
  // The device's tree item changes at once; the Qt node follows asynchronously, hence the wait.
  EXPECT_EQ(device.TreeItem().ImageIndex(), tiDeviceReady);
  ASSERT_TRUE(RunUntil([&] { return static_cast<TQtTreeNode*>(node)->ImageIndex() == tiDeviceReady; }));

  // The set-up asks for a firmware file and hands it to the status service.
  auto& status = dynamic_cast<TStatusService&>(device.GetService("StatusService"));
  // The content does not matter here; the file only has to exist so that it can be selected.
  WriteFile("fw.h86", ":00000001FF\n");
  window->Action("&Download...")->trigger();
  QFileDialog* dialog = OpenFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(), QStringList({"H86 file (*.h86)", "HX2 file (*.hx2)", "GR2 file (*.gr2)"}));
  EXPECT_EQ(dialog->defaultSuffix(), "h86");
  dialog->selectFile(QString::fromStdString((root_ / "fw.h86").string()));
  static_cast<QDialog*>(dialog)->accept();
  // Accepting the dialog raises the set-up request at once; the flag clears once the status
  // service has handled it.
  EXPECT_TRUE(status.SetupRequested());
  ASSERT_TRUE(RunUntil([&] { return !status.SetupRequested(); }));

  window->Action("Open...")->trigger();
  dialog = OpenFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(), QStringList({"Quarvo Configuration (*.qvc)", "All files (*.*)"}));
  static_cast<QDialog*>(dialog)->reject();
  // Waits for the rejected dialog to go, so the next OpenFileDialog finds a new one.
  ASSERT_TRUE(RunUntil([&] { return VisibleFileDialog() == nullptr; }, 5000));

  // Running: everything but Start.
  window->Action("Start")->trigger();
  // Start disables itself while the program runs, and Stop, Reset and Download stay enabled.
  ASSERT_TRUE(RunUntil([&] { return !window->Action("Start")->isEnabled(); }));
  for (const char* name : {"Stop", "&Reset", "&Download..."}) EXPECT_TRUE(Enabled(*window, name)) << name;
  window->Action("Stop")->trigger();
  ASSERT_TRUE(RunUntil([&] { return window->Action("Start")->isEnabled(); }));

  // The root belongs to no device: the client lets go.
  window->TreeView().Select(window->TreeView().Root());
  // Selecting the root disconnects the status client and disables every device and drive action.
  EXPECT_FALSE(window->StatusClient().Connected());
  for (const char* name : driveActions) EXPECT_FALSE(Enabled(*window, name)) << name;
  for (const char* name : deviceActions) EXPECT_FALSE(Enabled(*window, name)) << name;

  // A drive that stops answering is not ready: no drive action, the other icon.
  node = DeviceNode(*window, "BOX1 on COM1");
  window->TreeView().Select(node);
  ASSERT_TRUE(RunUntil([&] { return window->Action("Stop")->isEnabled(); }));
  // With the simulator stopped, the status service can only mark the drive not ready after it
  // stops answering, hence the 60 s wait.
  sim->Stop();
  ASSERT_TRUE(RunUntil([&] { return !window->Action("Stop")->isEnabled(); }, 60000));
  for (const char* name : driveActions) EXPECT_FALSE(Enabled(*window, name)) << name;
  EXPECT_EQ(device.TreeItem().ImageIndex(), tiDeviceNotReady);

  // Logging out stops the services and takes the device off the tree.
  EXPECT_TRUE(Enabled(*window, "Lo&gout"));
  window->Action("Lo&gout")->trigger();
  // Logging out removes the device, which empties the tree and leaves the selection on the root.
  ASSERT_TRUE(RunUntil([&] { return !form->DeviceManager().DeviceExists("BOX1"); }, 60000));
  ASSERT_TRUE(RunUntil([&] { return window->TreeView().Root()->Count() == 0; }));
  EXPECT_EQ(window->TreeView().Selected(), window->TreeView().Root());
  EXPECT_FALSE(window->StatusClient().Connected());
  EXPECT_FALSE(Enabled(*window, "Lo&gout"));
}

// A kind of data with one item that keeps a number: saving writes it, loading counts the
// items written back.
class TNumberData : public TDataInterface {
public:
  TNumberData(const std::string& name, const std::string& type) : TDataInterface(name), type_(type) {}
  // One type and one item, both named from type_.
  int TypeCount() override { return 1; }
  std::string TypeName(int) override { return type_; }
  int ItemCount() override { return 1; }
  // Each item takes the type name, which the saved file then records as the item's type.
  void InitItem(int, TDataItem& item) override { item.SetType(type_); }
  void ExecuteOperation(TDataOperation& operation) override {
    // doRead supplies Value 7 for saving, and doWrite counts an item loaded back.
    if (operation.Code == doRead) operation.Item->Data().SetInt64WithName("Value", 7);
    if (operation.Code == doWrite) ++Loaded;
  }
  int Loaded = 0;

private:
  std::string type_;
};

TEST_F(TreeAppForm, SaveAndOpenLetTheUserChooseTheDataOrCancel) {
  StartSimulator();
  WriteConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  window->Action("&Login...")->trigger();
  ASSERT_TRUE(RunUntil([&] { return host.LoginWindow() && host.LoginWindow()->isVisible(); }));
  PressLoginOk();
  ASSERT_TRUE(RunUntil([&] {
    return form->DeviceManager().DeviceExists("BOX1") &&
           form->DeviceManager().GetDevice("BOX1").DeviceState() == dsStarted;
  }));
  TTreeNode* node = DeviceNode(*window, "BOX1 on COM1");
  ASSERT_NE(node, nullptr);
  window->TreeView().Select(node);
  ASSERT_TRUE(RunUntil([&] { return Enabled(*window, "&Save..."); }));
  auto& modules =
      dynamic_cast<TModuleService&>(form->DeviceManager().GetDevice("BOX1").GetService("ModuleService"));
  TNumberData axes("Axes", "AxisData");
  TNumberData curves("Curves", "CurveData");
  modules.RegisterDataInterface(axes);
  modules.RegisterDataInterface(curves);
  // Declared after axes and curves, so it is destroyed before them and unregisters both on every
  // exit, including a failed ASSERT.
  struct TUnregister {
    TModuleService& modules;
    TDataInterface& a;
    TDataInterface& b;
    ~TUnregister() {
      modules.UnregisterDataInterface(a);
      modules.UnregisterDataInterface(b);
    }
  } unregister{modules, axes, curves};
  const std::string file = (root_ / "drive.qvc").string();
  // An ASSERT inside this void lambda returns only from the lambda, not from the test.
  auto chooseFile = [&](const char* action) {
    window->Action(action)->trigger();
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(file));
    static_cast<QDialog*>(dialog)->accept();
  };
  auto checkDialog = [&] {
    TQtListDialog* found = nullptr;
    RunUntil([&] {
      for (QDialog* dialog : ui.OpenDialogs())
        if (auto* list = qobject_cast<TQtListDialog*>(dialog)) found = list;
      return found != nullptr;
    }, 5000);
    return found;
  };
  // Uses a real mouse click on the button from the dialog's button box.
  auto press = [](QDialog* dialog, QDialogButtonBox::StandardButton button) {
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(button), Qt::LeftButton);
  };
  // Saving and loading run as a module-service operation; opNone means it has finished.
  auto runEnds = [&] { return RunUntil([&] { return modules.Operation() == TModuleService::opNone; }); };
  // Reads the item types back from the written file.
  auto savedTypes = [&] {
    std::vector<std::string> types;
    for (const auto& item : ReadConfiguration(file)) types.push_back(ItemType(*item));
    return types;
  };

  // The user unticks the curves: the file holds the axes only.
  chooseFile("&Save...");
  TQtListDialog* check = checkDialog();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->windowTitle(), "Select the data to be saved.");
  EXPECT_EQ(check->AllItem()->text(0), "Save All");
  EXPECT_EQ(check->Row(1)->text(0), "Curves");
  // Row 1 is Curves; unticking it leaves only the axes to save.
  check->Row(1)->setCheckState(0, Qt::Unchecked);
  press(check, QDialogButtonBox::Ok);
  ASSERT_TRUE(RunUntil([&] { return fs::exists(file); }));
  ASSERT_TRUE(runEnds());
  EXPECT_EQ(savedTypes(), std::vector<std::string>{"AxisData"});

  // Saving over it: the user agrees to replace the file, then cancels the choice of data.
  const std::string saved = ReadFile("drive.qvc");
  chooseFile("&Save...");
  QMessageBox* replace = nullptr;
  // Saving over an existing file first asks to replace it, before the data choice.
  ASSERT_TRUE(RunUntil([&] {
    for (QWidget* box : ui.OpenBoxes())
      if (static_cast<QMessageBox*>(box)->text().contains("already exists")) replace = static_cast<QMessageBox*>(box);
    return replace != nullptr;
  }));
  QTest::mouseClick(replace->button(QMessageBox::Yes), Qt::LeftButton);
  check = checkDialog();
  ASSERT_NE(check, nullptr);
  press(check, QDialogButtonBox::Cancel);
  ASSERT_TRUE(runEnds());
  // Agreeing to replace the file and then cancelling the data choice leaves the file byte for byte
  // unchanged.
  EXPECT_EQ(ReadFile("drive.qvc"), saved);

  // Opening it: Cancel loads nothing, OK loads what is ticked.
  chooseFile("Open...");
  check = checkDialog();
  ASSERT_NE(check, nullptr);
  // Opening uses the same list dialog, with import captions.
  EXPECT_EQ(check->windowTitle(), "Select the data to be imported.");
  EXPECT_EQ(check->AllItem()->text(0), "Import All");
  press(check, QDialogButtonBox::Cancel);
  ASSERT_TRUE(runEnds());
  EXPECT_EQ(axes.Loaded, 0);
  chooseFile("Open...");
  check = checkDialog();
  ASSERT_NE(check, nullptr);
  // Every row starts ticked, so OK loads all that the file holds.
  press(check, QDialogButtonBox::Ok);
  ASSERT_TRUE(RunUntil([&] { return axes.Loaded == 1; }));
  ASSERT_TRUE(runEnds());
  // The file holds only AxisData after the first save, so axes load one item and curves none.
  EXPECT_EQ(curves.Loaded, 0);
}

TEST_F(TreeAppForm, HideTreeTwiceRestoresTheTreeWithTheSplitterAtItsEdge) {
  WriteConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RunUntil([&] { return window->isVisible(); }));
  QSplitter* splitter = window->Splitter();
  QWidget* tree = window->Tree();
  // The tree's width is remembered so the restore can be checked against it.
  const int width = tree->width();
  ASSERT_GT(width, 0);
  QAction* hide = window->Action("Hide Tree");

  hide->trigger();
  EXPECT_FALSE(tree->isVisible());
  // The handle next to the tree hides too, and the view panel's container takes the splitter's
  // full width.
  EXPECT_TRUE(RunUntil([&] { return !splitter->handle(1)->isVisible(); }, 2000));
  EXPECT_EQ(window->ViewPanel()->parentWidget()->width(), splitter->width());
  // The tooltip names what the action will do next.
  EXPECT_EQ(hide->toolTip(), "Show Tree");

  hide->trigger();
  ASSERT_TRUE(RunUntil([&] { return tree->isVisible(); }));
  // Lets the layout settle before the geometry is checked.
  QTest::qWait(50);
  EXPECT_TRUE(splitter->handle(1)->isVisible());
  EXPECT_EQ(tree->width(), width);
  // A QRect's right() is left plus width minus one, so the handle starts on the pixel just after
  // the tree.
  EXPECT_EQ(splitter->handle(1)->geometry().left(), tree->geometry().right() + 1);
  EXPECT_EQ(hide->toolTip(), "Hide Tree");
}

TEST_F(TreeAppForm, ShiftRunScriptRunsTheLastScriptAgainAndNothingBeforeTheFirst) {
  WriteConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  const fs::path marker = root_ / "script_ran";
  // The script creates the marker directory, whose existence proves that the script ran.
  WriteFile("scripts/mark.sct", "[B '" + marker.string() + "' createdir pop ]");

  // Shift with no earlier script asks for nothing, runs nothing and leaves LastScript empty.
  window->RunScript(Qt::ShiftModifier);
  QTest::qWait(300);
  EXPECT_EQ(VisibleFileDialog(), nullptr) << "Shift asks for nothing";
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(window->LastScript().empty());

  // Without Shift, the window asks for a script file.
  window->RunScript(Qt::NoModifier);
  QFileDialog* dialog = OpenFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"Script (*.sct)"});
  dialog->selectFile(QString::fromStdString((root_ / "scripts/mark.sct").string()));
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(marker); }));
  EXPECT_EQ(window->LastScript(), (root_ / "scripts/mark.sct").string());

  fs::remove(marker);
  // With a script remembered, Shift runs it again without asking.
  window->RunScript(Qt::ShiftModifier);
  ASSERT_TRUE(RunUntil([&] { return fs::exists(marker); }));
}

TEST_F(TreeAppForm, MenusListTheMainWindowsViewsWhileTheWindowIsActive) {
  WriteConfiguration();
  Start();
  TTreeAppForm* first = TreeWindow();
  ASSERT_NE(first, nullptr);
  // This action opens a second tree window, so the view list holds two.
  first->Action("Tol&vek")->trigger();
  TTreeAppForm* second = TreeWindow(1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(form->ViewList().size(), 2u);

  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first));
  // The Window menu numbers each window with &1 and &2; both carry the same caption.
  const std::vector<std::string> numbered = {"&1 Quarvo Tolvek - V 3.0", "&2 Quarvo Tolvek - V 3.0"};
  EXPECT_EQ(MenuTexts(first->WindowMenu()), numbered);
  // The View menu holds as many actions as the debug menu list has entries.
  EXPECT_EQ(first->ViewMenu()->actions().size(), form->DebugMenuList().Count());

  second->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  // Only the active window's Window menu holds the list; the other one is emptied.
  EXPECT_TRUE(first->WindowMenu()->actions().isEmpty());
  EXPECT_EQ(MenuTexts(second->WindowMenu()), numbered);

  // The list follows the views while shown; the program goes on while a view is open.
  first->close();
  // Closing the first window shrinks the list to one entry, and the program does not close while
  // another view is open.
  ASSERT_TRUE(RunUntil([&] { return second->WindowMenu()->actions().size() == 1; }));
  QTest::qWait(100);
  EXPECT_FALSE(form->Closed());
}

TEST_F(TreeAppForm, UnitSystemItemsFollowTheUnitManager) {
  WriteConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  // Joins the names of the checked unit items into one string, so "" means none is checked.
  auto checked = [&] {
    std::string names;
    for (const char* name : {"M&etric", "SI", "English"})
      if (window->Action(name)->isChecked()) names += name;
    return names;
  };
  ASSERT_TRUE(RunUntil([&] { return window->isVisible(); }));
  // Metric is the initial system.
  EXPECT_EQ(checked(), "M&etric");
  window->Action("English")->trigger();
  EXPECT_EQ(form->UnitManager().UnitSystem(), usEnglish);
  EXPECT_EQ(checked(), "English");
  window->Action("SI")->trigger();
  EXPECT_EQ(form->UnitManager().UnitSystem(), usSI);
  EXPECT_EQ(checked(), "SI");
  // The unit system is set through the manager directly; no item matches usImperial, so after the
  // refresh none is checked.
  form->UnitManager().SetUnitSystem(usImperial);
  window->UpdateActions();
  EXPECT_EQ(checked(), "");
}

}  // namespace
}  // namespace tolvek
