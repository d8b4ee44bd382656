// "Form" and "FileDialog": what a script sets reads back the same with or without a display;
// without one "Execute" answers cancel and "WaitButton" goes on as if the form were closed; on
// a window that can be shown, clicks continue the waiting script and reach an
// "EventDispatcher" that replays them in order; a file dialog's answer comes later than the
// question and the script waits for it.
#include "scripthost/form_script_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/recording_ports.h"
#include "../tasks/task_fixture.h"
#include "scripthost/event_dispatcher_script_class.h"
#include "scripthost/file_dialog_script_class.h"
#include "script/script_class_factory.h"

namespace tolvek {
namespace {

// A window "with a display": the test plays the user.
class TShownWindow : public TScriptFormWindow {
public:
  using TScriptFormWindow::TScriptFormWindow;
  // Gives tests the window the factory in WithDisplay made last, so they can play the user on it.
  // The function-local static is returned by reference so the factory can assign through it.
  static TShownWindow*& Last() {
    static TShownWindow* last = nullptr;
    return last;
  }
  // Clears the pointer only when it still names this window, so destroying an older window never
  // forgets a newer one. Once a form lets its window go, Last reads null rather than a deleted
  // object.
  ~TShownWindow() override {
    if (Last() == this) Last() = nullptr;
  }
  // Answering true is what separates these tests from the display-less ones, where Execute answers
  // cancel and WaitButton goes on at once.
  bool CanShow() const override { return true; }
  // Returns at once instead of blocking. It counts the showing and makes the window visible, so
  // the script stays waiting until the test calls UserClicksButton or UserCloses. The Execute test
  // expects modalShowings to be 1.
  void ShowModal() override {
    ++modalShowings;
    SetVisible(true);
  }
  int modalShowings = 0;
};

// Each test runs scripts as tasks and steps them until they wait or end. Forms, event dispatchers
// and file dialogs are all announced anew in SetUp.
class FormTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    // Form and EventDispatcher get the same dispatcher_. Because of that, an id from
    // RegisterEventProcedure handed to SetOnFormEvent routes form events into that dispatcher's
    // recording.
    storage_->AnnounceScriptClass("Form", std::make_shared<TScriptFormClass>(dispatcher_));
    storage_->AnnounceScriptClass("EventDispatcher", std::make_shared<TEventDispatcherScriptClass>(dispatcher_));
    storage_->AnnounceScriptClass("FileDialog", std::make_shared<TFileDialogScriptClass>());
  }
  // The global window factory and user interface are reset before the base teardown. The next test
  // then starts without a display, and no pointer is left to a TLaterFileDialogs that lived on a
  // finished test's stack.
  void TearDown() override {
    SetScriptFormWindowFactory(nullptr);
    SetUserInterface(nullptr);
    TaskFixture::TearDown();
  }
  // Every form window made after this call is a TShownWindow, and each records itself in Last.
  void WithDisplay() {
    SetScriptFormWindowFactory([](const std::string& caption, int width, int height) {
      auto window = std::make_unique<TShownWindow>(caption, width, height);
      TShownWindow::Last() = window.get();
      return window;
    });
  }
  // Starts `script` and runs until it waits.
  std::unique_ptr<TScriptTask> StartWaiting(const std::string& script) {
    // The task is started and stepped until its context is in csWait. If it never gets there, the
    // expectation fails and prints the script's error text.
    auto task = Task(script);
    task->Start();
    EXPECT_TRUE(RunUntil([&] { return task->GetContext()->GetState() == csWait; })) << task->GetErrorText();
    return task;
  }

  // The one dispatcher that every class announced in SetUp shares.
  TEventDispatcher dispatcher_;
};

// Makes a form captioned 'Move', 300 wide and 200 high, stored as f. It adds two buttons with the
// operands name, parent, caption, modal result, x, y: 'Ok' with modal result 1 at 10 150, and
// 'Cancel' with 2 at 100 150.
constexpr const char* kForm =
    "'Move' 300 200 Create:Form /f exch def "
    "'Ok' '' 'OK' 1 10 150 f.AddButton 'Cancel' '' 'Cancel' 2 100 150 f.AddButton ";

