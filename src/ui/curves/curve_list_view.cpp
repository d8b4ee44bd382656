// The curve list view.
#include "ui/curves/curve_list_view.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "curves/curve_window_client.h"
#include "curves/curve.h"
#include "curves/curve_drive_limits.h"
#include "curves/curve_join.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "devices/device.h"
#include "devices/entry_manager.h"
#include "devices/status_service.h"
#include "devices/model_item.h"
#include "devices/unit_manager.h"
#include "platform/number_text.h"
#include "ui/curves/curve_icons.h"
#include "ui/icons.h"
#include "ui/curves/curve_wizard_dialog.h"
#include "ui/curves/number_dialog.h"
#include "ui/qt_text.h"

namespace tolvek {

// Registers the curve icons before the first Rebuild, whose rows take their images from TreeIcon,
// then builds the toolbar over the list inside panel_ and hands panel_ and the status label to the
// view controls.
TCurveListViewForm::TCurveListViewForm() {
  RegisterCurveIcons();
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("CurveListViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QToolBar(panel_);
  new_ = tools->addAction(QStringLiteral("Curv&e"));
  edit_ = tools->addAction(QStringLiteral("Edit Properties"));
  join_ = tools->addAction(QStringLiteral("Join Curves"));
  delete_ = tools->addAction(QStringLiteral("Delete"));
  tools->addSeparator();
  read_ = tools->addAction(UploadIcon(), QStringLiteral("Read Object Sector"));
  write_ = tools->addAction(DownloadIcon(), QStringLiteral("Write Object Sector"));
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Read at the moment an action fires, so holding Control while clicking Read or Write Object
  // Sector passes debug = true.
  const auto control = [] { return QApplication::keyboardModifiers().testFlag(Qt::ControlModifier); };
  QObject::connect(new_, &QAction::triggered, panel_, [this] { NewCurve(); });
  QObject::connect(edit_, &QAction::triggered, panel_, [this] { EditProperties(); });
  QObject::connect(join_, &QAction::triggered, panel_, [this] { JoinCurves(); });
  QObject::connect(delete_, &QAction::triggered, panel_, [this] { DeleteSelected(); });
  QObject::connect(read_, &QAction::triggered, panel_, [this, control] { ReadObjectSector(control()); });
  QObject::connect(write_, &QAction::triggered, panel_, [this, control] { WriteObjectSector(control()); });
  layout->addWidget(tools);
  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(4);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Nbr"), QStringLiteral("Curve"),
                          QStringLiteral("Time")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setColumnWidth(0, 180);
  list_->setColumnWidth(1, 40);
  list_->setColumnWidth(2, 260);
  QObject::connect(list_, &QTreeWidget::itemSelectionChanged, panel_, [this] { UpdateActions(); });
  // Double click and Return both activate a row.
  QObject::connect(list_, &QTreeWidget::itemActivated, panel_, [this] { OpenSelected(); });
  layout->addWidget(list_, 1);
  status_ = new QLabel;
  progress_ = new QTimer(panel_);
  progress_->setInterval(100);
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  OnNotification = [this](int code) { Notified(code); };
  // With no service bound the list stays empty and every action disabled, since each action needs
  // a started service.
  Rebuild();
}

// The wizard dialog, a child of panel_, and the client are released here, before panelControl_,
// guard_ and the other members, instead of in reverse declaration order.
TCurveListViewForm::~TCurveListViewForm() {
  wizard_.reset();
  client_.reset();
}

void TCurveListViewForm::Notified(int code) {
  // Binds only when the activated item's owner is a TCurveService; any other owner, or no item,
  // binds nullptr.
  if (code == vnActivated) Bind(Item() ? dynamic_cast<TCurveService*>(Item()->Owner()) : nullptr);
  else if (code == vnDeactivated) Bind(nullptr);
}

// The old client is dropped before service_ changes, so updates of the previous service stop
// reaching this view. A client exists exactly while service_ is set, which the actions rely on
// when they call client_. Bind(nullptr) empties the list through Rebuild.
void TCurveListViewForm::Bind(TCurveService* service) {
  client_.reset();
  service_ = service;
  if (service_) {
    client_ = std::make_unique<TCurveWindowClient>();
    client_->OnUpdate = [this] { Rebuild(); };
    client_->Connect(service_->Provider());
  }
  Rebuild();
}

void TCurveListViewForm::Rebuild() {
  // The selection is taken as curve pointers before the clear: selected row i stands for the curve
  // now at index i, and each new row whose curve is among them is selected again.
  const std::vector<TCurve*> selected = SelectedCurves();
  list_->clear();
  if (service_) {
    const TCurveManager* manager = TCurveManager::Current();
    for (int i = 0; i < service_->CurveCount(); ++i) {
      const TCurve& curve = service_->CurveAt(i);
      // -1 when there is no curve manager or it does not know the type; the caption then falls
      // back to the raw CurveType string.
      const int type = manager ? manager->IndexOfCurveType(curve.CurveType()) : -1;
      const std::string caption = type >= 0 ? manager->CurveTypeCaption(type) : curve.CurveType();
      auto* row = new QTreeWidgetItem(list_);
      row->setText(0, ToQt(curve.Name()));
      if (curve.TreeItem()) row->setIcon(0, TreeIcon(curve.TreeItem()->ImageIndex()));
      row->setText(1, QString::number(i + 1));
      row->setText(2, ToQt("Curve, " + caption + " " + curve.WizardType()));
      // Time is scaled by 1000 for milliseconds: a curve with Time 0.25 and Count 500 reads as 250
      // ms with 500 Samples.
      row->setText(3, ToQt(FormatFloatGeneral(curve.Time() * 1000.0) + " ms, " + std::to_string(curve.Count()) +
                           " Samples"));
      if (std::find(selected.begin(), selected.end(), &curve) != selected.end()) row->setSelected(true);
    }
  }
  UpdateActions();
}

bool TCurveListViewForm::Pending() const { return client_ && client_->Pending(); }

std::vector<std::string> TCurveListViewForm::RowTexts(int row) const {
  std::vector<std::string> texts;
  if (QTreeWidgetItem* item = list_->topLevelItem(row))
    for (int c = 0; c < list_->columnCount(); ++c) texts.push_back(FromQt(item->text(c)));
  return texts;
}

// Row i maps to the service's curve i; stopping at the shorter count keeps a list not yet rebuilt
// after curves went away from reading past the service's end.
std::vector<TCurve*> TCurveListViewForm::SelectedCurves() const {
  std::vector<TCurve*> curves;
  if (!service_) return curves;
  for (int i = 0; i < list_->topLevelItemCount() && i < service_->CurveCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) curves.push_back(&service_->CurveAt(i));
  return curves;
}

// Does nothing for zero or several selected rows, or when the view has no tree entry, as after
// Bind without a tree.
void TCurveListViewForm::OpenSelected() {
  const std::vector<TCurve*> curves = SelectedCurves();
  // The list is shown for the service's node, so the curve's node is found below it.
  if (curves.size() == 1 && Entry()) Entry()->Manager().SelectPath(curves[0]->Name());
}

void TCurveListViewForm::Select(const std::vector<int>& rows) {
  list_->clearSelection();
  for (int row : rows)
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setSelected(true);
  UpdateActions();
}

void TCurveListViewForm::UpdateActions() {
  // Every action needs a started service. Edit needs exactly one selected curve, Join at least
  // two, Delete at least one; Read and Write also need a ready drive, an idle service and no
  // pending action. A device without a status service, or whose one is not a TStatusService,
  // counts as ready.
  const bool started = service_ && service_->State() == ssStarted;
  const size_t selected = SelectedCurves().size();
  new_->setEnabled(started);
  edit_->setEnabled(started && selected == 1);
  join_->setEnabled(started && selected >= 2);
  delete_->setEnabled(started && selected >= 1);
  // A drive whose status service says it is not ready cannot take the object sector's transfer.
  bool ready = true;
  if (started && service_->Device().HasService("StatusService"))
    if (auto* status = dynamic_cast<TStatusService*>(&service_->Device().GetService("StatusService")))
      ready = status->IsReady();
  const bool idle = started && ready && service_->IsIdle() && !Pending();
  read_->setEnabled(idle);
  write_->setEnabled(idle);
}

TWizardForm& TCurveListViewForm::WizardDialog() {
  // Controller and dialog are created once and reused; callers check TCurveManager::Current()
  // first, since it is dereferenced here. The limits are read again on every call from the bound
  // service's device.
  if (!flow_) flow_ = std::make_unique<TCurveWizardController>(*TCurveManager::Current(), TUnitManager::Current());
  if (!wizard_) wizard_ = std::make_unique<TWizardForm>(*flow_, panel_);
  wizard_->SetDriveLimits(service_ ? ReadDriveLimits(service_->Device()) : TDriveLimits{});
  return *wizard_;
}

void TCurveListViewForm::NewCurve() {
  if (!service_ || !TCurveManager::Current() || Pending()) return;
  TWizardForm& dialog = WizardDialog();
  // BeginNew sets the controller's new-curve state before Start copies it into the fields. The
  // completion checks service_ again, since the view may be unbound while the dialog is open.
  flow_->BeginNew();
  dialog.Start(guard_.Guard([this](bool ok) {
    if (!ok || !service_) return;
    client_->Run([this] { flow_->CreateCurve(*service_); });
  }));
}

void TCurveListViewForm::EditProperties() {
  const std::vector<TCurve*> curves = SelectedCurves();
  if (curves.size() != 1 || !TCurveManager::Current() || Pending()) return;
  TWizardForm& dialog = WizardDialog();
  flow_->BeginEdit(*curves[0]);
  // The curve pointer is captured when the dialog starts; the turn applies the edit only if the
  // service still holds that curve, so one deleted meanwhile is left alone.
  dialog.Start(guard_.Guard([this, curve = curves[0]](bool ok) {
    if (!ok || !service_) return;
    client_->Run([this, curve] {
      if (service_->IndexOfCurve(*curve) >= 0) flow_->Apply(*curve);
    });
  }));
}

void TCurveListViewForm::JoinCurves() {
  const std::vector<TCurve*> curves = SelectedCurves();
  if (curves.size() < 2 || Pending()) return;
  // Mismatches are checked from k = 1, comparing each curve's start with the previous curve's end
  // in selection order.
  AskMismatch(curves, 1);
}

// curves is taken by value so the guarded answer can carry a copy into the next call. With three
// curves where only curve 2's start differs from curve 1's end, one question is asked for index 2;
// Yes resumes at k = 3 and goes on to the length.
void TCurveListViewForm::AskMismatch(std::vector<TCurve*> curves, size_t k) {
  // Each mismatch is asked in turn; the first "No" ends the join.
  for (; k < curves.size(); ++k) {
    if (curves[k]->StartPoint() == curves[k - 1]->EndPoint()) continue;
    UserInterface().MessageBox(JoinMismatchQuestion(static_cast<int>(k)), TMsgDlgType::mtWarning, mbYes | mbNo, mbNo,
                               guard_.Guard([this, curves, k](TMsgDlgButton answer) {
                                 if (answer == mbYes) AskMismatch(curves, k + 1);
                               }));
    return;
  }
  AskJoinLength(curves);
}

void TCurveListViewForm::AskJoinLength(const std::vector<TCurve*>& curves) {
  int proposed = 0;
  // A failure to propose a length is shown as an error and ends the join.
  try {
    proposed = ProposedJoinLength(std::vector<const TCurve*>(curves.begin(), curves.end()));
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
    return;
  }
  TBtnRightDlg::Ask(panel_, "Asking for curve length",
                    "The proposed length for the curve is " + std::to_string(proposed) + ".", proposed,
                    kMaxJoinedSamples, static_cast<int>(curves.size()) + 1,
                    guard_.Guard([this, curves](std::optional<int> n) {
                      if (!n || !service_) return;
                      client_->Run([this, curves, n = *n] {
                        // Inside the turn the join is dropped as a whole if any of the curves has
                        // left the service since the question.
                        for (TCurve* curve : curves)
                          if (service_->IndexOfCurve(*curve) < 0) return;
                        // The mismatches were asked before the length.
                        service_->JoinCurves(curves, n, [](const std::string&) { return true; });
                      });
                    }));
}

void TCurveListViewForm::DeleteSelected() {
  const std::vector<TCurve*> curves = SelectedCurves();
  if (curves.empty() || !service_) return;
  client_->Run([this, curves] {
    for (TCurve* curve : curves) service_->DeleteCurve(*curve);
  });
}

void TCurveListViewForm::Watch(const std::string& what) {
  statusText_ = what + "...";
  status_->setText(ToQt(statusText_));
  // Drops the timeout handler of any earlier watch, so only the newest operation reports.
  QObject::disconnect(progress_, nullptr, nullptr, nullptr);
  QObject::connect(progress_, &QTimer::timeout, panel_, [this, what] {
    // While the service is still busy each tick returns and the timer keeps running; once idle, or
    // once unbound, the timer stops.
    if (service_ && !service_->IsIdle()) return;
    progress_->stop();
    if (!service_) return;
    // A read leaving 5 curves and no error shows "Reading object sector: done, 5 curves".
    statusText_ = service_->LastError().empty()
                      ? what + ": done, " + std::to_string(service_->CurveCount()) + " curves"
                      : what + " failed: " + service_->LastError();
    status_->setText(ToQt(statusText_));
    UpdateActions();
  });
  progress_->start();
  UpdateActions();
}

void TCurveListViewForm::ReadObjectSector(bool debug) {
  // UpdateActions runs first so read_'s enabled state reflects the service now; a direct call, as
  // from tests, is then refused under the same conditions as the button.
  UpdateActions();
  if (!service_ || !read_->isEnabled()) return;
  service_->ReadCurves(debug);
  Watch("Reading object sector");
}

void TCurveListViewForm::WriteObjectSector(bool debug) {
  UpdateActions();
  if (!service_ || !write_->isEnabled()) return;
  service_->WriteCurves(debug);
  Watch("Writing object sector");
}

}  // namespace tolvek
