// The task list's rows and the abort action.
#include "script/tasks/script_task_list.h"

#include "platform/user_interface.h"
#include "script/tasks/script_task_interface.h"
#include "script/tasks/script_task_manager.h"

namespace tolvek {

const char* const kAbortTaskQuestion =
    "WARNING: Terminating a script can cause undesired results including loss of data and "
    "program instability. Are you sure you want to terminate the script?";

// Each context state maps to one fixed text. csSlice shows "Running" like csRunning, so a script
// paused between scheduler slices looks the same in the list as one that is running. Any value
// without a case, including a negative one, gives "Unknown".
const char* ContextStateText(int32_t state) {
  switch (state) {
    case csIdle: return "Idle";
    case csRunning: return "Running";
    case csWait: return "Waiting";
    case csContinue: return "Continuing";
    case csBreak: return "Breakpoint";
    case csSlice: return "Running";
    case csFinished: return "Finished";
    default: return "Unknown";
  }
}

// Walks the manager's tasks by index, so the rows keep the manager's order. Tasks that are not
// busy are skipped. The row keeps the raw task pointer next to its ID.
std::vector<TScriptTaskRow> BusyTaskRows(TScriptTaskManager& manager) {
  std::vector<TScriptTaskRow> rows;
  for (int32_t i = 0; i < manager.TaskCount(); ++i) {
    TScriptTaskInterface* task = manager.TaskAt(i);
    if (!task->IsBusy()) continue;
    TScriptTaskRow row;
    row.ID = task->GetID();
    row.Task = task;
    // The script name and state come from the task's context at the moment the row is built.
    if (TSLContextImplementation* context = task->GetContext()) {
      row.Script = context->GetSourceName();
      row.State = ContextStateText(context->GetState());
    } else {
      row.Script = "-- no context --";
      row.State = "-";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The limit counts bytes of the std::string. For example, "abcdefgh" with maxChars 5 becomes
// "ab..." (5 chars), and a text of 5 or fewer chars comes back unchanged.
std::string ShortenText(const std::string& text, size_t maxChars) {
  if (text.size() <= maxChars) return text;
  // There is no room for any text before the dots, so only dots are returned: maxChars 2 gives
  // "..", and 0 gives an empty string.
  if (maxChars <= 3) return std::string(maxChars, '.');
  return text.substr(0, maxChars - 3) + "...";
}

void AbortSelectedTask(TScriptTaskInterface* selected, TScriptTaskManager& manager,
                       std::function<void(bool aborted)> done) {
  if (!selected) {
    UserInterface().Beep();
    if (done) done(false);
    return;
  }
  // The task is found again by its ID when the answer comes: the pointer may be stale by then.
  const int32_t id = selected->GetID();
  // The answer arrives later through the callback, with No as the default button. `manager` is
  // captured by reference, so it must still exist when the answer comes.
  UserInterface().MessageBox(kAbortTaskQuestion, TMsgDlgType::mtWarning, mbYes | mbNo, mbNo,
                             [&manager, id, done = std::move(done)](TMsgDlgButton answer) {
                               bool aborted = false;
                               // The search stops at the first task whose ID matches and is
                               // aborted.
                               if (answer == mbYes)
                                 for (int32_t i = 0; i < manager.TaskCount() && !aborted; ++i)
                                   if (TScriptTaskInterface* task = manager.TaskAt(i); task && task->GetID() == id) {
                                     try {
                                       task->Abort();
                                       aborted = true;
                                     } catch (const std::exception& failure) {
                                       // The answer arrives from the event loop: nobody above
                                       // could catch it.
                                       UserInterface().ShowError(failure.what());
                                       // If Abort throws, the error is shown and the search ends
                                       // with `aborted` still false.
                                       break;
                                     }
                                   }
                               // `done` is called exactly once on every path, whether the answer
                               // was No, the task was not found or aborting failed.
                               if (done) done(aborted);
                             });
}

}  // namespace tolvek
