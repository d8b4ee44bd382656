// The variable list view.
#include "ui/variables/var_app_view_form.h"

#include <QAction>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cctype>
#include <charconv>

#include "comm/service_client.h"
#include "devices/device.h"
#include "devices/model_item.h"
#include "parameters/parameter.h"
#include "ui/qt_text.h"
#include "ui/variables/var_property_inspector.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

// One entry of the "New" menu. integer marks the types that the split button remembers as its own
// click.
struct TNewAction {
  const char* caption;
  const char* type;
  bool integer;
};
constexpr TNewAction kNewActions[] = {
    {"New SInt16 Variable", "SInt16", true},   {"New UInt16 Variable", "UInt16", true},
    {"New S&Int32 Variable", "SInt32", true},  {"New U&Int32 Variable", "UInt32", true},
    {"New SInt48 Variable", "SInt48", true},   {"New UInt48 Variable", "UInt48", true},
    {"New &Boolean Variable", "Bool16", false}, {"New &String Variable", "String", false},
    {"AcNewFloat32Var", "Float32", false},
};

// Four decimals in scientific form, "." whatever the locale.
std::string ScaleText(double scale) {
  char text[40];
  // Uses scientific notation with four decimals and no locale, so for example 1.0 gives
  // "1.0000e+00". Any failure or infinity gives a short text such as "inf".
  const auto result = std::to_chars(text, text + sizeof text, scale, std::chars_format::scientific, 4);
  std::string out(text, result.ptr);
  // Shorter texts are padded on the left to eight characters, so "inf" becomes "     inf".
  if (out.size() < 8) out.insert(0, 8 - out.size(), ' ');
  return out;
}

// Forwards the list's keys to the view.
class TKeyFilter : public QObject {
public:
  // Only key presses reach the callback, and its true result consumes the key.
  explicit TKeyFilter(std::function<bool(QKeyEvent&)> onKey, QObject* parent) : QObject(parent), onKey_(std::move(onKey)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::KeyPress && onKey_(static_cast<QKeyEvent&>(*event));
  }

private:
  std::function<bool(QKeyEvent&)> onKey_;
};

// Tells the view that the list's viewport changed its size.
class TResizeFilter : public QObject {
public:
  explicit TResizeFilter(std::function<void()> onResize, QObject* parent) : QObject(parent), onResize_(std::move(onResize)) {}
  // Never consumes the event, so the viewport still handles its own resize.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) onResize_();
    return false;
  }

private:
  std::function<void()> onResize_;
};

}  // namespace

