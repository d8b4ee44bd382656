// The device tree window.
#include "ui/app/tree_app_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/main_form.h"
#include "app/menu_list.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/entry_manager.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/unit_manager.h"
#include "platform/error.h"
#include "platform/user_interface.h"
#include "plot/pl_printer.h"
#include "scripthost/commissioning_report.h"
#include "ui/app/about_box.h"
#include "ui/devices/qt_tree_view.h"
#include "ui/devices/qt_view_control.h"
#include "ui/icons.h"
#include "ui/plot/qt_printer.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Names under which the device manager registers the per-device services that this window looks up
// by device name.
constexpr const char* kStatusServiceName = "StatusService";
constexpr const char* kModuleServiceName = "ModuleService";
const QString kConfigurationFilter = QStringLiteral("Quarvo Configuration (*.qvc)");
const QString kAllFilesFilter = QStringLiteral("All files (*.*)");

// Prints a gathered commissioning report and shows what failed. A PDF file is written beside
// its target and renamed over it, so a print that fails half way leaves no half report behind
// and an earlier report of that name whole.
void PrintReport(TCommissioningData& data, TPLPrinter& printer) {
  // Only a Qt printer with an output file name counts as writing to a file; any other printer
  // prints directly and skips the rename. For a target of report.pdf, the pages go to
  // report.pdf.partial first.
  auto* qt = dynamic_cast<TQtPrinter*>(&printer);
  const bool toFile = qt && !qt->Printer().outputFileName().isEmpty();
  const QString target = toFile ? qt->Printer().outputFileName() : QString();
  const QByteArray partial = (target + QStringLiteral(".partial")).toLocal8Bit();
  if (toFile) qt->Printer().setOutputFileName(QString::fromLocal8Bit(partial));
  try {
    TPLRef<TPLDocument> document = CommissioningDocument(data);
    PrintDocument(*document, printer);
    // The rename runs only after PrintDocument has returned, so the target is replaced only by a
    // complete file. A failed rename becomes an error that the catch below handles like a print
    // failure.
    if (toFile && std::rename(partial.constData(), target.toLocal8Bit().constData()) != 0)
      throw EError("The commissioning report could not be written to " + FromQt(target) + ": " + std::strerror(errno));
  } catch (const std::exception& failure) {
    // Errors are shown rather than rethrown, so the print callback always returns normally.
    if (toFile) std::remove(partial.constData());
    UserInterface().ShowError(failure.what());
  }
}

// Null when the device has no module service or its service is not a TModuleService, so callers
// test once before using it.
TModuleService* ModuleOf(TDeviceManager& devices, const std::string& deviceName) {
  if (!devices.DeviceHasService(deviceName, kModuleServiceName)) return nullptr;
  return dynamic_cast<TModuleService*>(&devices.GetDeviceService(deviceName, kModuleServiceName));
}

// A file dialog of this window that does not block: it reports the chosen file and goes.
QFileDialog* NewFileDialog(QWidget* owner, const QString& title, const QString& filter, bool save) {
  // WA_DeleteOnClose frees the dialog when it closes, so callers only connect to fileSelected and
  // call open() without keeping the pointer.
  auto* dialog = new QFileDialog(owner, title, QString(), filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts a name that does not exist yet; opening accepts only an existing file.
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  return dialog;
}

// True for the three Qt text widgets that RouteEditAction can cut, copy and paste in; the edit
// actions are enabled only while one of them has focus.
bool IsTextEditor(QWidget* widget) {
  return qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
         qobject_cast<QPlainTextEdit*>(widget);
}

}  // namespace

