// The parameter view on the offscreen platform against the simulated drive: the "Limits"
// directory's rows with units, the details columns, a value above the maximum refused before
// anything is sent, edits with undo, values that stay "***" after three attempts when the
// drive falls silent, the compare dialog with its ticked differences, and the printout as a
// PDF. With TOLVEK_SCREENSHOT set it also saves pictures of the view and the compare dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>

#include "../parameters/parameter_drive_fixture.h"
#include "devices/entry_manager.h"
#include "devices/memory_tree_view.h"
#include "devices/view_control.h"
#include "parameters/parameter_tree_data.h"
#include "ui/parameters/par_app_view_form.h"
#include "ui/parameters/par_compare_dialog.h"
#include "ui/parameters/par_view_factory.h"
#include "../support/offscreen_application.h"
#include "../support/shown_views.h"

namespace tolvek::testing {
namespace {

// Called from the fixture's constructor, so a QApplication exists before any form or widget is
// created.
QApplication& Application() { return OffscreenApplication("test_ui_parameters"); }

using TRows = std::vector<std::vector<std::string>>;

class ParViews : public ParameterDriveFixture {
protected:
  ParViews() { Application(); }

  // Opens the directory's tree node through the shown views and casts the result to the parameter
  // form. A dynamic_cast on a reference throws std::bad_cast if the view built for that node is
  // some other kind, which fails the test.
  TParAppViewForm& Show(TParameter& dir) {
    return dynamic_cast<TParAppViewForm&>(shown.Show(devices->TreeModel(), *dir.TreeNode()));
  }

  // Qt handles repaints, queued signals and timers only while events are processed, so each poll
  // drains the event queue before testing the condition. The result is whatever RunUntil returns
  // for the timeout.
  bool RunWithQt(const std::function<bool()>& condition, int64_t timeoutMs = 30000) {
    return RunUntil(
        [&] {
          QApplication::processEvents();
          return condition();
        },
        timeoutMs);
  }

  // Reads the value column (index 1) of the first row whose caption column (index 0) matches. An
  // absent caption yields "?", which never equals an expected value, so the comparison fails with
  // a message.
  static std::string Value(const TParAppViewForm& form, const std::string& caption) {
    for (const auto& row : form.ShownRows())
      if (row[0] == caption) return row[1];
    return "?";
  }
  // Index of the first row with that caption, or -1 when no row has it.
  static int RowOf(const TParAppViewForm& form, const std::string& caption) {
    const TRows rows = form.ShownRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i][0] == caption) return static_cast<int>(i);
    return -1;
  }
  // A value still shown as "***" has not been read. An empty table also counts as not ready, so a
  // wait on this cannot pass before any rows exist.
  static bool AllValid(const TParAppViewForm& form) {
    for (const auto& row : form.ShownRows())
      if (row[1] == "***") return false;
    return !form.ShownRows().empty();
  }

  TParViewFactory views;
  TShownViews shown{[this] { RunReady(); }};
};

