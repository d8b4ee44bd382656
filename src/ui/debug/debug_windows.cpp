// The windows behind the debug menu's captions, each wrapped for the view host. They live for
// the whole run: closing one only hides it.
#include "ui/debug/debug_windows.h"

#include <QPointer>

#include "app/main_form.h"
#include "app/system_assembly.h"
#include "ui/debug/comm_test_form.h"
#include "ui/debug/debug_window.h"
#include "ui/debug/info_window.h"
#include "ui/debug/test_window.h"
#include "ui/debug/unit_window.h"
#include "ui/loader/loader_demo_form.h"
#include "ui/qt_hosted_window.h"
#include "ui/script/script_debugger_form.h"
#include "ui/script/script_task_manager_form.h"

namespace tolvek {

namespace {

// A debug window is listed, and looked for, under its menu caption ("&Debug Window"); its
// title bar shows the caption without the accelerator.
class TQtDebugHostedWindow final : public TQtHostedWindow {
public:
  TQtDebugHostedWindow(QWidget* widget, std::string caption)
      : TQtHostedWindow(widget, false), caption_(std::move(caption)) {}
  std::string Caption() const override { return caption_; }

private:
  std::string caption_;
};

// The task manager window brings the script debugger window with it: both are the script
// tools, and the debugger window must exist before the first script is debugged. The debugger
// window is a top-level window of its own (its own task-bar button) that goes with the task
// manager window.
QWidget* NewScriptTaskManagerWindow() {
  auto* taskManager = new TScriptTaskManagerForm();
  auto* debugger = new TScriptDebuggerForm();
  debugger->InstallAsDebuggerView();
  QObject::connect(taskManager, &QObject::destroyed, [debugger = QPointer<TScriptDebuggerForm>(debugger)] {
    delete debugger.data();
  });
  return taskManager;
}

}  // namespace

THostedWindow* NewDebugWindow(const std::string& caption, TMainForm& form) {
  QWidget* widget = nullptr;
  if (caption == "&Debug Window") widget = new TDebugWindow(form.DebugManager());
  else if (caption == "&Info Window") widget = new TInfoWindow(form.ObjectRegistry());
  else if (caption == "&Comm Window") widget = new TCommTestForm(&form.CommPortManager());
  else if (caption == "&Script task manager") widget = NewScriptTaskManagerWindow();
  else if (caption == "&Unit Window") widget = new TUnitWindow(&form.UnitManager(), &form.DeviceManager());
  else if (caption == "&Test Window") widget = new TTestWindow(form.Assembly().TalkClient(), form.DeviceManager());
  else if (caption == "&Loader Demo") widget = new TLoaderDemoForm(form.DeviceManager());
  if (!widget) return nullptr;
  return new TQtDebugHostedWindow(widget, caption);
}

}  // namespace tolvek
