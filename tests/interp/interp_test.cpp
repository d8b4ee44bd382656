// The interpreter driven from host code: time slices, the wait and re-execute protocol,
// breakpoints and steps, the context interface, dispatch limits and errors in script files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/file_paths.h"
#include "platform/user_interface.h"
#include "script/file_storage.h"
#include "script/interp/internal_procedure.h"
#include "script/interp/script_runner.h"
#include "script/interp/system_dictionary.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "../script/script_test_support.h"

namespace tolvek {
namespace {

// A context over the standard System dictionary, running text pushed as a block.
class ContextTest : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    system_ = CreateSystemDictionary();
    create_ = MakeRef<TSLDictionary>();
    context_ = CreateScriptContext(system_.Get(), create_.Get());
  }
  // Releases the context before the two dictionaries it was created over, the reverse of SetUp,
  // and only then lets the base class tear down.
  void TearDown() override {
    context_.Reset();
    system_.Reset();
    create_.Reset();
    ScriptTest::TearDown();
  }
  // Wraps the text in a block literal before parsing, so Push("1 2 add") parses "[B 1 2 add ]";
  // the cast assumes the parsed object is a block, which the wrapping provides.
  void Push(const std::string& text) {
    TRef<TSLObject> block = StrToObj("[B " + text + " ]", true);
    context_->PushBlock(CastObj<TSLBlock>(block.Get()));
  }
  // Walks from Top(Count-1) down to Top(0), so the deepest operand comes first: pushing 1, 42 and
  // 2 reads "1 42 2". An empty stack gives the empty string.
  std::string Stack() {
    std::string text;
    for (int32_t i = context_->Operands().Count() - 1; i >= 0; --i)
      text += (text.empty() ? "" : " ") + TSLScriptRunner::ValueText(context_->Operands().Top(i));
    return text;
  }
  // The local reference holds the new operation only while AddObject runs and drops it on return,
  // so from then on the dictionary's reference is what keeps it; tests may still use their raw
  // pointer afterwards.
  void AddOperation(const char* name, TSLInternalProcedure* operation) {
    TRef<TSLInternalProcedure> hold(operation);
    system_->AddObject(name, operation);
  }

  TRef<TSLDictionary> system_;
  TRef<TSLDictionary> create_;
  TRef<TSLContextImplementation> context_;
  // The interpreter is separate from the context: each Run, Step or StepOver is handed the context
  // to work on.
  TSLInterpreter interpreter_;
};

// The loop pushes each index from 1 to 3000000 and adds it to the running sum, which starts at 0:
// 3000000 × 3000001 / 2 = 4500001500000. It is long enough that Run gives up its slice at least
// once, and each further Run continues where the last one stopped.
TEST_F(ContextTest, LongScriptReturnsSliceAndContinuesWhereItStopped) {
  Push("0 1 1 3000000 [B add ] for");
  ASSERT_FALSE(interpreter_.Run(*context_));
  EXPECT_EQ(context_->GetState(), csSlice);
  int runs = 1;
  while (!interpreter_.Run(*context_)) {
    ASSERT_EQ(context_->GetState(), csSlice);
    ++runs;
  }
  EXPECT_GT(runs, 1);
  EXPECT_EQ(Stack(), "4500001500000");
  EXPECT_EQ(context_->GetState(), csFinished);
  // Once the state is csFinished, running again fails rather than restarting the block.
  EXPECT_EQ(FailureOf([&] { interpreter_.Run(*context_); }), "interpreter called in finished state");
}

TEST_F(ContextTest, ManyNamesInALoopEachFindTheirOwnValue) {
  // More names than the resolution cache holds, each used many times: a cache that confused
  // two names would add a wrong value.
  constexpr int kNames = 3000;
  // The dictionary is opened with room for every name. "sum" is defined before the begin, and the
  // loop body writes it back through /Global:sum.
  std::string text = "/sum 0 def " + std::to_string(kNames) + " dict begin ";
  for (int i = 0; i < kNames; ++i) text += "/n" + std::to_string(i) + " " + std::to_string(i) + " def ";
  text += "3 [B ";
  for (int i = 0; i < kNames; ++i) text += "n" + std::to_string(i) + " sum add /Global:sum exch def ";
  text += "] repeat end sum";
  Push(text);
  while (!interpreter_.Run(*context_)) ASSERT_EQ(context_->GetState(), csSlice);
  // Each pass adds 0 + 1 + … + 2999 = 4498500, and three passes give 13495500.
  EXPECT_EQ(Stack(), std::to_string(3LL * kNames * (kNames - 1) / 2));
}