TTreeAppForm::TTreeAppForm(TMainForm& form, TModelManager& model, QWidget* parent)
    : QMainWindow(parent), form_(form) {
  setWindowTitle(QLatin1String(kDefaultCaption));
  setWindowIcon(ApplicationIcon());

  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setUniformRowHeights(true);
  // The filter lets eventFilter turn Return or Enter on the root into a login, and F2 into editing
  // the selected node, before the tree handles those keys.
  tree_->installEventFilter(this);
  // The view panel sits in a frame of its own, so that hiding it leaves the splitter where
  // the user put it.
  auto* viewFrame = new QWidget;
  auto* frameLayout = new QVBoxLayout(viewFrame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  viewPanel_ = new QWidget;
  frameLayout->addWidget(viewPanel_);
  statusArea_ = new QWidget;
  // A Maximum vertical policy keeps the status area no taller than its content, so the extra
  // height goes to the splitter.
  statusArea_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->addWidget(tree_);
  splitter_->addWidget(viewFrame);
  // Stretch factors 0 and 1 give all extra width on resize to the view side, so the tree keeps its
  // width; 240 plus 560 matches the 800-wide window set below.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // Neither pane can be dragged down to zero width.
  splitter_->setChildrenCollapsible(false);
  splitter_->setSizes({240, 560});
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter_, 1);
  layout->addWidget(statusArea_);
  setCentralWidget(central);
  resize(800, 560);

  // The view panel and the status area each get a control that the entry views draw into; the tree
  // view adapts the QTreeWidget for the entry manager.
  viewPanelControl_ = std::make_unique<TQtViewControl>(viewPanel_, false);
  statusAreaControl_ = std::make_unique<TQtViewControl>(statusArea_, false);
  treeView_ = std::make_unique<TQtTreeView>(tree_);

  // Actions must exist first: BuildMenus looks them up by name, and Action returns null for a name
  // that has not been added yet.
  BuildActions();
  BuildMenus();

  // Enabling is re-evaluated on each status update, on each refresh tick, and whenever focus moves
  // while this window is active, because the edit actions depend on the focused widget.
  statusClient_.OnUpdate = [this](TServiceClient&) { UpdateActions(); };
  refreshTimer_.setInterval(kRefreshMs);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { UpdateActions(); });
  connect(qApp, &QApplication::focusChanged, this, [this] {
    if (isActiveWindow()) UpdateActions();
  });
  // Double-clicking the root node does the same as the Login action.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (treeView_->NodeOf(item) == treeView_->Root()) Action("&Login...")->trigger();
  });

  // Created after the views, actions and status client because its selection and view-text
  // callbacks call into them.
  entries_ = std::make_unique<TEntryManager>(model, *treeView_);
  entries_->OnSelectionChanged = [this](TEntryItem* entry) { SelectionChanged(entry); };
  entries_->OnViewText = [this](const std::string& name) { return ViewText(name); };
  treeView_->Select(treeView_->Root());
  UpdateActions();
}

TTreeAppForm::~TTreeAppForm() { TearDown(); }

// Runs from both closeEvent and the destructor. tornDown_ makes the second call do nothing and
// makes the handlers in this class ignore events that arrive afterwards. The view is hidden while
// currentEntry_ is still set, so HideEntryView receives the entry the view belongs to.
void TTreeAppForm::TearDown() {
  if (tornDown_) return;
  tornDown_ = true;
  refreshTimer_.stop();
  RemoveMenuLists();
  HideView();
  statusClient_.Disconnect();
  report_.reset();
  currentEntry_ = nullptr;
  entries_.reset();
}

// ---- actions ----

QAction* TTreeAppForm::AddAction(const std::string& name, const QString& text, std::function<bool()> enabled,
                                 std::function<void()> execute) {
  // Each rule holds the internal name and the enable and execute callbacks. The QAction is
  // parented to the window, so Qt deletes it.
  auto rule = std::make_unique<TActionRule>();
  rule->Name = name;
  rule->Action = new QAction(text, this);
  rule->Enabled = std::move(enabled);
  rule->Execute = std::move(execute);
  // The raw pointer stays valid because rules_ holds unique_ptrs; growing the vector moves the
  // pointers, not the rules.
  TActionRule* raw = rule.get();
  connect(rule->Action, &QAction::triggered, this, [this, raw] { Trigger(*raw); });
  rules_.push_back(std::move(rule));
  return raw->Action;
}

// Linear search by the internal name, which can differ from the shown text (Start is shown as
// S&tart); an unknown name gives null.
QAction* TTreeAppForm::Action(const std::string& name) const {
  for (const auto& rule : rules_)
    if (rule->Name == name) return rule->Action;
  return nullptr;
}

