// The script tools' windows over real script tasks: the task manager window lists the busy
// tasks and aborts one only after Yes, and the debugger window follows a debugged task through
// its steps, a breakpoint set in the margin, the end and a runtime error.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "runtime/installation.h"
#include "kernel/scheduler.h"
#include "platform/main_loop.h"
#include "script/interp/sl_context.h"
#include "script/ref_obj.h"
#include "script/storage_manager.h"
#include "script/tasks/script_debugger.h"
#include "script/tasks/script_task.h"
#include "script/tasks/script_task_list.h"
#include "ui/script/script_debugger_form.h"
#include "ui/script/script_source_view.h"
#include "ui/script/script_task_manager_form.h"
#include "ui_fixture.h"
#include "../support/packed_archive.h"
#include "../support/scratch_installation.h"

namespace tolvek {
namespace {

using testing::Child;

class ScriptWindowsTest : public ::testing::Test, protected testing::TScratchInstallation {
protected:
  ScriptWindowsTest() : TScratchInstallation("tolvek_ui_scripts", true) {
    testing::TestApplication();
    scheduler_ = std::make_unique<TMxScheduler>(&loop_);
    storage_ = std::make_unique<TStorageManager>();
    InstallStorage(*storage_, Root());
    storage_->SetDebug(true);
  }
  ~ScriptWindowsTest() override {
    storage_.reset();
    scheduler_.reset();
    TRefObjManager::Instance().ReleasePool();
  }

  // Serves the main scheduler and the window system until `condition` holds.
  bool RunUntil(const std::function<bool()>& condition) {
    return loop_.RunUntil(
        [&] {
          QApplication::processEvents();
          return condition();
        },
        30000);
  }

  // A task that runs the script file `name` holding `text`.
  std::unique_ptr<TScriptTask> FileTask(const std::string& name, const std::string& text, bool debug) {
    WriteFile(name, text);
    auto task = std::make_unique<TScriptTask>(storage_.get());
    task->SetDebug(debug);
    task->LoadFile(name);
    return task;
  }

  // Whether a debugged task stands still, waiting for a command.
  static bool Stopped(TScriptTask& task) {
    if (!task.IsBusy() || task.GetSchedulerTask().State() != tsWaiting) return false;
    const TSLContextState state = task.GetContext()->GetState();
    return state == csRunning || state == csBreak;
  }

  static QStringList Items(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
    return items;
  }

