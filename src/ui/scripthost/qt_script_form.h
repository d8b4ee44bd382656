// The desktop window of a "Form" script object: a top-level window with a vertical scroll bar
// whose widgets mirror the controls the script placed, and which writes what the user types,
// ticks or chooses back into the form's state and reports clicks, its closing, a click on it
// and the loss of the focus. "Execute" shows it application-modal without an event loop of its
// own. GUI thread only.
#pragma once

#include <memory>

#include "scripthost/script_form_window.h"

class QWidget;

namespace tolvek {

class TQtFormWidget;

class TQtScriptForm : public TScriptFormWindow {
public:
  TQtScriptForm(const std::string& caption, int width, int height);
  ~TQtScriptForm() override;

  bool CanShow() const override { return true; }
  void ShowModal() override;

  QWidget& Window() const;
  // The widget shown for the control `name`, or none.
  QWidget* ControlWidget(const std::string& name) const;

protected:
  void Changed(TPart part, int control) override;
  void Added(int index) override;

private:
  void Apply(int index);
  TQtFormWidget* window_;
  QWidget* content_;
  std::vector<QWidget*> widgets_;
  bool applying_ = false;
};

// The factory the desktop program installs.
std::unique_ptr<TScriptFormWindow> NewQtScriptForm(const std::string& caption, int width, int height);

}  // namespace tolvek
