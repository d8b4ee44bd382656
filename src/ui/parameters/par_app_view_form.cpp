// The parameter view.
#include "ui/parameters/par_app_view_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cctype>

#include "devices/model_item.h"
#include "devices/unit_manager.h"
#include "devices/unit_service.h"
#include "parameters/bool_parameters.h"
#include "parameters/dir_parameters.h"
#include "parameters/int_parameters.h"
#include "parameters/parameter.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "parameters/parameter_tree_data.h"
#include "parameters/selection_parameters.h"
#include "plot/pl_context.h"
#include "ui/icons.h"
#include "ui/parameters/par_compare_dialog.h"
#include "ui/plot/qt_printer.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// The header labels and the row texts in RebuildList address columns 0 to 6, so this count has to
// cover at least those seven.
constexpr int kColumns = TParameterManager::kColumnCount;
// HandleAction compares these against the action name exactly, ampersands included, so a caption
// that differs only in its accelerator is not answered here.
constexpr const char* kOpenAction = "&Open project...";
constexpr const char* kSaveAction = "&Save";
constexpr const char* kPrintAction = "&Print";

// Wraps a callback as a Qt event filter: returning true swallows the event for the watched object,
// false lets it through. Each instance is parented to the widget it watches, so it goes with that
// widget.
class TEventFilter : public QObject {
public:
  explicit TEventFilter(std::function<bool(QEvent&)> onEvent, QObject* parent)
      : QObject(parent), onEvent_(std::move(onEvent)) {}
  bool eventFilter(QObject*, QEvent* event) override { return onEvent_(*event); }

private:
  std::function<bool(QEvent&)> onEvent_;
};

// RefreshValues tests this before the generic boolean check, so radio children get the radio
// icons.
bool IsRadioChild(const TParameter& node) {
  return dynamic_cast<const TRadioChildParameter*>(&node) != nullptr;
}

// For example "12.5" with unit "A" gives "12.5 A"; an empty unit leaves the value without a
// trailing space.
std::string Joined(const std::string& value, const std::string& unit) {
  return unit.empty() ? value : value + " " + unit;
}

// The UPID column: selection children answer with their directory's.
int ShownUpid(const TParameter& node) {
  // A generic child without a parent falls back to its own UPID.
  if (dynamic_cast<const TGenericChildParameter*>(&node) && node.Parent()) return node.Parent()->UPID;
  return node.UPID;
}

}  // namespace

