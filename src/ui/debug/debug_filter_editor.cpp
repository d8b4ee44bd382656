/*
 * A top-level window listing a borrowed TDebugFilterList, one row per filter. Its buttons add,
 * insert, edit, delete and move filters, writing straight into that list. Add, Insert and Edit
 * share one TDebugFilterDialog. Begin records the kind of change and the selected row in pending_
 * and pendingIndex_, then opens the dialog without blocking. DialogAccepted applies the change
 * when OK is pressed, and rejection only clears pending_. After each change Refresh rebuilds all
 * rows from the list and keeps the selection's index where it can.
 */
#include "ui/debug/debug_filter_editor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "ui/debug/debug_filter_dialog.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Any value other than Allow and Deny is shown as "None".
const char* ActionText(TDebugFilterAction action) {
  switch (action) {
    case TDebugFilterAction::Allow: return "Allow";
    case TDebugFilterAction::Deny: return "Deny";
    default: return "None";
  }
}

QPushButton* Button(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

TDebugFilterEditor::TDebugFilterEditor(TDebugFilterList& filters, QWidget* parent)
    : QWidget(parent, Qt::Window), filters_(filters) {
  setWindowTitle(QStringLiteral("Debug Filters"));
  resize(560, 300);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("filterList"));
  list_->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Code"),
                          QStringLiteral("Mask"), QStringLiteral("Action")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setStretchLastSection(false);
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  // Activating a row, for example with a double click or Return, edits it just like the Edit
  // button.
  connect(list_, &QTreeWidget::itemActivated, this, [this] { Begin(TPending::Edit); });

  auto* add = Button(QStringLiteral("&Add"), QStringLiteral("addButton"), this);
  auto* insert = Button(QStringLiteral("&Insert"), QStringLiteral("insertButton"), this);
  edit_ = Button(QStringLiteral("&Edit..."), QStringLiteral("editButton"), this);
  delete_ = Button(QStringLiteral("&Delete"), QStringLiteral("deleteButton"), this);
  up_ = Button(QStringLiteral("&Up"), QStringLiteral("upButton"), this);
  down_ = Button(QStringLiteral("Do&wn"), QStringLiteral("downButton"), this);
  auto* close = Button(QStringLiteral("&Close"), QStringLiteral("closeButton"), this);
  connect(add, &QPushButton::clicked, this, [this] { Begin(TPending::Add); });
  connect(insert, &QPushButton::clicked, this, [this] { Begin(TPending::Insert); });
  connect(edit_, &QPushButton::clicked, this, [this] { Begin(TPending::Edit); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { Move(1); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {add, insert, edit_, delete_, up_, down_}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);

  // One dialog is made here and reused, so its accepted and rejected signals are connected only
  // once.
  dialog_ = new TDebugFilterDialog(this);
  connect(dialog_, &QDialog::accepted, this, [this] { DialogAccepted(); });
  // Cancel drops the pending change, so Begin can start again.
  connect(dialog_, &QDialog::rejected, this, [this] { pending_ = TPending::None; });

  Refresh();
}

void TDebugFilterEditor::showEvent(QShowEvent* event) {
  // The list may have changed while the editor was hidden.
  Refresh();
  QWidget::showEvent(event);
}

void TDebugFilterEditor::Refresh() {
  // The selection is remembered by index, because clear() deletes the items.
  const int selected = Selected();
  list_->clear();
  for (int i = 0; i < filters_.Count(); ++i) {
    const TDebugFilter& filter = filters_.Item(i);
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, ToQt(filter.description));
    item->setText(1, ToQt(StrFormat("%.4X", filter.code)));
    item->setText(2, ToQt(StrFormat("%.4X", filter.mask)));
    item->setText(3, QString::fromLatin1(ActionText(filter.action)));
  }
  // The old index is kept when it still exists and otherwise falls to the last row. An empty list
  // gives Select(-1), which clears the current item.
  Select(selected < filters_.Count() ? selected : filters_.Count() - 1);
  UpdateButtons();
}

int TDebugFilterEditor::Selected() const {
  QTreeWidgetItem* item = list_->currentItem();
  // The index of a top-level row; the list has no children, since the root is undecorated.
  return item ? list_->indexOfTopLevelItem(item) : -1;
}

void TDebugFilterEditor::Select(int index) {
  QTreeWidgetItem* item = index >= 0 ? list_->topLevelItem(index) : nullptr;
  list_->setCurrentItem(item);
  // Setting the current item alone does not always highlight it, so the row is also marked
  // selected.
  if (item) item->setSelected(true);
}

void TDebugFilterEditor::UpdateButtons() {
  const int selected = Selected();
  edit_->setEnabled(selected >= 0);
  delete_->setEnabled(selected >= 0);
  up_->setEnabled(selected > 0);
  // Up needs a row above the selection, and Down needs a row below it. With 3 filters and row 2
  // selected, Down is disabled.
  down_->setEnabled(selected >= 0 && selected + 1 < filters_.Count());
}

void TDebugFilterEditor::Begin(TPending pending) {
  // One dialog at a time: it is modal to the editor, so a second request cannot come from the
  // user; one from code waits its turn by being ignored.
  if (pending_ != TPending::None) return;
  const int selected = Selected();
  if (pending == TPending::Edit && selected < 0) {
    UserInterface().Beep();
    return;
  }
  pending_ = pending;
  pendingIndex_ = selected;
  // Edit opens with the selected filter's values; Add and Insert open with a default filter.
  dialog_->SetFilter(pending == TPending::Edit ? filters_.Item(selected) : TDebugFilter{});
  dialog_->open();
}

void TDebugFilterEditor::DialogAccepted() {
  const TPending pending = pending_;
  // pending_ is cleared before anything can fail, so a failure below cannot block the next Begin.
  pending_ = TPending::None;
  TDebugFilter filter;
  try {
    // accept has already checked the fields. This parse can throw only if they no longer make a
    // filter, and then nothing is changed.
    filter = dialog_->Filter();
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
    return;
  }
  // The list may have changed while the dialog was open: an index no longer there appends.
  const int count = filters_.Count();
  int index = pendingIndex_;
  switch (pending) {
    case TPending::Add:
      filters_.Add(filter);
      // Add always appends, and the new last row is the one selected.
      index = filters_.Count() - 1;
      break;
    case TPending::Insert:
      // Above the selection; without one, at the end.
      if (index < 0 || index > count) index = count;
      filters_.Insert(index, filter);
      break;
    case TPending::Edit:
      // An edited row that no longer exists because the list shrank is appended instead.
      if (index >= 0 && index < count) {
        filters_.Replace(index, filter);
      } else {
        filters_.Add(filter);
        index = filters_.Count() - 1;
      }
      break;
    case TPending::None:
      return;
  }
  Refresh();
  // After Refresh, the selection moves to the row just added, inserted or edited.
  Select(index);
}

void TDebugFilterEditor::DeleteSelected() {
  const int selected = Selected();
  if (selected < 0) {
    UserInterface().Beep();
    return;
  }
  filters_.Delete(selected);
  Refresh();
  // After a delete the same index stays selected, which is now the next filter, or the last one
  // when the deleted row was at the end.
  Select(selected < filters_.Count() ? selected : filters_.Count() - 1);
}

void TDebugFilterEditor::Move(int delta) {
  const int selected = Selected();
  const int target = selected + delta;
  // A move past either end does nothing, with no beep.
  if (selected < 0 || target < 0 || target >= filters_.Count()) return;
  const TDebugFilter moving = filters_.Item(selected);
  // The two filters are swapped through a copy, using two Replace calls on the list.
  filters_.Replace(selected, filters_.Item(target));
  filters_.Replace(target, moving);
  Refresh();
  Select(target);
}

}  // namespace tolvek
