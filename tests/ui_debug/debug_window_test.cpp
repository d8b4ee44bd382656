// The debug window over the debug manager: filtered lines, Clear, Break and Save; the filter
// editor's Insert (above the selection), moves and deletes, and the edit dialog's hexadecimal
// fields; and the window and the manager letting go of each other in either order.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "runtime/debug_manager.h"
#include "ui/debug/debug_filter_dialog.h"
#include "ui/debug/debug_filter_editor.h"
#include "ui/debug/debug_window.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

using testing::Child;

class DebugWindowTest : public ::testing::Test {
protected:

  // Fills the open edit dialog and presses OK.
  void AnswerDialog(const char* description, const char* code, const char* mask, int action) {
    TDebugFilterDialog& dialog = window_->FilterEditor().Dialog();
    ASSERT_TRUE(dialog.isVisible());
    Child<QLineEdit>(dialog, "descriptionEdit")->setText(QString::fromLatin1(description));
    Child<QLineEdit>(dialog, "codeEdit")->setText(QString::fromLatin1(code));
    Child<QLineEdit>(dialog, "maskEdit")->setText(QString::fromLatin1(mask));
    Child<QComboBox>(dialog, "actionBox")->setCurrentIndex(action);
    dialog.accept();
  }

  void Click(const char* button) { Child<QPushButton>(window_->FilterEditor(), button)->click(); }

  std::vector<std::string> Descriptions() {
    std::vector<std::string> result;
    for (int i = 0; i < manager_->Filters().Count(); ++i) result.push_back(manager_->Filters().Item(i).description);
    return result;
  }

  testing::TTestApplication app_;
  testing::TRecordingUserInterface ui_;
  std::unique_ptr<TDebugManager> manager_ = std::make_unique<TDebugManager>();
  std::unique_ptr<TDebugWindow> window_ = std::make_unique<TDebugWindow>(*manager_);
};

TEST_F(DebugWindowTest, ShowsTheLinesTheFiltersLetThroughAndClearEmptiesIt) {
  EXPECT_EQ(manager_->OutputTarget(), window_.get());
  manager_->Output(0, 0x0103, "status request");
  manager_->Output(0, 0x0104, "other request");
  manager_->Info("started");
  EXPECT_EQ(window_->Lines(), (QStringList{"[0104] other request", "[0000] ***INFO: started"}));

  Child<QPushButton>(*window_, "clearButton")->click();
  EXPECT_TRUE(window_->Lines().isEmpty());
  manager_->Warning("again");
  EXPECT_EQ(window_->Lines(), QStringList{"[0001] ***WARNING: again"});
}

// The window as a service engineer sees it during a login, and its filter list; made only
// when TOLVEK_SCREENSHOT_DIR names where the pictures go.
TEST_F(DebugWindowTest, PictureOfTheWindowAndItsFilters) {
  if (!std::getenv("TOLVEK_SCREENSHOT_DIR")) GTEST_SKIP() << "TOLVEK_SCREENSHOT_DIR is not set";
  manager_->Info("Started as CLIENT");
  manager_->Output(0, 0x0201, "COM1: opened at 115200 baud");
  manager_->Output(0, 0x0104, "Box1: login request, node 1");
  manager_->Output(0, 0x0105, "Box1: login answer, device type Online");
  manager_->Info("Box1: modules QVDRIVE_CONTROL_V3S1, QVMOTION_CURVES_V2S0, QVSCOPE_RECORDER_V1S4_DEMO");
  manager_->Warning("Box1: message log wrapped 2 times");
  manager_->Output(0, 0x0301, "Box1: parameter update of 86 values, 0 refused");
  window_->show();
  window_->resize(640, 320);
  testing::SaveScreenshot(*window_, "screenshot-debug-window.png");
  TDebugFilterEditor& editor = window_->FilterEditor();
  editor.show();
  editor.resize(520, 240);
  testing::SaveScreenshot(editor, "screenshot-debug-filters.png");
}

TEST_F(DebugWindowTest, InsertPutsTheNewFilterAboveTheSelection) {
  TDebugFilterEditor& editor = window_->FilterEditor();
  editor.show();
  // An Allow for status requests above the deny filter changes nothing: the deny comes later.
  editor.Select(1);
  Click("insertButton");
  AnswerDialog("allow status request", "0103", "ffff", 1);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"allow all debug messages", "allow status request",
                                                      "deny status request", "deny status response"}));
  EXPECT_EQ(editor.Selected(), 1);
  EXPECT_EQ(editor.Dialog().isVisible(), false);
  manager_->Output(0, 0x0103, "first");

  // Moved below the deny filters it lets status requests through again.
  Click("downButton");
  Click("downButton");
  EXPECT_EQ(editor.Selected(), 3);
  EXPECT_EQ(manager_->Filters().Item(3).description, "allow status request");
  manager_->Output(0, 0x0103, "second");
  EXPECT_EQ(window_->Lines(), QStringList{"[0103] second"});

  // Insert without a selection appends; the dialog offers the defaults; Cancel inserts nothing.
  editor.Select(-1);
  Click("insertButton");
  EXPECT_EQ(Child<QLineEdit>(editor.Dialog(), "descriptionEdit")->text(), "New Filter");
  EXPECT_EQ(Child<QLineEdit>(editor.Dialog(), "codeEdit")->text(), "0000");
  EXPECT_EQ(Child<QComboBox>(editor.Dialog(), "actionBox")->currentText(), "None");
  editor.Dialog().reject();
  EXPECT_EQ(manager_->Filters().Count(), 4);
  Click("insertButton");
  AnswerDialog("deny everything", "0", "0", 2);
  ASSERT_EQ(manager_->Filters().Count(), 5);
  EXPECT_EQ(manager_->Filters().Item(4).description, "deny everything");
  EXPECT_EQ(editor.List().topLevelItemCount(), 5) << "the list shows the list";

  // Edit replaces the selected filter; Delete takes it away.
  editor.Select(4);
  Click("editButton");
  EXPECT_EQ(Child<QLineEdit>(editor.Dialog(), "descriptionEdit")->text(), "deny everything");
  AnswerDialog("deny infos", "0000", "FFFF", 2);
  EXPECT_EQ(manager_->Filters().Item(4).mask, 0xFFFF);
  manager_->Info("hidden");
  manager_->Output(0, 0x0104, "shown");
  EXPECT_EQ(window_->Lines().back(), "[0104] shown");
  Click("deleteButton");
  EXPECT_EQ(manager_->Filters().Count(), 4);
  EXPECT_EQ(editor.Selected(), 3);
}

