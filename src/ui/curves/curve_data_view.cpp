// The data window of a curve.
#include "ui/curves/curve_data_view.h"

#include <QAction>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>

#include "curves/curve_window_client.h"
#include "curves/curve.h"
#include "curves/curve_service.h"
#include "curves/curve_values.h"
#include "platform/number_text.h"
#include "platform/user_interface.h"
#include "ui/curves/curve_graph_view.h"
#include "ui/curves/number_dialog.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Registry of the open data windows, keyed by the curve's address. For adds a window to it and the
// destructor erases it, so Find does not hand out a window after its destructor has run. The
// function-local static is built on first use.
std::map<const TCurve*, TCurveDataViewForm*>& OpenForms() {
  static std::map<const TCurve*, TCurveDataViewForm*> forms;
  return forms;
}

// Only curves whose wizard type is exactly "Manual" get the add, insert, import and remove actions
// enabled in UpdateActions. AskAddPoints and AskImport also return early for any other curve.
bool IsManual(const TCurve& curve) { return curve.WizardType() == "Manual"; }

}  // namespace

// An already open window of the curve is reused, so asking twice raises one window rather than
// opening a second. A new window is registered under the curve's address right after it is built.
TCurveDataViewForm& TCurveDataViewForm::For(TCurve& curve) {
  if (TCurveDataViewForm* open = Find(curve)) return *open;
  auto* form = new TCurveDataViewForm(curve);
  OpenForms()[&curve] = form;
  return *form;
}

TCurveDataViewForm* TCurveDataViewForm::Find(const TCurve& curve) {
  const auto at = OpenForms().find(&curve);
  return at == OpenForms().end() ? nullptr : at->second;
}

// service_ is the curve's owner and may be null. In that case no client is made, and Change edits
// the curve at once.
TCurveDataViewForm::TCurveDataViewForm(TCurve& curve) : curve_(&curve), service_(curve.Owner()) {
  // Closing the window deletes it, and the destructor then removes it from the registry.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("CurveDataViewForm"));
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QToolBar(this);
  add_ = tools->addAction(QStringLiteral("AddPoints"));
  insert_ = tools->addAction(QStringLiteral("InsertPoints"));
  remove_ = tools->addAction(QStringLiteral("Remove Points"));
  import_ = tools->addAction(QStringLiteral("Import"));
  import_->setToolTip(QStringLiteral("Import Curve Values"));
  QAction* exportAction = tools->addAction(QStringLiteral("Export"));
  exportAction->setToolTip(QStringLiteral("Export Curve Values"));
  connect(add_, &QAction::triggered, this, [this] { AskAddPoints(false); });
  connect(insert_, &QAction::triggered, this, [this] { AskAddPoints(true); });
  connect(remove_, &QAction::triggered, this, [this] { RemoveSelected(); });
  connect(import_, &QAction::triggered, this, [this] { AskImport(); });
  connect(exportAction, &QAction::triggered, this, [this] { AskExport(); });
  layout->addWidget(tools);
  grid_ = new QTableWidget(this);
  grid_->setColumnCount(2);
  grid_->verticalHeader()->setVisible(false);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // itemChanged also fires while Refill writes cells. CellEdited tells those writes apart from
  // user edits through filling_.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { CellEdited(item); });
  connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  layout->addWidget(grid_, 1);
  if (service_) {
    client_ = std::make_unique<TCurveWindowClient>();
    // After the provider updates, a curve that has left its service closes the window instead of
    // leaving stale samples shown.
    client_->OnUpdate = [this] {
      if (Alive()) Refill();
      else close();
    };
    client_->Connect(service_->Provider());
  }
  resize(320, 480);
  Refill();
}

TCurveDataViewForm::~TCurveDataViewForm() {
  client_.reset();
  // The entry is found by comparing values instead of looking up curve_. At most one entry is
  // erased, because For registers each window once.
  for (auto at = OpenForms().begin(); at != OpenForms().end(); ++at)
    if (at->second == this) {
      OpenForms().erase(at);
      break;
    }
}