TVarAppViewForm::TVarAppViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("VarAppViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  toolBar_ = new QToolBar(panel_);
  // WidgetWithChildrenShortcut makes a shortcut act only while the focus is inside the panel. The
  // '&' marks are stripped from the shown text.
  auto add = [this](const char* caption, const QKeySequence& key, std::function<void()> run) {
    QAction* action = toolBar_->addAction(QString::fromUtf8(caption).remove(QLatin1Char('&')));
    if (!key.isEmpty()) {
      action->setShortcut(key);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // panel_ is the connection's context, so the action's run is dropped together with the panel.
    QObject::connect(action, &QAction::triggered, panel_, [run = std::move(run)] { run(); });
    return action;
  };
  add("Read", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { RequestJob(jbReadSelected); });
  add("Write", QKeySequence(Qt::CTRL | Qt::Key_W), [this] { RequestJob(jbWriteSelected); });
  add("Read All", {}, [this] { RequestJob(jbReadAll); });
  // The triggered run does nothing here; the toggled connection below drives SetCyclic, both for a
  // click and for setChecked from code.
  cyclicAction_ = add(kCyclicAction, {}, [] {});
  cyclicAction_->setCheckable(true);
  QObject::connect(cyclicAction_, &QAction::toggled, panel_, [this](bool on) { SetCyclic(on); });
  toolBar_->addSeparator();
  // The drop-down keeps the last integer type chosen as its own click.
  auto* newButton = new QToolButton(toolBar_);
  newButton->setPopupMode(QToolButton::MenuButtonPopup);
  newButton->setText(QStringLiteral("New UInt16 Variable"));
  auto* newMenu = new QMenu(newButton);
  for (const TNewAction& entry : kNewActions) {
    QAction* action = newMenu->addAction(QString::fromUtf8(entry.caption).remove(QLatin1Char('&')));
    QObject::connect(action, &QAction::triggered, panel_, [this, entry, newButton] {
      if (entry.integer) {
        lastIntType_ = entry.type;
        newButton->setText(QString::fromUtf8(entry.caption).remove(QLatin1Char('&')));
      }
      NewVariable(entry.type);
    });
  }
  newButton->setMenu(newMenu);
  // A click on the button itself repeats the type in lastIntType_, and only integer menu entries
  // change it.
  QObject::connect(newButton, &QToolButton::clicked, panel_, [this] { NewVariable(lastIntType_); });
  toolBar_->addWidget(newButton);
  add(kCopyAction, QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopySelected(); });
  add("Delete", QKeySequence(Qt::Key_Delete), [this] { RequestJob(jbRemoveSelected); });
  toolBar_->addSeparator();
  detailsAction_ = add("Show Details", {}, [] {});
  detailsAction_->setCheckable(true);
  QObject::connect(detailsAction_, &QAction::toggled, panel_, [this](bool on) { ShowDetails(on); });
  add("Properties", {}, [this] { ShowProperties(); });
  layout->addWidget(toolBar_);

  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(5);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Type"),
                          QStringLiteral("Address"), QStringLiteral("Scale")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAlternatingRowColors(true);
  list_->header()->setStretchLastSection(true);
  // Saved widths have a floor: 150 for the first column and 90 for the others, so a saved 60 for
  // Value becomes 90.
  if (TVariableManager* manager = TVariableManager::Current())
    for (int i = 0; i < TVariableManager::kColumnCount; ++i)
      list_->setColumnWidth(i, std::max(manager->ColumnWidths[i], i == 0 ? 150 : 90));
  QObject::connect(list_, &QTreeWidget::currentItemChanged, panel_, [this](QTreeWidgetItem* item) {
    // The list's row index maps into rows_, because Rebuild fills both in the same order.
    const int row = item ? list_->indexOfTopLevelItem(item) : -1;
    selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
    editor_->setText(selected_ ? ToQt(selected_->GetValueText()) : QString());
    PlaceEditor();
  });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, panel_, [this] { ToggleBoolean(); });
  // The list's keys go to eventFilterKey first; it returns true for the keys it handles, and those
  // keys are consumed.
  list_->installEventFilter(new TKeyFilter(
      [this](QKeyEvent& key) { return eventFilterKey(key.key(), static_cast<int>(key.modifiers()), FromQt(key.text())); },
      list_));
  layout->addWidget(list_, 1);

  // The editor lies over the selected row's value cell, so it follows scrolling and column
  // sizes; it lives in the viewport to be clipped like the cells.
  editor_ = new QLineEdit(list_->viewport());
  editor_->setFrame(false);
  editor_->hide();
  editor_->setObjectName(QStringLiteral("VarValueEditor"));
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setStyleSheet(QStringLiteral("QLineEdit { color: #c00000; }"));
  editor_->setPlaceholderText(QStringLiteral("Value"));
  // Enter in the editor writes the typed text as the selected variable's value.
  QObject::connect(editor_, &QLineEdit::returnPressed, panel_, [this] { EnterValue(FromQt(editor_->text())); });
  editor_->installEventFilter(new TKeyFilter(
      [this](QKeyEvent& key) {
        // Escape restores the variable's current value and returns the focus to the list.
        if (key.key() != Qt::Key_Escape) return false;
        editor_->setText(selected_ ? ToQt(selected_->GetValueText()) : QString());
        list_->setFocus();
        return true;
      },
      editor_));
  // Scrolling, column resizing, header layout and viewport resizing all move the editor back over
  // the Value cell.
  QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, panel_, [this] { PlaceEditor(); });
  QObject::connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, panel_, [this] { PlaceEditor(); });
  QObject::connect(list_->header(), &QHeaderView::sectionResized, panel_, [this] { PlaceEditor(); });
  QObject::connect(list_->header(), &QHeaderView::geometriesChanged, panel_, [this] { PlaceEditor(); });
  list_->viewport()->installEventFilter(new TResizeFilter([this] { PlaceEditor(); }, list_->viewport()));

  cyclicTimer_ = new QTimer(panel_);
  // The timer is single-shot, and CyclicTick restarts it with the delay that fits.
  cyclicTimer_->setSingleShot(true);
  QObject::connect(cyclicTimer_, &QTimer::timeout, panel_, [this] { CyclicTick(); });

  status_ = new QLabel;
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  OnNotification = [this](int code) { Notified(code); };
  // ShowDetails is called directly because setChecked(false) on an unchecked action emits no
  // toggled, and the detail columns would then stay visible.
  if (TVariableManager* manager = TVariableManager::Current()) detailsAction_->setChecked(manager->ShowDetails);
  ShowDetails(detailsAction_->isChecked());
}

