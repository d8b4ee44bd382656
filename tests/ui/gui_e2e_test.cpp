// The whole program with windows against the simulated drive, driven as a user drives it: log
// in through the dialog, select the device, start the drive's program, run a script from the
// menu, close the last window and see the program end without touching ViewConfig.ini; a
// script's message box waits for the user's click while the rest of the program runs. With
// TOLVEK_SCREENSHOT_DIR set it also saves pictures of the login dialog and the tree window.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "devices/model_item.h"
#include "kernel/task.h"
#include "ui/icons.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;
using testing::RunUntil;

void SaveScreenshot(QWidget* widget, const char* name) {
  const QByteArray dir = qgetenv("TOLVEK_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  EXPECT_TRUE(widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name)) << name;
}

class GuiEndToEnd : public testing::UiFixture {};

TEST_F(GuiEndToEnd, LoginStartRunAScriptAndEndWithTheLastWindow) {
  StartSimulator();
  WriteConfiguration("/Name 'Tolvek' /TolvekCaption 'Quarvo Tolvek - Test bench'");
  const std::string viewConfig = ReadFile("ViewConfig.ini");
  const auto stamp = fs::last_write_time(root_ / "ViewConfig.ini");
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RunUntil([&] { return window->isVisible(); }));
  EXPECT_EQ(window->windowTitle(), "Quarvo Tolvek - Test bench");
  window->activateWindow();

  // Enter on the root node asks for a login.
  QTreeWidget* tree = window->Tree();
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return host.LoginWindow() && host.LoginWindow()->isVisible(); }));
  TQtDeviceLoginDialog* login = host.LoginWindow();
  login->ProfileList()->setCurrentIndex(login->ProfileList()->findText("Online drive"));
  EXPECT_TRUE(login->PortList()->isEnabled());
  EXPECT_FALSE(login->TypeList()->isEnabled());
  login->CaptionEdit()->clear();
  QTest::keyClicks(login->CaptionEdit(), "Axis 1");
  SaveScreenshot(login, "screenshot-login.png");
  QPushButton* ok = login->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(login->isVisible());

  ASSERT_TRUE(RunUntil([&] {
    return form->DeviceManager().DeviceExists("BOX1") &&
           form->DeviceManager().GetDevice("BOX1").DeviceState() == dsStarted;
  }));
  EXPECT_EQ(form->DeviceManager().GetDevice("BOX1").GetDeviceVar("UserName"), "USER");

  // The user clicks the device node; the window follows after its short pause.
  TTreeNode* node = DeviceNode(*window, "Axis 1 on COM1");
  ASSERT_NE(node, nullptr);
  QTreeWidgetItem* item = static_cast<TQtTreeNode*>(node)->WidgetItem();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  ASSERT_TRUE(RunUntil([&] { return window->StatusClient().Connected(); }));
  ASSERT_TRUE(RunUntil([&] { return window->Action("Start")->isEnabled(); }));
  node->Expand();
  ASSERT_TRUE(RunUntil([&] { return static_cast<TQtTreeNode*>(node)->ImageIndex() == tiDeviceReady; }));
  QTest::qWait(100);
  SaveScreenshot(window, "screenshot-tree-window.png");

  window->Action("Start")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !window->Action("Start")->isEnabled(); }));

  // A script from the menu.
  const fs::path marker = root_ / "from_the_menu";
  WriteFile("scripts/menu.sct", "[B '" + marker.string() + "' createdir pop ]");
  window->Action("&Run Script")->trigger();
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) dialog = shown;
    return dialog != nullptr;
  }));
  dialog->selectFile(QString::fromStdString((root_ / "scripts/menu.sct").string()));
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(marker); }));

  // The last window closes: the program ends and leaves ViewConfig.ini as it was.
  window->close();
  ASSERT_TRUE(RunUntil([&] { return form->Closed(); }));
  EXPECT_TRUE(host.Ended());
  EXPECT_EQ(form->ExitStatus(), 0);
  EXPECT_EQ(ReadFile("ViewConfig.ini"), viewConfig);
  EXPECT_EQ(fs::last_write_time(root_ / "ViewConfig.ini"), stamp);
}

TEST_F(GuiEndToEnd, AScriptsMsgdlgWaitsForTheClickWhileOtherTasksRun) {
  WriteConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  // A task of the main scheduler that ticks every few milliseconds.
  int ticks = 0;
  TMxTask ticker;
  ticker.OnExecute = [&](TMxTask& task) {
    ++ticks;
    task.Sleep(5);
  };
  ticker.Start();

  // The script makes a directory named after the button it gets.
  const fs::path answer = root_ / "answer_";
  WriteFile("scripts/ask.sct", "[B 'Go on?' 'C' 'YNC' msgdlg '" + answer.string() + "' exch add createdir pop ]");
  form->RunScriptFile((root_ / "scripts/ask.sct").string(), false);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    for (QWidget* shown : ui.OpenBoxes())
      if (static_cast<QMessageBox*>(shown)->text() == "Go on?") box = static_cast<QMessageBox*>(shown);
    return box != nullptr;
  }));
  const int before = ticks;
  ASSERT_TRUE(RunUntil([&] { return ticks > before + 10; })) << "the scheduler stood still under the box";
  for (const char* letter : {"Y", "N", "C"})
    EXPECT_FALSE(fs::exists(answer.string() + letter)) << "the script went on without the answer";

  QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return fs::exists(answer.string() + "N"); }));
  EXPECT_FALSE(fs::exists(answer.string() + "Y"));
  ticker.Stop();
}

}  // namespace
}  // namespace tolvek