TEST_F(ParViews, LimitsRowsDetailsRangeAndUndo) {
  TParameterService& service = Login({}, true);
  TParAppViewForm& form = Show(*service.FindClassDir("Limits"));
  // Waits until every row of the directory has been read from the drive.
  ASSERT_TRUE(RunWithQt([&] { return AllValid(form); }));
  const TRows rows = form.ShownRows();
  ASSERT_EQ(rows.size(), 18u);
  // Values in the program's unit system, with their units.
  struct Row {
    const char* caption;
    const char* value;
  };
  for (const Row& row : {Row{"Negative position limit", "-200 mm"}, Row{"Maximum speed", "2000 mm/s"},
                         Row{"Software position limits", "On"}, Row{"Temperature warning", "70 degC"}})
    EXPECT_EQ(Value(form, row.caption), row.value) << row.caption;

  EXPECT_FALSE(form.DetailsShown());
  form.ShowDetails(true);
  // With details shown, each row gains columns. From index 2 on, this row holds the value again,
  // then 1 and 10000 mm/s, an empty cell, and the UPID of SpeedLimit as decimal text.
  const std::vector<std::string> speed = form.ShownRows()[static_cast<size_t>(RowOf(form, "Maximum speed"))];
  EXPECT_EQ(std::vector<std::string>(speed.begin() + 2, speed.end()),
            (std::vector<std::string>{"2000 mm/s", "1 mm/s", "10000 mm/s", "", std::to_string(service.FindParameter("SpeedLimit")->UPID)}));

  // Above the maximum: the message, and nothing on the line.
  const size_t writes = WrittenUpids().size();
  // Selecting the row makes it the edit target, and the path text joins directory and caption with
  // a backslash.
  form.SelectRow(RowOf(form, "Maximum speed"));
  EXPECT_EQ(form.PathText(), "Path: Limits\\Maximum speed");
  // 20000 is above the 10000 mm/s maximum, so exactly one message box must appear.
  form.EnterValue("20000");
  ASSERT_EQ(ui.Boxes.size(), 1u);
  // rfind(text, 0) == 0 tests for a prefix: the message must begin with this text, and anything
  // may follow it.
  EXPECT_EQ(ui.Boxes[0].rfind("Value is too big. The maximum is 10000 mm/s", 0), 0u) << ui.Boxes[0];
  // The condition is never true, so this only pumps events for 300 ms. That gives a stray write
  // time to reach the simulated drive before the count is compared.
  RunWithQt([] { return false; }, 300);
  EXPECT_EQ(WrittenUpids().size(), writes);

  // An edit, a toggle by double click, and both taken back.
  form.EnterValue("1500");
  // Waiting for Client().Idle() as well as the new value makes sure the write has finished before
  // the next change starts.
  ASSERT_TRUE(RunWithQt([&] { return Value(form, "Maximum speed") == "1500 mm/s" && form.Client().Idle(); }));
  // ActivateRow is the double-click path; on this On/Off row it flips the value to Off.
  form.ActivateRow(RowOf(form, "Software position limits"));
  ASSERT_TRUE(RunWithQt([&] { return Value(form, "Software position limits") == "Off" && form.Client().Idle(); }));
  // The first Undo reverts the later change (the toggle), and the second reverts the speed edit.
  ASSERT_TRUE(form.Client().Undo());
  ASSERT_TRUE(RunWithQt([&] { return Value(form, "Software position limits") == "On" && form.Client().Idle(); }));
  ASSERT_TRUE(form.Client().Undo());
  ASSERT_TRUE(RunWithQt([&] { return Value(form, "Maximum speed") == "2000 mm/s" && form.Client().Idle(); }));
  // The drive reports SpeedLimit as "2" while the view showed 2000 mm/s. The drive's value is
  // therefore in another unit than the view's; 2 m/s is 2000 mm/s.
  EXPECT_EQ(ReadBack(service, {"SpeedLimit", "PosLimitsEnable"}), (std::vector<std::string>{"2", "On"}));

  // The printout holds every printed line's caption, directories before their contents.
  const std::string pdf = Root() + "tree.pdf";
  bool printed = false, ok = false;
  // Completion arrives through the callback: printed marks that it ran, and ok keeps its result.
  form.PrintToPdf(pdf, [&](bool result) {
    printed = true;
    ok = result;
  });
  ASSERT_TRUE(RunWithQt([&] { return printed; }));
  ASSERT_TRUE(ok) << ::testing::PrintToString(ui.Boxes);
  const std::string text = Root() + "tree.txt";
  // pdftotext is an outside tool. If it is missing or fails, the test is skipped, because the PDF
  // itself was already produced.
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no pdftotext to read the printout";
  std::ifstream in(text);
  std::string printedText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t last = 0;
  // Only each line's text up to its first space is searched for. Every search starts at the
  // previous match, so the captions must appear in the printout in the order Lines yields them.
  // For example, a match at offset 100 makes the next search begin at 100.
  for (const TPrintLine& line : TParameterTreePrint::Lines(service, service.Root())) {
    const std::string caption = line.Text.substr(0, line.Text.find(' '));
    const size_t at = printedText.find(caption, last);
    EXPECT_NE(at, std::string::npos) << line.Text;
    if (at != std::string::npos) last = at;
  }
}

TEST_F(ParViews, SilentDriveLeavesStarsAfterThreeAttempts) {
  // Count what the drive answers up to the end of the login, then let it fall silent there.
  int answers = 0;
  {
    // The first login runs against a talking drive. The simulator's TX line is split into tokens,
    // and each token equal to "A5" counts as one answer.
    Login({}, true);
    std::istringstream frames(sim->Line("TX"));
    std::string byte;
    while (frames >> byte) answers += byte == "A5";
  }
  // Logs out so the next login can start the simulator with the extra option.
  Logout();
  // Passing the counted answers makes the drive stop right after answering everything the login
  // needs.
  TParameterService& service = Login({"--silent-after", std::to_string(answers)});
  // Of its rows, the node address and the field bus switch were read at login; the others not.
  TParameter& dir = *service.FindClassDir("Communication");
  TParAppViewForm& form = Show(dir);
  // Allows up to 90 s for all retries to run out and the client to go idle. On timeout it prints
  // the counter, the idle state and the rows.
  ASSERT_TRUE(RunWithQt([&] { return form.RetryCount() == TParAppViewForm::kMaxRetries && form.Client().Idle(); }, 90000))
      << form.RetryCount() << " " << form.Client().Idle() << " " << ::testing::PrintToString(form.ShownRows());
  // Pumps 500 ms more, so a further attempt, if one were started, would show up in RetryCount.
  RunWithQt([] { return false; }, 500);
  EXPECT_EQ(form.RetryCount(), TParAppViewForm::kMaxRetries);
  EXPECT_EQ(Value(form, "Connection time-out"), "***");
  EXPECT_EQ(Value(form, "Stop the motor on time-out"), "***");
  // The node address was read at login, so it keeps its value while the unread rows stay "***".
  EXPECT_EQ(Value(form, "Node address"), "1");
}