TEST_F(ContextTest, PutThatDropsTheLastReferenceToItselfFinishes) {
  // The loop body holds the only reference to the "put" it runs, and that put overwrites it:
  // the operation must outlive its own execution (the sanitizer build sees a use after free).
  Push("/b [A b 3 99 0 ] def");
  while (!interpreter_.Run(*context_)) ASSERT_EQ(context_->GetState(), csSlice);
  // The script has already defined b. This takes a reference to the System "put" and writes it
  // into b's last slot, so executing b runs: push b, 3, 99, put, which stores 99 over that same
  // slot.
  TRef<TSLObject> put(system_->GetObjWithName("put"));
  CastObj<TSLArray>(context_->Lookup("b"))->SetObjAtIndex(3, put.Get());
  // Replacing the System entry and then dropping the test's reference leaves b's slot as the
  // operation's only holder when the repeat runs it.
  ASSERT_TRUE(system_->ReplaceObject("put", create_.Get()));
  put.Reset();
  Push("1 b repeat b");
  while (!interpreter_.Run(*context_)) ASSERT_EQ(context_->GetState(), csSlice);
  EXPECT_EQ(Stack(), "[A b 3 99 99 ]");
}

TEST_F(ContextTest, ResultsDroppedByOperationsAreTracedWhenDestroyed) {
  // Integers and booleans the operations drop are destroyed without the virtual call; with a
  // trace hook assigned they must still be reported, each made value once destroyed.
  Push("/n 2 def n 1 add 4 lt [B 4 5 mul ] [B 6 ] ifelse");
  std::vector<std::string> events;
  TRefObjManager::Instance().TraceEvent = [&](const std::string& e) { events.push_back(e); };
  const bool finished = interpreter_.Run(*context_);
  // The hook is cleared before the ASSERT, because a failed ASSERT returns early and would leave
  // the singleton calling a lambda whose captured vector is gone.
  TRefObjManager::Instance().TraceEvent = nullptr;
  ASSERT_TRUE(finished);
  EXPECT_EQ(Stack(), "20");
  int made = 0, destroyed = 0;
  for (const std::string& e : events) {
    if (e == "Create TSLBoolean") ++made;
    if (e == "Destroy TSLBoolean") ++destroyed;
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_NE(std::find(events.begin(), events.end(), "Destroy TSLLongint"), events.end());
}

// A fresh context is idle, so running, continuing and resuming all fail. After one Push the state
// is neither finished nor idle, so a second Push is refused.
TEST_F(ContextTest, RunStateErrors) {
  EXPECT_EQ(FailureOf([&] { interpreter_.Run(*context_); }), "interpreter called in idle state");
  EXPECT_EQ(FailureOf([&] { context_->Continue(0); }), "continue called while not in wait state");
  EXPECT_EQ(FailureOf([&] { context_->Resume(0); }), "resume called while not in wait state");
  EXPECT_EQ(FailureOf([&] { context_->ResumeBreak(); }), "resume called while not in wait state");
  Push("1");
  EXPECT_EQ(FailureOf([&] { Push("2"); }), "PushBlock is only allowed in finished or idle state");
}

// A host operation that starts a job, waits for it and collects the result when executed
// again, as script-class methods do.
class TSLJobProcedure final : public TSLInternalProcedure {
public:
  const char* ClassName() const override { return "TSLJobProcedure"; }
  // Reexec tells the first execution from the second. The first counts a start, marks itself, asks
  // to wait 5000 and returns without a result. After Continue the interpreter executes it again,
  // and it clears the mark so the next use starts afresh, then pushes 42.
  void Execute(TSLContext& context) override {
    TContextInterface& script = context.GetContextInterface();
    if (script.GetReexec() == 0) {
      ++started;
      script.SetReexec(1);
      script.Wait(this, 5000);
      return;
    }
    script.SetReexec(0);
    script.PushInt64(42);
  }
  int started = 0;
};

// The stack "1 42 2" shows that the value after job is pushed only after the re-execution, and
// started staying 1 shows the second execution does not count as a start.
TEST_F(ContextTest, WaitingOperationIsExecutedAgainAfterContinue) {
  auto* job = NewObj<TSLJobProcedure>();
  AddOperation("job", job);
  Push("1 job 2");
  int32_t continued = -1;
  context_->OnContinue = [&](TSLContext&, int32_t argument) { continued = argument; };
  EXPECT_FALSE(interpreter_.Run(*context_));
  EXPECT_EQ(context_->GetState(), csWait);
  EXPECT_EQ(context_->GetWaitTime(), 5000);
  EXPECT_EQ(FailureOf([&] { context_->Wait(nullptr, 1); }), "wait called while in wait state");
  EXPECT_EQ(FailureOf([&] { interpreter_.Run(*context_); }), "interpreter called in wait state");
  // Continue passes its argument to OnContinue at once and moves the state to csContinue. The
  // script's remaining tokens run at the next Run.
  context_->Continue(7);
  EXPECT_EQ(continued, 7);
  EXPECT_EQ(context_->GetState(), csContinue);
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(job->started, 1);
  EXPECT_EQ(Stack(), "1 42 2");
}

// After Resume the built-in wait is not executed again: 5000 leaves nothing behind, and only 1 and
// 2 remain.
TEST_F(ContextTest, WaitEndsAfterResumeWithoutRunningAgain) {
  Push("1 5000 wait 2");
  EXPECT_FALSE(interpreter_.Run(*context_));
  EXPECT_EQ(context_->GetState(), csWait);
  bool resumed = false;
  context_->OnResume = [&](TSLContext&, int32_t) { resumed = true; };
  context_->Resume(0);
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(Stack(), "1 2");
}

// A host operation that has a script name do part of its work: stage 1 runs "half" first.
class TSLTwiceProcedure final : public TSLInternalProcedure {
public:
  const char* ClassName() const override { return "TSLTwiceProcedure"; }
  // The first pass calls the script name "half" and returns, and the interpreter comes back to it
  // once that name has run. The second pass pops half's result, 10 2 idiv = 5, and pushes 5 × 4 =
  // 20.
  void Execute(TSLContext& context) override {
    TContextInterface& script = context.GetContextInterface();
    if (script.GetReexec() == 0) {
      script.SetReexec(1);
      script.CallName("half");
      return;
    }
    script.SetReexec(0);
    script.PushInt64(script.PopInt64() * 4);
  }
};

TEST_F(ContextTest, OperationCallsANameAndIsExecutedAgain) {
  AddOperation("twice", NewObj<TSLTwiceProcedure>());
  Push("/half [B 10 2 idiv ] def twice 1");
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(Stack(), "20 1");
}

// Keeps each message box open until the test answers it.
class TLaterUserInterface : public THeadlessUserInterface {
public:
  // The constructor installs this object as the current user interface, and the destructor removes
  // it, so an instance only answers while it is in scope.
  TLaterUserInterface() {
    SetQuiet(true);
    SetUserInterface(this);
  }
  ~TLaterUserInterface() override { SetUserInterface(nullptr); }
  // The box is recorded as "text buttons default", and its callback is stored without being
  // called, so the script stays waiting until Answer.
  void MessageBox(const std::string& text, TMsgDlgType, unsigned buttons, TMsgDlgButton defaultButton,
                  TButtonAnswer done) override {
    Asked.push_back(text + " " + std::to_string(buttons) + " " + std::to_string(defaultButton));
    Pending.push_back(std::move(done));
  }
  // The stored callback is taken out, leaving null in its slot, and called with the button. at
  // throws for an index that was never asked.
  void Answer(size_t index, TMsgDlgButton button) { std::exchange(Pending.at(index), nullptr)(button); }
  std::vector<std::string> Asked;
  std::vector<TButtonAnswer> Pending;
};

TEST_F(ContextTest, MsgdlgWaitsForTheAnswerAndGetsThePressedButton) {
  TLaterUserInterface ui;
  Push("1 'Go on?' 'c' 'ync' msgdlg 2");
  EXPECT_FALSE(interpreter_.Run(*context_));
  EXPECT_EQ(context_->GetState(), csWait);
  EXPECT_EQ(ui.Asked, std::vector<std::string>{"Go on? 11 1"});  // Yes, No, Cancel; Yes by default
  // msgdlg has already consumed its three arguments. Only 1 is left while the box is open.
  EXPECT_EQ(Stack(), "1");
  EXPECT_EQ(FailureOf([&] { interpreter_.Run(*context_); }), "interpreter called in wait state");

  ui.Answer(0, mbCancel);
  EXPECT_EQ(context_->GetState(), csContinue);
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(Stack(), "1 'C' 2");
}

TEST_F(ContextTest, AMsgdlgAnswerAfterTheScriptMovedOnIsIgnored) {
  TLaterUserInterface ui;
  // The script was abandoned while its box was open and the context runs another one.
  Push("'first' 'I' 'O' msgdlg");
  EXPECT_FALSE(interpreter_.Run(*context_));
  // The first box's callback is still pending in ui when the context is abandoned and reused for
  // the second script.
  context_->AbandonRun();
  Push("'second' 'W' 'OC' msgdlg");
  EXPECT_FALSE(interpreter_.Run(*context_));
  ui.Answer(0, mbOK);
  EXPECT_EQ(context_->GetState(), csWait) << "the first box's answer continued the second";
  ui.Answer(1, mbCancel);
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(Stack(), "'C'");
}

// Index 2 of the block is "add". The run stops before it with "1 2" on the stack, and the debugger
// hook is shown "add". Step then executes add and shows "3", and StepOver runs 3 to the end.
TEST_F(ContextTest, BreakpointStopsAndStepsReportTokens) {
  TRef<TSLObject> block = StrToObj("[B 1 2 add 3 ]", true);
  auto* script = CastObj<TSLBlock>(block.Get());
  script->GetObjAtIndex(2)->GetDbgInfo()->SetBreakpoint(true);
  std::vector<std::string> shown;
  interpreter_.OnDebugger = [&](TSLObject* token) {
    shown.push_back(token ? TSLScriptRunner::ValueText(token) : "null");
  };
  context_->PushBlock(script);
  EXPECT_FALSE(interpreter_.Run(*context_));
  EXPECT_EQ(context_->GetState(), csBreak);
  EXPECT_EQ(Stack(), "1 2");
  context_->ResumeBreak();
  EXPECT_FALSE(interpreter_.Step(*context_));  // executes "add", shows the next token
  EXPECT_EQ(Stack(), "3");
  EXPECT_TRUE(interpreter_.StepOver(*context_));
  EXPECT_EQ(Stack(), "3 3");
  EXPECT_EQ(shown, (std::vector<std::string>{"add", "3"}));
}

// The class checks look at the top operand only. The failed PopInt64 leaves the string in place,
// which is why PopString still returns "s" afterwards.
TEST_F(ContextTest, ContextInterfacePopsOnlyTheRightClass) {
  TContextInterface& script = context_->GetContextInterface();
  script.PushInt64(5);
  script.PushString("s");
  EXPECT_TRUE(script.IsString());
  EXPECT_FALSE(script.IsInt64());
  EXPECT_EQ(FailureOf([&] { script.PopInt64(); }), "Invalid class typecast");
  EXPECT_EQ(script.PopString(), "s");
  EXPECT_EQ(script.PopInt64(), 5);
  script.PushName("abc");
  script.PushDouble(1.5);
  script.PushBoolean(true);
  EXPECT_TRUE(script.PopBoolean());
  EXPECT_EQ(script.PopDouble(), 1.5);
  EXPECT_EQ(script.PopName(), "abc");
  EXPECT_FALSE(script.IsBoolean());
}

TEST_F(ContextTest, StackInterfacesRefuseForeignValues) {
  TRef<TSLLongint> number = MakeRef<TSLLongint>(1);
  EXPECT_EQ(FailureOf([&] { context_->GetDictStack().Push(number.Get()); }), "Invalid class typecast");
  EXPECT_EQ(FailureOf([&] { context_->GetCallStack().Push(number.Get()); }), "Invalid class typecast");
  // The three dictionaries already on the stack are unchanged by the refused pushes.
  EXPECT_EQ(context_->GetDictStack().Count(), 3);
  // A dictionary pushed by host code takes part in name resolution at once.
  Push("x");
  TRef<TSLDictionary> extra = MakeRef<TSLDictionary>();
  extra->SetInt64WithName("x", 9);
  context_->GetDictStack().Push(extra.Get());
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(Stack(), "9");
}

TEST_F(ContextTest, RaiseScriptErrorFromHostIsCatchable) {
  class TSLFailProcedure final : public TSLInternalProcedure {
  public:
    const char* ClassName() const override { return "TSLFailProcedure"; }
    void Execute(TSLContext& context) override {
      RaiseScriptError(context.GetContextInterface(), "device not ready");
    }
  };
  AddOperation("fail", NewObj<TSLFailProcedure>());
  // The failing block runs twice, so the second catch shows that the first caught error left the
  // context able to raise and catch again. The catch block fetches /Msg from what it receives.
  Push("[B fail ] [B /Msg get ] tryexcept [B fail ] [B /Msg get ] tryexcept");
  EXPECT_TRUE(interpreter_.Run(*context_));
  EXPECT_EQ(Stack(), "'device not ready' 'device not ready'");
}

class TSLEightProcedure final : public TSLPolymorphProcedure {
public:
  const char* ClassName() const override { return "TSLEightProcedure"; }

protected:
  void RegisterProcedures() override {
    // Eight entries are registered, while the runtime error says the procedure array has only 7.
    for (int i = 0; i < 8; ++i) Register(IsA<TSLObject>, 0, [](TSLContext&) {});
  }
};

class TSLUnregisteredProcedure final : public TSLPolymorphProcedure {
public:
  const char* ClassName() const override { return "TSLUnregisteredProcedure"; }
};

TEST_F(ContextTest, PolymorphDispatchLimits) {
  AddOperation("eight", NewObj<TSLEightProcedure>());
  AddOperation("unregistered", NewObj<TSLUnregisteredProcedure>());
  // The runner keeps its own System dictionary, so the two operations are copied into it from
  // system_ by name.
  TSLScriptRunner runner;
  runner.GetSystemDictionary().AddObject("eight", system_->GetObjWithName("eight"));
  runner.GetSystemDictionary().AddObject("unregistered", system_->GetObjWithName("unregistered"));
  EXPECT_EQ(runner.RunText("1 eight").Error, "Runtime error: Procedure array has only 7 entries");
  EXPECT_EQ(runner.RunText("1 unregistered").Error,
            "Runtime error: TSLUnregisteredProcedure.RegisterProcedures not overwritten");
}

// Scripts and objects in files, through a storage manager over a scratch directory.
class StorageRunTest : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The directory is named after the process and the test, and it is removed before it is
    // created, so files left by an earlier run are not seen.
    dir_ = std::filesystem::temp_directory_path() /
           ("tolvek_interp_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    storage_ = std::make_unique<TStorageManager>();
    storage_->AddPlugin(std::make_unique<TFileStoragePlugin>(*storage_), true);
    storage_->AddSearchDirectory(dir_.string() + "/");
  }
  // The storage manager goes before the directory it searches is deleted.
  void TearDown() override {
    storage_.reset();
    std::filesystem::remove_all(dir_);
    ScriptTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any runner reads it.
    std::ofstream(dir_ / name) << text;
  }
  std::filesystem::path dir_;
  std::unique_ptr<TStorageManager> storage_;
};

