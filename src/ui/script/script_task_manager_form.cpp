#include "ui/script/script_task_manager_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/user_interface.h"
#include "script/tasks/script_task_interface.h"
#include "script/tasks/script_task_list.h"
#include "script/tasks/script_task_manager.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

constexpr int kIdRole = Qt::UserRole;
// The states the list shows are the scripts' own, which change without notice (a script
// starts or stops waiting): while the window is visible it looks again this often.
constexpr int kPollMs = 500;

}  // namespace

TScriptTaskManagerForm::TScriptTaskManagerForm(TScriptTaskManager* manager, QWidget* parent)
    : QWidget(parent, Qt::Window), manager_(manager ? *manager : TScriptTaskManager::Instance()) {
  setWindowTitle(QStringLiteral("Script Task Manager"));
  resize(520, 280);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("taskList"));
  list_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Script"), QStringLiteral("State")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list_->setColumnWidth(0, 50);
  list_->setColumnWidth(2, 100);
  // The script names are shortened to the column: a new width needs them again.
  connect(list_->header(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section == 1) QueueRefresh();
  });

  auto* abort = new QPushButton(QStringLiteral("&Abort task"), this);
  abort->setObjectName(QStringLiteral("abortButton"));
  connect(abort, &QPushButton::clicked, this, [this] { AbortTask(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(abort);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);

  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { Refresh(); });

  // Told inside task slices and task destructors: the list is read afterwards, from the event
  // loop, never while the manager is in the middle of a change.
  manager_.AddListener(this, [this](TScriptTaskManager&) { QueueRefresh(); });
  Refresh();
}

TScriptTaskManagerForm::~TScriptTaskManagerForm() { manager_.RemoveListener(this); }

void TScriptTaskManagerForm::showEvent(QShowEvent* event) {
  Refresh();
  poll_->start();
  QWidget::showEvent(event);
}

void TScriptTaskManagerForm::hideEvent(QHideEvent* event) {
  poll_->stop();
  QWidget::hideEvent(event);
}

void TScriptTaskManagerForm::QueueRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

void TScriptTaskManagerForm::Refresh() {
  refreshQueued_ = false;
  QTreeWidgetItem* current = list_->currentItem();
  const int selectedId = current ? current->data(0, kIdRole).toInt() : 0;
  const QFontMetrics metrics(list_->font());
  const int scriptWidth = list_->columnWidth(1) - 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 8;

  list_->clear();
  for (const TScriptTaskRow& row : BusyTaskRows(manager_)) {
    auto* item = new QTreeWidgetItem(list_);
    item->setData(0, kIdRole, row.ID);
    item->setText(0, QString::number(row.ID));
    item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    // The longest cut of the name that fits the column.
    size_t chars = row.Script.size();
    QString script = ToQt(row.Script);
    while (chars > 3 && metrics.horizontalAdvance(script) > scriptWidth) {
      --chars;
      script = ToQt(ShortenText(row.Script, chars));
    }
    item->setText(1, script);
    item->setToolTip(1, ToQt(row.Script));
    item->setText(2, ToQt(row.State));
    if (row.ID == selectedId) list_->setCurrentItem(item);
  }
}

bool TScriptTaskManagerForm::SelectTask(int32_t id) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->data(0, kIdRole).toInt() == id) {
      list_->setCurrentItem(item);
      return true;
    }
  }
  return false;
}

void TScriptTaskManagerForm::AbortTask() {
  QTreeWidgetItem* current = list_->currentItem();
  if (!current) {
    UserInterface().Beep();
    return;
  }
  if (question_) {
    question_->raise();
    return;
  }
  // The task is remembered by its ID, never reused: by the time the user answers it may have
  // ended and been freed, and then there is nothing to abort.
  const int32_t id = current->data(0, kIdRole).toInt();
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Abort task"),
                              QString::fromLatin1(kAbortTaskQuestion), QMessageBox::Yes | QMessageBox::No,
                              this);
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, box, id] {
    AbortAnswered(id, box->standardButton(box->clickedButton()));
  });
  question_ = box;
  box->open();
}

void TScriptTaskManagerForm::AbortAnswered(int32_t id, int button) {
  if (button != QMessageBox::Yes) return;
  for (int32_t i = 0; i < manager_.TaskCount(); ++i) {
    TScriptTaskInterface* task = manager_.TaskAt(i);
    if (task && task->GetID() == id) {
      try {
        task->Abort();
      } catch (const std::exception& e) {
        UserInterface().ShowError(e.what());
      }
      break;
    }
  }
  QueueRefresh();
}

}  // namespace tolvek
