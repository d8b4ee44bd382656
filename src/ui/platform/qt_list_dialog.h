// The list dialog on Qt: a prompt, a list whose items can be ticked (under an optional root row
// that ticks them all) or chosen, OK and Cancel. It never runs its own event loop: the user
// interface port shows it with open() and reads it when it finishes.
#pragma once

#include <QDialog>

#include "platform/user_interface.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tolvek {

class TQtListDialog : public QDialog {
  Q_OBJECT
public:
  TQtListDialog(const TListDialogRequest& request, QWidget* parent);

  // The state the user left the list in.
  TListDialogAnswer Answer() const;

  QTreeWidget* List() const { return list_; }
  // The root row ("Save All"), or null without one.
  QTreeWidgetItem* AllItem() const { return all_; }
  // The row of the index-th item.
  QTreeWidgetItem* Row(int index) const;

private:
  void Ticked(QTreeWidgetItem* item);
  void ShowTicks();

  QTreeWidget* list_ = nullptr;
  QTreeWidgetItem* all_ = nullptr;
  bool tickable_ = true;
  TListTicks ticks_;
};

}  // namespace tolvek
