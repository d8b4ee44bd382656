// The debugger's sources, positions, breakpoints and commands.
#include "script/tasks/script_debugger.h"

#include <algorithm>

#include "platform/text_format.h"
#include "script/interp/sl_context.h"
#include "script/sl_collection.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/tasks/script_task.h"

namespace tolvek {

namespace {

// One factory shared by every debugger. It stays empty until SetViewFactory is called, and the
// constructor checks it before calling it.
TScriptDebugger::TViewFactory& ViewFactory() {
  static TScriptDebugger::TViewFactory factory;
  return factory;
}

}  // namespace

void TScriptDebugger::SetViewFactory(TViewFactory factory) { ViewFactory() = std::move(factory); }

// A view is made only if a factory was set before construction. A debugger made earlier keeps
// view_ null, and every view call below is then skipped.
TScriptDebugger::TScriptDebugger(TStorageManager& storage) : storage_(storage) {
  if (ViewFactory()) {
    ownedView_ = ViewFactory()(*this);
    view_ = ownedView_.get();
  }
}

// view_ is cleared before the owned view is destroyed, so it never points at a view being torn
// down.
TScriptDebugger::~TScriptDebugger() {
  view_ = nullptr;
  ownedView_.reset();
}

void TScriptDebugger::SetContext(TSLContextImplementation* context) {
  context_ = TRef<TSLContextImplementation>(context);
}

// Values without debug info, or with storage ID 0, are ignored, and so is an ID the ID manager
// rejects with EError. An entry still without a value takes this one even when its ID is already
// listed. The view is told of each ID only once.
void TScriptDebugger::AddSource(TSLObject* value) {
  TElmDbgInfo* info = value ? value->GetDbgInfo() : nullptr;
  if (!info || info->GetStorageID() == 0) return;
  const uint16_t id = info->GetStorageID();
  TStorageIDInfo* entry = nullptr;
  try {
    entry = &storage_.GetIDManager().GetIDInfo(id);
  } catch (const EError&) {
    return;
  }
  if (!entry->Value) entry->Value = TRef<TSLObject>(value);
  if (std::find(sources_.begin(), sources_.end(), id) != sources_.end()) return;
  sources_.push_back(id);
  if (view_) view_->SourceAdded(id, entry->Name);
}

std::string TScriptDebugger::SourceName(uint16_t storageID) const {
  return storage_.GetIDManager().SourceName(storageID);
}

bool TScriptDebugger::SourceText(uint16_t storageID, std::string& text) const {
  return storage_.GetIDManager().SourceText(storageID, text);
}

void TScriptDebugger::Show() {
  if (view_) view_->ShowDebugger();
}

// The token is kept as current even without a view. A position is shown only when the token has
// debug info, but the views are updated either way.
void TScriptDebugger::Notify(TSLObject* token) {
  current_ = TRef<TSLObject>(token);
  if (!view_) return;
  if (TElmDbgInfo* info = token ? token->GetDbgInfo() : nullptr)
    view_->ShowPosition(info->GetStorageID(), info->GetTokPos(), info->GetTokLength(),
                        info->GetTokLine());
  view_->UpdateViews();
}

void TScriptDebugger::Update() {
  if (view_) view_->UpdateViews();
}

void TScriptDebugger::ScriptFinished() {
  current_.Reset();
  if (!view_) return;
  view_->ShowMessage("Script Finished!");
  view_->ClearPosition();
  view_->UpdateViews();
}

void TScriptDebugger::ShowError(TSLObject* element, const std::string& text) {
  current_ = TRef<TSLObject>(element);
  if (!view_) return;
  if (TElmDbgInfo* info = element ? element->GetDbgInfo() : nullptr)
    view_->ShowPosition(info->GetStorageID(), info->GetTokPos(), info->GetTokLength(),
                        info->GetTokLine());
  view_->ShowMessage(text);
  view_->UpdateViews();
}

// Only the running mode clears the shown position; the stepping modes leave it in place.
void TScriptDebugger::CommandGiven(int32_t mode) {
  if (mode == stRunning && view_) view_->ClearPosition();
}

// The commands go to the task; without one they do nothing.
void TScriptDebugger::Run() {
  if (task_) task_->DebugCommand(stRunning);
}

void TScriptDebugger::StepInto() {
  if (task_) task_->DebugCommand(stStepping);
}

void TScriptDebugger::StepOver() {
  if (task_) task_->DebugCommand(stSteppingOver);
}

// An unknown ID gives null, which WalkSource treats as nothing to walk.
TSLObject* TScriptDebugger::SourceValue(uint16_t storageID) {
  try {
    return storage_.GetIDManager().GetIDInfo(storageID).Value.Get();
  } catch (const EError&) {
    return nullptr;
  }
}

namespace {

// Calls `visit` for the root and every value below it, depth first, until it answers true.
template <class F>
void WalkSource(TSLObject* root, F visit) {
  if (!root) return;
  // A collection is walked by its own ForEach, and the walk ends as soon as `visit` answers true.
  // Any other non-null root is the only value visited.
  if (auto* collection = dynamic_cast<TSLCollection*>(root)) {
    collection->ForEach(
        [&](const TForEachInfo& info, bool& stop) {
          if (info.Obj && visit(info.Obj)) stop = true;
        },
        true);
    return;
  }
  visit(root);
}

bool IsExecutableName(TSLObject* value) {
  auto* ident = dynamic_cast<TSLIdent*>(value);
  return ident && ident->GetExecutable();
}

}  // namespace

// The first value of this source whose token span holds the position is used. The span runs from
// TokPos up to, but not including, TokPos + TokLength: a token at 40 with length 5 covers 40 to
// 44, so position 45 misses it. When no token matches, this throws; otherwise it returns the
// breakpoint's new state.
bool TScriptDebugger::ToggleBreak(uint16_t storageID, int32_t position) {
  TElmDbgInfo* found = nullptr;
  WalkSource(SourceValue(storageID), [&](TSLObject* value) {
    TElmDbgInfo* info = value->GetDbgInfo();
    if (!info || info->GetStorageID() != storageID) return false;
    if (position < info->GetTokPos() || position >= info->GetTokPos() + info->GetTokLength())
      return false;
    found = info;
    return true;
  });
  if (!found) throw EError(StrFormat("%s.ToggleBreak: internal error", ClassName()));
  found->SetBreakpoint(!found->GetBreakpoint());
  return found->GetBreakpoint();
}

// Gives the position of the first executable name on the line, or -1 when the line has none.
int32_t TScriptDebugger::PositionOfLine(uint16_t storageID, int32_t line) {
  int32_t position = -1;
  WalkSource(SourceValue(storageID), [&](TSLObject* value) {
    TElmDbgInfo* info = value->GetDbgInfo();
    if (!info || info->GetStorageID() != storageID || info->GetTokLine() != line ||
        !IsExecutableName(value))
      return false;
    position = info->GetTokPos();
    return true;
  });
  return position;
}

std::vector<TScriptBreakpoint> TScriptDebugger::Breakpoints(uint16_t storageID) {
  std::vector<TScriptBreakpoint> result;
  // The visitor always answers false, so the walk covers the whole source. Values that are not
  // names are listed with an empty name.
  WalkSource(SourceValue(storageID), [&](TSLObject* value) {
    TElmDbgInfo* info = value->GetDbgInfo();
    if (info && info->GetStorageID() == storageID && info->GetBreakpoint()) {
      auto* ident = dynamic_cast<TSLIdent*>(value);
      result.push_back(TScriptBreakpoint{storageID, info->GetTokPos(), info->GetTokLine(),
                                         ident ? ident->GetName() : std::string()});
    }
    return false;
  });
  return result;
}

}  // namespace tolvek