TEST_F(ParViews, CompareDialogTicksTheDifferences) {
  TParameterService& service = Login();
  TParameterTreeData data;
  bool done = false;
  // GetData collects the Limits directory asynchronously and calls the lambda when it finishes.
  data.GetData(service, *service.FindClassDir("Limits"), [&] { done = true; });
  ASSERT_TRUE(RunUntil([&] { return done; }));
  const std::string file = Root() + "limits.cfg";
  data.SaveToFile(file);
  // The snapshot was saved before this write, so the file still holds the old values and the drive
  // now differs in two rows.
  Write(service, {{"SpeedLimit", "1.5"}, {"CurrentLimit", "6"}});

  TParAppViewForm& form = Show(*service.FindClassDir("Limits"));
  form.CompareWithFile(file);
  ASSERT_TRUE(RunWithQt([&] { return form.CompareDialog() != nullptr; }));
  TParCompareDialog& dialog = *form.CompareDialog();
  QTreeWidget& list = *dialog.List();
  // One row per differing parameter. Column 1 holds the file's saved 2 m/s, and column 2 holds the
  // drive's new 1.5 m/s.
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.topLevelItem(0)->text(0).toStdString(), "Maximum speed");
  EXPECT_EQ(list.topLevelItem(0)->text(1).toStdString(), "2 m/s");
  EXPECT_EQ(list.topLevelItem(0)->text(2).toStdString(), "1.5 m/s");
  // Every difference starts out ticked.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(list.topLevelItem(i)->checkState(0), Qt::Checked);

  if (const char* dir = std::getenv("TOLVEK_SCREENSHOT")) {
    dialog.resize(720, 260);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(std::string(dir) + "/screenshot-parameter-compare.png")));
  }

  // Only the ticked row is written.
  list.topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  ASSERT_TRUE(dialog.Apply(false));
  // Waits until the shared tree data has no work queued and is not Busy, so the readback sees the
  // finished write.
  ASSERT_TRUE(RunWithQt([&] { return TParameterTreeData::Instance().Idle() && !TParameterTreeData::Instance().Busy; }));
  EXPECT_EQ(ReadBack(service, {"SpeedLimit", "CurrentLimit"}), (std::vector<std::string>{"2", "6"}));
  ASSERT_FALSE(ui.Boxes.empty());
  // The last message reports how many parameters were written, which must be one.
  EXPECT_EQ(ui.Boxes.back(), "1 parameters written.");
}

// TOLVEK_SCREENSHOT names the directory to save the picture in.
TEST_F(ParViews, PictureOfTheLimits) {
  const char* dir = std::getenv("TOLVEK_SCREENSHOT");
  if (!dir) GTEST_SKIP() << "TOLVEK_SCREENSHOT is not set";
  TParameterService& service = Login();
  TParAppViewForm& form = Show(*service.FindClassDir("Limits"));
  ASSERT_TRUE(RunWithQt([&] { return AllValid(form); }));
  form.ShowDetails(true);
  // Selects row 3 so that the picture shows a selection.
  form.SelectRow(3);
  QWidget frame;
  frame.setWindowTitle(QStringLiteral("Parameters"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  // addWidget reparents the form's panel into the frame. Its old parent is kept so the panel can
  // be put back at the end, because otherwise the frame's destructor would delete it as a child.
  QWidget* panel = form.PanelWidget();
  QWidget* panelParent = panel->parentWidget();
  layout->addWidget(panel);
  panel->show();
  frame.resize(900, 520);
  frame.show();
  QApplication::processEvents();
  // Widens all seven columns to their contents, once the details are shown and the frame is laid
  // out.
  for (int c = 0; c < 7; ++c) form.List()->resizeColumnToContents(c);
  QApplication::processEvents();
  EXPECT_TRUE(frame.grab().save(QString::fromStdString(std::string(dir) + "/screenshot-parameters.png")));
  panel->setParent(panelParent);
}

}  // namespace
}  // namespace tolvek::testing