// Each case runs kForm plus its words in a fresh context and compares the whole stack. Two cases
// look up 'd' and 'lastbutton' though the names were given as 'D' and 'LastButton', and they still
// find the control.
TEST_F(FormTest, WhatTheScriptSetsReadsBack) {
  const struct {
    const char* what;
    const char* script;
    const char* stack;
  } cases[] = {
      {"size: height first, then width", "f.GetSize", "200 300"},
      {"position: top first", "40 30 f.SetPosition f.GetPosition", "30 40"},
      {"caption", "'New' 'Caption' f.SetStrVal 'Ok' f.GetStrVal", "'OK'"},
      {"no button clicked yet", "'LastButton' f.GetStrVal 'lastbutton' f.GetIntVal", "'' 0"},
      {"an edit as text and number", "'D' '' '100' 10 10 f.AddEdit 'd' f.GetStrVal 'D' f.GetIntVal 7 'D' exch "
                                     "f.SetIntVal 'D' f.GetStrVal",
       "'100' 100 '7'"},
      {"a button's modal result", "'Cancel' f.GetIntVal", "2"},
      {"combo: an item that is not there leaves no selection",
       "'C' '' 10 10 f.AddCombo 'C' 'mm' f.AddString 'C' 'inch' f.AddString 'C' 'inch' f.SetStrVal 'C' f.GetIntVal "
       "'C' f.GetStrVal 'C' 'm' f.SetStrVal 'C' f.GetIntVal 'C' f.GetStrVal",
       "1 'inch' -1 ''"},
      {"radio buttons of one parent exclude each other",
       "'A' '' 'a' 1 10 10 f.AddRadio 'B' '' 'b' 0 10 30 f.AddRadio 'B' 1 f.SetIntVal 'A' f.GetIntVal 'B' f.GetIntVal",
       "0 1"},
      {"radio buttons in a group do not touch those outside",
       "'G' '' 'Group' 10 50 200 80 f.AddGroup 'A' '' 'a' 1 10 10 f.AddRadio 'B' 'G' 'b' 1 10 30 f.AddRadio "
       "'A' f.GetIntVal 'B' f.GetIntVal",
       "1 1"},
      {"a check box", "'K' '' 'keep' 1 10 10 f.AddCheck 'K' f.GetIntVal 'K' 0 f.SetIntVal 'K' f.GetIntVal", "1 0"},
      {"names that find nothing", "'x' 'y' f.SetStrVal 'x' 1 f.SetIntVal 'x' 0 f.Enable 'x' 0 f.Visible 'x' 'y' "
                                  "f.AddString 'x' f.GetStrVal 'x' f.GetIntVal",
       "'' -1"},
      {"without a display Execute answers cancel", "f.Execute", "2"},
  };
  // Each case builds a new form, so a value set in one case never shows in the next.
  for (const auto& c : cases) EXPECT_EQ(RunContext(std::string(kForm) + c.script), c.stack) << c.what;
  // GetIntVal on an edit whose text is not a number fails with the text as part of the message.
  EXPECT_EQ(RunContext(std::string(kForm) + "'E' '' 'ten' 10 10 f.AddEdit 'E' f.GetIntVal"),
            "error: 'ten' is not a valid integer value");
  // Lets go of the objects the runs left in the pool, so the forms go before the fixture ends.
  TRefObjManager::Instance().ReleasePool();
}

// The handler pushes only the /Event entry of each event. With no display each WaitButton returns
// at once and records one 'FormClose', so two calls give two of them.
TEST_F(FormTest, WithoutADisplayWaitButtonGoesOnAsIfTheFormWereClosed) {
  auto task = Task(std::string("Create:EventDispatcher /e exch def /OnEvent [P [A /ev ] ev /Event get /r exch def [A /r ] ] def "
                               "/OnEvent e.RegisterEventProcedure /id exch def ") +
                   kForm + "id f.SetOnFormEvent e.StartRecording f.WaitButton f.WaitButton e.StopRecording e.Play");
  task->Start();
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  // One 'FormClose' for each of the two WaitButton calls, replayed in the order they were
  // recorded.
  EXPECT_EQ(StackText(*task->GetContext()), "'FormClose' 'FormClose'");
}

