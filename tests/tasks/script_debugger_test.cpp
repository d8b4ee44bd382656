// The debugger's logic driving a script task: the stop at the start, step into, step over,
// breakpoints toggled by source position, the end, and errors shown in the source.
#include <gtest/gtest.h>

#include <vector>

#include "script/tasks/script_debugger.h"
#include "task_fixture.h"
#include "../support/packed_archive.h"

namespace tolvek {
namespace {

// Records what the debugger tells its front end.
class TRecordingView : public TScriptDebuggerView {
public:
  void ShowDebugger() override { ++shown; }
  void SourceAdded(uint16_t, const std::string& name) override { sources.push_back(name); }
  void ShowPosition(uint16_t, int32_t, int32_t, int32_t newLine) override { line = newLine; }
  void ClearPosition() override { line = 0; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void UpdateViews() override { ++updates; }

  int shown = 0;
  int line = 0;
  int updates = 0;
  std::vector<std::string> sources;
  std::vector<std::string> messages;
};

class ScriptDebuggerTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    WriteFile("Dbg.sct",
              "[B\n"
              "  /p [P [A ] 1 2 add /r exch def [A /r ] ] def\n"
              "  p\n"
              "  10\n"
              "  20 add\n"
              "]\n");
    task_ = std::make_unique<TScriptTask>(storage_.get());
    task_->SetDebug(true);
    task_->LoadFile("Dbg.sct");
  }
  void TearDown() override {
    task_.reset();
    TaskFixture::TearDown();
  }

  // Starts the task under the debugger and waits until it stands at the first element.
  TScriptDebugger& StartDebugging() {
    task_->Start();
    TScriptDebugger* debugger = task_->GetDebugger();
    debugger->SetView(&view_);
    EXPECT_TRUE(Stopped());
    return *debugger;
  }

  // Waits until the task stands still again after a command.
  bool Stopped() {
    const int updates = view_.updates;
    return RunUntil([&] {
      return view_.updates > updates && task_->GetSchedulerTask().State() == tsWaiting;
    });
  }

  std::unique_ptr<TScriptTask> task_;
  TRecordingView view_;
};

TEST_F(ScriptDebuggerTest, StepsBreaksAndRunsToTheEnd) {
  TScriptDebugger& debugger = StartDebugging();
  EXPECT_EQ(view_.line, 2);
  ASSERT_EQ(debugger.GetSources().size(), 1u);
  const uint16_t source = debugger.GetSources()[0];
  EXPECT_EQ(debugger.SourceName(source), Root() + "Dbg.sct");

  // Step into until the call of the procedure, then step over it as one element.
  while (view_.line != 3) {
    debugger.StepInto();
    ASSERT_TRUE(Stopped());
  }
  debugger.StepOver();
  ASSERT_TRUE(Stopped());
  EXPECT_EQ(view_.line, 4);
  EXPECT_EQ(StackText(*task_->GetContext()), "3");

  const int32_t position = debugger.PositionOfLine(source, 5);
  ASSERT_GE(position, 0);
  EXPECT_TRUE(debugger.ToggleBreak(source, position));
  ASSERT_EQ(debugger.Breakpoints(source).size(), 1u);
  EXPECT_EQ(debugger.Breakpoints(source)[0].Name, "add");
  debugger.Run();
  ASSERT_TRUE(Stopped());
  EXPECT_EQ(task_->GetContext()->GetState(), csBreak);
  EXPECT_EQ(view_.line, 5);
  EXPECT_EQ(StackText(*task_->GetContext()), "3 10 20");

  debugger.Run();
  Finish(*task_);
  EXPECT_EQ(StackText(*task_->GetContext()), "3 30");
  EXPECT_EQ(view_.messages, (std::vector<std::string>{"Script Finished!"}));
  EXPECT_EQ(view_.line, 0);

  // A second toggle takes the breakpoint away; a position on no token is refused.
  EXPECT_FALSE(debugger.ToggleBreak(source, position));
  EXPECT_EQ(FailureOf([&] { debugger.ToggleBreak(source, 3); }),
            "TScriptDebugger.ToggleBreak: internal error");
}

TEST_F(ScriptDebuggerTest, ScriptsWithoutTheDebuggerPassBreakpoints) {
  TScriptDebugger& debugger = StartDebugging();
  const uint16_t source = debugger.GetSources()[0];
  debugger.ToggleBreak(source, debugger.PositionOfLine(source, 5));

  // The same script, breakpoint and all, in a task that does not debug.
  TScriptTask plain(storage_.get());
  TRef<TSLContextImplementation> context = storage_->CreateContext();
  plain.SetContext(context.Get());
  plain.SetBlock(task_->GetBlock());
  plain.Start();
  Finish(plain);
  EXPECT_EQ(StackText(*context), "3 30");
  task_->Abort();
  Finish(*task_);
}

TEST_F(ScriptDebuggerTest, AFailureIsShownAtItsElement) {
  WriteFile("Bad.sct", "[B\n  1\n  nosuch\n]\n");
  task_->Reset();
  task_->LoadFile("Bad.sct");
  TScriptDebugger& debugger = StartDebugging();
  debugger.Run();
  Finish(*task_);
  EXPECT_EQ(view_.line, 3);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0], "[Bad.sct, 3] Runtime error: object with name 'nosuch' not found");
}

