// The filter editor of the debug window: the filter list with description, code, mask and
// action, and the buttons that add, insert (above the selection), edit, delete and move
// filters. Changes take effect at once: the list edited is the debug manager's own.
#pragma once

#include <QWidget>

#include "runtime/debug_filter.h"

class QPushButton;
class QTreeWidget;

namespace tolvek {

class TDebugFilterDialog;

class TDebugFilterEditor : public QWidget {
  Q_OBJECT
public:
  // Edits `filters` (borrowed; main thread only). A top-level window of its own.
  explicit TDebugFilterEditor(TDebugFilterList& filters, QWidget* parent = nullptr);

  // Re-reads the list.
  void Refresh();
  // The selected row, -1 when none.
  int Selected() const;
  void Select(int index);
  QTreeWidget& List() const { return *list_; }
  // The edit dialog (one, reused; open while a filter is being edited).
  TDebugFilterDialog& Dialog() const { return *dialog_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  enum class TPending { None, Add, Insert, Edit };

  void Begin(TPending pending);
  void DialogAccepted();
  void DeleteSelected();
  void Move(int delta);
  void UpdateButtons();

  TDebugFilterList& filters_;
  QTreeWidget* list_;
  QPushButton* edit_;
  QPushButton* delete_;
  QPushButton* up_;
  QPushButton* down_;
  TDebugFilterDialog* dialog_;
  TPending pending_ = TPending::None;
  int pendingIndex_ = -1;
};

}  // namespace tolvek
