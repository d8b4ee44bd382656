// "Form": a dialog window a script builds from controls, shows, waits on and reads back. The
// window is a TScriptFormWindow from the installed factory (a Qt window on the desktop, none
// without a display). Its events (a button click, its closing, a click on it, the loss of the
// focus) go with the form's event id to the process's event dispatcher, where an
// "EventDispatcher" object records them for the script to replay.
//
// Waiting never runs a loop of its own: "Execute" shows the window modally and lets the script
// wait until a button with a modal result is clicked or the window is closed; "WaitButton"
// waits for any click or the closing. The remembered context is continued only while its task
// runs. Without a display "Execute" answers cancel (2) at once and "WaitButton" goes on as if
// the window had been closed (its close event is dispatched). Failures: "'x' is not a valid
// integer value" from "GetIntVal" of an edit or label whose text is no integer; an event id
// that names no dispatcher entry is written to the debug log and the event is dropped.
#pragma once

#include <memory>
#include <string>

#include "scripthost/host_class.h"
#include "scripthost/script_form_window.h"
#include "scripthost/script_waiter.h"

namespace tolvek {

class TEventDispatcher;

class TScriptFormObject {
public:
  static constexpr int kCancel = 2;

  TScriptFormObject(TEventDispatcher& dispatcher, std::unique_ptr<TScriptFormWindow> window);
  ~TScriptFormObject();
  TScriptFormObject(const TScriptFormObject&) = delete;
  TScriptFormObject& operator=(const TScriptFormObject&) = delete;
  const char* ClassName() const { return "TScriptForm"; }

  TScriptFormWindow& Window() const { return *window_; }
  int64_t EventId() const { return eventId_; }
  void SetEventId(int64_t id) { eventId_ = id; }
  // The last clicked button's name ("" for none) and modal result (0 for none).
  const std::string& LastButton() const { return lastButton_; }
  int LastModalResult() const { return lastModalResult_; }

  // Lets `context` wait for the next click or the closing (headless: closes at once).
  void WaitButton(TContextInterface& context);
  bool Waiting() const { return waiter_.Waiting(); }
  // Shows the window modally and lets `context` wait for its modal result; false when the
  // window cannot be shown (nothing waits then).
  bool BeginModal(TContextInterface& context);
  int ModalResult() const { return modalResult_; }

  int EditWidth = 121, EditHeight = 21;
  int ButtonWidth = 75, ButtonHeight = 25;
  int CheckWidth = 97, CheckHeight = 17;
  int RadioWidth = 113, RadioHeight = 17;
  int ComboWidth = 145, ComboHeight = 21;

private:
  void ButtonClicked(const TFormControl& button);
  void Closed();
  void Dispatch(const char* event, const TFormControl* button);
  // Ends a modal showing with `result`.
  void EndModal(int result);

  TEventDispatcher& dispatcher_;
  std::unique_ptr<TScriptFormWindow> window_;
  TScriptWaiter waiter_;
  TScriptWaiter modalWaiter_;
  std::string lastButton_;
  int lastModalResult_ = 0;
  int64_t eventId_ = 0;
  bool modal_ = false;
  int modalResult_ = 0;
};

// Creation pops caption, width and height (written in that order).
class TScriptFormClass : public THostClass<TScriptFormClass, TScriptFormObject> {
public:
  explicit TScriptFormClass(TEventDispatcher& dispatcher);
  const char* ClassName() const { return "TScriptFormClass"; }

  std::unique_ptr<TScriptFormObject> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TSelf = TScriptFormObject;
  void Execute(TSelf& self, TContextInterface& context);
  void Show(TSelf& self, TContextInterface& context);
  void Hide(TSelf& self, TContextInterface& context);
  void AddLabel(TSelf& self, TContextInterface& context);
  void AddEdit(TSelf& self, TContextInterface& context);
  void AddButton(TSelf& self, TContextInterface& context);
  void WaitButton(TSelf& self, TContextInterface& context);
  void GetStrVal(TSelf& self, TContextInterface& context);
  void SetStrVal(TSelf& self, TContextInterface& context);
  void GetIntVal(TSelf& self, TContextInterface& context);
  void SetIntVal(TSelf& self, TContextInterface& context);
  void AddGroup(TSelf& self, TContextInterface& context);
  void AddCheck(TSelf& self, TContextInterface& context);
  void AddRadio(TSelf& self, TContextInterface& context);
  void Enable(TSelf& self, TContextInterface& context);
  void SetEditSize(TSelf& self, TContextInterface& context);
  void SetButtonSize(TSelf& self, TContextInterface& context);
  void SetCheckSize(TSelf& self, TContextInterface& context);
  void SetRadioSize(TSelf& self, TContextInterface& context);
  void AddCombo(TSelf& self, TContextInterface& context);
  void SetComboSize(TSelf& self, TContextInterface& context);
  void AddString(TSelf& self, TContextInterface& context);
  void SetOnFormEvent(TSelf& self, TContextInterface& context);
  void SetBorderStyle(TSelf& self, TContextInterface& context);
  void GetSize(TSelf& self, TContextInterface& context);
  void SetSize(TSelf& self, TContextInterface& context);
  void GetPosition(TSelf& self, TContextInterface& context);
  void SetPosition(TSelf& self, TContextInterface& context);
  void Visible(TSelf& self, TContextInterface& context);

  TEventDispatcher& dispatcher_;
};

}  // namespace tolvek
