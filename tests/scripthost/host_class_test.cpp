// Host classes built from a method table: names, dispatch, object lifetime; the context
// interface's operand reads; and a waiting object whose script ends before its completion.
#include "scripthost/host_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../tasks/task_fixture.h"
#include "script/script_class_factory.h"
#include "scripthost/script_waiter.h"

namespace tolvek {
namespace {

// Counts live objects through a counter the class owns: one more on construction, one less on
// destruction. That lets the tests check that every object made by a script is destroyed.
struct TProbe {
  explicit TProbe(int* live, int64_t value) : live(live), value(value) { ++*live; }
  ~TProbe() { --*live; }
  int* live;
  int64_t value;
  // Lets Hold suspend the script until the test calls Continue.
  TScriptWaiter waiter;
};

// "Add" (int --), "Get" (-- int), "Hold" (waits until the test continues it), "Kinds" (pushes
// the operand kinds of the two operands below as ints), "Pick" (i -- value at depth i+1, read
// without popping).
class TProbeClass : public THostClass<TProbeClass, TProbe> {
public:
  TProbeClass();
  // Names the class in error texts, as in "TProbeClass.CallMethod: no method 5".
  const char* ClassName() const { return "TProbeClass"; }

  // A constructor operand when one is given; "refuse" fails the creation.
  std::unique_ptr<TProbe> MakeObject(TContextInterface& context) {
    // The top operand is only read here. A string 'refuse' throws before any TProbe exists, so
    // live stays 0 and the script sees the message as its error.
    if (context.KindAt(0) == TOperandKind::okString && context.StringAt(0) == "refuse")
      throw EError("TProbeClass.MakeObject: refused");
    // Only an int64 on top is popped and used as the start value. Anything else, such as 2.5 in
    // the Kinds case, stays on the stack and the value is 0.
    const int64_t value = context.KindAt(0) == TOperandKind::okInt64 ? context.PopInt64() : 0;
    return std::make_unique<TProbe>(&live, value);
  }

