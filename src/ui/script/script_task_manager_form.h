// The script task manager window: the busy script tasks with ID, script and state, and
// "Abort task", which asks before it aborts the selected task.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QTimer;
class QTreeWidget;

namespace tolvek {

class TScriptTaskManager;

class TScriptTaskManagerForm : public QWidget {
  Q_OBJECT
public:
  // Lists the tasks of `manager` (by default the process's one) and follows its changes.
  explicit TScriptTaskManagerForm(TScriptTaskManager* manager = nullptr, QWidget* parent = nullptr);
  ~TScriptTaskManagerForm() override;

  // Re-reads the busy tasks (the selection stays on the same task while it is listed).
  void Refresh();
  QTreeWidget& List() const { return *list_; }
  // Selects the row of the task with `id`; false when it is not listed.
  bool SelectTask(int32_t id);
  // "Abort task": beeps without a selection, else asks (without blocking) and aborts on Yes.
  void AbortTask();
  // The open abort question, or null.
  QMessageBox* Question() const { return question_; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void QueueRefresh();
  void AbortAnswered(int32_t id, int button);

  TScriptTaskManager& manager_;
  QTreeWidget* list_;
  QTimer* poll_;
  QPointer<QMessageBox> question_;
  bool refreshQueued_ = false;
};

}  // namespace tolvek