void TTreeAppForm::BuildActions() {
  // Four actions share the login request. The enable lambdas are evaluated in UpdateActions, and
  // the execute lambdas run in Trigger.
  auto always = [] { return true; };
  auto login = [this] { form_.RequestDeviceLogin(); };
  auto connected = [this] { return Connected(); };
  auto ready = [this] { return Ready(); };

  AddAction("&Login...", QStringLiteral("&Login..."), always, login)->setIcon(ActionIcon(TActionIcon::Login));
  AddAction("Manual login...", QStringLiteral("Manual login..."), always, login);
  AddAction("New project", QStringLiteral("New project"), always, login);
  AddAction("&Device...", QStringLiteral("&Device..."), always, login);
  // Enabled only while a status service is connected and its device is in the started state.
  AddAction(
      "Lo&gout", QStringLiteral("Lo&gout"),
      [this] { return Connected() && StatusDevice()->DeviceState() == dsStarted; }, [this] { Logout(); })
      ->setIcon(ActionIcon(TActionIcon::Logout));
  AddAction("&Run Script", QStringLiteral("&Run Script"), always,
            [this] { RunScript(QGuiApplication::queryKeyboardModifiers()); })
      ->setIcon(ActionIcon(TActionIcon::RunScript));

  // Start needs a ready drive, no running program and a module service on the device. The execute
  // re-checks the first two because the state can change between the last update and the trigger.
  QAction* start = AddAction(
      "Start", QStringLiteral("S&tart"),
      [this] {
        TStatusService* status = Status();
        return status && status->IsReady() && !status->IsProgramRunning() &&
               status->Device().HasService(kModuleServiceName);
      },
      [this] {
        TStatusService* status = Status();
        if (status && status->IsReady() && !status->IsProgramRunning()) status->RequestStart();
      });
  start->setIcon(ActionIcon(TActionIcon::Start));
  start->setToolTip(QStringLiteral("Start"));
  QAction* stop = AddAction("Stop", QStringLiteral("Stop"), ready, [this] {
    if (TStatusService* status = Status()) status->RequestStop();
  });
  stop->setIcon(ActionIcon(TActionIcon::Stop));
  stop->setToolTip(QStringLiteral("Stop"));
  AddAction("&Reset", QStringLiteral("&Reset"), ready, [this] {
    if (TStatusService* status = Status()) status->RequestReset();
  })->setIcon(ActionIcon(TActionIcon::Reset));
  AddAction("&Download...", QStringLiteral("&Download..."), ready,
            [this] { Download(QGuiApplication::queryKeyboardModifiers()); })
      ->setIcon(ActionIcon(TActionIcon::Download));

  QAction* open = AddAction("Open...", QStringLiteral("Open..."), connected, [this] { OpenConfiguration(true); });
  open->setIcon(ActionIcon(TActionIcon::Open));
  open->setToolTip(QStringLiteral("Open project"));
  AddAction("&Open project...", QStringLiteral("&Open project..."), connected, [this] { OpenConfiguration(false); });
  QAction* saveAs = AddAction("&Save...", QStringLiteral("&Save..."), connected, [this] { SaveConfiguration(true); });
  saveAs->setIcon(ActionIcon(TActionIcon::Save));
  saveAs->setToolTip(QStringLiteral("Save"));
  AddAction("&Save", QStringLiteral("&Save"), connected, [this] { SaveConfiguration(false); });

  AddAction("Tol&vek", QStringLiteral("Tol&vek"), always, [this] { form_.OpenDeviceTreeWindow(); });
  // Registered so the New menu can list it, but it stays hidden and has no execute of its own.
  AddAction("&Grid", QStringLiteral("&Grid"), always, nullptr)->setVisible(false);
  AddAction("E&xit", QStringLiteral("E&xit"), always, [this] { close(); });

  // ExclusiveOptional allows no unit item to be checked, which happens when the current system
  // matches none of them.
  unitGroup_ = new QActionGroup(this);
  unitGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  const std::pair<const char*, int> units[] = {{"M&etric", usMetric}, {"SI", usSI}, {"English", usEnglish}};
  for (const auto& [name, system] : units) {
    // Structured bindings cannot be captured by lambdas before C++20, so the value is copied into
    // a plain int. It is also stored as the action's data for CheckUnitSystem.
    const int unitSystem = system;
    QAction* item = AddAction(name, QLatin1String(name), always, [this, unitSystem] { SetUnitSystem(unitSystem); });
    item->setCheckable(true);
    item->setData(unitSystem);
    unitGroup_->addAction(item);
  }

  AddAction("&About", QStringLiteral("&About"), always, [this] { About(); });
  AddAction("Commissioning report...", QStringLiteral("Commissioning &report..."), connected,
            [this] { PrintCommissioningReport(); })
      ->setIcon(ActionIcon(TActionIcon::Print));
  AddAction("&Quarvo Home Page", QStringLiteral("&Quarvo Home Page"), always,
            [] { QDesktopServices::openUrl(QUrl(QLatin1String(kHomePage))); });

  // No execute here: the work runs on toggled, which Qt also emits when the checked state is set
  // from code.
  QAction* hide = AddAction("Hide Tree", QStringLiteral("Hide Tree"), always, nullptr);
  hide->setCheckable(true);
  hide->setIcon(ActionIcon(TActionIcon::HideTree));
  hide->setToolTip(QStringLiteral("Hide Tree"));
  connect(hide, &QAction::toggled, this, [this](bool hidden) { ToggleTree(hidden); });

  // Meant for the views; without one that takes them they work on a focused text field.
  const std::pair<const char*, QKeySequence::StandardKey> edits[] = {{"&Print", QKeySequence::Print},
                                                                     {"Cu&t", QKeySequence::Cut},
                                                                     {"&Copy", QKeySequence::Copy},
                                                                     {"&Paste", QKeySequence::Paste}};
  const TActionIcon editIcons[] = {TActionIcon::Print, TActionIcon::Cut, TActionIcon::Copy, TActionIcon::Paste};
  // edits and editIcons are parallel arrays, indexed together.
  for (size_t i = 0; i < std::size(edits); ++i) {
    const std::string name = edits[i].first;
    QAction* action = AddAction(
        name, QLatin1String(edits[i].first),
        // A print that no view takes prints the device's commissioning report.
        [this, name] { return name == "&Print" ? Connected() : IsTextEditor(QApplication::focusWidget()); },
        [this, name] { name == "&Print" ? PrintCommissioningReport() : RouteEditAction(name); });
    action->setIcon(ActionIcon(editIcons[i]));
    action->setShortcut(edits[i].second);
  }
}

void TTreeAppForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->addAction(Action("&Login..."));
  file->addAction(Action("Manual login..."));
  file->addAction(Action("Lo&gout"));
  file->addSeparator();
  file->addAction(Action("&Run Script"));
  file->addAction(Action("Start"));
  file->addAction(Action("&Reset"));
  file->addAction(Action("&Download..."));
  file->addSeparator();
  QMenu* newMenu = file->addMenu(QStringLiteral("&New"));
  newMenu->addAction(Action("Tol&vek"));
  newMenu->addAction(Action("&Device..."));
  newMenu->addAction(Action("&Grid"));
  file->addAction(Action("New project"));
  file->addAction(Action("&Save..."));
  file->addAction(Action("Commissioning report..."));
  file->addSeparator();
  file->addAction(Action("E&xit"));

  bar->addMenu(QStringLiteral("&Edit"))->menuAction()->setVisible(false);
  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  QMenu* units = options->addMenu(QStringLiteral("Unit &System"));
  // These names must match the ones given in BuildActions exactly, mnemonics included.
  for (const char* name : {"M&etric", "SI", "English"}) units->addAction(Action(name));
  viewMenu_ = bar->addMenu(QStringLiteral("&View"));
  windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->addAction(Action("&About"));
  help->addAction(Action("&Quarvo Home Page"));
  // Enabling is refreshed just before each menu opens, so its items are current even between timer
  // ticks.
  for (QMenu* menu : {file, options, viewMenu_, windowMenu_, help})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

  QToolBar* tools = addToolBar(QStringLiteral("Tools"));
  tools->setObjectName(QStringLiteral("tools"));
  tools->setMovable(false);
  tools->addAction(Action("Hide Tree"));
  tools->addSeparator();
  for (const char* name : {"Open...", "&Save...", "&Print"}) tools->addAction(Action(name));
  tools->addSeparator();
  for (const char* name : {"Cu&t", "&Copy", "&Paste"}) tools->addAction(Action(name));
  tools->addSeparator();
  for (const char* name : {"&Run Script", "Start", "Stop", "&Reset", "&Download..."}) tools->addAction(Action(name));
}

