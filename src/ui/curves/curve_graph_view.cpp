// The curve graph view.
#include "ui/curves/curve_graph_view.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "comm/service_client.h"
#include "curves/curve.h"
#include "curves/curve_graph.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "devices/model_item.h"
#include "devices/unit_manager.h"
#include "ui/curves/curve_data_view.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// The curve type's index leads to its base unit by the "Name" entry, then to the display unit by
// the "DisplayUnit" entry. A missing manager, unit manager, type or base unit gives nullptr, and
// callers then leave values unconverted.
const TDisplayUnit* YUnit(const TCurve& curve) {
  const TCurveManager* manager = TCurveManager::Current();
  const TUnitManager* units = TUnitManager::Current();
  if (!manager || !units) return nullptr;
  const int type = manager->IndexOfCurveType(curve.CurveType());
  if (type < 0) return nullptr;
  const TBaseUnit* base = units->FindBaseUnit(manager->YAxisUnit(type, "Name"));
  return base ? base->FindDisplayUnit(manager->YAxisUnit(type, "DisplayUnit")) : nullptr;
}

// Calls its function when the watched widget changed its size.
class TResizeWatcher : public QObject {
public:
  // The watcher is a child of parent, so it is deleted along with it.
  TResizeWatcher(QObject* parent, std::function<void()> resized) : QObject(parent), resized_(std::move(resized)) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) resized_();
    // Returning false passes the event on, so the watched widget still handles its own resize.
    return false;
  }

private:
  std::function<void()> resized_;
};

}  // namespace

// The curve is found by a linear scan of the parent's owning curve service for the curve whose
// tree item is this item. A missing parent, an owner that is not a curve service, or no match each
// give nullptr.
TCurve* CurveOfItem(TModelItem* item) {
  if (!item || !item->Parent()) return nullptr;
  auto* service = dynamic_cast<TCurveService*>(item->Parent()->Owner());
  if (!service) return nullptr;
  for (int i = 0; i < service->CurveCount(); ++i)
    if (service->CurveAt(i).TreeItem() == item) return &service->CurveAt(i);
  return nullptr;
}

double CurveValueToDisplay(const TCurve& curve, double base) {
  const TDisplayUnit* unit = YUnit(curve);
  return unit ? unit->ToDisplay(base) : base;
}

double CurveValueFromDisplay(const TCurve& curve, double shown) {
  const TDisplayUnit* unit = YUnit(curve);
  return unit ? unit->FromDisplay(shown) : shown;
}

// The unit text comes straight from the type's "DisplayUnit" entry. It can therefore be non-empty
// while YUnit finds no display unit and values stay unconverted.
std::string CurveDisplayUnit(const TCurve& curve) {
  const TCurveManager* manager = TCurveManager::Current();
  if (!manager) return {};
  const int type = manager->IndexOfCurveType(curve.CurveType());
  return type < 0 ? std::string() : manager->YAxisUnit(type, "DisplayUnit");
}

TCurveViewForm::TCurveViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("CurveViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QToolBar(panel_);
  QObject::connect(tools->addAction(QStringLiteral("Fit View")), &QAction::triggered, panel_, [this] { FitView(); });
  // Zoom In halves the value per division on every axis, so the same divisions cover half the
  // range. Zoom Out doubles it.
  QObject::connect(tools->addAction(QStringLiteral("Zoom In")), &QAction::triggered, panel_, [this] { Zoom(0.5); });
  QObject::connect(tools->addAction(QStringLiteral("Zoom Out")), &QAction::triggered, panel_, [this] { Zoom(2.0); });
  edit_ = tools->addAction(QStringLiteral("Edit Curve Values"));
  QObject::connect(edit_, &QAction::triggered, panel_, [this] { EditValues(); });
  layout->addWidget(tools);
  plot_ = new TGraphControl(panel_);
  // The X axis is in milliseconds, and curve times are multiplied by 1000 wherever they are placed
  // on it.
  plot_->SetCaption(gaX, "Time [ms]");
  plot_->SetLabFormat(gaX, "0.0");
  layout->addWidget(plot_, 1);
  status_ = new QLabel;
  plot_->OnShowPos1 = [this](double x, double y) {
    status_->setText(QStringLiteral("t = %1 ms, %2").arg(x, 0, 'f', 1).arg(y, 0, 'f', 3));
  };
  samples_.color = Qt::blue;
  // next_ is the cursor shared by the two sample callbacks. OnSetFirst places it from the left
  // edge (milliseconds divided by 1000 before NearestSample), and OnGetValue hands out one sample
  // per call and advances it.
  samples_.OnSetFirst = [this](double originX) {
    // Start one sample left of the edge, so the line enters the diagram from outside.
    next_ = curve_ ? std::max(0, NearestSample(originX / 1000.0, interval_, curve_->Count()) - 1) : 0;
  };
  samples_.OnGetValue = [this](double& x, double& y, bool& valid) {
    valid = curve_ && next_ < curve_->Count();
    if (!valid) return;
    // For example, with interval_ 0.02, sample 5 lands at 5 * 0.02 * 1000 = 100 ms. valid turns
    // false after the last sample.
    x = next_ * interval_ * 1000.0;
    y = YToDisplay(curve_->Samples()[static_cast<size_t>(next_)]);
    ++next_;
  };
  plot_->SetGraphObject(1, &samples_);
  // The diagram takes its new size after the control laid it out: then its divisions are known.
  if (QWidget* diagram = plot_->Diagram())
    diagram->installEventFilter(new TResizeWatcher(panel_, [this] {
      if (curve_) FitView();
    }));
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  OnNotification = [this](int code) { Notified(code); };
  // The view starts with an empty graph, and Edit Curve Values is disabled.
  Bind(nullptr);
}