TEST_F(DebugWindowTest, TheEditDialogTakesOneToFourHexDigits) {
  struct TCase {
    const char* code;
    bool accepted;
    uint16_t value;
  };
  const TCase cases[] = {
      {"0103", true, 0x0103}, {"ffff", true, 0xFFFF}, {" 1A ", true, 0x001A}, {"0", true, 0},
      {"", false, 0},         {"12345", false, 0},    {"G1", false, 0},       {"-1", false, 0},
      {"1 2", false, 0},
  };
  TDebugFilterEditor& editor = window_->FilterEditor();
  editor.show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    const int count = manager_->Filters().Count();
    const size_t errors = ui_.messages.size();
    editor.Select(-1);
    Click("addButton");
    // The line edit holds at most four characters, as typing would; longer texts are refused
    // by the parse all the same.
    Child<QLineEdit>(editor.Dialog(), "codeEdit")->setMaxLength(10);
    AnswerDialog("case", c.code, "FFFF", 1);
    if (c.accepted) {
      ASSERT_EQ(manager_->Filters().Count(), count + 1);
      EXPECT_EQ(manager_->Filters().Item(count).code, c.value);
      EXPECT_FALSE(editor.Dialog().isVisible());
    } else {
      EXPECT_EQ(manager_->Filters().Count(), count);
      EXPECT_TRUE(editor.Dialog().isVisible()) << "the dialog stays open to be corrected";
      EXPECT_EQ(ui_.messages.size(), errors + 1);
      editor.Dialog().reject();
    }
  }
}

TEST_F(DebugWindowTest, BreakHandsOverTheLineUnderTheCursor) {
  uint16_t code = 0xFFFF;
  std::string data = "none";
  Child<QPushButton>(*window_, "breakButton")->click();  // no callback: nothing happens
  manager_->OnBreak = [&](uint16_t c, const std::string& d) {
    code = c;
    data = d;
  };
  manager_->Output(0, 0x0217, "Rx: 17 00 ");
  manager_->Info("last");
  auto* text = Child<QPlainTextEdit>(*window_, "debugText");
  QTextCursor cursor(text->document());
  text->setTextCursor(cursor);
  Child<QPushButton>(*window_, "breakButton")->click();
  EXPECT_EQ(code, 0x0217);
  EXPECT_EQ(data, "Rx: 17 00 ");
}

TEST_F(DebugWindowTest, SaveWritesThePaneAsText) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tolvek_ui_debug_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  manager_->Info("one");
  manager_->Error("two");
  ui_.saveName = (dir / "log").string();
  Child<QPushButton>(*window_, "saveButton")->click();
  ASSERT_EQ(ui_.saveFilters.size(), 1u);
  EXPECT_EQ(ui_.saveFilters[0].caption, "Debug Text (*.txt)");
  EXPECT_FALSE(std::filesystem::exists(dir / "log.txt")) << "written before the user chose the name";
  ui_.AnswerSave();
  std::ifstream in(dir / "log.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[0000] ***INFO: one\n[0002] ***ERROR: two\n");

  // A file that cannot be written is reported, not passed over.
  ui_.saveName = (dir / "missing" / "log.txt").string();
  Child<QPushButton>(*window_, "saveButton")->click();
  ui_.AnswerSave();
  EXPECT_EQ(ui_.messages.size(), 1u);

  // The window goes while the user still chooses: the late answer writes nothing.
  ui_.saveName = (dir / "late.txt").string();
  Child<QPushButton>(*window_, "saveButton")->click();
  window_.reset();
  ui_.AnswerSave();
  EXPECT_FALSE(std::filesystem::exists(dir / "late.txt"));
  std::filesystem::remove_all(dir);
}

TEST_F(DebugWindowTest, WindowAndManagerLetGoOfEachOtherInEitherOrder) {
  // The window goes first: the manager drops lines instead of writing into a freed pane.
  window_.reset();
  EXPECT_EQ(manager_->OutputTarget(), nullptr);
  manager_->Info("dropped");

  // The manager goes first: the window does not touch it when it goes.
  window_ = std::make_unique<TDebugWindow>(*manager_);
  manager_.reset();
  window_.reset();
}

}  // namespace
}  // namespace tolvek
