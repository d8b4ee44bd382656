// The graph view of a curve's tree item: the curve's samples against time in the plotting
// control, with "Fit View", "Zoom In", "Zoom Out" and "Edit Curve Values" (manual curves only,
// it opens the curve's data window). The graph reads the samples where the curve keeps them, so
// a repaint costs one pass over the visible samples. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "devices/application_view.h"
#include "ui/devices/qt_view_control.h"
#include "ui/plot/graph_control.h"

class QAction;
class QLabel;
class QWidget;

namespace tolvek {

class TCurve;
class TCurveManager;
class TCurveService;
class TServiceClient;
class TUnitManager;

class TCurveViewForm : public TApplicationView {
public:
  TCurveViewForm();
  ~TCurveViewForm() override;

  // Shows `curve` (none: an empty graph) without a tree (tests, and the item's view when shown).
  void Bind(TCurve* curve);
  TCurve* Curve() const { return curve_; }
  TGraphControl& Plot() const { return *plot_; }
  QWidget& Panel() const { return *panel_; }

  void FitView();
  void Zoom(double factor);
  void EditValues();
  // Redraws after the curve changed.
  void Refresh();

private:
  void Notified(int code);
  double YToDisplay(double base) const;
  std::string YDisplayUnit() const;
  QWidget* panel_;
  TGraphControl* plot_;
  QLabel* status_;
  QAction* edit_;
  TGraphObject samples_;
  int next_ = 0;
  double interval_ = 1.0;
  double yScale_ = 1.0, yOffset_ = 0.0;
  TCurve* curve_ = nullptr;
  std::unique_ptr<TServiceClient> client_;
  std::unique_ptr<TQtViewControl> panelControl_, statusControl_;
};

// The curve a curve graph view's item stands for, found through its service's item.
TCurve* CurveOfItem(TModelItem* item);
// The display unit conversion of a curve's values (identity without units).
double CurveValueToDisplay(const TCurve& curve, double base);
double CurveValueFromDisplay(const TCurve& curve, double shown);
std::string CurveDisplayUnit(const TCurve& curve);

}  // namespace tolvek