  testing::TRecordingUserInterface ui_;
  THeadlessMainLoop loop_;
  std::unique_ptr<TMxScheduler> scheduler_;
  std::unique_ptr<TStorageManager> storage_;
};

TEST_F(ScriptWindowsTest, TaskManagerListsBusyTasksAndAbortsOnlyAfterYes) {
  TScriptTaskManagerForm form;
  form.show();
  auto idle = FileTask("Idle.sct", "[B 1 ]", false);
  auto waiting = FileTask("Waiter.sct", "[B 60000 wait ]", false);
  waiting->Start();
  QTreeWidget& list = form.List();
  ASSERT_TRUE(RunUntil([&] { return list.topLevelItemCount() == 1 && list.topLevelItem(0)->text(2) == "Waiting"; }));
  EXPECT_EQ(list.topLevelItem(0)->text(0).toInt(), waiting->GetID());
  EXPECT_TRUE(list.topLevelItem(0)->toolTip(1).endsWith("Waiter.sct"));
  form.resize(520, 260);
  testing::SaveScreenshot(form, "screenshot-task-manager.png");

  // Nothing selected: a beep and no question.
  list.setCurrentItem(nullptr);
  Child<QPushButton>(form, "abortButton")->click();
  EXPECT_EQ(ui_.beeps, 1);
  EXPECT_EQ(form.Question(), nullptr);

  // No leaves the task running; the question does not block the scheduler meanwhile.
  ASSERT_TRUE(form.SelectTask(waiting->GetID()));
  Child<QPushButton>(form, "abortButton")->click();
  ASSERT_NE(form.Question(), nullptr);
  EXPECT_EQ(form.Question()->text(), QString::fromLatin1(kAbortTaskQuestion));
  EXPECT_EQ(form.Question()->defaultButton(), form.Question()->button(QMessageBox::No));
  form.Question()->button(QMessageBox::No)->click();
  ASSERT_TRUE(RunUntil([&] { return form.Question() == nullptr; }));
  EXPECT_TRUE(waiting->IsBusy());

  // Yes aborts it; it leaves the list.
  Child<QPushButton>(form, "abortButton")->click();
  form.Question()->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(RunUntil([&] { return !waiting->IsBusy(); }));
  EXPECT_EQ(waiting->GetErrorText(), "script task aborted");
  ASSERT_TRUE(RunUntil([&] { return list.topLevelItemCount() == 0; }));
}

TEST_F(ScriptWindowsTest, AnAnswerForATaskThatWentAbortsNothing) {
  TScriptTaskManagerForm form;
  auto first = FileTask("First.sct", "[B 60000 wait ]", false);
  first->Start();
  ASSERT_TRUE(RunUntil([&] { return form.List().topLevelItemCount() == 1; }));
  ASSERT_TRUE(form.SelectTask(first->GetID()));
  Child<QPushButton>(form, "abortButton")->click();
  ASSERT_NE(form.Question(), nullptr);

  // While the question is open the task is freed and another one starts.
  first.reset();
  auto second = FileTask("Second.sct", "[B 60000 wait ]", false);
  second->Start();
  form.Question()->button(QMessageBox::Yes)->click();
  RunUntil([&] { return form.Question() == nullptr; });
  EXPECT_TRUE(second->IsBusy());
  second->Abort();
  RunUntil([&] { return !second->IsBusy(); });
}

TEST_F(ScriptWindowsTest, DebuggerWindowFollowsSteppingAndStopsAtABreakpoint) {
  TScriptDebuggerForm form;
  form.InstallAsDebuggerView();
  auto task = FileTask("Dbg.sct",
                       "[B\n"
                       "  /p [P [A ] 1 2 add /r exch def [A /r ] ] def\n"
                       "  p\n"
                       "  10\n"
                       "  20 add\n"
                       "]\n",
                       true);
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return Stopped(*task); }));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Debugger(), task->GetDebugger());
  ASSERT_EQ(form.PageCount(), 1);
  EXPECT_EQ(Child<QTabWidget>(form, "sourcePages")->tabText(0), "Dbg.sct");
  EXPECT_EQ(form.CurrentLine(), 2);
  TScriptSourceView* page = form.SourcePage(form.CurrentSource());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->HasText());
  // The mark stands on the element the script stands at: "/p" opens line 2.
  EXPECT_EQ(page->textCursor().position(), page->toPlainText().indexOf("/p"));
  EXPECT_TRUE(Child<QPushButton>(form, "runButton")->isEnabled());

  // F7 steps through line 2 into the call; F8 steps over line 3's call as one element.
  while (form.CurrentLine() == 2) {
    QTest::keyClick(&form, Qt::Key_F7);
    ASSERT_TRUE(RunUntil([&] { return Stopped(*task); }));
  }
  EXPECT_EQ(form.CurrentLine(), 3);
  QTest::keyClick(&form, Qt::Key_F8);
  ASSERT_TRUE(RunUntil([&] { return Stopped(*task) && form.CurrentLine() == 4; }));
  EXPECT_EQ(Items(*Child<QListWidget>(form, "operandStack")), QStringList{"3"});
  EXPECT_FALSE(Items(*Child<QListWidget>(form, "nameSpaces")).isEmpty());
  EXPECT_TRUE(Child<QLabel>(form, "objectCount")->text().startsWith("ObjectCount: "));
  EXPECT_TRUE(Child<QLabel>(form, "refCount")->text().startsWith("RefCount: "));

  // A click in the margin of line 5 sets a breakpoint there; F9 runs to it.
  QApplication::processEvents();
  QTest::mouseClick(page->Gutter(), Qt::LeftButton, {}, QPoint(4, page->LineTop(5) + 2));
  EXPECT_TRUE(page->LineHasBreakpoint(5));
  const uint16_t source = form.CurrentSource();
  ASSERT_EQ(task->GetDebugger()->Breakpoints(source).size(), 1u);
  EXPECT_EQ(task->GetDebugger()->Breakpoints(source)[0].Name, "add");
  QTest::keyClick(&form, Qt::Key_F9);
  ASSERT_TRUE(RunUntil([&] { return Stopped(*task) && form.CurrentLine() == 5; }));
  EXPECT_EQ(task->GetContext()->GetState(), csBreak);
  EXPECT_EQ(Items(*Child<QListWidget>(form, "operandStack")), (QStringList{"20", "10", "3"}));
  form.resize(760, 480);
  testing::SaveScreenshot(form, "screenshot-script-debugger.png");

  // A second click takes it away again; F9 runs to the end.
  QTest::mouseClick(page->Gutter(), Qt::LeftButton, {}, QPoint(4, page->LineTop(5) + 2));
  EXPECT_FALSE(page->LineHasBreakpoint(5));
  EXPECT_TRUE(task->GetDebugger()->Breakpoints(source).empty());
  QTest::keyClick(&form, Qt::Key_F9);
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }));
  EXPECT_EQ(form.Message(), "Script Finished!");
  EXPECT_EQ(form.CurrentLine(), 0);
  EXPECT_FALSE(Child<QPushButton>(form, "runButton")->isEnabled());

  // The task and its debugger go; the window keeps what it showed and sends no more commands.
  task.reset();
  EXPECT_EQ(form.Debugger(), nullptr);
  EXPECT_EQ(form.Message(), "Script Finished!");
  QTest::keyClick(&form, Qt::Key_F9);
  EXPECT_EQ(ui_.beeps, 1);
}