// A script and the data it loads, both from an archive: the debugger is told each source and
// has its text, though no file of that name exists.
TEST_F(ScriptDebuggerTest, SourcesReadFromAnArchiveHaveTheirText) {
  const std::string script =
      "[B\r\n"
      "  1\r\n"
      "  'archive://Scripts\\Data.stx' loadobj\r\n"
      "  'archive://Scripts\\Lib' import Lib:two\r\n"
      "]\r\n";
  const std::string data = "% data\r\n[D\r\n  /a 7\r\n]\r\n";
  const std::string lib = "[D\n  /two 2\n]\n";
  testing::PackArchive(*storage_, Root() + "Scripts.sla",
                       {{"Main.sct", script}, {"Data.stx", data}, {"Lib.stx", lib}});
  task_->Reset();
  task_->LoadFile("archive://Scripts\\Main.sct");
  TScriptDebugger& debugger = StartDebugging();
  EXPECT_EQ(view_.line, 2);
  debugger.Run();
  Finish(*task_);
  EXPECT_EQ(StackText(*task_->GetContext()), "1 [D /a 7 ] 2");

  struct Expected {
    std::string name, text;
    const char* what;
  } expected[] = {
      {Root() + "Scripts\\Main.sct", script, "the script the task loaded"},
      {Root() + "Scripts\\Data.stx", data, "what loadobj read"},
      {Root() + "Scripts\\Lib.stx", lib, "what import read"},
  };
  ASSERT_EQ(debugger.GetSources().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const uint16_t id = debugger.GetSources()[i];
    EXPECT_EQ(debugger.SourceName(id), expected[i].name) << expected[i].what;
    std::string text;
    ASSERT_TRUE(debugger.SourceText(id, text)) << expected[i].what;
    EXPECT_EQ(text, expected[i].text) << expected[i].what;
  }

  // The front end, set after the start, heard of the sources loaded while the script ran.
  EXPECT_EQ(view_.sources, (std::vector<std::string>{expected[1].name, expected[2].name}));

  // A file's text is the file's; a source nobody registered has none.
  std::string text;
  EXPECT_TRUE(debugger.SourceText(storage_->GetIDManager().Register(Root() + "Dbg.sct"), text));
  EXPECT_EQ(text, ReadFile("Dbg.sct"));
  EXPECT_FALSE(debugger.SourceText(0, text));
  EXPECT_FALSE(debugger.SourceText(storage_->GetIDManager().Register(Root() + "Gone.sct"), text));
}

// Without the debugger a loaded value carries no positions, so nothing keeps its text.
TEST_F(ScriptDebuggerTest, SourcesReadWithoutTheDebuggerKeepNoText) {
  testing::PackArchive(*storage_, Root() + "Plain.sla", {{"Data.stx", "[A 1 ]"}});
  storage_->SetDebug(false);
  auto task = Task("'archive://Plain\\Data.stx' loadobj");
  task->Start();
  Finish(*task);
  EXPECT_EQ(StackText(*task->GetContext()), "[A 1 ]");
  uint16_t id = 0;
  ASSERT_TRUE(storage_->GetIDManager().FindID(Root() + "Plain\\Data.stx", id));
  std::string text;
  EXPECT_FALSE(storage_->GetIDManager().SourceText(id, text));
}

}  // namespace
}  // namespace tolvek
