// The only view of a running context that script classes and other host code get: pushing and
// popping scalars, reading operands where they lie, the re-execute value, waiting and
// continuing, calling and defining names, and hearing when the script task running the
// context ends.
//
// Operands are read at a depth (0 = top) without popping, so that a method can check all of its
// operands and do its work before it drops them: a failure then leaves the stack as the script
// left it. A read of the wrong class, or of a depth below the bottom, fails with the
// invalid-cast failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tolvek {

class TSLObject;
class TSLContext;
class TStorageManager;

// What lies at a depth of the operand stack.
enum class TOperandKind : int32_t {
  okNone = 0,  // the stack is not that deep
  okInt64,
  okDouble,
  okString,
  okBoolean,
  okName,
  okOther,  // a composite or another script value
};

// A running context as host code sees it. Pops of the wrong class fail with the invalid-cast
// failure and leave the stack unchanged.
class TContextInterface {
public:
  virtual ~TContextInterface() = default;
  // Sets the re-execute value of the element being executed (0 clears it).
  virtual void SetReexec(int32_t value) = 0;
  virtual int32_t GetReexec() = 0;
  virtual void PushInt64(int64_t value) = 0;
  virtual void PushDouble(double value) = 0;
  virtual void PushString(std::string_view text) = 0;
  // Pushes an executable name.
  virtual void PushName(std::string_view name) = 0;
  virtual void PushBoolean(bool value) = 0;
  // The top's value, which must be a TSLLongint; the top is popped.
  virtual int64_t PopInt64() = 0;
  virtual double PopDouble() = 0;
  virtual std::string PopString() = 0;
  virtual bool PopBoolean() = 0;
  // Whether the top is of the class.
  virtual bool IsInt64() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsBoolean() = 0;
  // The context's Wait: the script stops until Continue or Resume.
  virtual void Wait(TSLObject* caller, int32_t milliseconds) = 0;
  // The context's Continue: the awaited event happened.
  virtual void Continue(int32_t argument) = 0;
  // Makes the name the next element the interpreter looks up and executes.
  virtual void CallName(std::string_view name) = 0;
  // The name on top, which must be a TSLIdent; the top is popped.
  virtual std::string PopName() = 0;

  // Number of operands on the stack.
  virtual int32_t OperandCount() = 0;
  // The class of the operand at `depth`.
  virtual TOperandKind KindAt(int32_t depth) = 0;
  // The operand at `depth`, which must be of the class; nothing is popped.
  virtual int64_t Int64At(int32_t depth) = 0;
  virtual double DoubleAt(int32_t depth) = 0;
  virtual std::string StringAt(int32_t depth) = 0;
  virtual bool BooleanAt(int32_t depth) = 0;
  // The operand at `depth` whatever its class, borrowed from the stack.
  virtual TSLObject* ObjectAt(int32_t depth) = 0;
  // Pops `count` operands (fails as the stack's Pop when there are fewer).
  virtual void Drop(int32_t count) = 0;
  // Pushes a script value (the stack retains it).
  virtual void PushObject(TSLObject* value) = 0;

  // Whether the script stands in a wait that Continue may end.
  virtual bool IsWaiting() = 0;
  // Whether a script task is running the context now (started and not yet ended).
  virtual bool IsTaskRunning() = 0;
  // Defines `name` in the context's current dictionary, as "def" does (the dictionary
  // retains the value).
  virtual void DefineName(std::string_view name, TSLObject* value) = 0;
  // Calls `completion` once when the script task running the context ends (finished, failed
  // or aborted), or when the context goes without a task; one completion per `owner`, a second
  // one replaces the first. Host objects use it to forget a context that is about to go away:
  // a completion must not throw and must not touch the context.
  virtual void SetTaskEndCompletion(const void* owner, std::function<void()> completion) = 0;
  virtual void ClearTaskEndCompletion(const void* owner) = 0;
  // The storage manager serving the script (null without one), and whether it runs under the
  // debugger (storage objects are then read with debug information).
  virtual TStorageManager* GetStorageManager() = 0;
  virtual bool GetDebug() = 0;
};

// The context interface of one context.
class TContextInterfaceImplementation final : public TContextInterface {
public:
  explicit TContextInterfaceImplementation(TSLContext& context) : context_(context) {}
  // A context that goes without a task having ended it (one run directly) still tells the
  // host objects that remembered it.
  ~TContextInterfaceImplementation() override;

  // The context behind the interface (for host code of the engine itself).
  TSLContext& GetContext() noexcept { return context_; }

  void SetReexec(int32_t value) override;
  int32_t GetReexec() override;
  void PushInt64(int64_t value) override;
  void PushDouble(double value) override;
  void PushString(std::string_view text) override;
  void PushName(std::string_view name) override;
  void PushBoolean(bool value) override;
  int64_t PopInt64() override;
  double PopDouble() override;
  std::string PopString() override;
  bool PopBoolean() override;
  bool IsInt64() override;
  bool IsDouble() override;
  bool IsString() override;
  bool IsBoolean() override;
  void Wait(TSLObject* caller, int32_t milliseconds) override;
  void Continue(int32_t argument) override;
  void CallName(std::string_view name) override;
  std::string PopName() override;
  int32_t OperandCount() override;
  TOperandKind KindAt(int32_t depth) override;
  int64_t Int64At(int32_t depth) override;
  double DoubleAt(int32_t depth) override;
  std::string StringAt(int32_t depth) override;
  bool BooleanAt(int32_t depth) override;
  TSLObject* ObjectAt(int32_t depth) override;
  void Drop(int32_t count) override;
  void PushObject(TSLObject* value) override;
  bool IsWaiting() override;
  bool IsTaskRunning() override { return taskRunning_; }
  void DefineName(std::string_view name, TSLObject* value) override;
  void SetTaskEndCompletion(const void* owner, std::function<void()> completion) override;
  void ClearTaskEndCompletion(const void* owner) override;
  TStorageManager* GetStorageManager() override;
  bool GetDebug() override;

  // The script task calls these when it starts running the context and when it has ended.
  void TaskStarted() noexcept { taskRunning_ = true; }
  void TaskEnded();

private:
  TSLContext& context_;
  std::map<const void*, std::function<void()>> endCompletions_;
  bool taskRunning_ = false;
};

// Raises a script error from host code: pushes `message` and calls "raisese", which wraps it
// in a dictionary with the key "Msg" and raises it as a catchable script exception.
void RaiseScriptError(TContextInterface& context, std::string_view message);

}  // namespace tolvek
