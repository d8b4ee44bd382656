// The context interface handed to script classes.
#include "script/interp/context_interface.h"

#include <utility>

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/interp/sl_context.h"

namespace tolvek {

// Both re-execute accessors forward to the context unchanged; this interface keeps no copy of the
// value.
void TContextInterfaceImplementation::SetReexec(int32_t value) { context_.SetReexec(value); }
int32_t TContextInterfaceImplementation::GetReexec() { return context_.GetReexec(); }

// Each push wraps the value in a new script object and hands it to the operand stack through
// PushValue, the same call the operations' PushNew uses.
void TContextInterfaceImplementation::PushInt64(int64_t value) {
  context_.Operands().PushValue(NewObj<TSLLongint>(value));
}
void TContextInterfaceImplementation::PushDouble(double value) {
  context_.Operands().PushValue(NewObj<TSLDouble>(value));
}
void TContextInterfaceImplementation::PushString(std::string_view text) {
  context_.Operands().PushValue(NewObj<TSLString>(text));
}
// The second argument true makes the name executable; PushIdent in the operations' helpers passes
// false for a literal name.
void TContextInterfaceImplementation::PushName(std::string_view name) {
  context_.Operands().PushValue(NewObj<TSLIdent>(name, true));
}
void TContextInterfaceImplementation::PushBoolean(bool value) {
  context_.Operands().PushValue(NewObj<TSLBoolean>(value));
}

namespace {

// In the Pop methods below, CastObj runs before Drop, so a value of the wrong class fails while it
// is still on the stack.
template <class T>
T* TopAs(TSLContext& context) {
  return CastObj<T>(context.Operands().Top());
}

// The count is checked first, so an empty stack answers false rather than failing. dynamic_cast
// also accepts subclasses, unlike the exact test of OperandIs in the operations' helpers.
template <class T>
bool TopIs(TSLContext& context) {
  TSLValueStack& operands = context.Operands();
  return operands.Count() > 0 && dynamic_cast<T*>(operands.Top()) != nullptr;
}

}  // namespace

int64_t TContextInterfaceImplementation::PopInt64() {
  const int64_t value = TopAs<TSLLongint>(context_)->GetInt64();
  context_.Operands().Drop();
  return value;
}

double TContextInterfaceImplementation::PopDouble() {
  const double value = TopAs<TSLDouble>(context_)->GetDouble();
  context_.Operands().Drop();
  return value;
}

// The text is copied into a local string before Drop, so the result does not depend on the object
// once the stack lets go of it.
std::string TContextInterfaceImplementation::PopString() {
  std::string text = TopAs<TSLString>(context_)->GetText();
  context_.Operands().Drop();
  return text;
}

bool TContextInterfaceImplementation::PopBoolean() {
  const bool value = TopAs<TSLBoolean>(context_)->GetValue();
  context_.Operands().Drop();
  return value;
}

std::string TContextInterfaceImplementation::PopName() {
  std::string name = TopAs<TSLIdent>(context_)->GetName();
  context_.Operands().Drop();
  return name;
}

// These tests never fail: an empty stack and a different class both answer false.
bool TContextInterfaceImplementation::IsInt64() { return TopIs<TSLLongint>(context_); }
bool TContextInterfaceImplementation::IsDouble() { return TopIs<TSLDouble>(context_); }
bool TContextInterfaceImplementation::IsString() { return TopIs<TSLString>(context_); }
bool TContextInterfaceImplementation::IsBoolean() { return TopIs<TSLBoolean>(context_); }

void TContextInterfaceImplementation::Wait(TSLObject* caller, int32_t milliseconds) {
  context_.Wait(caller, milliseconds);
}

void TContextInterfaceImplementation::Continue(int32_t argument) { context_.Continue(argument); }

void TContextInterfaceImplementation::CallName(std::string_view name) { context_.CallName(name); }

int32_t TContextInterfaceImplementation::OperandCount() { return context_.Operands().Count(); }

// Depths outside the stack answer okNone instead of failing. The class tests run in order and the
// first match wins. A null entry matches none of them, since dynamic_cast of null is null, and so
// answers okOther.
TOperandKind TContextInterfaceImplementation::KindAt(int32_t depth) {
  TSLValueStack& operands = context_.Operands();
  if (depth < 0 || depth >= operands.Count()) return TOperandKind::okNone;
  TSLObject* value = operands.Top(depth);
  if (dynamic_cast<TSLLongint*>(value)) return TOperandKind::okInt64;
  if (dynamic_cast<TSLDouble*>(value)) return TOperandKind::okDouble;
  if (dynamic_cast<TSLString*>(value)) return TOperandKind::okString;
  if (dynamic_cast<TSLBoolean*>(value)) return TOperandKind::okBoolean;
  if (dynamic_cast<TSLIdent*>(value)) return TOperandKind::okName;
  return TOperandKind::okOther;
}

namespace {

// A depth below the bottom is a wrong operand like any other, not a stack failure: the method
// that asked has not popped anything yet.
template <class T>
T* OperandAt(TSLContext& context, int32_t depth) {
  TSLValueStack& operands = context.Operands();
  if (depth < 0 || depth >= operands.Count()) throw EInvalidCast();
  return CastObj<T>(operands.Top(depth));
}

}  // namespace

int64_t TContextInterfaceImplementation::Int64At(int32_t depth) {
  return OperandAt<TSLLongint>(context_, depth)->GetInt64();
}

double TContextInterfaceImplementation::DoubleAt(int32_t depth) {
  return OperandAt<TSLDouble>(context_, depth)->GetDouble();
}

std::string TContextInterfaceImplementation::StringAt(int32_t depth) {
  return OperandAt<TSLString>(context_, depth)->GetText();
}

bool TContextInterfaceImplementation::BooleanAt(int32_t depth) {
  return OperandAt<TSLBoolean>(context_, depth)->GetValue();
}

// The pointer carries no reference of its own. A caller that needs the value after a Drop must
// have it retained first, for example by PushObject or DefineName.
TSLObject* TContextInterfaceImplementation::ObjectAt(int32_t depth) {
  return OperandAt<TSLObject>(context_, depth);
}

// Operands are popped one by one, so when the stack runs out partway, the ones already popped stay
// popped. For example, Drop(3) on two operands removes both before failing.
void TContextInterfaceImplementation::Drop(int32_t count) {
  for (int32_t i = 0; i < count; ++i) context_.Operands().Drop();
}

void TContextInterfaceImplementation::PushObject(TSLObject* value) { context_.Operands().PushValue(value); }

// True only in the state csWait; any other context state answers false.
bool TContextInterfaceImplementation::IsWaiting() { return context_.GetState() == csWait; }

// The context answers false when its current dictionary cannot be found. That becomes an EError
// with the name in its message, and nothing is defined.
void TContextInterfaceImplementation::DefineName(std::string_view name, TSLObject* value) {
  if (!context_.DefineName(name, value)) throw EError(StrFormat("namespace '%s' not found", name));
}

// Assignment into the map replaces an earlier completion of the same owner. An empty std::function
// may be stored; it is skipped when completions run.
void TContextInterfaceImplementation::SetTaskEndCompletion(const void* owner, std::function<void()> completion) {
  endCompletions_[owner] = std::move(completion);
}

void TContextInterfaceImplementation::ClearTaskEndCompletion(const void* owner) { endCompletions_.erase(owner); }

TStorageManager* TContextInterfaceImplementation::GetStorageManager() { return context_.GetStorageManager(); }

bool TContextInterfaceImplementation::GetDebug() { return context_.GetDebug(); }

// When a task has already ended the context, TaskEnded left the map empty, so this second call
// runs no completion twice.
TContextInterfaceImplementation::~TContextInterfaceImplementation() { TaskEnded(); }

void TContextInterfaceImplementation::TaskEnded() {
  taskRunning_ = false;
  // A completion may set or clear completions (its object lets go of the context), so the list
  // is taken over before any of them runs.
  std::map<const void*, std::function<void()>> completions = std::exchange(endCompletions_, {});
  // Completions run in the map's order of owner addresses. One added while they run goes into the
  // emptied endCompletions_ and waits for the next TaskEnded or the destructor.
  for (auto& [owner, completion] : completions)
    if (completion) completion();
}

// Nothing is raised yet when this returns. CallName only makes "raisese" the next element, so the
// rest of the calling method still runs before the error is raised.
void RaiseScriptError(TContextInterface& context, std::string_view message) {
  context.PushString(message);
  context.CallName("raisese");
}

}  // namespace tolvek
