// The "Form" script class.
#include "scripthost/form_script_class.h"

#include <algorithm>
#include <cctype>

#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "scripthost/event_dispatcher.h"

namespace tolvek {

namespace {

// Clamps to the int range before narrowing: 5000000000 becomes 2147483647 and -5000000000 becomes
// -2147483648.
int ToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Operands are read where they lie and dropped only when all of them were of the right class,
// so a misuse leaves the stack as the script wrote it. `count` operands, the first written
// deepest.
class TOperands {
public:
  TOperands(TContextInterface& context, int count) : context_(context), count_(count) {}
  // The i-th operand in writing order.
  std::string String(int i) { return context_.StringAt(Depth(i)); }
  // Integer operands pass through ToInt, so out-of-range values clamp rather than wrap.
  int Int(int i) { return ToInt(context_.Int64At(Depth(i))); }
  void Drop() { context_.Drop(count_); }

private:
  // With count 5, operand 0 lies at depth 4 and operand 4 is on top at depth 0.
  int Depth(int i) const { return count_ - 1 - i; }
  TContextInterface& context_;
  int count_;
};

std::string Upper(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TScriptFormObject::TScriptFormObject(TEventDispatcher& dispatcher, std::unique_ptr<TScriptFormWindow> window)
    : dispatcher_(dispatcher), window_(std::move(window)) {
  // The window calls back into this object through lambdas that capture this; the destructor
  // clears them.
  window_->OnButtonClick = [this](const TFormControl& button) { ButtonClicked(button); };
  window_->OnClose = [this] { Closed(); };
  window_->OnClick = [this] { Dispatch("FormClick", nullptr); };
  window_->OnDeactivate = [this] { Dispatch("FormDeactivate", nullptr); };
}

TScriptFormObject::~TScriptFormObject() {
  // The callbacks are cleared first, so the window cannot call into the object while it is being
  // destroyed.
  window_->OnButtonClick = nullptr;
  window_->OnClose = window_->OnClick = window_->OnDeactivate = nullptr;
  waiter_.Forget();
  modalWaiter_.Forget();
}

void TScriptFormObject::WaitButton(TContextInterface& context) {
  // Closed also continues any modal wait with kCancel and sends "FormClose" when an event id is
  // set.
  if (!window_->CanShow()) {
    // Nobody can click: the script goes on as if the window had been closed.
    Closed();
    return;
  }
  // Shows the window only when it is hidden. The script then waits until a click or a close
  // continues waiter_.
  if (!window_->Visible()) window_->SetVisible(true);
  waiter_.Wait(context);
}

bool TScriptFormObject::BeginModal(TContextInterface& context) {
  // Without a display this answers false, and Execute pushes kCancel at once.
  if (!window_->CanShow()) return false;
  modal_ = true;
  modalResult_ = 0;
  window_->ShowModal();
  // EndModal resumes Execute at stage 1, where the result is pushed.
  modalWaiter_.Wait(context);
  return true;
}

void TScriptFormObject::EndModal(int result) {
  // Only the first EndModal after a BeginModal acts. A close after a modal button, or a click
  // outside a modal run, leaves the result alone.
  if (!modal_) return;
  modal_ = false;
  modalResult_ = result;
  if (window_->Visible()) window_->SetVisible(false);
  modalWaiter_.ContinueAtStage(1);
}

void TScriptFormObject::ButtonClicked(const TFormControl& button) {
  // The clicked button's name and result are kept for "LASTBUTTON" in GetStrVal and GetIntVal.
  lastButton_ = button.Name;
  lastModalResult_ = button.ModalResult;
  // Every click releases WaitButton. Only buttons with a nonzero ModalResult end a modal run, and
  // with that result.
  waiter_.Continue();
  if (button.ModalResult != 0) EndModal(button.ModalResult);
  // The event reaches the dispatcher after the waiters have been continued.
  Dispatch("ButtonClick", &button);
}

void TScriptFormObject::Closed() {
  waiter_.Continue();
  // A close ends a modal run with kCancel.
  EndModal(kCancel);
  Dispatch("FormClose", nullptr);
}

void TScriptFormObject::Dispatch(const char* event, const TFormControl* button) {
  // An event id of 0 or less means SetOnFormEvent gave none, so nothing is built or sent.
  if (eventId_ <= 0) return;
  TRef<TSLDictionary> dictionary = MakeRef<TSLDictionary>();
  // Every event carries an "Event" string; button clicks add "Name" and "ModalResult". Play
  // accepts only these string and integer kinds.
  dictionary->SetStrWithName("Event", event);
  if (button) {
    dictionary->SetStrWithName("Name", button->Name);
    dictionary->SetInt64WithName("ModalResult", button->ModalResult);
  }
  // Events come from the window, where nobody could catch a failure.
  try {
    dispatcher_.Dispatch(eventId_, dictionary.Get());
  } catch (const std::exception& e) {
    DebugError(StrFormat("%s: %s", ClassName(), e.what()));
  }
}

const TScriptFormClass::TMethod TScriptFormClass::kMethods[] = {
    {"Execute", &TScriptFormClass::Execute},
    {"Show", &TScriptFormClass::Show},
    {"Hide", &TScriptFormClass::Hide},
    {"AddLabel", &TScriptFormClass::AddLabel},
    {"AddEdit", &TScriptFormClass::AddEdit},
    {"AddButton", &TScriptFormClass::AddButton},
    {"WaitButton", &TScriptFormClass::WaitButton},
    {"GetStrVal", &TScriptFormClass::GetStrVal},
    {"SetStrVal", &TScriptFormClass::SetStrVal},
    {"GetIntVal", &TScriptFormClass::GetIntVal},
    {"SetIntVal", &TScriptFormClass::SetIntVal},
    {"AddGroup", &TScriptFormClass::AddGroup},
    {"AddCheck", &TScriptFormClass::AddCheck},
    {"AddRadio", &TScriptFormClass::AddRadio},
    {"Enable", &TScriptFormClass::Enable},
    {"SetEditSize", &TScriptFormClass::SetEditSize},
    {"SetButtonSize", &TScriptFormClass::SetButtonSize},
    {"SetCheckSize", &TScriptFormClass::SetCheckSize},
    {"SetRadioSize", &TScriptFormClass::SetRadioSize},
    {"AddCombo", &TScriptFormClass::AddCombo},
    {"SetComboSize", &TScriptFormClass::SetComboSize},
    {"AddString", &TScriptFormClass::AddString},
    {"SetOnFormEvent", &TScriptFormClass::SetOnFormEvent},
    {"SetBorderStyle", &TScriptFormClass::SetBorderStyle},
    {"GetSize", &TScriptFormClass::GetSize},
    {"SetSize", &TScriptFormClass::SetSize},
    {"GetPosition", &TScriptFormClass::GetPosition},
    {"SetPosition", &TScriptFormClass::SetPosition},
    {"Visible", &TScriptFormClass::Visible},
};

TScriptFormClass::TScriptFormClass(TEventDispatcher& dispatcher) : THostClass(kMethods), dispatcher_(dispatcher) {}

std::unique_ptr<TScriptFormObject> TScriptFormClass::MakeObject(TContextInterface& context) {
  // Operands are caption, width and height. The window is made before the drop, so a failure there
  // leaves them on the stack.
  TOperands operands(context, 3);
  const std::string caption = operands.String(0);
  const int width = operands.Int(1);
  const int height = operands.Int(2);
  auto object = std::make_unique<TScriptFormObject>(dispatcher_, NewScriptFormWindow(caption, width, height));
  operands.Drop();
  return object;
}

void TScriptFormClass::Execute(TSelf& self, TContextInterface& context) {
  // A nonzero stage means the modal run has ended, so its result is pushed.
  if (context.GetReexec() != 0) {
    context.SetReexec(0);
    context.PushInt64(self.ModalResult());
    return;
  }
  if (!self.BeginModal(context)) context.PushInt64(TScriptFormObject::kCancel);
}

void TScriptFormClass::Show(TSelf& self, TContextInterface&) { self.Window().SetVisible(true); }

void TScriptFormClass::Hide(TSelf& self, TContextInterface&) { self.Window().SetVisible(false); }

void TScriptFormClass::AddLabel(TSelf& self, TContextInterface& context) {
  TOperands op(context, 5);
  // Operands are name, parent, text, left and top. A label takes no size from the object's
  // defaults.
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcLabel, .Parent = op.String(1),
                 .Text = op.String(2), .Left = op.Int(3), .Top = op.Int(4)};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::AddEdit(TSelf& self, TContextInterface& context) {
  TOperands op(context, 5);
  // Edits take their size from EditWidth and EditHeight as they stand at this call.
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcEdit, .Parent = op.String(1),
                 .Text = op.String(2), .Left = op.Int(3), .Top = op.Int(4),
                 .Width = self.EditWidth, .Height = self.EditHeight};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::AddButton(TSelf& self, TContextInterface& context) {
  TOperands op(context, 6);
  // The modal result is the fourth operand, between text and position: name, parent, text, result,
  // left, top.
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcButton, .Parent = op.String(1),
                 .Text = op.String(2), .Left = op.Int(4), .Top = op.Int(5),
                 .Width = self.ButtonWidth, .Height = self.ButtonHeight, .ModalResult = op.Int(3)};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::WaitButton(TSelf& self, TContextInterface& context) {
  // Resumed after a click or a close: the stage is reset and nothing is pushed.
  if (context.GetReexec() != 0) {
    context.SetReexec(0);
    return;
  }
  self.WaitButton(context);
}

void TScriptFormClass::GetStrVal(TSelf& self, TContextInterface& context) {
  // Takes one operand, the control name. An unknown name, or a check, radio or group, answers an
  // empty string.
  const std::string name = context.StringAt(0);
  std::string value;
  // "LASTBUTTON", in any case, names the last clicked button, so a control of that name cannot be
  // read here.
  if (Upper(name) == "LASTBUTTON") {
    value = self.LastButton();
  } else if (const TFormControl* c = self.Window().Find(name)) {
    if (c->Kind == TFormControlKind::fcCombo) {
      // A combo answers its selected item, or an empty string when nothing is selected (-1).
      if (c->Selected >= 0 && c->Selected < static_cast<int>(c->Items.size()))
        value = c->Items[static_cast<size_t>(c->Selected)];
    } else if (c->Kind == TFormControlKind::fcEdit || c->Kind == TFormControlKind::fcLabel ||
               c->Kind == TFormControlKind::fcButton) {
      value = c->Text;
    }
  }
  context.Drop(1);
  context.PushString(value);
}

void TScriptFormClass::SetStrVal(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const std::string name = op.String(0);
  const std::string value = op.String(1);
  op.Drop();
  TScriptFormWindow& window = self.Window();
  // "CAPTION", in any case, sets the window title instead of a control.
  if (Upper(name) == "CAPTION") {
    window.SetCaption(value);
    return;
  }
  TFormControl* c = window.Find(name);
  if (!c) return;
  switch (c->Kind) {
    case TFormControlKind::fcEdit:
    case TFormControlKind::fcLabel:
    case TFormControlKind::fcButton:
      c->Text = value;
      break;
    case TFormControlKind::fcCombo: {
      const auto at = std::find(c->Items.begin(), c->Items.end(), value);
      // A combo selects the first item equal to the text, or none (-1) when no item matches.
      c->Selected = at == c->Items.end() ? -1 : static_cast<int>(at - c->Items.begin());
      break;
    }
    // Checks, radios and groups ignore a string and are not reported as changed.
    default:
      return;
  }
  // The window is told after each change to the control's fields.
  window.ControlChanged(*c);
}

void TScriptFormClass::GetIntVal(TSelf& self, TContextInterface& context) {
  const std::string name = context.StringAt(0);
  // -1 stays the answer for an unknown name or a group.
  int64_t value = -1;
  if (Upper(name) == "LASTBUTTON") {
    value = self.LastModalResult();
  } else if (const TFormControl* c = self.Window().Find(name)) {
    switch (c->Kind) {
      case TFormControlKind::fcEdit:
      case TFormControlKind::fcLabel:
        // Edits and labels answer their text parsed as an integer.
        value = ParseInt(c->Text);
        break;
      case TFormControlKind::fcButton:
        value = c->ModalResult;
        break;
      case TFormControlKind::fcCheck:
      case TFormControlKind::fcRadio:
        value = c->Checked ? 1 : 0;
        break;
      case TFormControlKind::fcCombo:
        // A combo answers its selected index, -1 for none.
        value = c->Selected;
        break;
      default:
        break;
    }
  }
  context.Drop(1);
  context.PushInt64(value);
}

void TScriptFormClass::SetIntVal(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const std::string name = op.String(0);
  // Depth 0 holds operand 1, the value. It is read as int64 without clamping.
  const int64_t value = context.Int64At(0);
  op.Drop();
  TScriptFormWindow& window = self.Window();
  TFormControl* c = window.Find(name);
  if (!c) return;
  switch (c->Kind) {
    case TFormControlKind::fcEdit:
    case TFormControlKind::fcLabel:
      c->Text = FormatInt(value);
      window.ControlChanged(*c);
      break;
    case TFormControlKind::fcCheck:
    case TFormControlKind::fcRadio:
      // Checks and radios go through SetChecked rather than ControlChanged.
      window.SetChecked(*c, value != 0);
      break;
    case TFormControlKind::fcCombo:
      // An index outside the items selects none: 5 with three items gives -1.
      c->Selected = value >= 0 && value < static_cast<int64_t>(c->Items.size()) ? static_cast<int>(value) : -1;
      window.ControlChanged(*c);
      break;
    default:
      break;
  }
}

void TScriptFormClass::AddGroup(TSelf& self, TContextInterface& context) {
  TOperands op(context, 7);
  // Groups take their size from the operands: name, parent, text, left, top, width, height.
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcGroup, .Parent = op.String(1),
                 .Text = op.String(2), .Left = op.Int(3), .Top = op.Int(4), .Width = op.Int(5), .Height = op.Int(6)};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::AddCheck(TSelf& self, TContextInterface& context) {
  TOperands op(context, 6);
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcCheck, .Parent = op.String(1),
                 .Text = op.String(2), .Left = op.Int(4), .Top = op.Int(5),
                 .Width = self.CheckWidth, .Height = self.CheckHeight, .Checked = op.Int(3) != 0};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::AddRadio(TSelf& self, TContextInterface& context) {
  TOperands op(context, 6);
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcRadio, .Parent = op.String(1),
                 .Text = op.String(2), .Left = op.Int(4), .Top = op.Int(5),
                 .Width = self.RadioWidth, .Height = self.RadioHeight, .Checked = op.Int(3) != 0};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::Enable(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const std::string name = op.String(0);
  const bool flag = op.Int(1) != 0;
  op.Drop();
  if (TFormControl* c = self.Window().Find(name)) {
    // Unknown names are ignored after the operands are dropped.
    c->Enabled = flag;
    self.Window().ControlChanged(*c);
  }
}

namespace {

void SetDefaultSize(TContextInterface& context, int& width, int& height) {
  TOperands op(context, 2);
  // Both values are read before the drop, so the sizes change only once both operands are taken.
  const int w = op.Int(0), h = op.Int(1);
  op.Drop();
  // New sizes apply to controls added afterwards; controls already added keep theirs.
  width = w;
  height = h;
}

}  // namespace

void TScriptFormClass::SetEditSize(TSelf& self, TContextInterface& context) {
  SetDefaultSize(context, self.EditWidth, self.EditHeight);
}
void TScriptFormClass::SetButtonSize(TSelf& self, TContextInterface& context) {
  SetDefaultSize(context, self.ButtonWidth, self.ButtonHeight);
}
void TScriptFormClass::SetCheckSize(TSelf& self, TContextInterface& context) {
  SetDefaultSize(context, self.CheckWidth, self.CheckHeight);
}
void TScriptFormClass::SetRadioSize(TSelf& self, TContextInterface& context) {
  SetDefaultSize(context, self.RadioWidth, self.RadioHeight);
}
void TScriptFormClass::SetComboSize(TSelf& self, TContextInterface& context) {
  SetDefaultSize(context, self.ComboWidth, self.ComboHeight);
}

void TScriptFormClass::AddCombo(TSelf& self, TContextInterface& context) {
  TOperands op(context, 4);
  TFormControl c{.Name = op.String(0), .Kind = TFormControlKind::fcCombo, .Parent = op.String(1),
                 .Left = op.Int(2), .Top = op.Int(3), .Width = self.ComboWidth, .Height = self.ComboHeight};
  op.Drop();
  self.Window().AddControl(std::move(c));
}

void TScriptFormClass::AddString(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const std::string name = op.String(0);
  const std::string text = op.String(1);
  op.Drop();
  TFormControl* c = self.Window().Find(name);
  // Names that are unknown or do not name a combo are ignored after the operands are dropped.
  if (!c || c->Kind != TFormControlKind::fcCombo) return;
  c->Items.push_back(text);
  self.Window().ControlChanged(*c);
}

void TScriptFormClass::SetOnFormEvent(TSelf& self, TContextInterface& context) {
  const int64_t id = context.Int64At(0);
  context.Drop(1);
  // Ids of zero or less are stored as 0, which turns form events off.
  self.SetEventId(id > 0 ? id : 0);
}

void TScriptFormClass::SetBorderStyle(TSelf& self, TContextInterface& context) {
  const std::string style = Upper(context.StringAt(0));
  context.Drop(1);
  // Styles other than SINGLE and DIALOG, in any case, are ignored.
  if (style == "SINGLE") self.Window().SetBorderStyle(TScriptFormWindow::bsSingle);
  else if (style == "DIALOG") self.Window().SetBorderStyle(TScriptFormWindow::bsDialog);
}

void TScriptFormClass::GetSize(TSelf& self, TContextInterface& context) {
  // Height is pushed first, so width ends on top.
  context.PushInt64(self.Window().Height());
  context.PushInt64(self.Window().Width());
}

void TScriptFormClass::SetSize(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const int width = op.Int(0), height = op.Int(1);
  op.Drop();
  self.Window().SetSize(width, height);
}

void TScriptFormClass::GetPosition(TSelf& self, TContextInterface& context) {
  // Top is pushed first, so left ends on top.
  context.PushInt64(self.Window().Top());
  context.PushInt64(self.Window().Left());
}

void TScriptFormClass::SetPosition(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const int left = op.Int(0), top = op.Int(1);
  op.Drop();
  self.Window().SetPosition(left, top);
}

void TScriptFormClass::Visible(TSelf& self, TContextInterface& context) {
  TOperands op(context, 2);
  const std::string name = op.String(0);
  const bool flag = op.Int(1) != 0;
  op.Drop();
  if (TFormControl* c = self.Window().Find(name)) {
    // Sets the visibility of one control, not of the window. Unknown names are ignored.
    c->Visible = flag;
    self.Window().ControlChanged(*c);
  }
}

}  // namespace tolvek