TCurveViewForm::~TCurveViewForm() {
  client_.reset();
  // Detaching samples_ keeps the plot from holding a pointer to a member that is about to be
  // destroyed.
  plot_->SetGraphObject(1, nullptr);
}

void TCurveViewForm::Notified(int code) {
  // On activation, a curve with an owner gets a client that follows the owner's provider, and each
  // new client replaces the previous one. A curve without an owner is shown but gets no updates.
  // Deactivation drops the client and clears the graph.
  if (code == vnActivated) {
    TCurve* curve = CurveOfItem(Item());
    if (curve && curve->Owner()) {
      client_ = std::make_unique<TServiceClient>();
      client_->OnUpdate = [this](TServiceClient&) {
        // The curve may have been deleted in the pass: look it up again.
        TCurve* again = CurveOfItem(Item());
        if (again != curve_) Bind(again);
        else Refresh();
      };
      client_->Connect(curve->Owner()->Provider());
    }
    Bind(curve);
  } else if (code == vnDeactivated) {
    client_.reset();
    Bind(nullptr);
  }
}

std::string TCurveViewForm::YDisplayUnit() const { return curve_ ? CurveDisplayUnit(*curve_) : std::string(); }

// yOffset_ and yScale_ come from converting 0 and 1 in Refresh. For a conversion 2b + 5 they are 5
// and 2, so base 3 shows as 11.
double TCurveViewForm::YToDisplay(double base) const { return base * yScale_ + yOffset_; }

void TCurveViewForm::Bind(TCurve* curve) {
  curve_ = curve;
  Refresh();
  if (curve_) FitView();
}

void TCurveViewForm::Refresh() {
  // interval_ spreads Time over Count - 1 gaps, so Time 2 with 5 samples gives 0.5. Fewer than two
  // samples fall back to 1.0, which avoids dividing by zero.
  interval_ = curve_ && curve_->Count() > 1 ? curve_->Time() / (curve_->Count() - 1) : 1.0;
  // The unit is looked up once here, not for every sample of every paint.
  yOffset_ = curve_ ? CurveValueToDisplay(*curve_, 0.0) : 0.0;
  yScale_ = curve_ ? CurveValueToDisplay(*curve_, 1.0) - yOffset_ : 1.0;
  edit_->setEnabled(curve_ && curve_->WizardType() == "Manual");
  if (curve_) {
    const TCurveManager* manager = TCurveManager::Current();
    const int type = manager ? manager->IndexOfCurveType(curve_->CurveType()) : -1;
    // The caption is the type's caption when the manager knows the type, otherwise the raw type
    // name, followed by the display unit in brackets. Both Y axes get the same caption.
    const std::string caption = (type >= 0 ? manager->CurveTypeCaption(type) : curve_->CurveType()) + " [" +
                                YDisplayUnit() + "]";
    plot_->SetCaption(gaY1, caption);
    plot_->SetCaption(gaY2, caption);
    plot_->SetCaption(gaX, "Time [ms]");
  }
  plot_->update();
  if (plot_->Diagram()) plot_->Diagram()->update();
}

void TCurveViewForm::FitView() {
  if (!curve_) return;
  // MinMax yields max first. When FitAxis fails, the Y axes keep their settings. X starts at 0 and
  // spans the whole time, so Time 2 over 10 divisions gives 200 ms per division.
  const auto [max, min] = curve_->MinMax();
  TAxisFit fit;
  if (FitAxis(YToDisplay(max), YToDisplay(min), plot_->DivCountY(), fit)) {
    plot_->SetOriginY1(fit.Origin);
    plot_->SetDivValueY1(fit.Division);
    plot_->SetOriginY2(fit.Origin);
    plot_->SetDivValueY2(fit.Division);
  }
  plot_->SetOriginX(0);
  if (plot_->DivCountX() > 0) plot_->SetDivValueX(curve_->Time() * 1000.0 / plot_->DivCountX());
  Refresh();
}

void TCurveViewForm::Zoom(double factor) {
  // Origins are left unchanged, so the view grows or shrinks around the axis origin rather than
  // around its middle.
  plot_->SetDivValueX(plot_->DivValueX() * factor);
  plot_->SetDivValueY1(plot_->DivValueY1() * factor);
  plot_->SetDivValueY2(plot_->DivValueY2() * factor);
  Refresh();
}

void TCurveViewForm::EditValues() {
  if (!curve_ || curve_->WizardType() != "Manual") return;
  TCurveDataViewForm::For(*curve_).Show();
}

}  // namespace tolvek