TVarAppViewForm::~TVarAppViewForm() {
  // The client leaves the provider before the widgets it updates go.
  client_.reset();
  inspector_.reset();
}

// The view counts as connected only when the client is connected and a section is resolved.
bool TVarAppViewForm::Connected() const { return client_ && client_->Connected() && dir_; }

// With the developer mask, bit 0x10 also admits a variable to the list, besides 0x01; for example,
// Access 0x10 is listed only for that mask. WriteMask does the same with 0x20 and 0x02.
uint8_t TVarAppViewForm::ListMask() const { return service_ && service_->UserMask() == kDeveloperAccessMask ? 0x11 : 0x01; }
uint8_t TVarAppViewForm::WriteMask() const { return service_ && service_->UserMask() == kDeveloperAccessMask ? 0x22 : 0x02; }

void TVarAppViewForm::Notified(int code) {
  if (code == vnActivated) {
    // The section is the owner of the view's item, and it stays null when that owner is not a
    // TDirItem.
    dir_ = Item() ? dynamic_cast<TDirItem*>(Item()->Owner()) : nullptr;
    service_ = dir_ ? &dir_->Service() : nullptr;
    // The client is created once and reused across activations. Its update rebuilds the list, and
    // its request runs the pending job.
    if (!client_) {
      client_ = std::make_unique<TServiceClient>();
      client_->OnUpdate = [this](TServiceClient&) { Rebuild(); };
      client_->OnRequest = [this](TServiceClient& client) { RunJob(client); };
    }
    if (service_ && !client_->Connected()) client_->Connect(service_->Provider());
    Rebuild();
  } else if (code == vnDeactivated) {
    // Deactivating drops the cyclic read, the pending job and every pointer into the section, and
    // the following Rebuild then empties the list.
    SetCyclic(false);
    if (client_) client_->Disconnect();
    job_ = jbNone;
    if (inspector_) inspector_->SetList(nullptr);
    inspected_ = nullptr;
    service_ = nullptr;
    dir_ = nullptr;
    selected_ = nullptr;
    Rebuild();
  }
}

bool TVarAppViewForm::RequestJob(TJob job) {
  // Only one job may be pending at a time; the job runs later, in RunJob, when the client calls
  // back.
  if (!Connected() || job_ != jbNone) return false;
  job_ = job;
  client_->Request();
  return true;
}

void TVarAppViewForm::RunJob(TServiceClient& client) {
  // job_ is cleared before the work starts, so a request made while this job runs is accepted. Any
  // std::exception ends in an error message, and the client is still released.
  const TJob job = job_;
  job_ = jbNone;
  try {
    if (dir_ && job != jbNone) {
      if (job == jbRemoveSelected) {
        // Only user variables can be removed. The removed variable is marked here and dropped from
        // the list by a later Rebuild.
        if (selected_ && selected_->IsUser) {
          // For example, with five rows the selection goes from row 2 to row 3, from the last row
          // 4 back to row 3, and from a single row to nothing.
          const int row = SelectedRow();
          service_->ProviderBeginUpdate();
          selected_->Mark(vmDeleted);
          service_->ChangeFlags |= 0x04;
          // The neighbour takes the selection.
          selected_ = row + 1 < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row + 1)]
                      : row > 0                                ? rows_[static_cast<size_t>(row - 1)]
                                                               : nullptr;
          service_->ProviderEndOfUpdate();
        }
      } else {
        // The BeginUpdate and EndOfUpdate calls are paired even when a request throws.
        service_->BeginUpdate();
        try {
          if (job == jbReadAll) {
            for (TVarItem* var : rows_) service_->RequestRead(*var);
          } else if (selected_ && job == jbReadSelected) {
            service_->RequestRead(*selected_);
          } else if (selected_ && job == jbWriteSelected && (selected_->Access & WriteMask())) {
            service_->RequestWrite(*selected_);
          }
        } catch (...) {
          service_->EndOfUpdate();
          throw;
        }
        service_->EndOfUpdate();
      }
    }
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  client.Release();
}