// Builds the toolbar, the flat list, the value editor and the status bar, then hooks the form and
// the client together; UpdateUndoActions runs last because it needs both undo actions created.
TParAppViewForm::TParAppViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("ParAppViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  toolBar_ = new QToolBar(panel_);
  // WidgetWithChildrenShortcut keeps Ctrl+Z and Ctrl+Y to focus inside the panel; the connection
  // uses panel_ as context, so it ends with the panel.
  auto add = [this](const char* caption, const QKeySequence& key, std::function<void()> run) {
    QAction* action = toolBar_->addAction(QString::fromUtf8(caption));
    if (!key.isEmpty()) {
      action->setShortcut(key);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QObject::connect(action, &QAction::triggered, panel_, [run = std::move(run)] { run(); });
    return action;
  };
  // Toggles against the client's flag; ShowDetails itself returns at once when nothing changes.
  detailsAction_ = add("Show Details", {}, [this] { ShowDetails(!client_.ShowDetails); });
  toolBar_->addSeparator();
  undoAction_ = add("Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { client_.Undo(); });
  redoAction_ = add("Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { client_.Redo(); });
  // Without a selected row this action does nothing.
  add("Revert to value read at login", {}, [this] {
    if (selected_) client_.Revert(*selected_);
  });
  add("Revert Directory", {}, [this] { client_.RevertAll(); });
  toolBar_->addSeparator();
  add("Compare with File...", {}, [this] {
    // A cancelled dialog answers with an empty optional, which is ignored.
    UserInterface().OpenFileDialog("Compare with File", {{"Config File", "*.*"}}, "",
                                   guard_.Guard([this](std::optional<std::string> name) {
                                     if (name) CompareWithFile(*name);
                                   }));
  });
  add("Compare Files...", {}, [this] { CompareFiles(); });
  layout->addWidget(toolBar_);

  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(kColumns);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Default"),
                          QStringLiteral("Min"), QStringLiteral("Max"), QStringLiteral("Attr"), QStringLiteral("UPID")});
  // The list is flat: top-level item i always shows rows_[i], and the selection handler,
  // ActivateRow and RefreshValues all rely on that index match.
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->setStretchLastSection(false);
  // A null item or a row index outside rows_ clears the selection instead of reading past the
  // vector.
  QObject::connect(list_, &QTreeWidget::currentItemChanged, panel_, [this](QTreeWidgetItem* item) {
    const int row = item ? list_->indexOfTopLevelItem(item) : -1;
    selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
    ShowSelection();
  });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, panel_,
                   [this](QTreeWidgetItem* item) { ActivateRow(list_->indexOfTopLevelItem(item)); });
  // Key presses on the list go to KeyPressed; a true result keeps them from the tree widget.
  list_->installEventFilter(new TEventFilter(
      [this](QEvent& event) {
        if (event.type() != QEvent::KeyPress) return false;
        auto& key = static_cast<QKeyEvent&>(event);
        return KeyPressed(key.key(), static_cast<int>(key.modifiers()), FromQt(key.text()));
      },
      list_));
  layout->addWidget(list_, 1);

  editor_ = new QLineEdit(panel_);
  editor_->setObjectName(QStringLiteral("ParValueEditor"));
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Return sends the typed text and puts focus back on the list.
  QObject::connect(editor_, &QLineEdit::returnPressed, panel_, [this] {
    EnterValue(FromQt(editor_->text()));
    list_->setFocus();
  });
  // Escape throws the edit away by rewriting the editor from the selected parameter.
  editor_->installEventFilter(new TEventFilter(
      [this](QEvent& event) {
        if (event.type() != QEvent::KeyPress || static_cast<QKeyEvent&>(event).key() != Qt::Key_Escape) return false;
        ShowSelection();
        list_->setFocus();
        return true;
      },
      editor_));
  layout->addWidget(editor_);

  status_ = new QWidget;
  auto* statusLayout = new QHBoxLayout(status_);
  statusLayout->setContentsMargins(2, 0, 2, 0);
  configurationPanel_ = new QLabel(QStringLiteral("Configuration"), status_);
  configurationPanel_->setFrameShape(QFrame::StyledPanel);
  pathPanel_ = new QLabel(status_);
  pathPanel_->setFrameShape(QFrame::StyledPanel);
  statusLayout->addWidget(configurationPanel_);
  statusLayout->addWidget(pathPanel_, 1);
  // A double click on the status bar copies the path.
  status_->installEventFilter(new TEventFilter(
      [this](QEvent& event) {
        // What is copied includes the "Path: " prefix that PathText adds.
        if (event.type() != QEvent::MouseButtonDblClick) return false;
        QApplication::clipboard()->setText(pathPanel_->text());
        return true;
      },
      status_));

  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  // Notifications drive attaching and detaching; both action hooks share HandleAction, which only
  // runs the action when executing.
  OnNotification = [this](int code) { Notified(code); };
  OnActionExecute = [this](TViewAction& action, bool& handled) { HandleAction(action, handled, true); };
  OnActionUpdate = [this](TViewAction& action, bool& handled) { HandleAction(action, handled, false); };

  // Without a current manager the client keeps its own settings.
  if (TParameterManager* manager = TParameterManager::Current()) client_.CopySettings(*manager);
  // The client reads the shown nodes through this callback, getting a copy of rows_ at the time of
  // the call.
  client_.RowNodes = [this] { return rows_; };
  client_.OnRebuildList = [this] { RebuildList(); };
  client_.OnRefreshValues = [this] { RefreshValues(); };
  // After a modification the values are redrawn before the undo and redo buttons are re-enabled
  // from the client's state.
  client_.OnModified = [this] {
    RefreshValues();
    UpdateUndoActions();
  };
  UpdateUndoActions();
}

// Detaching first stops the provider's callbacks into this form before the compare dialog and the
// widgets are destroyed.
TParAppViewForm::~TParAppViewForm() {
  // The client leaves the provider before the widgets it fills go.
  client_.Detach();
  compare_.reset();
}

uint8_t TParAppViewForm::UnitSystem() const { return TDeviceUnit::CurrentSystem(); }

