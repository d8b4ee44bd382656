// The tree window's "Download..." against the simulated drive on Qt's offscreen platform, as a
// user does it: log in, select the device, choose the firmware file in the dialog; the status
// service runs the installation's download script, whose progress window shows the download and
// stays on the screen afterwards. Closing that window while the flash is written aborts the
// download and leaves the drive's program stopped. With TOLVEK_SCREENSHOT_DIR set it saves a
// picture of the progress window after a download.
#ifdef TOLVEK_LOADER_E2E_WITH_WINDOWS

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "../ui/ui_fixture.h"
#include "devices/status_service.h"
#include "scripthost/log_memo_window.h"
#include "ui/scripthost/qt_log_memo_window.h"

namespace tolvek {
namespace {

using testing::RunUntil;

constexpr int kDownloadBound = 120000;

class DownloadFromTheTreeWindow : public testing::UiFixture {
protected:
  DownloadFromTheTreeWindow() { SetLogMemoWindowFactory(NewQtLogMemoWindow); }
  ~DownloadFromTheTreeWindow() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* memo = qobject_cast<TLogMemoForm*>(widget)) memo->close();
    SetLogMemoWindowFactory(nullptr);
  }

  // Logs the drive in through the login dialog and selects its node, so that the window's
  // drive actions follow its status service.
  TTreeAppForm* LoggedIn() {
    WriteConfiguration();
    Start();
    TTreeAppForm* window = TreeWindow();
    if (!window || !RunUntil([&] { return window->isVisible(); })) return nullptr;
    QTreeWidget* tree = window->Tree();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    if (!RunUntil([&] { return host.LoginWindow() && host.LoginWindow()->isVisible(); })) return nullptr;
    TQtDeviceLoginDialog* login = host.LoginWindow();
    login->ProfileList()->setCurrentIndex(login->ProfileList()->findText("Online drive"));
    login->CaptionEdit()->clear();
    QTest::keyClicks(login->CaptionEdit(), "Axis 1");
    QTest::mouseClick(login->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    if (!RunUntil([&] {
          return form->DeviceManager().DeviceExists("BOX1") &&
                 form->DeviceManager().GetDevice("BOX1").DeviceState() == dsStarted;
        }))
      return nullptr;
    TTreeNode* node = DeviceNode(*window, "Axis 1 on COM1");
    if (!node) return nullptr;
    QTreeWidgetItem* item = static_cast<TQtTreeNode*>(node)->WidgetItem();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    if (!RunUntil([&] { return window->Action("&Download...")->isEnabled(); })) return nullptr;
    return window;
  }

  TStatusService& Status() {
    return dynamic_cast<TStatusService&>(form->DeviceManager().GetDevice("BOX1").GetService("StatusService"));
  }

  // "Download..." and the file chosen in its dialog.
  void Download(TTreeAppForm& window, const std::string& file) {
    window.Action("&Download...")->trigger();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) dialog = shown;
      return dialog != nullptr;
    }));
    dialog->selectFile(QString::fromStdString(file));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(RunUntil([&] { return Status().SetupRequested(); }));
  }

  // The download's progress window, once it shows.
  TLogMemoForm* ProgressWindow() {
    TLogMemoForm* found = nullptr;
    RunUntil([&] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* memo = qobject_cast<TLogMemoForm*>(widget); memo && memo->isVisible()) found = memo;
      return found != nullptr;
    });
    return found;
  }

  static std::string Text(TLogMemoForm& memo) { return memo.Plain()->toPlainText().toStdString(); }
};

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

const std::string kFirmware = std::string(TOLVEK_BIN_DIR) + "/Firmware/QVFIRMWARE_V3S2.h86";

TEST_F(DownloadFromTheTreeWindow, WritesVerifiesAndStartsTheFirmwareAndTheLogStaysOnTheScreen) {
  StartSimulator();
  TTreeAppForm* window = LoggedIn();
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(Status().IsProgramRunning());
  Download(*window, kFirmware);
  TLogMemoForm* memo = ProgressWindow();
  ASSERT_NE(memo, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !Status().SetupRequested(); }, kDownloadBound)) << Text(*memo);

  const std::string text = Text(*memo);
  for (const char* line : {"the file is sound", "sector 0x800000 erased", "written 100%", "verified 100%",
                           "read back and verified in ", "program started at 0x801000"})
    EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "file successfully loaded.");
  EXPECT_TRUE(memo->isVisible()) << "the log stays until the user closes it";
  EXPECT_EQ(memo->windowTitle(), "Firmware download - QVFIRMWARE_V3S2.h86");
  EXPECT_EQ(memo->ProgressBar()->value(), 100);
  EXPECT_TRUE(RunUntil([&] { return Status().IsProgramRunning(); })) << "the new firmware runs";
  if (const QByteArray dir = qgetenv("TOLVEK_SCREENSHOT_DIR"); !dir.isEmpty())
    EXPECT_TRUE(memo->grab().save(QString::fromLocal8Bit(dir) + "/screenshot-firmware-download.png"));
}

TEST_F(DownloadFromTheTreeWindow, ClosingTheProgressWindowWhileWritingAbortsAndLeavesTheProgramStopped) {
  // Slow flash, so that the user's close meets the writing.
  StartSimulator({"--running", "--flash-byte-ns", "200000"});
  TTreeAppForm* window = LoggedIn();
  ASSERT_NE(window, nullptr);
  Download(*window, kFirmware);
  TLogMemoForm* memo = ProgressWindow();
  ASSERT_NE(memo, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Has(Text(*memo), "written 10%"); }, kDownloadBound)) << Text(*memo);

  memo->close();
  ASSERT_TRUE(RunUntil([&] { return !Status().SetupRequested(); }, kDownloadBound)) << Text(*memo);
  const std::string text = Text(*memo);
  EXPECT_TRUE(Has(text, "download failed: aborted by the user (the progress window was closed)")) << text;
  EXPECT_TRUE(Has(text, "the program stays stopped: the flash does not hold a verified firmware")) << text;
  EXPECT_FALSE(Has(text, "written 100%")) << text;
  EXPECT_FALSE(Has(text, "file successfully loaded.")) << text;
  // The status polls resume after the script: the old firmware ran before, the drive now
  // answers with its program stopped.
  EXPECT_TRUE(RunUntil([&] { return Status().IsReady() && !Status().IsProgramRunning(); }));
}

}  // namespace
}  // namespace tolvek

#endif
