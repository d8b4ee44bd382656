// Script forms on the offscreen platform: a script shows a form, waits for three clicks on its
// Qt buttons and replays them in click order through "EventDispatcher"; "Execute" answers the
// modal result of the clicked button; the same script without windows ends without waiting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../tasks/task_fixture.h"
#include "scripthost/event_dispatcher_script_class.h"
#include "scripthost/form_script_class.h"
#include "ui/scripthost/qt_script_form.h"
#include "../support/offscreen_application.h"

namespace tolvek {
namespace {

// The name matches the one the curve window tests use.
QApplication& Application() { return testing::OffscreenApplication("test_ui_curves"); }

class ScriptForms : public TaskFixture {
protected:
  void SetUp() override {
    // The Qt application has to exist before the task fixture sets up. The Form and
    // EventDispatcher classes both get `dispatcher_`, so form events reach the recorder.
    Application();
    TaskFixture::SetUp();
    storage_->AnnounceScriptClass("Form", std::make_shared<TScriptFormClass>(dispatcher_));
    storage_->AnnounceScriptClass("EventDispatcher", std::make_shared<TEventDispatcherScriptClass>(dispatcher_));
  }
  void TearDown() override {
    // The factory is cleared before teardown, so a later test in the process runs without windows
    // unless it sets one again.
    SetScriptFormWindowFactory(nullptr);
    TaskFixture::TearDown();
  }
  void WithWindows() {
    SetScriptFormWindowFactory([this](const std::string& caption, int width, int height) {
      // `last_` always points at the newest form, which the tests click through.
      auto form = std::make_unique<TQtScriptForm>(caption, width, height);
      last_ = form.get();
      return form;
    });
  }
  QPushButton& Button(const char* name) {
    auto* button = qobject_cast<QPushButton*>(last_->ControlWidget(name));
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }

  TEventDispatcher dispatcher_;
  TQtScriptForm* last_ = nullptr;
};

// OnEvent pushes each event's Name. Three WaitButton calls happen between StartRecording and
// StopRecording. Then the Distance value is pushed and Play replays the three recorded events onto
// the stack.
constexpr const char* kRecordThreeClicks =
    "Create:EventDispatcher /e exch def "
    "/OnEvent [P [A /ev ] ev /Name get /n exch def [A /n ] ] def "
    "/OnEvent e.RegisterEventProcedure /id exch def "
    "'Move' 300 200 Create:Form /f exch def "
    "'Distance' '' '100' 10 10 f.AddEdit "
    "'Ok' '' 'OK' 1 10 150 f.AddButton 'Apply' '' 'Apply' 0 100 150 f.AddButton "
    "id f.SetOnFormEvent e.StartRecording f.WaitButton f.WaitButton f.WaitButton e.StopRecording "
    "'Distance' f.GetIntVal e.Play";

TEST_F(ScriptForms, ThreeClicksRecordedAndReplayedInOrder) {
  WithWindows();
  auto task = Task(kRecordThreeClicks);
  task->Start();
  for (const char* button : {"Apply", "Ok", "Apply"}) {
    // Each click waits until the script is blocked in WaitButton.
    ASSERT_TRUE(RunUntil([&] { return task->GetContext()->GetState() == csWait; })) << task->GetErrorText();
    ASSERT_NE(last_, nullptr);
    EXPECT_TRUE(last_->Window().isVisible());
    if (std::string(button) == "Ok") {
      // 250 is typed just before Ok, so the value GetIntVal reads afterwards is 250, not the
      // default 100.
      auto* edit = qobject_cast<QLineEdit*>(last_->ControlWidget("Distance"));
      edit->clear();
      QTest::keyClicks(edit, QStringLiteral("250"));
    }
    QTest::mouseClick(&Button(button), Qt::LeftButton);
  }
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "250 'Apply' 'Ok' 'Apply'");
}

// The Yes button has modal result 1 and No has 2. Clicking No should leave 2 and then 'No' on the
// stack, with the window hidden.
TEST_F(ScriptForms, ExecuteAnswersTheClickedButtonsModalResult) {
  WithWindows();
  auto task = Task("'Ask' 200 100 Create:Form /f exch def 'Yes' '' 'Yes' 1 10 50 f.AddButton "
                   "'No' '' 'No' 2 100 50 f.AddButton f.Execute 'LastButton' f.GetStrVal");
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return task->GetContext()->GetState() == csWait; }));
  EXPECT_EQ(last_->Window().windowModality(), Qt::ApplicationModal);
  QTest::mouseClick(&Button("No"), Qt::LeftButton);
  Finish(*task);
  EXPECT_EQ(StackText(*task->GetContext()), "2 'No'");
  EXPECT_FALSE(last_->Window().isVisible());
}

TEST_F(ScriptForms, WithoutWindowsTheSameScriptEnds) {
  std::string script = kRecordThreeClicks;
  // The procedure now pushes the event's Event field. With no window factory each WaitButton
  // returns at once, so three 'FormClose' events are replayed and Distance keeps its 100.
  script.replace(script.find("/Name"), 5, "/Event");
  auto task = Task(script);
  task->Start();
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "100 'FormClose' 'FormClose' 'FormClose'");
}

}  // namespace
}  // namespace tolvek
