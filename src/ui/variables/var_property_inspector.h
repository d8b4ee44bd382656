// The property inspector: a small window listing at most ten properties of one variable, the
// read-only ones greyed. Editing a value cell sets the property; a refused text is shown in a
// message box and the cell shows the property's value again. The window never blocks.
#pragma once

#include <QWidget>

class QTableWidget;

namespace tolvek {

class TPropertyList;

class TVarPropertyInspector : public QWidget {
public:
  explicit TVarPropertyInspector(QWidget* parent = nullptr);

  // Shows `list` (not owned; nullptr empties the window).
  void SetList(TPropertyList* list);
  // Reads every value again.
  void Refresh();
  // Sets the row's property from `text`, as an edit does; false when refused.
  bool SetValue(int row, const std::string& text);
  QTableWidget* Table() const { return table_; }

private:
  QTableWidget* table_ = nullptr;
  TPropertyList* list_ = nullptr;
  bool filling_ = false;
};

}  // namespace tolvek