// The current view is asked first, and the rule's own Execute runs only if the view left handled
// false. Exceptions from either are shown to the user instead of escaping into Qt's signal
// dispatch. Enabling is refreshed afterwards because the action may have changed it.
void TTreeAppForm::Trigger(TActionRule& rule) {
  if (tornDown_) return;
  try {
    // Carries the action's current enabled, checked and visible state so that the view can act on
    // it.
    TViewAction action{rule.Name, rule.Action->isEnabled(), rule.Action->isChecked(), rule.Action->isVisible()};
    bool handled = false;
    if (currentView_) currentView_->ActionExecute(action, handled);
    if (!handled && rule.Execute) rule.Execute();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  UpdateActions();
}

void TTreeAppForm::UpdateActions() {
  if (tornDown_) return;
  for (const auto& rule : rules_) {
    QAction* qaction = rule->Action;
    // Enabled starts true, so a view that handles the action without setting it leaves it on.
    // Checked and visible start from the action's current state.
    TViewAction action{rule->Name, true, qaction->isChecked(), qaction->isVisible()};
    bool handled = false;
    try {
      if (currentView_) currentView_->ActionUpdate(action, handled);
      if (!handled && rule->Enabled) action.Enabled = rule->Enabled();
    } catch (const std::exception&) {
      // A rule that cannot be answered now leaves the action off until the next update.
      action.Enabled = false;
    }
    qaction->setEnabled(action.Enabled);
    // Checked and visible are taken only from a view; the rule functions decide enabling alone.
    if (handled) {
      if (qaction->isCheckable()) qaction->setChecked(action.Checked);
      qaction->setVisible(action.Visible);
    }
  }
  // After the loop, the unit checks are set back to the unit manager's system, and the device icon
  // follows the status.
  CheckUnitSystem();
  SetDeviceIcon();
}

// ---- selection, views and the status client ----

void TTreeAppForm::SelectionChanged(TEntryItem* entry) {
  // Selecting the same entry again is ignored, so its view is not rebuilt. Otherwise the old view
  // is hidden and the status client is disconnected before currentEntry_ changes, so HideEntryView
  // still sees the old entry.
  if (tornDown_ || entry == currentEntry_) return;
  HideView();
  statusClient_.Disconnect();
  currentEntry_ = entry;
  if (entry) {
    ShowView(entry->ViewIndex());
    ConnectStatus();
  }
  // Starts or stops polling to match the new view and connection.
  RefreshWhenNeeded();
  UpdateActions();
}

void TTreeAppForm::ShowView(int index) {
  HideView();
  if (!currentEntry_) return;
  // The index is stored on the entry even when it is out of range. An index outside 0 to
  // ViewCount()-1, such as -1, means no view and hides the panel.
  currentEntry_->SetViewIndex(index);
  if (index < 0 || index >= currentEntry_->ViewCount()) {
    viewPanel_->hide();
    return;
  }
  viewPanel_->show();
  try {
    // On failure currentView_ stays null, so Trigger and UpdateActions fall back to the rules
    // alone.
    currentView_ = ShowEntryView(*currentEntry_, viewPanelControl_.get(), this, statusAreaControl_.get());
  } catch (const std::exception& failure) {
    currentView_ = nullptr;
    UserInterface().ShowError(failure.what());
  }
}

void TTreeAppForm::HideView() {
  if (!currentView_) return;
  // currentView_ is cleared first, so a hide that throws still leaves no current view.
  TApplicationView* view = currentView_;
  currentView_ = nullptr;
  try {
    // Without an entry the view cannot be handed back through HideEntryView, so it is only
    // deactivated.
    if (currentEntry_) HideEntryView(*view, *currentEntry_);
    else view->Deactivate();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

void TTreeAppForm::ConnectStatus() {
  // An entry without a DeviceName text, or whose device has no status service, leaves the client
  // disconnected, so the device actions stay disabled.
  const std::string deviceName = currentEntry_->GetText("DeviceName");
  if (deviceName.empty()) return;
  TDeviceManager& devices = form_.DeviceManager();
  if (!devices.DeviceHasService(deviceName, kStatusServiceName)) return;
  if (auto* status = dynamic_cast<TStatusService*>(&devices.GetDeviceService(deviceName, kStatusServiceName)))
    statusClient_.Connect(status->Provider());
}

void TTreeAppForm::RefreshWhenNeeded() {
  // The drive's state and the views change the rules without telling; nothing else does.
  if (Connected() || currentView_) {
    // Checking isActive keeps repeated calls from restarting the timer and postponing its next
    // tick.
    if (!refreshTimer_.isActive()) refreshTimer_.start();
  } else {
    refreshTimer_.stop();
  }
}

TStatusService* TTreeAppForm::Status() const {
  if (!statusClient_.Connected()) return nullptr;
  // Null when disconnected or when the provider's owner is not a TStatusService; Ready and
  // StatusDevice build on this.
  return dynamic_cast<TStatusService*>(statusClient_.Provider()->Owner());
}

bool TTreeAppForm::Ready() const {
  TStatusService* status = Status();
  return status && status->IsReady();
}

TDevice* TTreeAppForm::StatusDevice() const {
  TStatusService* status = Status();
  return status ? &status->Device() : nullptr;
}

void TTreeAppForm::SetDeviceIcon() {
  TStatusService* status = Status();
  // Without a status service there is no icon to set; checking the timer here lets polling stop
  // once nothing is left to watch.
  if (!status) {
    RefreshWhenNeeded();
    return;
  }
  TModelItem& item = status->Device().TreeItem();
  const int image = status->IsReady() ? tiDeviceReady : tiDeviceNotReady;
  // Only a change opens an update bracket, so an idle drive costs no synchronisation.
  if (item.ImageIndex() != image && !item.Model().Synchronising()) item.SetImageIndex(image);
}

std::string TTreeAppForm::ViewText(const std::string& name) {
  // An entry in viewTexts_ takes precedence over the entry's own text of the same name. Without a
  // current entry, a name not found there gives an empty string.
  auto it = viewTexts_.find(name);
  if (it != viewTexts_.end()) return it->second;
  return currentEntry_ ? currentEntry_->GetText(name) : std::string();
}

// ---- effects ----

void TTreeAppForm::Logout() {
  // Only a started device is logged out; in any other state the action does nothing.
  TDevice* device = StatusDevice();
  if (!device || device->DeviceState() != dsStarted) return;
  TDeviceManager& devices = form_.DeviceManager();
  TModelManager& model = devices.TreeModel();
  // One bracket over the whole stop walk, so the tree does not flicker through it; the
  // completion may come after this window is gone, so it holds on to the system only.
  model.BeginUpdate();
  try {
    // The completion deletes the stopped device, and the TEnd guard's destructor closes the
    // bracket opened above even if DeleteDevice throws.
    device->ShutDownServices([&devices, &model](TDevice& stopped) {
      struct TEnd {
        TModelManager& model;
        ~TEnd() { model.EndUpdate(); }
      } end{model};
      devices.DeleteDevice(&stopped);
    });
  } catch (...) {
    // If ShutDownServices throws, the bracket is closed here and the error goes on to Trigger,
    // which shows it.
    model.EndUpdate();
    throw;
  }
}

void TTreeAppForm::RunScript(Qt::KeyboardModifiers modifiers) {
  // Ctrl runs the script in debug mode. Shift reruns the last chosen script without a dialog, and
  // does nothing if no script has been chosen yet.
  const bool debug = modifiers & Qt::ControlModifier;
  if (modifiers & Qt::ShiftModifier) {
    if (!lastScript_.empty()) form_.RunScriptFile(lastScript_, debug);
    return;
  }
  QFileDialog* dialog = NewFileDialog(this, QStringLiteral("Run Script"), QStringLiteral("Script (*.sct)"), false);
  connect(dialog, &QFileDialog::fileSelected, this, [this, debug](const QString& file) {
    lastScript_ = FromQt(file);
    form_.RunScriptFile(lastScript_, debug);
  });
  dialog->open();
}

void TTreeAppForm::Download(Qt::KeyboardModifiers modifiers) {
  if (!Ready()) return;
  // Ctrl requests a debug setup. The status service is looked up again on selection because the
  // dialog does not block and the connection may change meanwhile.
  const bool debug = modifiers & Qt::ControlModifier;
  QFileDialog* dialog = NewFileDialog(this, QStringLiteral("Download"),
                                      QStringLiteral("H86 file (*.h86);;HX2 file (*.hx2);;GR2 file (*.gr2)"), false);
  dialog->setDefaultSuffix(QStringLiteral("h86"));
  connect(dialog, &QFileDialog::fileSelected, this, [this, debug](const QString& file) {
    try {
      if (TStatusService* status = Status()) status->RequestSetup(FromQt(file), debug);
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
    }
  });
  dialog->open();
}

// Open... passes true, so the dialog starts without the last file name; Open project... preselects
// it.
void TTreeAppForm::OpenConfiguration(bool emptyName) { ConfigurationDialog(false, emptyName, false); }

// &Save... passes true, so a name typed without an extension gets .qvc; &Save adds none.
void TTreeAppForm::SaveConfiguration(bool withDefaultExtension) { ConfigurationDialog(true, false, withDefaultExtension); }

void TTreeAppForm::ConfigurationDialog(bool save, bool emptyName, bool defaultExtension) {
  TDevice* device = StatusDevice();
  if (!device) return;
  TDeviceManager& devices = form_.DeviceManager();
  const std::string deviceName = device->Name();
  TModuleService* module = ModuleOf(devices, deviceName);
  if (!module) return;
  QFileDialog* dialog =
      save ? NewFileDialog(this, QStringLiteral("Save"), kConfigurationFilter, true)
           : NewFileDialog(this, QStringLiteral("Open"), kConfigurationFilter + QStringLiteral(";;") + kAllFilesFilter, false);
  if (defaultExtension) dialog->setDefaultSuffix(QStringLiteral("qvc"));
  // Preselects the module's last configuration file unless an empty name was asked for or none is
  // known.
  if (!emptyName && !module->ConfigurationFileName.empty()) dialog->selectFile(ToQt(module->ConfigurationFileName));
  // Whether an existing file may be replaced is asked without blocking, below.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, save);
  // The device may be logged out while a question is open: it is looked up again. Which data to
  // save or load, the module service asks itself, and a Cancel there writes or loads nothing.
  auto run = [&devices, deviceName, save](const std::string& file) {
    try {
      if (TModuleService* chosen = ModuleOf(devices, deviceName)) {
        chosen->ConfigurationFileName = file;
        if (save) chosen->SaveConfiguration();
        else chosen->LoadConfiguration();
      }
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
    }
  };
  connect(dialog, &QFileDialog::fileSelected, this, [run, save](const QString& chosen) {
    const std::string file = FromQt(chosen);
    // Opening loads at once; saving first asks through ConfirmReplace and writes only if the
    // answer is to replace.
    if (!save) return run(file);
    ConfirmReplace(UserInterface(), file, [run, file](bool replace) {
      if (replace) run(file);
    });
  });
  dialog->open();
}

void TTreeAppForm::SetUnitSystem(int system) {
  // Narrowed to uint8_t for the unit manager; the values come from the unit actions' data.
  form_.UnitManager().SetUnitSystem(static_cast<uint8_t>(system));
  CheckUnitSystem();
}

void TTreeAppForm::CheckUnitSystem() {
  const int current = form_.UnitManager().UnitSystem();
  // Each unit action is checked exactly when its stored system equals the unit manager's current
  // one.
  for (QAction* item : unitGroup_->actions()) item->setChecked(item->data().toInt() == current);
}

void TTreeAppForm::ToggleTree(bool hide) {
  QAction* action = Action("Hide Tree");
  if (hide) {
    // The sizes are saved before hiding, so showing the tree again restores the user's split. If
    // none were saved, the splitter keeps its own sizes.
    treeSizes_ = splitter_->sizes();
    tree_->hide();
    action->setToolTip(QStringLiteral("Show Tree"));
    action->setStatusTip(QStringLiteral("Show Tree"));
  } else {
    tree_->show();
    if (!treeSizes_.isEmpty()) splitter_->setSizes(treeSizes_);
    action->setToolTip(QStringLiteral("Hide Tree"));
    action->setStatusTip(QStringLiteral("Hide Tree"));
  }
}

void TTreeAppForm::About() {
  // open() shows the box window-modal without blocking, and WA_DeleteOnClose frees it when it
  // closes.
  auto* box = new TAboutBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TTreeAppForm::RouteEditAction(const std::string& name) {
  QWidget* focus = QApplication::focusWidget();
  // Tries each editor type in turn. apply returns false only for a null cast, so the first type
  // that matches does the edit.
  auto apply = [&](auto* editor) {
    if (!editor) return false;
    if (name == "Cu&t") editor->cut();
    else if (name == "&Copy") editor->copy();
    else if (name == "&Paste") editor->paste();
    return true;
  };
  if (!apply(qobject_cast<QLineEdit*>(focus)) && !apply(qobject_cast<QTextEdit*>(focus)))
    apply(qobject_cast<QPlainTextEdit*>(focus));
}

void TTreeAppForm::PrintCommissioningReport() {
  TPLPrinterFactory* factory = PrinterFactory();
  // Without a printer factory or a connected device nothing happens.
  if (!factory || !StatusDevice()) return;
  // One report object lives with the window. A second request while it is busy is refused with an
  // error that Trigger shows.
  if (!report_) report_ = std::make_unique<TCommissioningReport>();
  if (report_->Busy()) throw EError("A commissioning report is being made; try again when it is printed.");
  // The guard lets the printer callback detect that the window was destroyed while the choice was
  // open.
  QPointer<TTreeAppForm> self(this);
  factory->ChoosePrinter([self](std::unique_ptr<TPLPrinter> chosen) {
    // The window, the device or the report may have gone while the dialog was open.
    if (!chosen || !self || self->tornDown_ || !self->report_ || self->report_->Busy() || !self->StatusDevice()) return;
    // Shared so that the copyable print callback can keep the printer alive until the gathered
    // data has been printed.
    std::shared_ptr<TPLPrinter> printer(std::move(chosen));
    self->report_->Start(
        *self->StatusDevice(), [printer](TCommissioningData& data) { PrintReport(data, *printer); },
        [](const std::string& reason) { UserInterface().ShowError(reason); });
  });
}

// ---- window events ----

void TTreeAppForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Expanding may take several tries; ExpandRoot repeats them.
  ExpandRoot(kRootExpandTries);
  CheckUnitSystem();
}

void TTreeAppForm::ExpandRoot(int triesLeft) {
  // Stops once the entries are torn down or the root is already expanded. Otherwise a failed
  // attempt is retried after kRootExpandRetryMs, and each try lowers triesLeft until only one is
  // left.
  TTreeNode* root = entries_ ? treeView_->Root() : nullptr;
  if (!root || root->Expanded()) return;
  root->Expand();
  // The tree refuses to build nodes while the model is half way through a change; that is
  // over within a few slices.
  if (!root->Expanded() && triesLeft > 1)
    QTimer::singleShot(kRootExpandRetryMs, this, [this, triesLeft] { ExpandRoot(triesLeft - 1); });
}

void TTreeAppForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The shared window and debug lists feed this window's menus only while it is the active window.
  if (event->type() != QEvent::ActivationChange || tornDown_) return;
  if (isActiveWindow()) InsertMenuLists();
  else RemoveMenuLists();
}

void TTreeAppForm::closeEvent(QCloseEvent* event) {
  // Tears down before the base handler, so no timer tick or signal acts on the window while it
  // closes.
  TearDown();
  QMainWindow::closeEvent(event);
}

bool TTreeAppForm::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the tree are handled here; everything else goes to the base filter.
  if (watched == tree_ && event->type() == QEvent::KeyPress && !tornDown_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && treeView_->Selected() &&
        treeView_->Selected() == treeView_->Root()) {
      Action("&Login...")->trigger();
      // Returning true swallows the key, so the tree does not act on it as well.
      return true;
    }
    if (key == Qt::Key_F2) {
      treeView_->EditSelected();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- the main window's lists ----

void TTreeAppForm::InsertMenuLists() {
  // listsInserted_ keeps repeated activations from adding the listeners twice.
  if (listsInserted_) return;
  listsInserted_ = true;
  // Listeners are keyed by this window, so RemoveMenuLists can remove exactly these.
  form_.WindowMenuList().AddListener(this, [this](TMenuList& list) { FillMenu(windowMenu_, list); });
  form_.DebugMenuList().AddListener(this, [this](TMenuList& list) { FillMenu(viewMenu_, list); });
  FillMenu(windowMenu_, form_.WindowMenuList());
  FillMenu(viewMenu_, form_.DebugMenuList());
}

void TTreeAppForm::RemoveMenuLists() {
  if (!listsInserted_) return;
  listsInserted_ = false;
  form_.WindowMenuList().RemoveListener(this);
  form_.DebugMenuList().RemoveListener(this);
  windowMenu_->clear();
  viewMenu_->clear();
}

void TTreeAppForm::FillMenu(QMenu* menu, TMenuList& list) {
  // The menu is rebuilt from scratch on each list change; clear() deletes the old actions together
  // with their connections.
  menu->clear();
  for (int i = 0; i < list.Count(); ++i) {
    QAction* item = menu->addAction(ToQt(list.MenuCaption(i)));
    TListedWindow* window = list.Item(i).Window;
    // The list may change before the item is chosen: the window is looked up again.
    connect(item, &QAction::triggered, this, [&list, window] {
      // For example, if the window that was at index 2 has moved to index 1 by the time it is
      // chosen, Choose(1) is called. If it is gone, nothing happens.
      for (int k = 0; k < list.Count(); ++k)
        if (list.Item(k).Window == window) {
          list.Choose(k);
          return;
        }
    });
  }
}

}  // namespace tolvek
