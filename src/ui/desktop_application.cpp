// The desktop program: the Qt application, the Qt adapters of the core's ports, the main
// window whose construction builds the system, and the event loop.
#include "ui/desktop_application.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/main_form.h"
#include "devices/view_host.h"
#include "platform/user_interface.h"
#include "ui/app/qt_main_window_host.h"
#include "ui/devices/qt_view_host.h"
#include "ui/messages/msg_view_factory.h"
#include "ui/icons.h"
#include "ui/loader/qt_loader_dialog.h"
#include "ui/scripthost/qt_log_memo_window.h"
#include "ui/scripthost/qt_script_form.h"
#include "ui/curves/curve_views.h"
#include "ui/platform/qt_user_interface.h"
#include "ui/plot/qt_printer.h"
#include "ui/oscilloscope/osci_graph_form.h"
#include "ui/oscilloscope/osci_items_view_form.h"
#include "ui/oscilloscope/osci_picture_painter.h"
#include "scripthost/osci_picture.h"
#include "ui/parameters/par_view_factory.h"
#include "ui/variables/var_view_factory.h"

namespace tolvek {

namespace {

// Serves the event loop while any of the port's dialogs is open: boxes are shown without
// waiting, so one raised while the program could not start would otherwise go unseen.
void ShowUntilClosed(TQtUserInterface& ui) {
  if (ui.OpenDialogs().isEmpty()) return;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&ui] {
    if (ui.OpenDialogs().isEmpty()) QApplication::quit();
  });
  poll.start(100);
  QApplication::exec();
}

}  // namespace

int RunDesktopApplication(int argc, char** argv, const std::vector<std::string>& args) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvek"));
  QApplication::setOrganizationName(QStringLiteral("Quarvo"));
  QApplication::setWindowIcon(ApplicationIcon());
  // The program ends when the main task says so, not when Qt sees no window.
  QApplication::setQuitOnLastWindowClosed(false);

  TQtMainWindowHost host;
  TQtUserInterface ui;
  SetUserInterface(&ui);
  TQtViewHost viewHost;
  SetViewHost(&viewHost);
  SetLoaderDialogFactory(NewQtLoaderDialog);
  // Scripts' "PrintService" asks the user for a printer or a PDF file through this dialog.
  TQtPrinterFactory printers;
  SetPrinterFactory(&printers);
  SetLogMemoWindowFactory(NewQtLogMemoWindow);
  // Scripts' "Oscilloscope" draws its pictures with the graph view's plot.
  SetOsciPicturePainter(PaintOsciPng);
  SetScriptFormWindowFactory(NewQtScriptForm);
  struct TUninstall {
    ~TUninstall() {
      SetPrinterFactory(nullptr);
      SetLogMemoWindowFactory(nullptr);
      SetOsciPicturePainter(nullptr);
      SetScriptFormWindowFactory(nullptr);
      SetLoaderDialogFactory(nullptr);
      SetViewHost(nullptr);
      SetUserInterface(nullptr);
    }
  } uninstall;

  // The messages services' tree items show their views through this factory.
  TMsgViewFactory messageViews;
  // The variable services' items and their sections show their views through these.
  TVarListViewFactory variableListViews;
  TVarDirViewFactory variableSectionViews;
  // The directory items of the parameter trees show their views through this one.
  TParViewFactory parameterViews;
  // The oscilloscope nodes show their graph views through this one, the oscilloscope
  // services' nodes their lists through the other.
  TOsciGraphViewFactory oscilloscopeViews;
  // Curve services, curves, profile services and profiles show their windows through these.
  TCurveViews curveViews;
  TOsciItemsViewFactory oscilloscopeLists;
  std::unique_ptr<TMainForm> form;
  try {
    form = std::make_unique<TMainForm>(args, host);
  } catch (const std::exception&) {
    // The main window has shown the failure; the program ends once the user has read it.
    ShowUntilClosed(ui);
    return TMainForm::kExitSystemFailed;
  }
  viewHost.SetForm(form.get());
  host.SetForm(form.get());
  if (!host.Ended()) QApplication::exec();
  const int status = form->ExitStatus();
  // Questions still open and the windows hold on to the system: they go first.
  ui.DropOpenDialogs();
  viewHost.DestroyWindows();
  host.SetForm(nullptr);
  form.reset();
  return status;
}

}  // namespace tolvek