// Only the three named actions are answered, and only while a directory is shown; otherwise
// handled is left untouched so another handler can claim the action. An update just enables the
// action.
void TParAppViewForm::HandleAction(TViewAction& action, bool& handled, bool execute) {
  const bool ours = action.Name == kOpenAction || action.Name == kSaveAction || action.Name == kPrintAction;
  if (!ours || !directory_) return;
  handled = true;
  action.Enabled = true;
  if (!execute) return;
  if (action.Name == kOpenAction) OpenProject();
  else if (action.Name == kSaveAction) SaveProject();
  else Print();
}

// On activation the directory comes from the item's owner and the service from the directory's
// owner; if either cast fails both stay null. With no service editParBit_ is 0, which makes
// RebuildList drop every row.
void TParAppViewForm::Notified(int code) {
  if (code == vnActivated) {
    directory_ = Item() ? dynamic_cast<TParameter*>(Item()->Owner()) : nullptr;
    service_ = directory_ ? dynamic_cast<TParameterService*>(&directory_->Owner()) : nullptr;
    if (!service_) directory_ = nullptr;
    editParBit_ = service_ ? static_cast<uint32_t>(service_->GetAppFlag("EditPar")) : 0;
    // Hidden columns keep their widths in the client until the details show again.
    for (int c = 0; c < kColumns; ++c)
      list_->setColumnWidth(c, client_.ShowDetails || c < 2 ? std::max(client_.ColumnWidths[c], c < 2 ? 160 : 70) : 0);
    // Hidden detail columns get width 0; shown ones get at least 160 for the first two and 70 for
    // the rest, e.g. a stored 50 for column 3 becomes 70.
    for (int c = 2; c < kColumns; ++c) list_->setColumnHidden(c, !client_.ShowDetails);
    detailsAction_->setText(QString::fromUtf8(client_.ShowDetails ? "Hide Details" : "Show Details"));
    if (service_) client_.Attach(*service_);
  } else if (code == vnDeactivated) {
    // Widths are stored only while details show, since hidden columns now measure 0 and would
    // overwrite the kept widths.
    if (client_.ShowDetails)
      for (int c = 0; c < kColumns; ++c) client_.ColumnWidths[c] = list_->columnWidth(c);
    client_.Detach();
    rows_.clear();
    selected_ = nullptr;
    directory_ = nullptr;
    service_ = nullptr;
    list_->clear();
  }
}

// Rebuilds rows_ from the directory's direct children, then the tree items, restoring the previous
// selection by parameter name if that name is still listed.
void TParAppViewForm::RebuildList() {
  const std::string keep = selected_ ? selected_->Name() : std::string();
  rows_.clear();
  if (directory_) {
    for (int i = 0; i < directory_->ChildCount(); ++i) {
      TParameter& node = directory_->ChildAt(i);
      // Directories are skipped, as are nodes without the edit flag bit, invisible ones and
      // unreadable ones.
      if (dynamic_cast<TGenericDirParameter*>(&node)) continue;
      if ((node.AppFlags & editParBit_) == 0 || !node.Has(pmVisible) || !node.Readable()) continue;
      rows_.push_back(&node);
    }
  }
  // With signals blocked, clearing and refilling do not reach the selection handler, so selected_
  // is set by hand below and setCurrentItem does not call ShowSelection.
  const QSignalBlocker block(list_);
  list_->clear();
  selected_ = nullptr;
  QTreeWidgetItem* current = nullptr;
  const uint8_t system = UnitSystem();
  for (TParameter* node : rows_) {
    std::vector<std::string> texts(kColumns);
    texts[0] = node->Caption;
    // Default, minimum and maximum are only filled for integer parameters; other rows leave those
    // columns empty.
    if (auto* number = dynamic_cast<TGenericIntParameter*>(node)) {
      std::string value, unit;
      number->GetDefaultText(value, unit, system);
      texts[2] = Joined(value, unit);
      number->GetMinText(value, unit, system);
      texts[3] = Joined(value, unit);
      number->GetMaxText(value, unit, system);
      texts[4] = Joined(value, unit);
    }
    // Read-only rows carry "R" in the Attr column and are drawn in the disabled text colour.
    texts[5] = node->Writable() ? "" : "R";
    texts[6] = std::to_string(ShownUpid(*node));
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < kColumns; ++c) item->setText(c, ToQt(texts[static_cast<size_t>(c)]));
    if (!node->Writable())
      for (int c = 0; c < kColumns; ++c) item->setForeground(c, list_->palette().color(QPalette::Disabled, QPalette::Text));
    list_->addTopLevelItem(item);
    if (!keep.empty() && node->Name() == keep) {
      current = item;
      selected_ = node;
    }
  }
  if (current) {
    list_->setCurrentItem(current);
    current->setSelected(true);
  }
  // A rebuilt list starts again with the full number of update retries.
  retries_ = 0;
  RefreshValues();
  ShowSelection();
}

