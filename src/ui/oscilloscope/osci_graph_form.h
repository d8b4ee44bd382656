// The graph view of an oscilloscope node: a tool bar ("Start"/"Abort"/"Stop", "Fit View",
// "Zoom In", "Zoom Out", "Oscilloscope Settings ", "Display Settings", "Export Data", "Import
// Data", "Export Image" as PNG or SVG), the plot with its cursors and their read-out, and the
// oscilloscope's status text in the status bar. It takes the oscilloscope from the shown node
// and follows its run events: data ready redraws. The window's "&Print" prints the recording
// on one page through the print dialog.
//
// Before a start, once after each update pass of the variable service, the view compares the
// variables the settings name with the drive's; when they differ it asks "Variables in the
// oscilloscope settings are changed. Do you want to change settings?" (Yes, Ignore) through the
// user interface port and goes on when the answer comes: Yes opens the settings dialog and
// starts on its "Ok", Ignore starts as it is and asks no more until the next pass. Nothing
// waits for the user. Errors are shown through the user interface port. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "comm/service_client.h"
#include "devices/application_view.h"
#include "platform/user_interface.h"
#include "ui/devices/qt_view_control.h"

class QAction;
class QLabel;
class QWidget;

namespace tolvek {

class TOsciClient;
class TOsciPlotWidget;
class TOsciSetView;

class TOsciGraphForm : public TApplicationView {
public:
  TOsciGraphForm();
  ~TOsciGraphForm() override;
  const char* ClassName() const { return "TOsciGraphForm"; }

  // Binds to an oscilloscope without a tree (tests, and the node's owner when activated).
  void Bind(TOsciClient* scope);
  TOsciClient* Scope() const { return scope_; }
  TOsciPlotWidget& Plot() const { return *plot_; }
  QWidget& Panel() const { return *panel_; }
  const std::string& StatusText() const { return statusText_; }

  // The actions, also for tests.
  void StartStop();
  void FitView();
  void OpenSettings();
  void OpenDisplaySettings();
  TOsciSetView* SettingsDialog() const { return settings_; }
  void ExportTo(const std::string& fileName);
  void ImportFrom(const std::string& fileName);
  // PNG, or SVG for a name ending in ".svg"; false when the file cannot be written.
  bool ExportImage(const std::string& fileName);
  bool ExportSvg(const std::string& fileName);
  // The print dialog, then the printout.
  void Print();
  // The printout into a PDF file, without a dialog; false (the reason shown) when it failed.
  bool PrintToPdf(const std::string& fileName);
  // True once the variables were compared (or the question ignored) since the last update pass.
  bool VariablesChecked() const { return variablesChecked_; }

private:
  void Notified(int code);
  void HandleAction(TViewAction& action, bool& handled, bool execute);
  void UpdateActions();
  // Start after the checks: asks about changed variables when due, then starts.
  void StartChecked();
  void StartNow();
  void OpenSettingsThen(std::function<void()> afterOk);
  void ShowStatus(const std::string& text);
  QWidget* panel_;
  TOsciPlotWidget* plot_;
  QLabel* status_;
  QLabel* cursor_;
  QAction* start_;
  QAction* fit_;
  QAction* settingsAction_;
  QAction* export_;
  TOsciSetView* settings_ = nullptr;
  std::unique_ptr<TQtViewControl> panelControl_, statusControl_;
  TOsciClient* scope_ = nullptr;
  std::string statusText_;
  // The view's client of the variable service's provider: its update passes re-arm the check.
  TServiceClient variablesClient_;
  bool variablesChecked_ = false;
  TAnswerGuard guard_;
};

// Registers the graph view under the oscilloscope manager's kind while it exists.
class TOsciGraphViewFactory : public TApplicationViewFactory {
public:
  TOsciGraphViewFactory();
  ~TOsciGraphViewFactory() override;

protected:
  std::unique_ptr<TApplicationView> CreateView() override;
};

}  // namespace tolvek