bool TCurveDataViewForm::Alive() const {
  // A curve with a service is alive only while the service still lists it (IndexOfCurve not
  // negative). A curve without a service is alive as long as curve_ is set.
  return curve_ && (!service_ || service_->IndexOfCurve(*curve_) >= 0);
}

void TCurveDataViewForm::Show() {
  if (curve_) setWindowTitle(ToQt(curve_->Name()));
  show();
  raise();
}

void TCurveDataViewForm::Refill() {
  // Existing items are reused and only missing cells are created. setRowCount trims or extends the
  // grid, so a curve of three samples leaves rows numbered 1, 2 and 3.
  filling_ = true;
  const std::string unit = Alive() ? CurveDisplayUnit(*curve_) : std::string();
  grid_->setHorizontalHeaderLabels({QStringLiteral("Nbr"), ToQt("Value [" + unit + "]")});
  if (!Alive()) {
    grid_->setRowCount(2);
    filling_ = false;
    return;
  }
  const std::vector<double>& samples = curve_->Samples();
  grid_->setRowCount(static_cast<int>(samples.size()));
  std::string text;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int row = static_cast<int>(i);
    QTableWidgetItem* number = grid_->item(row, 0);
    if (!number) {
      number = new QTableWidgetItem;
      // The number column can be selected but not edited, so only column 1 edits reach CellEdited.
      number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      grid_->setItem(row, 0, number);
    }
    number->setText(QString::number(row + 1));
    text.clear();
    // Samples are stored in the base unit and shown converted to the curve's display unit.
    AppendFloatFixed(text, CurveValueToDisplay(*curve_, samples[i]), 3, 3);
    QTableWidgetItem* value = grid_->item(row, 1);
    if (!value) grid_->setItem(row, 1, new QTableWidgetItem(ToQt(text)));
    else value->setText(ToQt(text));
  }
  filling_ = false;
  UpdateActions();
}

void TCurveDataViewForm::UpdateActions() {
  const bool manual = Alive() && IsManual(*curve_);
  add_->setEnabled(manual);
  insert_->setEnabled(manual);
  import_->setEnabled(manual);
  std::set<int> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.insert(index.row());
  // Removing points must leave at least two samples. With 5 samples and 3 rows selected, 5 - 3 = 2
  // enables the action. With 4 rows selected, 1 < 2 disables it. A set counts each row once.
  remove_->setEnabled(manual && !rows.empty() && curve_->Count() - static_cast<int>(rows.size()) >= 2);
}

bool TCurveDataViewForm::Pending() const { return client_ && client_->Pending(); }

void TCurveDataViewForm::Change(std::function<void(TCurve&)> change) {
  if (!Alive()) return;
  // count is the sample count at the time the change is asked for. A queued change is dropped if
  // the count differs when its turn comes, because its row indexes could then point at other
  // samples.
  const int count = curve_->Count();
  // Without a service the change runs at once. A thrown error is shown, and the grid is refilled
  // either way, which also restores a cell whose edit failed.
  if (!client_) {
    try {
      change(*curve_);
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
    }
    Refill();
    return;
  }
  // With a service, the grid is refilled by the client's update callback, not here.
  client_->Run([this, count, change = std::move(change)] {
    if (!Alive() || curve_->Count() != count) return;
    change(*curve_);
  });
}

void TCurveDataViewForm::CellEdited(QTableWidgetItem* item) {
  if (filling_ || item->column() != 1) return;
  SetValueText(item->row(), FromQt(item->text()));
}

void TCurveDataViewForm::SetValueText(int row, const std::string& text) {
  double shown = 0;
  try {
    // On a parse error the message is shown, and Refill puts back the cell's previous text. A
    // parsed value is converted to the base unit inside the change, when its turn comes.
    shown = ParseFloat(text);
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
    Refill();
    return;
  }
  Change([row, shown](TCurve& curve) { curve.SetData(row, CurveValueFromDisplay(curve, shown)); });
}