void TVarAppViewForm::SetCyclic(bool on) {
  // This early return stops the loop that setChecked would start through toggled back into
  // SetCyclic.
  if (cyclic_ == on) return;
  cyclic_ = on;
  if (cyclicAction_->isChecked() != on) cyclicAction_->setChecked(on);
  if (!on) {
    cyclicTimer_->stop();
    return;
  }
  // Turning cyclic reading on starts a read at once, then waits kCyclicPauseMs before the next
  // check.
  RequestJob(jbReadAll);
  cyclicPaused_ = true;
  cyclicTimer_->start(kCyclicPauseMs);
}

void TVarAppViewForm::CyclicTick() {
  if (!cyclic_) return;
  // The next read waits until the last one has been taken by the service.
  const bool busy = job_ != jbNone || (service_ && (service_->TransferRunning() || service_->TransferWanted()));
  if (!busy && RequestJob(jbReadAll)) {
    cyclicTimer_->start(kCyclicPauseMs);
    return;
  }
  // When busy, or when the request is refused, the tick checks again after kCyclicCheckMs instead
  // of the full pause.
  cyclicTimer_->start(kCyclicCheckMs);
}

void TVarAppViewForm::NewVariable(const std::string& typeName) {
  if (!Connected()) return;
  try {
    service_->ProviderBeginUpdate();
    try {
      // The new variable gets an empty name, is placed using the selected variable's index (-1
      // without a selection), and becomes the selection.
      selected_ = &dir_->CreateVar("", typeName, true, selected_ ? dir_->IndexOf(*selected_) : -1);
    } catch (...) {
      service_->ProviderEndOfUpdate();
      throw;
    }
    service_->ProviderEndOfUpdate();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TVarAppViewForm::CopySelected() {
  if (!Connected() || !selected_) return;
  try {
    service_->ProviderBeginUpdate();
    try {
      // The copy becomes the selected variable.
      selected_ = &dir_->CopyVar(*selected_);
    } catch (...) {
      service_->ProviderEndOfUpdate();
      throw;
    }
    service_->ProviderEndOfUpdate();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TVarAppViewForm::SelectRow(int row) {
  // Rows outside the list are ignored. setCurrentItem updates selected_ through the
  // currentItemChanged handler.
  if (row < 0 || row >= list_->topLevelItemCount()) return;
  list_->setCurrentItem(list_->topLevelItem(row));
}

int TVarAppViewForm::SelectedRow() const {
  // Searches rows_ for selected_ and returns -1 when the selected variable is not listed.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == selected_) return static_cast<int>(i);
  return -1;
}

TVarItem* TVarAppViewForm::SelectedVar() const { return selected_; }

void TVarAppViewForm::EnterValue(const std::string& text) {
  if (!selected_) return;
  // Text equal to the current value is not written again.
  if (text == selected_->GetValueText()) return;
  try {
    selected_->SetValueText(text);
    Rebuild();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TVarAppViewForm::ToggleBoolean() {
  if (!selected_ || selected_->TypeNumber() != vtBool16) return;
  // Only the exact text "TRUE" becomes "FALSE"; any other text of a Bool16 becomes "TRUE".
  EnterValue(selected_->GetValueText() == "TRUE" ? "FALSE" : "TRUE");
}

void TVarAppViewForm::PlaceEditor() {
  // Without a selected variable the rect stays empty, and the editor is hidden unless it has the
  // focus.
  QTreeWidgetItem* item = selected_ ? list_->currentItem() : nullptr;
  const QRect row = item ? list_->visualItemRect(item) : QRect();
  if (row.isEmpty()) {
    // Typing into a hidden editor would lose the text; it keeps its place while it has focus.
    if (!editor_->hasFocus()) editor_->hide();
    return;
  }
  // The editor's x comes from the Value column's viewport position, which already includes the
  // horizontal scroll.
  editor_->setGeometry(list_->header()->sectionViewportPosition(1), row.top(), list_->columnWidth(1), row.height());
  editor_->show();
}

void TVarAppViewForm::ShowDetails(bool on) {
  // Columns 2 to 4 are Type, Address and Scale; Name and Value always stay shown.
  for (int column = 2; column <= 4; ++column) list_->setColumnHidden(column, !on);
  if (detailsAction_->isChecked() != on) detailsAction_->setChecked(on);
}

void TVarAppViewForm::ShowProperties() {
  if (!selected_) return;
  // The inspector is created on first use. inspected_ records which variable it shows, so Rebuild
  // can detach it when that variable is deleted.
  if (!inspector_) inspector_ = std::make_unique<TVarPropertyInspector>();
  inspected_ = selected_;
  inspector_->SetList(&selected_->Properties());
  inspector_->show();
  inspector_->raise();
}

bool TVarAppViewForm::eventFilterKey(int key, int modifiers, const std::string& text) {
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  // The comma operator starts the action and returns true, so these keys are consumed even when
  // the request is refused.
  if (control && key == Qt::Key_Left) return RequestJob(jbReadSelected), true;
  if (control && key == Qt::Key_Right) return RequestJob(jbWriteSelected), true;
  if (control && key == Qt::Key_Down) return CopySelected(), true;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return ShowProperties(), true;
  if (key == Qt::Key_F2) {
    editor_->setFocus();
    editor_->selectAll();
    return true;
  }
  // A digit, '-' or a hexadecimal letter starts editing with it.
  if (!control && text.size() == 1 && (std::isxdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    editor_->setFocus();
    editor_->setText(ToQt(text));
    return true;
  }
  return false;
}

std::vector<std::vector<std::string>> TVarAppViewForm::ShownRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    std::vector<std::string> row;
    // All five columns are read, including those that ShowDetails hides.
    for (int c = 0; c < 5; ++c) row.push_back(FromQt(list_->topLevelItem(i)->text(c)));
    rows.push_back(std::move(row));
  }
  return rows;
}

void TVarAppViewForm::Rebuild() {
  ++rebuilds_;
  // A section deleted in this pass goes when the pass ends: the view lets go of it now.
  if (dir_ && (dir_->Flags & dfDeleted)) {
    dir_ = nullptr;
    selected_ = nullptr;
    inspected_ = nullptr;
    if (inspector_) inspector_->SetList(nullptr);
  }
  if (selected_ && selected_->Has(vmDeleted)) selected_ = nullptr;
  // A deleted variable is freed when this pass ends: the inspector lets go of it now.
  if (inspected_ && inspected_->Has(vmDeleted)) {
    inspected_ = nullptr;
    if (inspector_) inspector_->SetList(nullptr);
  }
  rows_.clear();
  if (dir_) {
    const uint8_t mask = ListMask();
    for (int i = 0; i < dir_->VarCount(); ++i) {
      TVarItem& var = dir_->GetVarItem(i);
      // A variable is listed when it is marked as listed, is not deleted, and its access shares a
      // bit with ListMask.
      if (var.Has(vmListed) && !var.Has(vmDeleted) && (var.Access & mask)) rows_.push_back(&var);
    }
  }
  TVarItem* keep = selected_;
  list_->setUpdatesEnabled(false);
  // Signals are blocked so that clear and setCurrentItem do not run the currentItemChanged
  // handler, which would overwrite selected_ and the editor text mid-rebuild.
  const QSignalBlocker block(list_);
  list_->clear();
  QTreeWidgetItem* current = nullptr;
  for (TVarItem* var : rows_) {
    auto* item = new QTreeWidgetItem({ToQt(var->Name()), ToQt(var->GetValueText()), ToQt(VarTypeName(var->TypeNumber())),
                                      ToQt(var->AddressText()), ToQt(ScaleText(var->Scale))});
    list_->addTopLevelItem(item);
    if (var == keep) current = item;
  }
  if (current) {
    list_->setCurrentItem(current);
    list_->scrollToItem(current);
  }
  // A selected variable that is no longer listed loses the selection.
  selected_ = current ? keep : nullptr;
  list_->setUpdatesEnabled(true);
  // While the user is typing in the editor, the typed text is kept rather than replaced by the
  // fresh value.
  if (!editor_->hasFocus()) editor_->setText(selected_ ? ToQt(selected_->GetValueText()) : QString());
  PlaceEditor();
  if (inspector_ && inspector_->isVisible()) inspector_->Refresh();
  // The status reads, for example, "Motor: 12 variables", and it is empty without a section.
  status_->setText(dir_ ? ToQt(dir_->Name + ": " + std::to_string(rows_.size()) + " variables") : QString());
}

}  // namespace tolvek
