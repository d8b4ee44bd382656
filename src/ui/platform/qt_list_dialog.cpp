// The list dialog on Qt.
#include "ui/platform/qt_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Where a row keeps the index of its item (-1: the root row).
constexpr int kIndexRole = Qt::UserRole + 1;

Qt::CheckState CheckOf(bool ticked) { return ticked ? Qt::Checked : Qt::Unchecked; }

}  // namespace

TQtListDialog::TQtListDialog(const TListDialogRequest& request, QWidget* parent)
    : QDialog(parent), tickable_(request.Tickable) {
  setWindowTitle(ToQt(request.Title));
  auto* layout = new QVBoxLayout(this);
  if (!request.Prompt.empty()) layout->addWidget(new QLabel(ToQt(request.Prompt), this));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("list"));
  list_->setHeaderHidden(true);
  list_->setColumnCount(1);
  layout->addWidget(list_);

  // From here on ticks_ holds the state of every item; ShowTicks only draws the check boxes from
  // it.
  for (const TListDialogItem& item : request.Items) ticks_.Items.push_back(item.Ticked);
  QTreeWidgetItem* parentRow = nullptr;
  // The root row exists only for a tickable list that has a caption for it. With a root row every
  // item becomes its child; otherwise the items are top-level rows.
  if (tickable_ && !request.AllCaption.empty()) {
    all_ = new QTreeWidgetItem(list_, QStringList(ToQt(request.AllCaption)));
    all_->setData(0, kIndexRole, -1);
    all_->setFlags(all_->flags() | Qt::ItemIsUserCheckable);
    parentRow = all_;
  }
  for (size_t i = 0; i < request.Items.size(); ++i) {
    const TListDialogItem& item = request.Items[i];
    auto* row = parentRow ? new QTreeWidgetItem(parentRow, QStringList(ToQt(item.Text)))
                          : new QTreeWidgetItem(list_, QStringList(ToQt(item.Text)));
    // Each row stores its item's index, so Ticked and Answer need not work it out from the shape
    // of the tree.
    row->setData(0, kIndexRole, static_cast<int>(i));
    if (item.ImageIndex >= 0) row->setIcon(0, TreeIcon(item.ImageIndex));
    if (tickable_) row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  }
  if (!parentRow) list_->setRootIsDecorated(false);
  list_->expandAll();
  ShowTicks();
  // Row returns null for an index outside the items, so an out-of-range current index selects
  // nothing.
  if (QTreeWidgetItem* current = Row(request.Current)) list_->setCurrentItem(current);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { Ticked(item); });
  // Without ticks, a double click on a row works the same as OK.
  if (!tickable_)
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { accept(); });
}

QTreeWidgetItem* TQtListDialog::Row(int index) const {
  if (index < 0 || index >= static_cast<int>(ticks_.Items.size())) return nullptr;
  QTreeWidgetItem* parent = all_ ? all_ : list_->invisibleRootItem();
  return parent->child(index);
}

void TQtListDialog::Ticked(QTreeWidgetItem* item) {
  if (!tickable_) return;
  // The root row passes -1 as its index. Whatever ticks_.Set makes of the change, ShowTicks then
  // redraws every box from ticks_, the root row and its children alike.
  ticks_.Set(item->data(0, kIndexRole).toInt(), item->checkState(0) == Qt::Checked);
  ShowTicks();
}

void TQtListDialog::ShowTicks() {
  if (!tickable_) return;
  // Blocks itemChanged while the boxes are set; otherwise each setCheckState would call Ticked
  // again.
  const QSignalBlocker blocker(list_);
  if (all_) all_->setCheckState(0, CheckOf(ticks_.All));
  for (int i = 0; i < static_cast<int>(ticks_.Items.size()); ++i)
    Row(i)->setCheckState(0, CheckOf(ticks_.Items[static_cast<size_t>(i)]));
}

TListDialogAnswer TQtListDialog::Answer() const {
  TListDialogAnswer answer;
  answer.Ticks = ticks_.Items;
  if (QTreeWidgetItem* current = list_->currentItem()) {
    const int index = current->data(0, kIndexRole).toInt();
    // The root row's -1 is never given as a choice, and with no current row Chosen keeps its
    // default.
    if (index >= 0) answer.Chosen = index;
  }
  return answer;
}

}  // namespace tolvek
