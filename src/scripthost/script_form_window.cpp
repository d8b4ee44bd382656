// The window of "Form" script objects.
#include "scripthost/script_form_window.h"

#include <algorithm>
#include <cctype>

namespace tolvek {

namespace {

// Lengths must match first, then each byte is compared lowercased; the cast to unsigned char keeps
// tolower defined for bytes above 127. For example, "OkButton" matches "okbutton", but "Ok" does
// not match "Ok ".
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A function-local static is created on first use and stays empty until SetScriptFormWindowFactory
// installs a factory.
TScriptFormWindowFactory& Factory() {
  static TScriptFormWindowFactory factory;
  return factory;
}

}  // namespace

TScriptFormWindow::TScriptFormWindow(std::string caption, int width, int height)
    : caption_(std::move(caption)), width_(width), height_(height) {}

void TScriptFormWindow::AddControl(TFormControl control) {
  // The parent's name is copied into the control before push_back, because push_back may
  // reallocate controls_ and leave the pointer from Find dangling.
  const TFormControl* parent = Find(control.Parent);
  // A parent that is missing or is not a group box becomes "", so the control lies on the window;
  // a Parent naming a label, for example, is dropped.
  control.Parent = parent && parent->Kind == TFormControlKind::fcGroup ? parent->Name : std::string();
  controls_.push_back(std::move(control));
  // back() is read after the push, since earlier references may have moved. A radio button added
  // checked unchecks the radio buttons of the same parent that were added before it.
  if (controls_.back().Kind == TFormControlKind::fcRadio && controls_.back().Checked)
    SetChecked(controls_.back(), true);
  Added(static_cast<int>(controls_.size()) - 1);
}

TFormControl* TScriptFormWindow::Find(const std::string& name) {
  // An empty name never matches, so a control without a parent never finds one. With duplicate
  // names, the first control in order wins.
  if (name.empty()) return nullptr;
  for (TFormControl& control : controls_)
    if (SameName(control.Name, name)) return &control;
  return nullptr;
}

// Controls are matched by address, so only references into controls_ are found. A copy, such as
// the one passed to OnButtonClick, yields -1.
int TScriptFormWindow::IndexOf(const TFormControl& control) const {
  for (size_t i = 0; i < controls_.size(); ++i)
    if (&controls_[i] == &control) return static_cast<int>(i);
  return -1;
}

void TScriptFormWindow::ControlChanged(const TFormControl& control) { Changed(fpControl, IndexOf(control)); }

void TScriptFormWindow::SetChecked(TFormControl& control, bool checked) {
  control.Checked = checked;
  ControlChanged(control);
  // Radio buttons of one parent exclude each other, as they do on the screen.
  if (control.Kind != TFormControlKind::fcRadio || !checked) return;
  for (TFormControl& other : controls_)
    if (&other != &control && other.Kind == TFormControlKind::fcRadio && other.Parent == control.Parent &&
        other.Checked) {
      // Only controls that were checked are changed and reported, so an unchanged control causes
      // no Changed call.
      other.Checked = false;
      ControlChanged(other);
    }
}

void TScriptFormWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(fpCaption, -1);
}

void TScriptFormWindow::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  Changed(fpGeometry, -1);
}

void TScriptFormWindow::SetPosition(int left, int top) {
  left_ = left;
  top_ = top;
  Changed(fpGeometry, -1);
}

void TScriptFormWindow::SetBorderStyle(TBorderStyle style) {
  border_ = style;
  Changed(fpBorder, -1);
}

void TScriptFormWindow::SetVisible(bool visible) {
  visible_ = visible;
  Changed(fpVisible, -1);
}

void TScriptFormWindow::UserClicksButton(const std::string& name) {
  const TFormControl* button = Find(name);
  // Unknown names and controls that are not buttons are ignored without calling the handler.
  if (!button || button->Kind != TFormControlKind::fcButton) return;
  // The handler may change the controls: it gets a copy that stays valid.
  const TFormControl clicked = *button;
  if (OnButtonClick) OnButtonClick(clicked);
}

void TScriptFormWindow::UserCloses() {
  // Sets the state directly, without Changed, unlike SetVisible.
  visible_ = false;
  if (OnClose) OnClose();
}

void TScriptFormWindow::UserClicks() {
  if (OnClick) OnClick();
}

void TScriptFormWindow::UserDeactivates() {
  if (OnDeactivate) OnDeactivate();
}

void TScriptFormWindow::UserEdits(const std::string& name, const std::string& text) {
  // User edits, checks and selections write the state directly and never call Changed; an unknown
  // name is ignored.
  if (TFormControl* control = Find(name)) control->Text = text;
}

void TScriptFormWindow::UserChecks(const std::string& name, bool checked) {
  TFormControl* control = Find(name);
  if (!control) return;
  control->Checked = checked;
  // Mirrors the exclusion in SetChecked, but it unchecks the other radio buttons of the parent
  // silently.
  if (control->Kind == TFormControlKind::fcRadio && checked)
    for (TFormControl& other : controls_)
      if (&other != control && other.Kind == TFormControlKind::fcRadio && other.Parent == control->Parent)
        other.Checked = false;
}

void TScriptFormWindow::UserSelects(const std::string& name, int index) {
  if (TFormControl* control = Find(name)) control->Selected = index;
}

// Installing an empty factory makes later windows come from the base class again.
void SetScriptFormWindowFactory(TScriptFormWindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TScriptFormWindow> NewScriptFormWindow(const std::string& caption, int width, int height) {
  // Each new window comes from the factory when one is installed.
  if (Factory()) return Factory()(caption, width, height);
  return std::make_unique<TScriptFormWindow>(caption, width, height);
}

}  // namespace tolvek