// Rewrites only the value column and the icons; the loop stops at whichever is shorter, rows_ or
// the tree items.
void TParAppViewForm::RefreshValues() {
  bool invalid = false;
  const uint8_t system = UnitSystem();
  for (size_t i = 0; i < rows_.size() && static_cast<int>(i) < list_->topLevelItemCount(); ++i) {
    TParameter& node = *rows_[i];
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i));
    // An invalid value shows "***" and later triggers a retry request, at most kMaxRetries times
    // until the next rebuild.
    if (!node.IsValid()) {
      item->setText(1, QStringLiteral("***"));
      item->setIcon(0, QIcon());
      invalid = true;
      continue;
    }
    client_.NoteFirstValue(node);
    std::string value, unit;
    try {
      // A formatting failure is shown as "***" in the row rather than passed on.
      node.GetValueText(value, unit, system);
    } catch (const std::exception&) {
      value = "***";
      unit.clear();
    }
    item->setText(1, ToQt(Joined(value, unit)));
    int image = -1;
    // The first matching case picks the icon: radio child, then boolean, then a parameter whose
    // address is used while running; anything else has no icon.
    if (IsRadioChild(node)) image = node.GetBoolValue() ? kImageRadioOn : kImageRadioOff;
    else if (dynamic_cast<TGenericBoolParameter*>(&node)) image = node.GetBoolValue() ? kImageOn : kImageOff;
    else if (node.AddrUsage & auWhileRunning) image = kImageRunning;
    item->setIcon(0, image >= 0 ? TreeIcon(image) : QIcon());
  }
  if (invalid && retries_ < kMaxRetries) {
    ++retries_;
    client_.RequestUpdate();
  }
  // While the editor has focus its text is left alone so a refresh does not overwrite what is
  // being typed.
  if (!editor_->hasFocus()) ShowSelection();
}

// With no selection the editor is emptied and disabled; an invalid or unformattable value leaves
// the editor empty but still enabled if writable.
void TParAppViewForm::ShowSelection() {
  pathPanel_->setText(ToQt(PathText()));
  if (!selected_) {
    editor_->clear();
    editor_->setEnabled(false);
    return;
  }
  std::string value, unit;
  if (selected_->IsValid()) {
    try {
      selected_->GetValueText(value, unit, UnitSystem());
    } catch (const std::exception&) {
      value.clear();
    }
  }
  editor_->setText(ToQt(value));
  editor_->setEnabled(selected_->Writable());
}

// Collects the selection and its ancestors up to, but not including, the parentless root, then
// joins their captions from the top with backslashes, e.g. "Path: Motor\Current".
std::string TParAppViewForm::PathText() const {
  if (!selected_) return std::string();
  std::vector<const TParameter*> chain;
  for (const TParameter* node = selected_; node && node->Parent(); node = node->Parent()) chain.push_back(node);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (path.empty() ? "" : "\\") + (*it)->Caption;
  return "Path: " + path;
}

void TParAppViewForm::UpdateUndoActions() {
  undoAction_->setEnabled(client_.CanUndo());
  redoAction_->setEnabled(client_.CanRedo());
}

// Out-of-range rows are ignored; signals are not blocked here, so the selection handler updates
// selected_ and the editor.
void TParAppViewForm::SelectRow(int row) {
  if (row < 0 || row >= list_->topLevelItemCount()) return;
  list_->setCurrentItem(list_->topLevelItem(row));
}

// Read-only or missing selections ignore the text.
void TParAppViewForm::EnterValue(const std::string& text) {
  if (!selected_ || !selected_->Writable()) return;
  // The text is parsed here first, so that a value out of range is shown and nothing is sent.
  try {
    // On failure the message is shown, the editor goes back to the current value and no modify
    // request is made; on success the original text, not a reformatted one, is sent.
    selected_->SetValueText(text, UnitSystem());
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
    ShowSelection();
    return;
  }
  client_.RequestModify(*selected_, text, UnitSystem());
}

