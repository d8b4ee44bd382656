// The oscilloscope graph view.
#include "ui/oscilloscope/osci_graph_form.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QSvgGenerator>
#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include "devices/model_item.h"
#include "devices/view_factory_registry.h"
#include "oscilloscope/osci_client.h"
#include "oscilloscope/osci_csv.h"
#include "oscilloscope/osci_fit.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_print.h"
#include "oscilloscope/osci_recording.h"
#include "oscilloscope/osci_service.h"
#include "oscilloscope/osci_var_choice.h"
#include "plot/pl_context.h"
#include "ui/plot/qt_printer.h"
#include "variables/variable_service.h"
#include "platform/user_interface.h"
#include "ui/oscilloscope/osci_plot_widget.h"
#include "ui/oscilloscope/osci_set_view.h"
#include "ui/qt_text.h"

namespace tolvek {

TOsciGraphForm::TOsciGraphForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("OsciGraphForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(panel_);
  start_ = bar->addAction(QStringLiteral("Start"));
  fit_ = bar->addAction(QStringLiteral("Fit View"));
  auto* zoomIn = bar->addAction(QStringLiteral("Zoom In"));
  auto* zoomOut = bar->addAction(QStringLiteral("Zoom Out"));
  settingsAction_ = bar->addAction(QStringLiteral("Oscilloscope Settings "));
  auto* displayAction = bar->addAction(QStringLiteral("Display Settings"));
  export_ = bar->addAction(QStringLiteral("Export Data"));
  auto* import = bar->addAction(QStringLiteral("Import Data"));
  auto* image = bar->addAction(QStringLiteral("Export Image"));
  layout->addWidget(bar);
  plot_ = new TOsciPlotWidget(panel_);
  layout->addWidget(plot_, 1);
  cursor_ = new QLabel(panel_);
  layout->addWidget(cursor_);
  status_ = new QLabel;
  QObject::connect(start_, &QAction::triggered, panel_, [this] { StartStop(); });
  QObject::connect(fit_, &QAction::triggered, panel_, [this] { FitView(); });
  // Zoom In and Zoom Out are never disabled by UpdateActions, so each checks for a scope before
  // changing it.
  QObject::connect(zoomIn, &QAction::triggered, panel_, [this] {
    if (!scope_) return;
    ZoomBy(*scope_, 0.5);
    plot_->update();
  });
  QObject::connect(zoomOut, &QAction::triggered, panel_, [this] {
    if (!scope_) return;
    ZoomBy(*scope_, 2.0);
    plot_->update();
  });
  QObject::connect(settingsAction_, &QAction::triggered, panel_, [this] { OpenSettings(); });
  QObject::connect(displayAction, &QAction::triggered, panel_, [this] { OpenDisplaySettings(); });
  // Export offers the recording and CSV formats, Import only the recording; the shared callback
  // sends a chosen name to ExportTo or ImportFrom and does nothing when the dialog gives none.
  auto ask = [this](bool save) {
    const std::vector<TFileFilter> filters =
        save ? std::vector<TFileFilter>{{"Osci data files(*.qvo)", "*.qvo"}, {"Osci data files(*.csv)", "*.csv"}}
             : std::vector<TFileFilter>{{"Osci data files(*.qvo)", "*.qvo"}};
    auto done = [this, save](std::optional<std::string> name) {
      if (!name) return;
      save ? ExportTo(*name) : ImportFrom(*name);
    };
    if (save) UserInterface().SaveFileDialog("Export Data", filters, "", done);
    else UserInterface().OpenFileDialog("Import Data", filters, "", done);
  };
  QObject::connect(export_, &QAction::triggered, panel_, [ask] { ask(true); });
  QObject::connect(import, &QAction::triggered, panel_, [ask] { ask(false); });
  // ExportImage reports failure by its result rather than by an exception, so the error text is
  // made here.
  QObject::connect(image, &QAction::triggered, panel_, [this] {
    UserInterface().SaveFileDialog("Export Image", {{"PNG image(*.png)", "*.png"}, {"SVG image(*.svg)", "*.svg"}}, "",
                                   [this](std::optional<std::string> name) {
                                     if (name && !ExportImage(*name)) UserInterface().ShowError("Cannot write \"" + *name + "\".");
                                   });
  });
  plot_->OnZoomed = [this] { plot_->update(); };
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  OnNotification = [this](int code) { Notified(code); };
  OnActionExecute = [this](TViewAction& action, bool& handled) { HandleAction(action, handled, true); };
  OnActionUpdate = [this](TViewAction& action, bool& handled) { HandleAction(action, handled, false); };
  // Each update pass of the variable service clears the flag, so the next start compares the
  // variables again.
  variablesClient_.OnUpdate = [this](TServiceClient&) { variablesChecked_ = false; };
  // With no scope bound yet this leaves Start, Fit View, Export Data and Oscilloscope Settings
  // disabled.
  UpdateActions();
}

// Unbinding clears the hooks this view set on the oscilloscope, so it stops calling into the
// destroyed view, and disconnects the variables client.
TOsciGraphForm::~TOsciGraphForm() { Bind(nullptr); }

void TOsciGraphForm::HandleAction(TViewAction& action, bool& handled, bool execute) {
  // Only "&Print", and only with a scope, is taken; the update pass enables it and the execute
  // pass prints.
  if (action.Name != "&Print" || !scope_) return;
  handled = true;
  action.Enabled = true;
  if (execute) Print();
}

void TOsciGraphForm::Notified(int code) {
  // The oscilloscope is the shown item's owner when that is a TOsciClient; otherwise the view is
  // unbound.
  if (code == vnActivated) Bind(Item() ? dynamic_cast<TOsciClient*>(Item()->Owner()) : nullptr);
  else if (code == vnDeactivated) Bind(nullptr);
}

void TOsciGraphForm::Bind(TOsciClient* scope) {
  // The old oscilloscope's hooks are cleared before scope_ changes, since they call into this
  // view.
  if (scope_) {
    scope_->OnStatusText = nullptr;
    scope_->OnRunEvent = nullptr;
  }
  scope_ = scope;
  plot_->SetScope(scope);
  // The variables client follows the new oscilloscope's variable service, and the check is
  // re-armed because the variables may differ.
  variablesClient_.Disconnect();
  variablesChecked_ = false;
  if (scope_) {
    if (TVariableService* variables = scope_->Service().Variables()) variablesClient_.Connect(variables->Provider());
    scope_->OnStatusText = [this](const std::string& text) { ShowStatus(text); };
    // Run event 2 also repaints the plot; every run event refreshes the tool bar.
    scope_->OnRunEvent = [this](int code) {
      if (code == 2) plot_->update();
      UpdateActions();
    };
  }
  UpdateActions();
}

void TOsciGraphForm::ShowStatus(const std::string& text) {
  statusText_ = text;
  status_->setText(ToQt(text));
}

void TOsciGraphForm::UpdateActions() {
  // Idle shows "Start"; running shows "Stop" when the active acquisition mode is 1, else "Abort".
  // Start needs a connection, Fit View and Export Data need data, and "Ready" is set only while no
  // other status text is held.
  const bool running = scope_ && scope_->RunState() != TOsciClient::rsIdle;
  start_->setText(!running ? QStringLiteral("Start")
                           : scope_->ActiveSettings.AcqMode == 1 ? QStringLiteral("Stop") : QStringLiteral("Abort"));
  start_->setEnabled(scope_ && scope_->Connected());
  fit_->setEnabled(scope_ && scope_->HasData);
  export_->setEnabled(scope_ && scope_->HasData);
  settingsAction_->setEnabled(scope_ != nullptr);
  if (!running && scope_ && statusText_.empty()) ShowStatus("Ready");
}

void TOsciGraphForm::StartStop() {
  if (!scope_) return;
  try {
    // From idle it starts only when at least one channel is switched on in the user settings; a
    // run stops in acquisition mode 1 and aborts otherwise.
    if (scope_->RunState() == TOsciClient::rsIdle) {
      bool any = false;
      for (const TChannelSettings& channel : scope_->UserSettings.Channels) any = any || channel.ChannelOn;
      if (!any) {
        UserInterface().ShowError("No channel selected!");
        return;
      }
      // Returns here because the start may wait for an answer; StartNow refreshes the actions
      // itself.
      StartChecked();
      return;
    } else if (scope_->ActiveSettings.AcqMode == 1) {
      scope_->Stop();
    } else {
      scope_->Abort();
    }
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  UpdateActions();
}

void TOsciGraphForm::StartChecked() {
  if (!scope_) return;
  // Connects here when Bind found no variable service or the client has since disconnected.
  if (!variablesClient_.Connected())
    if (TVariableService* variables = scope_->Service().Variables()) variablesClient_.Connect(variables->Provider());
  // Starts at once when the check was already done since the last pass or the variables match, and
  // marks the check done.
  if (variablesChecked_ || !VariablesChanged(scope_->UserSettings, scope_->Service())) {
    variablesChecked_ = true;
    return StartNow();
  }
  UserInterface().MessageBox("Variables in the oscilloscope settings are changed.\r\nDo you want to change settings?",
                             TMsgDlgType::mtConfirmation, mbYes | mbIgnore, mbIgnore,
                             guard_.Guard([this](TMsgDlgButton answer) {
                               // The answer can come after the view was unbound or a run began, in
                               // which case it does nothing; any other answer still counts as
                               // checked, and Yes starts only after the settings dialog's Ok.
                               if (!scope_ || scope_->RunState() != TOsciClient::rsIdle) return;
                               variablesChecked_ = true;
                               if (answer == mbYes) OpenSettingsThen([this] { StartNow(); });
                               else if (answer == mbIgnore) StartNow();
                             }));
}

void TOsciGraphForm::StartNow() {
  if (!scope_) return;
  try {
    scope_->Start();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  UpdateActions();
}

void TOsciGraphForm::FitView() {
  if (!scope_ || !scope_->HasData) return;
  try {
    // Qualified so it calls the free function, not this member of the same name.
    tolvek::FitView(*scope_);
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  plot_->update();
}

void TOsciGraphForm::OpenSettings() { OpenSettingsThen(nullptr); }

void TOsciGraphForm::OpenSettingsThen(std::function<void()> afterOk) {
  if (!scope_) return;
  // At most one settings dialog exists: the previous one is deleted before the new one is made.
  delete settings_;
  settings_ = new TOsciSetView(scope_->UserSettings, scope_->DisplaySettings, TOsciSetView::spGeneral,
                               RecordableVariables(scope_->Service()), panel_);
  // With delete-on-close off, closing only hides the dialog, so settings_ stays valid until it is
  // replaced.
  settings_->setAttribute(Qt::WA_DeleteOnClose, false);
  // Ok copies the edited settings into the user settings, then runs afterOk, which the Yes answer
  // of StartChecked uses to start.
  settings_->OnOk = [this, afterOk](const TGeneralSettings& edited) {
    if (!scope_) return;
    scope_->UserSettings = edited;
    if (afterOk) afterOk();
  };
  settings_->show();
}

void TOsciGraphForm::OpenDisplaySettings() {
  if (!scope_) return;
  delete settings_;
  // The display page gets no variable list; its Ok replaces the display settings and repaints.
  settings_ = new TOsciSetView(scope_->UserSettings, scope_->DisplaySettings, TOsciSetView::spDisplay, {}, panel_);
  settings_->setAttribute(Qt::WA_DeleteOnClose, false);
  settings_->OnDisplayOk = [this](const TDisplaySettings& edited) {
    if (!scope_) return;
    scope_->DisplaySettings = edited;
    plot_->update();
  };
  settings_->show();
}

void TOsciGraphForm::ExportTo(const std::string& fileName) {
  if (!scope_) return;
  try {
    // Only the suffixes ".csv" and ".CSV" write CSV from the active settings and channels; any
    // other name, "run.Csv" included, is saved as a recording.
    const bool csv = fileName.size() >= 4 && (fileName.compare(fileName.size() - 4, 4, ".csv") == 0 ||
                                              fileName.compare(fileName.size() - 4, 4, ".CSV") == 0);
    if (csv) WriteCsvFile(fileName, ExportCsv(scope_->ActiveSettings, scope_->Channels));
    else SaveRecording(fileName, *scope_);
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TOsciGraphForm::ImportFrom(const std::string& fileName) {
  if (!scope_) return;
  try {
    LoadRecording(fileName, *scope_);
  } catch (const std::exception& failure) {
    // A failed import must not look like success.
    UserInterface().ShowError(failure.what());
  }
  // The actions and the plot are refreshed whether or not the load succeeded.
  UpdateActions();
  plot_->update();
}

bool TOsciGraphForm::ExportImage(const std::string& fileName) {
  // The suffix test ignores case, so "plot.SVG" makes SVG; every other name becomes a 1000 by 600
  // PNG.
  const bool svg = fileName.size() >= 4 && QString::fromStdString(fileName.substr(fileName.size() - 4)).compare(".svg", Qt::CaseInsensitive) == 0;
  return svg ? ExportSvg(fileName) : plot_->ExportPng(fileName, QSize(1000, 600));
}

bool TOsciGraphForm::ExportSvg(const std::string& fileName) {
  const QSize size(1000, 600);
  QSvgGenerator generator;
  generator.setFileName(ToQt(fileName));
  generator.setSize(size);
  // The view box equals the size, so the plot paints in the same 1000 by 600 coordinates as the
  // file.
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(ToQt(scope_ ? scope_->Name() : std::string("Oscilloscope")));
  QPainter painter;
  // False when painting cannot begin on the file; otherwise the result of ending the painter.
  if (!painter.begin(&generator)) return false;
  plot_->PaintTo(painter, QRect(QPoint(0, 0), size));
  return painter.end();
}

void TOsciGraphForm::Print() {
  if (!scope_) return;
  // The factory is shared into the callback so it lives until the printer is chosen; the callback
  // checks the scope again, and a null printer prints nothing.
  auto factory = std::make_shared<TQtPrinterFactory>(panel_->window());
  factory->ChoosePrinter(guard_.Guard([this, factory](std::unique_ptr<TPLPrinter> printer) {
    if (!printer || !scope_) return;
    try {
      TPLPrintContext context(*printer);
      context.SetupPrinter(100);
      TPLRef<TPLDocument> document =
          OsciPrintDocument(scope_->ActiveSettings, scope_->DisplaySettings, scope_->Channels, scope_->HasData, context);
      context.SetDocument(document.Get());
      context.BeginPrint();
      context.FinishPrint();
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
    }
  }));
}

bool TOsciGraphForm::PrintToPdf(const std::string& fileName) {
  // The same document and print steps as Print, without a dialog, into a PDF printer; failures
  // return false after showing the reason.
  if (!scope_) return false;
  try {
    std::unique_ptr<TQtPrinter> printer = TQtPrinter::ToPdf(fileName);
    TPLPrintContext context(*printer);
    context.SetupPrinter(100);
    TPLRef<TPLDocument> document =
        OsciPrintDocument(scope_->ActiveSettings, scope_->DisplaySettings, scope_->Channels, scope_->HasData, context);
    context.SetDocument(document.Get());
    context.BeginPrint();
    context.FinishPrint();
    return true;
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
    return false;
  }
}

TOsciGraphViewFactory::TOsciGraphViewFactory() { ViewFactories().Register(TOsciManager::kGraphViewKind, this); }

TOsciGraphViewFactory::~TOsciGraphViewFactory() {
  // Unregisters only while this factory is still the registered one for the graph kind.
  if (ViewFactories().Find(TOsciManager::kGraphViewKind) == this) ViewFactories().Unregister(TOsciManager::kGraphViewKind);
  DestroyViews();
}

std::unique_ptr<TApplicationView> TOsciGraphViewFactory::CreateView() { return std::make_unique<TOsciGraphForm>(); }

}  // namespace tolvek
