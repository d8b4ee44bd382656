// "LogMemo": a log window for scripts, with a status bar and a progress panel (the download
// script shows its progress in one). The window is a TLogMemoWindow from the installed factory:
// a Qt window on the desktop, standard output and the debug log without windows.
//
// After "Close" the object has no window: every method still takes its operands and answers
// empty values ("", 0). The script context remembered by "AbortScriptOnWindowClose" is used
// only while its task runs: closing the window then aborts the script, otherwise only hides it.
#pragma once

#include <string>

#include "scripthost/host_class.h"
#include "scripthost/log_memo_window.h"

namespace tolvek {

class TLogMemoScriptObject {
public:
  TLogMemoScriptObject();
  // Lets the window go (it stays on the screen after "Remain").
  ~TLogMemoScriptObject();
  TLogMemoScriptObject(const TLogMemoScriptObject&) = delete;
  TLogMemoScriptObject& operator=(const TLogMemoScriptObject&) = delete;

  // The window, or nullptr after "Close".
  TLogMemoWindow* Window() const { return window_; }
  void Close();
  void Remain() { remain_ = true; }
  void AbortScriptOnWindowClose(TContextInterface& context, bool abort);

private:
  void UserClosed();
  void ForgetContext();

  TLogMemoWindow* window_;
  bool remain_ = false;
  bool abortOnClose_ = false;
  TContextInterface* context_ = nullptr;
};

class TLogMemoScriptClass : public THostClass<TLogMemoScriptClass, TLogMemoScriptObject> {
public:
  TLogMemoScriptClass();
  const char* ClassName() const { return "TLogMemoScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TLogMemoScriptObject;
  void Log(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);
  void Show(TSelf& self, TContextInterface& context);
  void Hide(TSelf& self, TContextInterface& context);
  void SetCaption(TSelf& self, TContextInterface& context);
  void GetCaption(TSelf& self, TContextInterface& context);
  void SetFontName(TSelf& self, TContextInterface& context);
  void GetFontName(TSelf& self, TContextInterface& context);
  void SetFontSize(TSelf& self, TContextInterface& context);
  void GetFontSize(TSelf& self, TContextInterface& context);
  void SetFontStyle(TSelf& self, TContextInterface& context);
  void GetFontStyle(TSelf& self, TContextInterface& context);
  void SetSize(TSelf& self, TContextInterface& context);
  void GetSize(TSelf& self, TContextInterface& context);
  void SetPosition(TSelf& self, TContextInterface& context);
  void GetPosition(TSelf& self, TContextInterface& context);
  void Remain(TSelf& self, TContextInterface& context);
  void Close(TSelf& self, TContextInterface& context);
  void ShowStatusBar(TSelf& self, TContextInterface& context);
  void SetStatusMsg(TSelf& self, TContextInterface& context);
  void ShowProgressPanel(TSelf& self, TContextInterface& context);
  void SetActionText(TSelf& self, TContextInterface& context);
  void SetProgress(TSelf& self, TContextInterface& context);
  void AbortScriptOnWindowClose(TSelf& self, TContextInterface& context);
  void AddToLine(TSelf& self, TContextInterface& context);
  void SetUseRichEdit(TSelf& self, TContextInterface& context);
  void SetFontColor(TSelf& self, TContextInterface& context);
  void GetFontColor(TSelf& self, TContextInterface& context);
};

}  // namespace tolvek