  // Number of TProbe objects alive now; each test expects it back at 0.
  int live = 0;
  // Set by Hold, so the test can reach the waiting object's waiter.
  TProbe* last = nullptr;

private:
  // Row order gives the method indexes: Add 0, Get 1, Hold 2, Kinds 3, Pick 4.
  static const TMethod kMethods[];
  void Add(TProbe& self, TContextInterface& context) { self.value += context.PopInt64(); }
  void Get(TProbe& self, TContextInterface& context) { context.PushInt64(self.value); }
  void Hold(TProbe& self, TContextInterface& context) {
    // Only a call with reexec 0 waits. It records the object, sets reexec, and hands the context
    // to the waiter. A later call with a nonzero reexec returns at once, so the script goes on to
    // the next word.
    if (context.GetReexec() != 0) return;
    last = &self;
    context.SetReexec(0);
    self.waiter.Wait(context);
  }
  // Both kinds are read before anything is pushed, so the second push does not shift what is read.
  // 's' 2.5 gives 2 for the top real and 3 for the string; an empty stack gives 0 0.
  void Kinds(TProbe&, TContextInterface& context) {
    const auto first = static_cast<int64_t>(context.KindAt(0));
    const auto second = static_cast<int64_t>(context.KindAt(1));
    context.PushInt64(first);
    context.PushInt64(second);
  }
  void Pick(TProbe&, TContextInterface& context) {
    // Int64At(0) is the index on top, and +1 skips over it. With [A 1 ] 'x' 1 on the stack, index
    // 1 reads depth 2, the array. Too deep an index fails before Drop, so nothing is popped.
    TSLObject* value = context.ObjectAt(static_cast<int32_t>(context.Int64At(0)) + 1);
    context.Drop(1);
    context.PushObject(value);
  }
};

// GetMethodName answers "" for 5, 1000 and -1, and CallMethod with 5 fails.
const TProbeClass::TMethod TProbeClass::kMethods[] = {
    {"Add", &TProbeClass::Add},     {"Get", &TProbeClass::Get},   {"Hold", &TProbeClass::Hold},
    {"Kinds", &TProbeClass::Kinds}, {"Pick", &TProbeClass::Pick},
};

TProbeClass::TProbeClass() : THostClass(kMethods) {}

class HostClassTest : public TaskFixture {
protected:
  // A fresh class per test, so live and last start at 0 and null. probe_ is kept so the test can
  // read them.
  void SetUp() override {
    TaskFixture::SetUp();
    probe_ = std::make_shared<TProbeClass>();
    storage_->AnnounceScriptClass("Probe", probe_);
  }
  std::shared_ptr<TProbeClass> probe_;
};

TEST_F(HostClassTest, TheTableIsTheListOfNamesAndEndsWithAnEmptyName) {
  EXPECT_EQ(probe_->GetMethodName(0), "Add");
  EXPECT_EQ(probe_->GetMethodName(4), "Pick");
  for (int32_t beyond : {5, 6, 1000, -1}) EXPECT_EQ(probe_->GetMethodName(beyond), "") << beyond;
}

TEST_F(HostClassTest, ScriptsCallTheRowsAndObjectsLiveAsLongAsTheirValues) {
  const struct {
    const char* what;
    const char* script;
    const char* result;
  } cases[] = {
      {"constructor operand and two methods", "7 Create:Probe /p exch def 5 p.Add p.Get", "12"},
      {"no constructor operand", "Create:Probe /p exch def p.Get", "0"},
      {"kinds below the top", "'s' 2.5 Create:Probe /p exch def p.Kinds", "'s' 2.5 2 3"},
      {"kinds of a short stack", "Create:Probe /p exch def p.Kinds", "0 0"},
      {"a composite read at a depth", "[A 1 ] 'x' Create:Probe /p exch def 1 p.Pick", "[A 1 ] 'x' [A 1 ]"},
      {"a read below the bottom fails and pops nothing",
       "Create:Probe /p exch def 3 p.Pick", "error: Invalid class typecast"},
      {"a creation failure", "'refuse' Create:Probe", "error: TProbeClass.MakeObject: refused"},
  };
  // After each case ReleasePool must bring live back to 0. That holds also for objects on the
  // stack of a failed script and for the refused creation.
  for (const auto& c : cases) {
    EXPECT_EQ(RunContext(c.script), c.result) << c.what;
    TRefObjManager::Instance().ReleasePool();
    EXPECT_EQ(probe_->live, 0) << c.what;
  }
}

// Drives the class directly, without a script, through a context made only for this test.
TEST_F(HostClassTest, AnIndexBeyondTheTableFails) {
  TRef<TSLContextImplementation> context = storage_->CreateContext();
  void* handle = probe_->CreateScriptObject(context->GetContextInterface());
  // 5 is one past Pick, the last row.
  EXPECT_EQ(FailureOf([&] { probe_->CallMethod(handle, 5, context->GetContextInterface()); }),
            "TProbeClass.CallMethod: no method 5");
  // Destroying the handle must delete the TProbe and bring live back to 0.
  probe_->DestroyScriptObject(handle);
  EXPECT_EQ(probe_->live, 0);
}

// The script is aborted while Hold waits. A Continue that comes afterwards must not resume the
// context.
TEST_F(HostClassTest, ACompletionAfterTheScriptWasAbortedContinuesNothing) {
  auto task = Task("Create:Probe /p exch def p.Hold 1");
  task->Start();
  // Steps until Hold has stored its object and the waiter is waiting.
  ASSERT_TRUE(RunUntil([&] { return probe_->last && probe_->last->waiter.Waiting(); }));
  TProbe* held = probe_->last;
  // The object outlives the task here (the context is still held by the task): its waiter must
  // have let go of the context when the task ended.
  TRef<TSLContextImplementation> keep(task->GetContext());
  task->Abort();
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "script task aborted");
  // Ending the task made the waiter stop waiting.
  EXPECT_FALSE(held->waiter.Waiting());
  held->waiter.Continue();
  // The late Continue left the context in csWait and ran none of the rest of the script.
  EXPECT_EQ(keep->GetState(), csWait);
}

// The second Continue must do nothing. p.Get then runs once and pushes 0, since Hold itself
// changes no value.
TEST_F(HostClassTest, ACompletionContinuesTheWaitingScriptOnce) {
  auto task = Task("Create:Probe /p exch def p.Hold p.Get");
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return probe_->last && probe_->last->waiter.Waiting(); }));
  probe_->last->waiter.Continue();
  probe_->last->waiter.Continue();
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "0");
}

}  // namespace
}  // namespace tolvek
