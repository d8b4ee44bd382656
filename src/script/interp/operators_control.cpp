// Built-in control operations (exec, if, ifelse, case, loops, exits, wait, abort, test) and
// exceptions (tryexcept, tryfinally, raise, raisese).
#include <algorithm>

#include "platform/text_format.h"
#include "script/interp/internal_procedure.h"

namespace tolvek {

namespace {

TOLVEK_SL_OPERATOR(Exec) {
  // PopRef keeps a reference, so the value survives leaving the stack while RunValue uses it.
  TRef<TSLObject> value = context.Operands().PopRef();
  context.RunValue(value.Get());
}

// Whether `value` is exactly a TSLBlock (not a procedure): such a block runs through a block
// tokenizer of its own.
bool IsPlainBlock(const TSLObject* value) { return value && &typeid(*value) == &typeid(TSLBlock); }
// Like IsPlainBlock, this checks for the exact class only, so subclasses fail the test.
bool IsBoolean(const TSLObject* value) { return value && &typeid(*value) == &typeid(TSLBoolean); }

TOLVEK_SL_PLAIN_OPERATOR(If) {
  TSLValueStack& operands = context.Operands();
  // Both the operand count and the exact types are checked before TopUnchecked is trusted.
  if (operands.Count() >= 2 && IsPlainBlock(operands.TopUnchecked(0)) &&
      IsBoolean(operands.TopUnchecked(1))) {
    // The common case without the general checks and references: the block goes on the call
    // stack (which holds it) before the operands let go of it.
    auto* block = static_cast<TSLArray*>(operands.TopUnchecked(0));
    // An empty block would only be entered to be left again.
    if (static_cast<TSLBoolean*>(operands.TopUnchecked(1))->GetValue() && !block->Elements().empty())
      context.PushPlainBlockTokenizer(block);
    // The block is dropped first and then the boolean, whose exact type is already known.
    operands.DropUnchecked();
    operands.DropExact<TSLBoolean>();
    return;
  }
  // Both operand types are checked before anything is popped, so a type failure leaves the stack
  // intact.
  OperandAs<TSLBlock>(context, 0);
  const bool condition = BoolOperand(context, 1);
  // The block is held by reference across its pop so it can still be run afterwards.
  TRef<TSLObject> block = context.Operands().PopRef();
  context.Operands().Drop();
  if (condition) context.RunValue(block.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(Ifelse) {
  TSLValueStack& operands = context.Operands();
  if (operands.Count() >= 3 && IsPlainBlock(operands.TopUnchecked(0)) &&
      IsPlainBlock(operands.TopUnchecked(1)) && IsBoolean(operands.TopUnchecked(2))) {
    // The condition is at depth 2. True selects depth 1, the block pushed first; false selects
    // depth 0.
    const bool condition = static_cast<TSLBoolean*>(operands.TopUnchecked(2))->GetValue();
    auto* block = static_cast<TSLArray*>(operands.TopUnchecked(condition ? 1 : 0));
    if (!block->Elements().empty()) context.PushPlainBlockTokenizer(block);
    operands.DropUnchecked();
    operands.DropUnchecked();
    operands.DropExact<TSLBoolean>();
    return;
  }
  OperandAs<TSLBlock>(context, 0);
  OperandAs<TSLBlock>(context, 1);
  const bool condition = BoolOperand(context, 2);
  // The blocks are popped in reverse push order, so the false block comes off first.
  TRef<TSLObject> whenFalse = context.Operands().PopRef();
  TRef<TSLObject> whenTrue = context.Operands().PopRef();
  context.Operands().Drop();
  context.RunValue(condition ? whenTrue.Get() : whenFalse.Get());
}

// Whether a case key selects: integers compare as integers, strings byte for byte.
bool CaseMatches(TSLObject* selector, TSLObject* key) {
  // An integer selector matches only integer keys with an equal value. For example, 3 matches 3
  // but not "3".
  if (auto* number = dynamic_cast<TSLLongint*>(selector)) {
    auto* other = dynamic_cast<TSLLongint*>(key);
    return other && other->GetInt64() == number->GetInt64();
  }
  auto* other = dynamic_cast<TSLString*>(key);
  // The static cast relies on Case having already rejected selectors that are neither integers nor
  // strings.
  return other && other->GetText() == static_cast<TSLString*>(selector)->GetText();
}

TOLVEK_SL_OPERATOR(Case) {
  auto* otherwise = OperandAs<TSLBlock>(context, 0);
  auto* pairs = OperandAs<TSLBlock>(context, 1);
  TSLObject* selector = AnyOperand(context, 2);
  // Any other selector type throws before a single key is examined.
  if (!dynamic_cast<TSLLongint*>(selector) && !dynamic_cast<TSLString*>(selector))
    throw EInvalidCast();
  // The otherwise block is the default and is held by reference.
  TRef<TSLObject> chosen(otherwise);
  // The pairs block is read as flat key/block pairs, and a trailing unpaired element is skipped.
  // For a count of 5, i takes only the values 0 and 2.
  for (int32_t i = 0; i + 1 < pairs->GetCount(); i += 2) {
    TSLObject* key = pairs->GetObjAtIndex(i);
    // An identifier key is replaced by the value it looks up to, so a named value can act as a
    // key.
    if (auto* name = dynamic_cast<TSLIdent*>(key)) key = context.Lookup(name->GetName());
    if (CaseMatches(selector, key)) {
      // The first matching key wins; later equal keys are never reached.
      chosen = TRef<TSLObject>(CastObj<TSLBlock>(pairs->GetObjAtIndex(i + 1)));
      break;
    }
  }
  // The three operands are popped before the chosen block runs, and that block stays held by the
  // reference.
  PopOperands(context, 3);
  context.RunValue(chosen.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(Loop) {
  auto* block = OperandAs<TSLArray>(context, 0);
  // A count of -1 makes the loop endless.
  TRef<TSLTokenizer> loop(NewObj<TSLRepeatTokenizer>(block, -1));
  context.Operands().Drop();
  context.PushTokenizer(loop.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(Repeat) {
  auto* block = OperandAs<TSLArray>(context, 0);
  // A negative count repeats nothing; only "loop" repeats endlessly.
  const int64_t count = IntOperand(context, 1);
  // For example, a count of -5 gives 0 iterations.
  TRef<TSLTokenizer> loop(NewObj<TSLRepeatTokenizer>(block, count < 0 ? 0 : count));
  PopOperands(context, 2);
  context.PushTokenizer(loop.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(For) {
  auto* body = OperandAs<TSLArray>(context, 0);
  // The three operands under the body go to the tokenizer deepest first, which is their push
  // order.
  TRef<TSLTokenizer> loop(NewObj<TSLForTokenizer>(AnyOperand(context, 3), AnyOperand(context, 2),
                                                  AnyOperand(context, 1), body));
  PopOperands(context, 4);
  context.PushTokenizer(loop.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(Forall) {
  auto* body = OperandAs<TSLArray>(context, 0);
  auto* collection = OperandAs<TSLCollection>(context, 1);
  // The tokenizer is built while the operands still hold the collection and the body; they are
  // popped only afterwards.
  TRef<TSLTokenizer> loop(NewObj<TSLForallTokenizer>(collection, body));
  PopOperands(context, 2);
  context.PushTokenizer(loop.Get());
}

// This operation and the next two hand their exit straight to the context.
TOLVEK_SL_OPERATOR(Exitblock) { context.ExitBlock(); }
TOLVEK_SL_OPERATOR(Exitloop) { context.ExitLoop(); }
TOLVEK_SL_OPERATOR(Exitproc) { context.ExitProc(); }

TOLVEK_SL_OPERATOR(Wait) {
  // Executed again after the wait, the operation has nothing left to do.
  if (context.GetReexec() != 0) return;
  // The delay is clamped to the int32 range, so -50 waits 0 ms and values above INT32_MAX wait
  // INT32_MAX.
  const int64_t milliseconds = IntOperand(context, 0);
  context.Operands().Drop();
  // Passes this operation to the context, which is what lets the re-execute check above end a
  // later run early.
  context.Wait(this, static_cast<int32_t>(std::clamp<int64_t>(milliseconds, 0, INT32_MAX)));
}

TOLVEK_SL_OPERATOR(Abort) {
  // The run stops here: the rest of the slice must not go on after the task is gone.
  if (TSLContextTask* task = context.GetOwningTask()) {
    // With an owning task, the task is aborted and the context interrupted, and the operation
    // returns normally.
    task->Abort();
    context.Interrupt();
    return;
  }
  // Without an owning task, the error is marked as converted and an EError is thrown.
  context.SetErrorConverted(true);
  throw EError("script task aborted");
}

TOLVEK_SL_OPERATOR(Test) {
  // Three passes, counted in the re-execute value: push 100·pass and wait as long.
  const int32_t pass = context.GetReexec();
  // Trace: pass 0 pushes 100 and waits 100 ms, pass 1 pushes 200, pass 2 pushes 300, and pass 3
  // resets the counter to 0 and pushes nothing. The stack gains 100, 200 and 300.
  if (pass >= 3) {
    context.SetReexec(0);
    return;
  }
  PushInt(context, 100 * (pass + 1));
  context.SetReexec(pass + 1);
  context.Wait(this, 100 * (pass + 1));
}

// ---- Exceptions -------------------------------------------------------------------------------

TOLVEK_SL_OPERATOR(Tryexcept) {
  auto* handler = OperandAs<TSLArray>(context, 0);
  auto* guarded = OperandAs<TSLArray>(context, 1);
  // The except tokenizer is pushed first and so sits under the try tokenizer; the guarded block
  // therefore runs first. The try tokenizer records the operand and dictionary stack depths taken
  // after both blocks are popped.
  TRef<TSLTokenizer> except(NewObj<TSLExceptTokenizer>(handler));
  // The guarded block is held by reference across PopOperands so it is still there for the try
  // tokenizer.
  TRef<TSLArray> block(guarded);
  PopOperands(context, 2);
  context.PushTokenizer(except.Get());
  context.PushTokenizer(
      NewObj<TSLTryTokenizer>(block.Get(), context.Operands().Count(), context.Dicts().Count()));
}

TOLVEK_SL_OPERATOR(Tryfinally) {
  auto* final = OperandAs<TSLArray>(context, 0);
  auto* guarded = OperandAs<TSLArray>(context, 1);
  // Set up in the same order as in Tryexcept, with the finally block in place of the handler.
  TRef<TSLTokenizer> finally(NewObj<TSLFinallyTokenizer>(final));
  TRef<TSLArray> block(guarded);
  PopOperands(context, 2);
  context.PushTokenizer(finally.Get());
  context.PushTokenizer(
      NewObj<TSLTryTokenizer>(block.Get(), context.Operands().Count(), context.Dicts().Count()));
}

TOLVEK_SL_OPERATOR(Raise) {
  // The popped value is held by reference while the exception is raised.
  TRef<TSLObject> value = context.Operands().PopRef();
  context.RaiseException(value.Get());
}

TOLVEK_SL_OPERATOR(Raisese) {
  TRef<TSLDictionary> exception = MakeRef<TSLDictionary>();
  // The string is stored under "Msg" before its operand is dropped.
  exception->SetObjWithName("Msg", OperandAs<TSLString>(context, 0));
  context.Operands().Drop();
  context.RaiseException(exception.Get());
}

const TSLOperatorEntry kControlOperators[] = {
    TOLVEK_SL_ENTRY("exec", Exec),
    TOLVEK_SL_ENTRY("if", If),
    TOLVEK_SL_ENTRY("ifelse", Ifelse),
    TOLVEK_SL_ENTRY("case", Case),
    TOLVEK_SL_ENTRY("loop", Loop),
    TOLVEK_SL_ENTRY("repeat", Repeat),
    TOLVEK_SL_ENTRY("for", For),
    TOLVEK_SL_ENTRY("forall", Forall),
    TOLVEK_SL_ENTRY("exitblock", Exitblock),
    TOLVEK_SL_ENTRY("exitloop", Exitloop),
    TOLVEK_SL_ENTRY("exitproc", Exitproc),
    TOLVEK_SL_ENTRY("wait", Wait),
    TOLVEK_SL_ENTRY("abort", Abort),
    TOLVEK_SL_ENTRY("test", Test),
    TOLVEK_SL_ENTRY("tryexcept", Tryexcept),
    TOLVEK_SL_ENTRY("tryfinally", Tryfinally),
    TOLVEK_SL_ENTRY("raise", Raise),
    TOLVEK_SL_ENTRY("raisese", Raisese),
};

}  // namespace

// Exposes the static control table as a span.
std::span<const TSLOperatorEntry> ControlOperators() { return kControlOperators; }

}  // namespace tolvek