TEST_F(StorageRunTest, RuntimeErrorNamesFileAndLine) {
  Write("Test.sct", "[B\n  1 2 add\n  'a' 3 sub\n]\n");
  TSLScriptRunner runner(storage_.get());
  const TSLRunResult result = runner.RunFile((dir_ / "Test.sct").string());
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Error,
            "[Test.sct, 3] Runtime error: Procedure 'TSLSubProcedure' doesn't work on object "
            "with class TSLString");
}

// Built-in operations that only work on operands run straight from the fetch, inside loop
// bodies read in place and blocks entered by name; a failure must still name its own line.
TEST_F(StorageRunTest, FailingOperationNamesItsLineWhereverItRuns) {
  struct {
    const char* What;
    const char* Text;
    const char* Error;
  } const cases[] = {
      {"for body", "[B\n  0 1 2 [B\n    'a' add\n  ] for\n]\n",
       "[Test.sct, 3] Runtime error: Invalid class typecast"},
      {"forall body", "[B\n  [A 1 'x' ] [B\n    2\n    mul\n  ] forall\n]\n",
       "[Test.sct, 4] Runtime error: Procedure 'TSLMulProcedure' doesn't work on object with "
       "class TSLString"},
      {"repeat body", "[B\n  2 [B\n    1 [A ] lt\n  ] repeat\n]\n",
       "[Test.sct, 3] Runtime error: Invalid class typecast"},
      {"block entered by name", "[B\n  /f [B\n    1 2 3 [B ] [B ] ifelse\n  ] def\n  f\n]\n",
       "[Test.sct, 3] Runtime error: Invalid class typecast"},
      {"after a block the operation entered", "[B\n  #1 [B 1 ] if\n  [A ] 0\n  get\n]\n",
       "[Test.sct, 4] Runtime error: TSLArray.ObjectAtIndex: no object to fetch at index 0"},
  };
  // Every case overwrites the same file and uses a new runner, so no case sees what an earlier one
  // loaded.
  for (const auto& c : cases) {
    Write("Test.sct", c.Text);
    TSLScriptRunner runner(storage_.get());
    const TSLRunResult result = runner.RunFile((dir_ / "Test.sct").string());
    EXPECT_FALSE(result.Ok) << c.What;
    EXPECT_EQ(result.Error, c.Error) << c.What;
  }
}

