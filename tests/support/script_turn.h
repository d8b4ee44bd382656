// One run of a script block as a script task in a context the test keeps, so that names one run
// defines stay for the next: the operand stack it leaves, as the script runner writes values,
// top last; or "error: " and the runtime error's message. The caller's `runUntil` serves the
// main scheduler until its condition holds or its bound passes. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "script/interp/script_runner.h"
#include "script/interp/sl_context.h"
#include "script/tasks/script_task.h"

namespace tolvek::testing {

inline std::string RunScriptTurn(TScriptTask& task, TSLContextImplementation& context, TSLBlock* block,
                                 const std::function<bool(const std::function<bool()>&)>& runUntil) {
  context.AbandonRun();
  context.Operands().DropTo(0);
  task.SetBlock(block);
  task.Start();
  if (!runUntil([&] { return !task.IsBusy(); })) return "<the script did not end>";
  if (task.GetFailed()) {
    const std::string error = task.GetErrorText();
    const size_t at = error.find("Runtime error: ");
    return "error: " + (at == std::string::npos ? error : error.substr(at + 15));
  }
  std::string text;
  for (int32_t i = context.Operands().Count() - 1; i >= 0; --i)
    text += (text.empty() ? "" : " ") + TSLScriptRunner::ValueText(context.Operands().Top(i));
  return text;
}

}  // namespace tolvek::testing
