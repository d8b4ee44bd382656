// The window of a "Form" script object as a port: a caption, a size and position, a border
// style and the controls a script places in it (labels, edits, buttons, check boxes, radio
// buttons, drop-down lists and group boxes), each found by its name. The base keeps all of the
// window's state, so that a script reads the same answers with or without a display; the
// desktop build shows it as a Qt window and writes what the user types, ticks or chooses back
// into that state. A window without a display (the base itself) is never shown: "Execute"
// answers cancel and "WaitButton" goes on at once, as if the user had closed it.
//
// Main thread only. The script object owns its window; the window reports the user's clicks,
// its closing, a click on it and the loss of the focus through the four On… callbacks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvek {

enum class TFormControlKind { fcLabel, fcEdit, fcButton, fcCheck, fcRadio, fcCombo, fcGroup };

// One control of a form, as the script made it and the user left it.
struct TFormControl {
  std::string Name;
  TFormControlKind Kind = TFormControlKind::fcLabel;
  // The group box it lies in, or "" for the window itself.
  std::string Parent;
  // Caption of a label, button, check box, radio button or group; an edit's text.
  std::string Text;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // A button's modal result: 1 the default button, 2 the cancel button.
  int ModalResult = 0;
  bool Checked = false;
  std::vector<std::string> Items;
  int Selected = -1;
  bool Enabled = true;
  bool Visible = true;
};

class TScriptFormWindow {
public:
  // What a change touched, for windows that show it.
  enum TPart : uint8_t { fpCaption, fpGeometry, fpBorder, fpVisible, fpControl };
  enum TBorderStyle : uint8_t { bsSizeable, bsSingle, bsDialog };

  TScriptFormWindow(std::string caption, int width, int height);
  virtual ~TScriptFormWindow() = default;
  TScriptFormWindow(const TScriptFormWindow&) = delete;
  TScriptFormWindow& operator=(const TScriptFormWindow&) = delete;

  // Whether the window can be shown to a user (false without a display).
  virtual bool CanShow() const { return false; }
  // Shows the window blocking input to the other windows, without waiting for it to close.
  virtual void ShowModal() { SetVisible(true); }

  // Adds a control; its parent is the named group box when there is one, else the window.
  void AddControl(TFormControl control);
  // The control of that name, or none (names compare without regard to case).
  TFormControl* Find(const std::string& name);
  const std::vector<TFormControl>& Controls() const { return controls_; }
  // The script changed the control: windows show the new state.
  void ControlChanged(const TFormControl& control);
  // Checks a check box or radio button; a checked radio button unchecks the others of its parent.
  void SetChecked(TFormControl& control, bool checked);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  void SetPosition(int left, int top);
  TBorderStyle BorderStyle() const { return border_; }
  void SetBorderStyle(TBorderStyle style);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // What the user did, reported by the window that shows the form (and by tests).
  void UserClicksButton(const std::string& name);
  void UserCloses();
  void UserClicks();
  void UserDeactivates();
  void UserEdits(const std::string& name, const std::string& text);
  void UserChecks(const std::string& name, bool checked);
  void UserSelects(const std::string& name, int index);

  std::function<void(const TFormControl& button)> OnButtonClick;
  std::function<void()> OnClose, OnClick, OnDeactivate;

protected:
  // A part of the state changed by the script; `control` is the index of the control for
  // fpControl (and −1 otherwise).
  virtual void Changed(TPart, int /*control*/) {}
  // A control was added at `index`.
  virtual void Added(int /*index*/) {}

private:
  int IndexOf(const TFormControl& control) const;

  std::string caption_;
  int width_, height_;
  int left_ = 0, top_ = 0;
  TBorderStyle border_ = bsSizeable;
  bool visible_ = false;
  std::vector<TFormControl> controls_;
};

using TScriptFormWindowFactory =
    std::function<std::unique_ptr<TScriptFormWindow>(const std::string& caption, int width, int height)>;

// Installs the factory of the desktop build (nullptr: windows without a display).
void SetScriptFormWindowFactory(TScriptFormWindowFactory factory);
// A new hidden window from the installed factory, or one without a display.
std::unique_ptr<TScriptFormWindow> NewScriptFormWindow(const std::string& caption, int width, int height);

}  // namespace tolvek