TEST_F(StorageRunTest, ObjectsAreSavedAndLoadedByName) {
  TSLScriptRunner runner(storage_.get());
  const std::string name = (dir_ / "data.stx").string();
  TSLRunResult result =
      runner.RunText("'" + name + "' [D /Port 1 /Name 'x' ] saveobj '" + name + "' loadobj");
  EXPECT_TRUE(result.Ok) << result.Error;
  ASSERT_EQ(result.Stack.size(), 1u);
  EXPECT_EQ(result.Stack[0], "[D /Name 'x' /Port 1 ]");
  // 'rw' is accepted as an access attribute, and its result is popped; 'Q' fails.
  result = runner.RunText("'" + name + "' 'rw' loadstoobj pop '" + name + "' 'Q' loadstoobj");
  EXPECT_EQ(result.Error, "Runtime error: illegal access attribute 'Q'");
}

TEST_F(StorageRunTest, FileOperations) {
  TSLScriptRunner runner;
  const std::string d = dir_.string();
  // The expected stack follows the calls in order: created, exists, absent file #0, the one entry
  // name 'deeper' under sub with 16, removed, -1 for the missing path, then the four name helpers.
  const TSLRunResult result = runner.RunText(
      "'" + d + "/sub/deeper' forcedirectories '" + d + "/sub' directoryexists '" + d +
      "/sub/f.txt' fileexist '" + d + "/sub/*' 16 getdircontents [B /Name get ] forall '" + d +
      "/sub/deeper' removedir '" + d + "/none' filegetattr 'a/b.txt' extfileext 'a/b.txt' "
      "extfilename 'a/b.txt' extfilepath 'a/b.txt' '.bak' chfileext");
  EXPECT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.Stack, (std::vector<std::string>{"#1", "#1", "#0", "'deeper'", "#1", "-1",
                                                    "'.txt'", "'b.txt'", "'a/'", "'a/b.bak'"}));
}

TEST(HandleTest, ObjtointKeepsTheValueAlive) {
  TSLScriptRunner runner;
  // Both handles from objtoint turn back into the same array, even after the array itself has been
  // exchanged off the stack by then.
  const TSLRunResult result = runner.RunText("[A 1 ] objtoint dup inttoobj exch inttoobj");
  EXPECT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.Stack, (std::vector<std::string>{"[A 1 ]", "[A 1 ]"}));
}

}  // namespace
}  // namespace tolvek