// A writable boolean toggles by a modify request with empty text; any other writable row moves
// focus to the editor with its text selected.
void TParAppViewForm::ActivateRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  TParameter& node = *rows_[static_cast<size_t>(row)];
  if (!node.Writable()) return;
  if (dynamic_cast<TGenericBoolParameter*>(&node)) {
    client_.RequestModify(node, "", UnitSystem());
    return;
  }
  editor_->setFocus();
  editor_->selectAll();
}

// Return or Enter always activates the current row and is consumed.
bool TParAppViewForm::KeyPressed(int key, int modifiers, const std::string& text) {
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    ActivateRow(list_->indexOfTopLevelItem(list_->currentItem()));
    return true;
  }
  // A printable character starts editing with it.
  if (!control && text.size() == 1 && std::isprint(static_cast<unsigned char>(text[0])) && selected_ &&
      selected_->Writable() && !dynamic_cast<TGenericBoolParameter*>(selected_)) {
    editor_->setFocus();
    editor_->setText(ToQt(text));
    return true;
  }
  return false;
}

// Before hiding, the detail columns' widths are stored; when shown again each gets its stored
// width but at least 70.
void TParAppViewForm::ShowDetails(bool on) {
  if (client_.ShowDetails == on) return;
  if (!on)
    for (int c = 2; c < kColumns; ++c) client_.ColumnWidths[c] = list_->columnWidth(c);
  client_.ShowDetails = on;
  for (int c = 2; c < kColumns; ++c) {
    list_->setColumnHidden(c, !on);
    if (on) list_->setColumnWidth(c, std::max(client_.ColumnWidths[c], 70));
  }
  detailsAction_->setText(QString::fromUtf8(on ? "Hide Details" : "Show Details"));
}

// Returns each row's texts as displayed, one string per column, hidden columns included.
std::vector<std::vector<std::string>> TParAppViewForm::ShownRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    std::vector<std::string> row;
    for (int c = 0; c < kColumns; ++c) row.push_back(FromQt(list_->topLevelItem(i)->text(c)));
    rows.push_back(std::move(row));
  }
  return rows;
}

// While the shared tree data is busy saving, the request only beeps; otherwise the chosen file is
// passed to CompareWithFile.
void TParAppViewForm::OpenProject() {
  if (!service_) return;
  if (TParameterTreeData::Instance().Busy) {
    UserInterface().Beep();
    return;
  }
  UserInterface().OpenFileDialog("Open", {{"Config File", "*.*"}}, "",
                                 guard_.Guard([this](std::optional<std::string> name) {
                                   if (name) CompareWithFile(*name);
                                 }));
}