// Clicks 'Ok', 'Cancel', then 'ok'. The lowercase click still finds the button 'Ok', and both
// LastButton and the replayed name give the name as it was added. Expected stack: LastButton 'Ok',
// then the three replays 'Ok' 1, 'Cancel' 2, 'Ok' 1.
TEST_F(FormTest, ThreeClicksContinueTheScriptAndReplayInOrder) {
  WithDisplay();
  auto task = StartWaiting(std::string("Create:EventDispatcher /e exch def "
                                       "/OnEvent [P [A /ev ] ev /Name get /n exch def ev /ModalResult get /m exch def [A /n /m ] ] def "
                                       "/OnEvent e.RegisterEventProcedure /id exch def ") +
                           kForm +
                           "id f.SetOnFormEvent e.StartRecording f.WaitButton f.WaitButton f.WaitButton "
                           "e.StopRecording 'LastButton' f.GetStrVal e.Play");
  TShownWindow* window = TShownWindow::Last();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible()) << "WaitButton shows a hidden form";
  for (const char* button : {"Ok", "Cancel", "ok"}) {
    // Every click must find the script waiting at a WaitButton. After it the task is stepped until
    // it waits at the next one or is no longer busy after the last.
    ASSERT_EQ(task->GetContext()->GetState(), csWait);
    window->UserClicksButton(button);
    ASSERT_TRUE(RunUntil([&] { return task->GetContext()->GetState() == csWait || !task->IsBusy(); }));
  }
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "'Ok' 'Ok' 1 'Cancel' 2 'Ok' 1");
}

// Before the final action an 'Apply' button with no modal result is added to the window itself and
// clicked. The script must still be waiting afterwards. The stack then holds Execute's answer,
// LastButton's name and that button's modal result.
TEST_F(FormTest, ExecuteAnswersTheModalResultOfTheButtonOrCancelWhenClosed) {
  WithDisplay();
  const struct {
    const char* what;
    std::function<void(TShownWindow&)> user;
    const char* stack;
  } cases[] = {
      {"OK clicked", [](TShownWindow& w) { w.UserClicksButton("Ok"); }, "1 'Ok' 1"},
      {"the window closed (the last button had no modal result)", [](TShownWindow& w) { w.UserCloses(); },
       "2 'Apply' 0"},
  };
  for (const auto& c : cases) {
    auto task = StartWaiting(std::string(kForm) + "f.Execute 'LastButton' f.GetStrVal 'LastButton' f.GetIntVal");
    TShownWindow* window = TShownWindow::Last();
    ASSERT_NE(window, nullptr);
    // Execute showed the form modally exactly once.
    EXPECT_EQ(window->modalShowings, 1);
    // A click on a button without a modal result does not end the showing.
    window->AddControl({.Name = "Apply", .Kind = TFormControlKind::fcButton});
    window->UserClicksButton("Apply");
    ASSERT_EQ(task->GetContext()->GetState(), csWait) << c.what;
    c.user(*window);
    Finish(*task);
    EXPECT_EQ(task->GetErrorText(), "") << c.what;
    // Clicking OK gives 1 'Ok' 1. Closing gives 2, the cancel answer, then 'Apply', the last
    // button clicked, with its modal result 0.
    EXPECT_EQ(StackText(*task->GetContext()), c.stack) << c.what;
    // When the showing ends, by either path, the window is hidden.
    EXPECT_FALSE(window->Visible()) << c.what;
  }
}

// The window is used only while the task still exists. Clicking and closing after the abort must
// neither resume the script nor fail.
TEST_F(FormTest, AClickAfterTheScriptEndedTouchesNothing) {
  WithDisplay();
  auto task = StartWaiting(std::string(kForm) + "f.WaitButton");
  TShownWindow* window = TShownWindow::Last();
  task->Abort();
  Finish(*task);
  window->UserClicksButton("Ok");
  window->UserCloses();
  // The task and its pooled objects go only after the late clicks have been delivered.
  task.reset();
  TRefObjManager::Instance().ReleasePool();
}