TEST_F(ScriptWindowsTest, DebuggerWindowShowsARuntimeErrorAtItsLine) {
  TScriptDebuggerForm form;
  form.InstallAsDebuggerView();
  auto task = FileTask("Bad.sct", "[B\n  1\n  nosuch\n]\n", true);
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return Stopped(*task); }));
  Child<QPushButton>(form, "runButton")->click();
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }));
  EXPECT_EQ(form.CurrentLine(), 3);
  EXPECT_EQ(form.Message(), "[Bad.sct, 3] Runtime error: object with name 'nosuch' not found");
}

TEST_F(ScriptWindowsTest, DebuggerWindowShowsSourcesReadFromAnArchive) {
  TScriptDebuggerForm form;
  form.InstallAsDebuggerView();
  testing::PackArchive(*storage_, Root() + "Scripts.sla",
                       {{"Main.sct", "[B\r\n  'archive://Scripts\\Data.stx' loadobj\r\n  pop\r\n]\r\n"},
                        {"Data.stx", "% data\n[A\n  1 2\n]\n"}});
  auto task = std::make_unique<TScriptTask>(storage_.get());
  task->SetDebug(true);
  task->LoadFile("archive://Scripts\\Main.sct");
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return Stopped(*task); }));
  ASSERT_EQ(form.PageCount(), 1);
  EXPECT_EQ(Child<QTabWidget>(form, "sourcePages")->tabText(0), "Main.sct");
  TScriptSourceView* page = form.SourcePage(form.CurrentSource());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->HasText());
  EXPECT_EQ(form.CurrentLine(), 2);
  EXPECT_EQ(page->textCursor().position(), page->toPlainText().indexOf("'archive:"));

  // Stepping over "loadobj" adds the page of what it read.
  while (form.CurrentLine() == 2) {
    QTest::keyClick(&form, Qt::Key_F8);
    ASSERT_TRUE(RunUntil([&] { return Stopped(*task); }));
  }
  ASSERT_EQ(form.PageCount(), 2);
  EXPECT_EQ(Child<QTabWidget>(form, "sourcePages")->tabText(1), "Data.stx");
  auto* data = static_cast<TScriptSourceView*>(Child<QTabWidget>(form, "sourcePages")->widget(1));
  ASSERT_TRUE(data->HasText());
  EXPECT_EQ(data->toPlainText(), "% data\n[A\n  1 2\n]\n");
  QTest::keyClick(&form, Qt::Key_F9);
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }));
}

TEST_F(ScriptWindowsTest, DebuggersOutsideTheWindowKeepTheirOwnView) {
  // Without the window's factory (tolvek-sl's console debugger) a debugger has no view until
  // its front end sets one; a window that went takes its factory with it.
  {
    TScriptDebuggerForm form;
    form.InstallAsDebuggerView();
  }
  TScriptDebugger debugger(*storage_);
  EXPECT_EQ(debugger.GetView(), nullptr);
}

}  // namespace
}  // namespace tolvek