// Loads the file once to start the comparison job; the completion callback reloads it into a
// shared instance of its own, from which the dialog is built. Load errors at start are shown and
// nothing opens.
void TParAppViewForm::CompareWithFile(const std::string& fileName) {
  if (!service_) return;
  try {
    TParameterTreeData file;
    file.LoadFromFile(fileName);
    TParameterService* service = service_;
    compareJob_.Start(*service, file, guard_.Guard([this, service, fileName, file = std::make_shared<TParameterTreeData>()](
                                                       std::vector<TCompareRow> rows) mutable {
      file->LoadFromFile(fileName);
      compare_ = std::make_unique<TParCompareDialog>(std::move(rows), *file, service,
                                                     "Compare " + fileName + " with the drive", panel_->window());
      compare_->show();
    }));
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

// Two file dialogs in a row; cancelling either ends it. The first name is captured by value so it
// outlives the first callback, and service_ may be null when no directory is active.
void TParAppViewForm::CompareFiles() {
  UserInterface().OpenFileDialog("First File", {{"Config File", "*.*"}}, "",
                                 guard_.Guard([this](std::optional<std::string> first) {
    if (!first) return;
    UserInterface().OpenFileDialog("Second File", {{"Config File", "*.*"}}, "",
                                   guard_.Guard([this, first = *first](std::optional<std::string> second) {
      if (!second) return;
      try {
        TParameterTreeData a, b;
        a.LoadFromFile(first);
        b.LoadFromFile(*second);
        compare_ = std::make_unique<TParCompareDialog>(CompareConfigurations(a, b, service_), a, nullptr,
                                                       "Compare " + first + " with " + *second, panel_->window());
        compare_->show();
      } catch (const std::exception& failure) {
        UserInterface().ShowError(failure.what());
      }
    }));
  }));
}

void TParAppViewForm::SaveProject() {
  if (!service_) return;
  TParameterTreeData& data = TParameterTreeData::Instance();
  if (data.Busy) {
    UserInterface().Beep();
    return;
  }
  const auto dirs = service_->ListClassDirs();
  TListDialogRequest request;
  request.Title = "Save Parameter Class";
  request.Tickable = false;
  // Every class directory becomes one list item; the chosen index is checked against dirs before
  // use.
  for (const auto& [caption, dir] : dirs) request.Items.push_back({caption, 21, false});
  TParameterService* service = service_;
  UserInterface().ListDialog(request, guard_.Guard([this, service, dirs](std::optional<TListDialogAnswer> answer) {
    if (!answer || answer->Chosen < 0 || answer->Chosen >= static_cast<int>(dirs.size())) return;
    TClassDirParameter* dir = dirs[static_cast<size_t>(answer->Chosen)].second;
    // A directory without an extension of its own gets the one of record-less directories.
    const std::string extension = dir->FileExtension.empty() ? "cfg" : dir->FileExtension;
    UserInterface().SaveFileDialog(
        "Save", {{"Config File (*." + extension + ")", "*." + extension}}, dir->Caption + "." + extension,
        guard_.Guard([service, dir, extension](std::optional<std::string> name) {
          if (!name) return;
          std::string file = *name;
          // The dot is searched only after the last slash, so "out.d/motor" becomes
          // "out.d/motor.cfg" while "out/motor.par" stays as it is.
          if (file.find('.', file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/')) == std::string::npos)
            file += "." + extension;
          TParameterTreeData& data = TParameterTreeData::Instance();
          try {
            // Busy is set before the read and cleared in its completion, or here if GetData
            // throws, so OpenProject and SaveProject beep in between.
            data.Busy = true;
            data.Clear();
            data.GetData(*service, *dir, [file, &data] {
              data.Busy = false;
              try {
                data.SaveToFile(file);
                // A beep marks a completed save; a write error is shown instead.
                UserInterface().Beep();
              } catch (const std::exception& failure) {
                UserInterface().ShowError(failure.what());
              }
            });
          } catch (const std::exception& failure) {
            data.Busy = false;
            UserInterface().ShowError(failure.what());
          }
        }));
  }));
}

// The factory is held in a shared pointer so it lives until the printer is chosen; the chosen
// printer moves into a shared pointer the document callback keeps.
void TParAppViewForm::Print() {
  if (!service_) return;
  auto factory = std::make_shared<TQtPrinterFactory>(panel_->window());
  factory->ChoosePrinter(guard_.Guard([this, factory](std::unique_ptr<TPLPrinter> printer) {
    if (!printer || !service_) return;
    std::shared_ptr<TPLPrinter> shared(std::move(printer));
    // The tree printer is created on first use and reused by later print and PDF runs.
    if (!print_) print_ = std::make_unique<TParameterTreePrint>();
    try {
      // Errors while starting and errors while printing are each reported through the user
      // interface.
      print_->Start(*service_, service_->Root(), [shared](TPLRef<TPLDocument> document) {
        try {
          TPLPrintContext context(*shared);
          context.SetupPrinter(100);
          context.SetDocument(document.Get());
          context.BeginPrint();
          context.FinishPrint();
        } catch (const std::exception& failure) {
          UserInterface().ShowError(failure.what());
        }
      });
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
    }
  }));
}

// Without a service, done gets false at once; otherwise done gets the result after the document is
// printed to the PDF file, and false if printing failed.
void TParAppViewForm::PrintToPdf(const std::string& fileName, std::function<void(bool ok)> done) {
  if (!service_) {
    if (done) done(false);
    return;
  }
  if (!print_) print_ = std::make_unique<TParameterTreePrint>();
  print_->Start(*service_, service_->Root(), [fileName, done](TPLRef<TPLDocument> document) {
    bool ok = true;
    try {
      std::unique_ptr<TQtPrinter> printer = TQtPrinter::ToPdf(fileName);
      TPLPrintContext context(*printer);
      context.SetupPrinter(100);
      context.SetDocument(document.Get());
      context.BeginPrint();
      context.FinishPrint();
    } catch (const std::exception& failure) {
      UserInterface().ShowError(failure.what());
      ok = false;
    }
    if (done) done(ok);
  });
}

}  // namespace tolvek