// Answers file dialogs later, as a user does, with the file the test sets.
class TLaterFileDialogs : public testing::TRecordingUserInterface {
public:
  // Does not answer. It keeps the title and name as a pair, the filters and the callback, so the
  // test can check the question and answer it later while the script waits.
  void OpenFileDialog(const std::string& title, const std::vector<TFileFilter>& filters, const std::string& name,
                      TFileAnswer done) override {
    asked = {title, name};
    this->filters = filters;
    pending = std::move(done);
  }
  // Open and save questions are recorded the same way, so one test covers whichever the dialog
  // type asks.
  void SaveFileDialog(const std::string& title, const std::vector<TFileFilter>& filters, const std::string& name,
                      TFileAnswer done) override {
    OpenFileDialog(title, filters, name, std::move(done));
  }
  std::pair<std::string, std::string> asked;
  std::vector<TFileFilter> filters;
  // Stays empty until a dialog asks. The test empties it again when answering, so each case's
  // ASSERT_TRUE sees that case's own question.
  TFileAnswer pending;
};

TEST_F(FormTest, FileDialogWaitsForTheAnswer) {
  // With no user interface set here, type 0 Execute answers 0 and the file name stays ''.
  EXPECT_EQ(RunContext("0 Create:FileDialog /d exch def d.Execute d.GetFileName"), "0 ''");
  // Type 3 is refused when the object is created. This file uses only types 0 and 1.
  EXPECT_EQ(RunContext("3 Create:FileDialog"), "error: invalid FileDialog type");

  // Lives on the test's stack; TearDown resets the global pointer to it.
  TLaterFileDialogs ui;
  SetUserInterface(&ui);
  const struct {
    const char* what;
    std::optional<std::string> answer;
    const char* stack;
  } cases[] = {
      {"a name without extension gets the default one", "/tmp/move", "1 '/tmp/move.csv'"},
      {"a name with its own extension keeps it", "/tmp/move.txt", "1 '/tmp/move.txt'"},
      {"cancelled", std::nullopt, "0 'start.csv'"},
  };
  for (const auto& c : cases) {
    // AddFilter takes the pattern and then the caption, so the first filter has the caption 'Curve
    // Values' and the second the patterns '*.*'.
    auto task = StartWaiting(
        "1 Create:FileDialog /d exch def '*.csv' 'Curve Values' d.AddFilter '*.*' 'All' d.AddFilter 'csv' d.SetDefExt "
        "'start.csv' d.SetFileName 'Export' d.SetTitle d.Execute d.GetFileName");
    ASSERT_TRUE(ui.pending) << c.what;
    EXPECT_EQ(ui.asked, (std::pair<std::string, std::string>{"Export", "start.csv"}));
    ASSERT_EQ(ui.filters.size(), 2u);
    EXPECT_EQ(ui.filters[0].caption, "Curve Values");
    EXPECT_EQ(ui.filters[1].patterns, "*.*");
    // std::exchange empties pending before calling the answer, so the script is answered once and
    // the next case cannot reuse an old callback.
    std::exchange(ui.pending, nullptr)(c.answer);
    Finish(*task);
    EXPECT_EQ(task->GetErrorText(), "") << c.what;
    // '/tmp/move' has no extension and gains the default 'csv', giving 1 '/tmp/move.csv'.
    // '/tmp/move.txt' keeps its own. A cancel answers 0 and leaves the name set before,
    // 'start.csv'.
    EXPECT_EQ(StackText(*task->GetContext()), c.stack) << c.what;
  }
  TRefObjManager::Instance().ReleasePool();
}

// Each AddFilter appends its caption and then its pattern, all joined by '|': 'P1' 'D1' then 'P2'
// 'D2' gives "D1|P1|D2|P2".
TEST_F(FormTest, FilterPairsJoinWithoutSpaces) {
  auto task = Task("0 Create:FileDialog /d exch def 'P1' 'D1' d.AddFilter 'P2' 'D2' d.AddFilter");
  task->Start();
  Finish(*task);
  // The object is reached through the handle that d holds in the finished task's context.
  auto& dialog = *static_cast<TFileDialogScriptObject*>(ScriptObjectHandle(task->GetContext()->Lookup("d")));
  EXPECT_EQ(dialog.Filter, "D1|P1|D2|P2");
}

}  // namespace
}  // namespace tolvek
