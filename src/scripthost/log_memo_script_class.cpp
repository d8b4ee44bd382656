// The "LogMemo" script class.
#include "scripthost/log_memo_script_class.h"

#include "script/interp/context_interface.h"

namespace tolvek {

namespace {

// Narrows a script integer for the window calls; under C++20 rules only the low 32 bits survive,
// so 4294967297 becomes 1.
int ToInt(int64_t value) { return static_cast<int>(value); }

}  // namespace

TLogMemoScriptObject::TLogMemoScriptObject() : window_(NewLogMemoWindow()) {
  // The callback captures this, so the destructor and Close clear it before the window is let go.
  window_->OnUserClose = [this] { UserClosed(); };
}

TLogMemoScriptObject::~TLogMemoScriptObject() {
  // The completion registered under this is removed first, so an ending task cannot write to a
  // destroyed object.
  ForgetContext();
  if (window_) {
    window_->OnUserClose = nullptr;
    // The window goes with the flag Remain set; Close instead always passes false.
    window_->LetGo(remain_);
  }
}

void TLogMemoScriptObject::Close() {
  if (!window_) return;
  // Once window_ is null, every handler still pops its operands, and the getters answer "" or 0.
  window_->OnUserClose = nullptr;
  window_->LetGo(false);
  window_ = nullptr;
}

void TLogMemoScriptObject::ForgetContext() {
  // The completion is keyed by this object, so only its own entry is removed from the context.
  if (context_) context_->ClearTaskEndCompletion(this);
  context_ = nullptr;
}

void TLogMemoScriptObject::AbortScriptOnWindowClose(TContextInterface& context, bool abort) {
  // A repeated call from the same context only changes the flag. A different context first
  // releases the old one, so at most one completion is registered at a time.
  if (context_ != &context) {
    ForgetContext();
    context_ = &context;
    // A context whose task has ended is gone soon after: it is forgotten then.
    context.SetTaskEndCompletion(this, [this] { context_ = nullptr; });
  }
  abortOnClose_ = abort;
}

void TLogMemoScriptObject::UserClosed() {
  // Abort needs the flag, a remembered context and a running task. In every other case closing
  // only hides the window, which keeps its contents for a later Show.
  if (abortOnClose_ && context_ && context_->IsTaskRunning()) context_->CallName("abort");
  else if (window_) window_->SetVisible(false);
}

// Rows are in method-index order; scripts call by index, so new methods go at the end.
const TLogMemoScriptClass::TMethod TLogMemoScriptClass::kMethods[] = {
    {"Log", &TLogMemoScriptClass::Log},
    {"Clear", &TLogMemoScriptClass::Clear},
    {"Show", &TLogMemoScriptClass::Show},
    {"Hide", &TLogMemoScriptClass::Hide},
    {"SetCaption", &TLogMemoScriptClass::SetCaption},
    {"GetCaption", &TLogMemoScriptClass::GetCaption},
    {"SetFontName", &TLogMemoScriptClass::SetFontName},
    {"GetFontName", &TLogMemoScriptClass::GetFontName},
    {"SetFontSize", &TLogMemoScriptClass::SetFontSize},
    {"GetFontSize", &TLogMemoScriptClass::GetFontSize},
    {"SetFontStyle", &TLogMemoScriptClass::SetFontStyle},
    {"GetFontStyle", &TLogMemoScriptClass::GetFontStyle},
    {"SetSize", &TLogMemoScriptClass::SetSize},
    {"GetSize", &TLogMemoScriptClass::GetSize},
    {"SetPosition", &TLogMemoScriptClass::SetPosition},
    {"GetPosition", &TLogMemoScriptClass::GetPosition},
    {"Remain", &TLogMemoScriptClass::Remain},
    {"Close", &TLogMemoScriptClass::Close},
    {"ShowStatusBar", &TLogMemoScriptClass::ShowStatusBar},
    {"SetStatusMsg", &TLogMemoScriptClass::SetStatusMsg},
    {"ShowProgressPanel", &TLogMemoScriptClass::ShowProgressPanel},
    {"SetActionText", &TLogMemoScriptClass::SetActionText},
    {"SetProgress", &TLogMemoScriptClass::SetProgress},
    {"AbortScriptOnWindowClose", &TLogMemoScriptClass::AbortScriptOnWindowClose},
    {"AddToLine", &TLogMemoScriptClass::AddToLine},
    {"SetUseRichEdit", &TLogMemoScriptClass::SetUseRichEdit},
    {"SetFontColor", &TLogMemoScriptClass::SetFontColor},
    {"GetFontColor", &TLogMemoScriptClass::GetFontColor},
};

TLogMemoScriptClass::TLogMemoScriptClass() : THostClass(kMethods) {}

// Every handler takes its operands first, so that a closed window still consumes them.

void TLogMemoScriptClass::Log(TSelf& self, TContextInterface& context) {
  // The text is popped even when the window is closed, so the stack stays balanced.
  const std::string text = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->Log(text);
}

void TLogMemoScriptClass::Clear(TSelf& self, TContextInterface&) {
  if (TLogMemoWindow* w = self.Window()) w->Clear();
}

void TLogMemoScriptClass::Show(TSelf& self, TContextInterface&) {
  if (TLogMemoWindow* w = self.Window()) w->SetVisible(true);
}

void TLogMemoScriptClass::Hide(TSelf& self, TContextInterface&) {
  if (TLogMemoWindow* w = self.Window()) w->SetVisible(false);
}

void TLogMemoScriptClass::SetCaption(TSelf& self, TContextInterface& context) {
  const std::string text = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->SetCaption(text);
}

void TLogMemoScriptClass::GetCaption(TSelf& self, TContextInterface& context) {
  // Window() is called twice here; both calls see the same window, since nothing runs between
  // them.
  context.PushString(self.Window() ? self.Window()->Caption() : "");
}

void TLogMemoScriptClass::SetFontName(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->SetFontName(name);
}

void TLogMemoScriptClass::GetFontName(TSelf& self, TContextInterface& context) {
  context.PushString(self.Window() ? self.Window()->FontName() : "");
}

void TLogMemoScriptClass::SetFontSize(TSelf& self, TContextInterface& context) {
  // The size is narrowed through ToInt before the window check, so the operand is always consumed.
  const int size = ToInt(context.PopInt64());
  if (TLogMemoWindow* w = self.Window()) w->SetFontSize(size);
}

void TLogMemoScriptClass::GetFontSize(TSelf& self, TContextInterface& context) {
  context.PushInt64(self.Window() ? self.Window()->FontSize() : 0);
}

void TLogMemoScriptClass::SetFontStyle(TSelf& self, TContextInterface& context) {
  const std::string letters = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->SetFontStyle(letters);
}

void TLogMemoScriptClass::GetFontStyle(TSelf& self, TContextInterface& context) {
  context.PushString(self.Window() ? self.Window()->FontStyle() : "");
}

void TLogMemoScriptClass::SetSize(TSelf& self, TContextInterface& context) {
  // The script pushes the width and then the height, so the height is popped first.
  const int height = ToInt(context.PopInt64());
  const int width = ToInt(context.PopInt64());
  if (TLogMemoWindow* w = self.Window()) w->SetSize(width, height);
}

// The width is pushed before the height, the same order SetSize takes, so a script can pass the
// pair straight back.
void TLogMemoScriptClass::GetSize(TSelf& self, TContextInterface& context) {
  context.PushInt64(self.Window() ? self.Window()->Width() : 0);
  context.PushInt64(self.Window() ? self.Window()->Height() : 0);
}

void TLogMemoScriptClass::SetPosition(TSelf& self, TContextInterface& context) {
  // The top is on the stack above the left, mirroring GetPosition's push order.
  const int top = ToInt(context.PopInt64());
  const int left = ToInt(context.PopInt64());
  if (TLogMemoWindow* w = self.Window()) w->SetPosition(left, top);
}

void TLogMemoScriptClass::GetPosition(TSelf& self, TContextInterface& context) {
  context.PushInt64(self.Window() ? self.Window()->Left() : 0);
  context.PushInt64(self.Window() ? self.Window()->Top() : 0);
}

// A handler with no operands passes straight to the object.
void TLogMemoScriptClass::Remain(TSelf& self, TContextInterface&) { self.Remain(); }

void TLogMemoScriptClass::Close(TSelf& self, TContextInterface&) { self.Close(); }

void TLogMemoScriptClass::ShowStatusBar(TSelf& self, TContextInterface& context) {
  const bool shown = context.PopBoolean();
  if (TLogMemoWindow* w = self.Window()) w->ShowStatusBar(shown);
}

void TLogMemoScriptClass::SetStatusMsg(TSelf& self, TContextInterface& context) {
  const std::string text = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->SetStatusMsg(text);
}

void TLogMemoScriptClass::ShowProgressPanel(TSelf& self, TContextInterface& context) {
  const bool shown = context.PopBoolean();
  if (TLogMemoWindow* w = self.Window()) w->ShowProgressPanel(shown);
}

void TLogMemoScriptClass::SetActionText(TSelf& self, TContextInterface& context) {
  const std::string text = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->SetActionText(text);
}

void TLogMemoScriptClass::SetProgress(TSelf& self, TContextInterface& context) {
  const int position = ToInt(context.PopInt64());
  if (TLogMemoWindow* w = self.Window()) w->SetProgress(position);
}

// After Close the flag is dropped and no context is remembered, so a closed log can never abort a
// script.
void TLogMemoScriptClass::AbortScriptOnWindowClose(TSelf& self, TContextInterface& context) {
  const bool abort = context.PopBoolean();
  if (self.Window()) self.AbortScriptOnWindowClose(context, abort);
}

void TLogMemoScriptClass::AddToLine(TSelf& self, TContextInterface& context) {
  const std::string text = context.PopString();
  if (TLogMemoWindow* w = self.Window()) w->AddToLine(text);
}

void TLogMemoScriptClass::SetUseRichEdit(TSelf& self, TContextInterface& context) {
  const bool rich = context.PopBoolean();
  if (TLogMemoWindow* w = self.Window()) w->SetUseRichEdit(rich);
}

// The color is narrowed like every other integer operand; GetFontColor answers 0 once the window
// is closed.
void TLogMemoScriptClass::SetFontColor(TSelf& self, TContextInterface& context) {
  const int color = ToInt(context.PopInt64());
  if (TLogMemoWindow* w = self.Window()) w->SetFontColor(color);
}

void TLogMemoScriptClass::GetFontColor(TSelf& self, TContextInterface& context) {
  context.PushInt64(self.Window() ? self.Window()->FontColor() : 0);
}

}  // namespace tolvek
