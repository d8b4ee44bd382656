// The "FileDialog" script class.
#include "scripthost/file_dialog_script_class.h"

#include <filesystem>

#include "platform/error.h"
#include "script/interp/context_interface.h"

namespace tolvek {

TFileDialogScriptObject::~TFileDialogScriptObject() {
  // The answer object dies with this object, so a dialog that answers later finds its weak pointer
  // expired and does nothing.
  if (answer_) answer_->waiter.Forget();
}

std::vector<TFileFilter> TFileDialogScriptObject::Filters() const {
  std::vector<TFileFilter> filters;
  std::vector<std::string> parts;
  size_t from = 0;
  // Splits at each "|". "Text|*.txt|All|*.*" gives four parts and two pairs; an empty Filter gives
  // no parts and no filters.
  while (!Filter.empty()) {
    const size_t bar = Filter.find('|', from);
    parts.push_back(Filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  // Parts are paired in order: part 0 describes pattern 1, part 2 describes pattern 3, and so on.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  // A description without its pattern still filters by itself.
  if (parts.size() % 2 == 1) filters.push_back({parts.back(), parts.back()});
  return filters;
}

bool TFileDialogScriptObject::Ask(TContextInterface& context) {
  // Replacing answer_ frees the earlier answer, so a late reply to an earlier dialog is ignored
  // through its expired weak pointer.
  if (answer_) answer_->waiter.Forget();
  answer_ = std::make_shared<TAnswer>();
  // The callback holds only a weak pointer, so it does nothing once this object, or this Ask, is
  // gone.
  auto done = [weak = std::weak_ptr<TAnswer>(answer_)](std::optional<std::string> file) {
    std::shared_ptr<TAnswer> alive = weak.lock();
    if (!alive) return;
    alive->file = std::move(file);
    alive->arrived = true;
    alive->waiter.Continue();
  };
  if (save_) UserInterface().SaveFileDialog(Title, Filters(), FileName, done);
  else UserInterface().OpenFileDialog(Title, Filters(), FileName, done);
  // The headless port answers before it returns: then nothing waits.
  if (answer_->arrived) return true;
  // Stage 1 tells Execute, on its next entry, to take the answer instead of asking again.
  context.SetReexec(1);
  answer_->waiter.Wait(context);
  return false;
}

bool TFileDialogScriptObject::TakeAnswer() {
  // Moving the answer out leaves answer_ empty, so each answer is taken only once.
  std::shared_ptr<TAnswer> answer = std::move(answer_);
  // A cancelled dialog, or no Ask at all, leaves FileName as it was.
  if (!answer || !answer->file) return false;
  FileName = *answer->file;
  // With DefExt "txt", "report" becomes "report.txt", while "report.csv" and an empty name stay as
  // they are.
  if (!DefExt.empty() && !FileName.empty() && std::filesystem::path(FileName).extension().empty())
    FileName += "." + DefExt;
  return true;
}

const TFileDialogScriptClass::TMethod TFileDialogScriptClass::kMethods[] = {
    {"Execute", &TFileDialogScriptClass::Execute},
    {"Clear", &TFileDialogScriptClass::Clear},
    {"SetFileName", &TFileDialogScriptClass::SetFileName},
    {"GetFileName", &TFileDialogScriptClass::GetFileName},
    {"AddFilter", &TFileDialogScriptClass::AddFilter},
    {"SetDefExt", &TFileDialogScriptClass::SetDefExt},
    {"SetTitle", &TFileDialogScriptClass::SetTitle},
};

TFileDialogScriptClass::TFileDialogScriptClass() : THostClass(kMethods) {}

std::unique_ptr<TFileDialogScriptObject> TFileDialogScriptClass::MakeObject(TContextInterface& context) {
  // The type is read where it lies and dropped only when it is valid, so a failed creation leaves
  // the operand on the stack.
  const int64_t type = context.Int64At(0);
  if (type != 0 && type != 1) throw EError("invalid FileDialog type");
  context.Drop(1);
  return std::make_unique<TFileDialogScriptObject>(type == 1);
}

void TFileDialogScriptClass::Execute(TSelf& self, TContextInterface& context) {
  // At stage 0 the dialog is asked. If the answer is pending, Execute returns and runs again at
  // stage 1; an answer given at once falls through in the same call.
  if (context.GetReexec() == 0 && !self.Ask(context)) return;
  context.SetReexec(0);
  // Pushes 1 for a confirmed choice and 0 for a cancel.
  context.PushInt64(self.TakeAnswer() ? 1 : 0);
}

void TFileDialogScriptClass::Clear(TSelf& self, TContextInterface&) {
  // Title is kept.
  self.Filter.clear();
  self.DefExt.clear();
  self.FileName.clear();
}

void TFileDialogScriptClass::SetFileName(TSelf& self, TContextInterface& context) {
  self.FileName = context.PopString();
}

void TFileDialogScriptClass::GetFileName(TSelf& self, TContextInterface& context) { context.PushString(self.FileName); }

void TFileDialogScriptClass::AddFilter(TSelf& self, TContextInterface& context) {
  // The description is on top with the pattern beneath it. Both are read before either is dropped.
  const std::string description = context.StringAt(0);
  const std::string pattern = context.StringAt(1);
  context.Drop(2);
  // Pairs are joined by "|", so two calls give "desc1|pat1|desc2|pat2", which Filters splits back.
  if (!self.Filter.empty()) self.Filter += "|";
  self.Filter += description + "|" + pattern;
}

void TFileDialogScriptClass::SetDefExt(TSelf& self, TContextInterface& context) { self.DefExt = context.PopString(); }

void TFileDialogScriptClass::SetTitle(TSelf& self, TContextInterface& context) { self.Title = context.PopString(); }

}  // namespace tolvek
