// "EventDispatcher": events that come while a script records are replayed in order into the
// registered procedure, each with its dictionary; events at other times are dropped; misuse
// fails with its text; an object or a script that is gone is never touched by a late event.
#include "scripthost/event_dispatcher_script_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../tasks/task_fixture.h"
#include "script/script_class_factory.h"

namespace tolvek {
namespace {

// "OnEvent" answers the name and the modal result of its event.
constexpr const char* kSetUp =
    "Create:EventDispatcher /e exch def "
    "/OnEvent [P [A /ev ] ev /Name get /n exch def ev /ModalResult get /m exch def [A /n /m ] ] def "
    "/OnEvent e.RegisterEventProcedure ";

class EventDispatcherTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    storage_->AnnounceScriptClass("EventDispatcher", std::make_shared<TEventDispatcherScriptClass>(dispatcher_));
  }

  void Send(int64_t id, const std::string& eventText) {
    TRef<TSLObject> event(storage_->StrToObj(eventText));
    dispatcher_.Dispatch(id, CastObj<TSLDictionary>(event.Get()));
  }
  void Click(int64_t id, const std::string& button, int64_t modalResult) {
    Send(id, "[D /Event 'ButtonClick' /Name '" + button + "' /ModalResult " + std::to_string(modalResult) + " ]");
  }

  // Starts `script`, and once it waits, sends `events` to event id `id`; runs it to its end.
  std::unique_ptr<TScriptTask> RunWithEvents(const std::string& script, int64_t id,
                                             const std::vector<std::string>& events) {
    auto task = Task(script);
    task->Start();
    EXPECT_TRUE(RunUntil([&] { return task->GetContext()->GetState() == csWait; }));
    for (const std::string& event : events) Send(id, event);
    Finish(*task);
    return task;
  }

  static TEventDispatcherScriptObject& ObjectOf(TScriptTask& task, const char* name) {
    return *static_cast<TEventDispatcherScriptObject*>(ScriptObjectHandle(task.GetContext()->Lookup(name)));
  }

  TEventDispatcher dispatcher_;
};

constexpr const char* kOk = "[D /Event 'ButtonClick' /Name 'Ok' /ModalResult 1 ]";
constexpr const char* kCancel = "[D /Event 'ButtonClick' /Name 'Cancel' /ModalResult 2 ]";

TEST_F(EventDispatcherTest, EventsRecordedWhileTheScriptWaitsReplayInOrder) {
  auto task = RunWithEvents(std::string(kSetUp) + "e.StartRecording 200 wait e.StopRecording e.Play", 1,
                            {kOk, kCancel, kOk});
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "1 'Ok' 1 'Cancel' 2 'Ok' 1");
}

TEST_F(EventDispatcherTest, EventsOutsideARecordingForARunningScriptAreDropped) {
  auto stopped = RunWithEvents(std::string(kSetUp) + "200 wait e.Play", 1, {kOk});
  EXPECT_EQ(StackText(*stopped->GetContext()), "1");

  // Still recording when its script ended: a later event finds no running script.
  auto ended = RunWithEvents(std::string(kSetUp) + "e.StartRecording 50 wait", 2, {});
  Send(2, kOk);
  EXPECT_TRUE(ObjectOf(*ended, "e").Recording());
  EXPECT_TRUE(ObjectOf(*ended, "e").RecordList.empty());

  // The object is gone: its id stays, its events go nowhere.
  ended.reset();
  stopped.reset();
  TRefObjManager::Instance().ReleasePool();
  Send(2, kOk);
  Send(0, kOk);
}

TEST_F(EventDispatcherTest, MisuseFailsWithItsText) {
  const struct {
    const char* what;
    const char* script;
    const char* error;
  } cases[] = {
      {"recording twice", "e.StartRecording e.StartRecording", "error: StartRecording must be called in state 'stopped'"},
      {"stopping while stopped", "e.StopRecording", "error: StopRecording must be called in state 'recording'"},
      {"a procedure given as a string", "'OnEvent' e.RegisterEventProcedure", "error: Invalid class typecast"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunContext(std::string("Create:EventDispatcher /e exch def ") + c.script), c.error) << c.what;
  EXPECT_EQ(FailureOf([&] { Send(-1, kOk); }), "Invalid event id: -1");
  EXPECT_EQ(FailureOf([&] { Send(1, kOk); }), "Invalid event id: 1");

  auto task = RunWithEvents(std::string(kSetUp) + "e.StartRecording 200 wait e.StopRecording 7 e.Play", 1,
                            {"[D /Event 'ButtonClick' /Value 2.5 ]"});
  EXPECT_NE(task->GetErrorText().find("EventDispatcher.Play: illegal type in play list"), std::string::npos)
      << task->GetErrorText();
  EXPECT_EQ(StackText(*task->GetContext()), "1 7");
}

}  // namespace
}  // namespace tolvek
