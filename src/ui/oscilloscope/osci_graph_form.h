// The graph view of an oscilloscope node: a tool bar ("Start"/"Abort"/"Stop", "Fit View",
// "Zoom In", "Zoom Out", "Oscilloscope Settings ", "Export Data", "Import Data", "Export
// Image"), the plot with its cursors and their read-out, and the oscilloscope's status text in
// the status bar. It takes the oscilloscope from the shown node and follows its run events:
// data ready redraws. Errors are shown through the user interface port. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "devices/application_view.h"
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
  TOsciSetView* SettingsDialog() const { return settings_; }
  void ExportTo(const std::string& fileName);
  void ImportFrom(const std::string& fileName);
  bool ExportImage(const std::string& fileName);

private:
  void Notified(int code);
  void UpdateActions();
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