void TCurveDataViewForm::AddPoints(int count) {
  Change([count](TCurve& curve) {
    // Added points go to the end, each with value 0.0.
    for (int i = 0; i < count; ++i) curve.AddPoint(0.0);
  });
}

void TCurveDataViewForm::InsertPoints(int count) {
  const QModelIndexList selected = grid_->selectionModel()->selectedRows();
  // Points go before the lowest selected row, or at the start when nothing is selected. Example:
  // rows 4 and 2 selected with count 3 puts three zeros at index 2, moving the old row 2 to index
  // 5.
  int before = 0;
  if (!selected.isEmpty()) {
    before = selected.front().row();
    for (const QModelIndex& index : selected) before = std::min(before, index.row());
  }
  Change([count, before](TCurve& curve) {
    for (int i = 0; i < count; ++i) curve.InsertPoint(before, 0.0);
  });
}

void TCurveDataViewForm::RemoveSelected() {
  std::set<int> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.insert(index.row());
  // The same two-sample rule as UpdateActions is checked again here, because this method is public
  // and can be called while the action is disabled.
  if (rows.empty() || !Alive() || curve_->Count() - static_cast<int>(rows.size()) < 2) return;
  Change([rows](TCurve& curve) {
    // Deleting from the highest row down keeps the lower indexes valid. For rows {1, 3}, deleting
    // 3 and then 1 removes the intended samples, whereas deleting 1 first would shift the old row
    // 3 to index 2.
    for (auto at = rows.rbegin(); at != rows.rend(); ++at) curve.DeletePoint(*at);
  });
}

void TCurveDataViewForm::ImportFrom(const std::string& fileName) {
  std::vector<double> values;
  // Every value is read before the first is added, so a bad line adds none.
  try {
    values = ReadCurveValueFile(fileName);
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
    return;
  }
  // Imported values are appended after the existing samples rather than replacing them.
  Change([values = std::move(values)](TCurve& curve) {
    for (double value : values) curve.AddPoint(value);
  });
}

void TCurveDataViewForm::ExportTo(const std::string& fileName) {
  if (!Alive()) return;
  try {
    // The file receives the stored base-unit samples, not the display values shown in the grid.
    WriteCurveValueFile(fileName, curve_->Samples());
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TCurveDataViewForm::AskAddPoints(bool insert) {
  if (!Alive() || !IsManual(*curve_)) return;
  // The answer arrives later through the callback. The QPointer turns null if the window was
  // deleted while the dialog was open, and a cancelled dialog yields no value.
  TBtnRightDlg::Ask(this, "Input number of values",
                    insert ? "How many points do you wish to insert?" : "How many points do you wish to add?", 1,
                    curve_->PointsToAdd(), 0, [this, insert, alive = QPointer<QWidget>(this)](std::optional<int> n) {
                      if (!alive || !n) return;
                      if (insert) InsertPoints(*n);
                      else AddPoints(*n);
                    });
}

void TCurveDataViewForm::AskImport() {
  if (!Alive() || !IsManual(*curve_)) return;
  UserInterface().OpenFileDialog("Import Curve Values", {{"Curve Values", "*.csv"}}, "",
                                 [alive = QPointer<TCurveDataViewForm>(this)](std::optional<std::string> file) {
                                   if (alive && file) alive->ImportFrom(*file);
                                 });
}

void TCurveDataViewForm::AskExport() {
  if (!Alive()) return;
  // The suggested name is the curve's name plus ".csv". The window is checked again in both
  // callbacks, because either can run after the window has closed.
  UserInterface().SaveFileDialog("Export Curve Values", {{"Curve Values", "*.csv"}}, curve_->Name() + ".csv",
                                 [alive = QPointer<TCurveDataViewForm>(this)](std::optional<std::string> file) {
                                   if (!alive || !file) return;
                                   ConfirmReplace(UserInterface(), *file, [alive, name = *file](bool replace) {
                                     if (alive && replace) alive->ExportTo(name);
                                   });
                                 });
}

}  // namespace tolvek
