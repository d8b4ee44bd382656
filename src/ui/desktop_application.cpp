// The desktop program: the Qt application, the Qt adapters of the core's ports, the main
// window whose construction builds the system, and the event loop.
#include "ui/desktop_application.h"

#include <QApplication>
#include <memory>

#include "app/main_form.h"
#include "devices/view_host.h"
#include "platform/user_interface.h"
#include "ui/app/qt_main_window_host.h"
#include "ui/devices/qt_view_host.h"
#include "ui/icons.h"
#include "ui/platform/qt_user_interface.h"

namespace tolvek {

int RunDesktopApplication(int argc, char** argv, const std::vector<std::string>& args) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvek"));
  QApplication::setOrganizationName(QStringLiteral("Quarvo"));
  QApplication::setWindowIcon(ApplicationIcon());
  // The program ends when the main task says so, not when Qt sees no window.
  QApplication::setQuitOnLastWindowClosed(false);

  TQtMainWindowHost host;
  TQtUserInterface ui(host.Loop());
  SetUserInterface(&ui);
  TQtViewHost viewHost;
  SetViewHost(&viewHost);
  struct TUninstall {
    ~TUninstall() {
      SetViewHost(nullptr);
      SetUserInterface(nullptr);
    }
  } uninstall;

  std::unique_ptr<TMainForm> form;
  ui.SetBeforeEventLoop(true);
  try {
    form = std::make_unique<TMainForm>(args, host);
  } catch (const std::exception&) {
    // The main window has shown the failure already.
    return TMainForm::kExitSystemFailed;
  }
  ui.SetBeforeEventLoop(false);
  viewHost.SetForm(form.get());
  host.SetForm(form.get());
  if (!host.Ended()) QApplication::exec();
  const int status = form->ExitStatus();
  // The windows hold on to the system: they go first.
  viewHost.DestroyWindows();
  host.SetForm(nullptr);
  form.reset();
  return status;
}

}  // namespace tolvek
