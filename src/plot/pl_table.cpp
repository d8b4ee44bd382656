/*
 * Adds cells to a flow box as auto-height text boxes, with a line break after each full row. It
 * evens out row heights once the cells have been measured. The column widths and border are copied
 * to each cell when it is made.
 */
#include "plot/pl_table.h"

#include <algorithm>

namespace tolvek {

TPLTable::TPLTable(TPLFlowBox& flow, int columnWidth, int columnCount)
    : flow_(flow),
      columnWidths_(static_cast<size_t>(std::max(columnCount, 1)), columnWidth),
      firstCell_(flow.Children().Count()) {}

TPLRef<TPLTable> TPLTable::Create(TPLFlowBox& flow, int columnWidth, int columnCount) {
  TPLRef<TPLTable> table(new TPLTable(flow, columnWidth, columnCount));
  flow.AddTable(table);
  return table;
}

TPLBorder& TPLTable::Border() {
  if (!border_) border_ = MakePL<TPLBorder>();
  return *border_;
}

void TPLTable::SetColumnWidth(int index, int width) {
  // An index out of range is ignored. A new width only reaches cells made after the call.
  if (index >= 0 && index < ColumnCount()) columnWidths_[static_cast<size_t>(index)] = width;
}

TPLTextBox& TPLTable::NewCell() {
  auto cell = MakePL<TPLTextBox>();
  cell->autoHeight = true;
  // The column is the cell count modulo the column count; with 3 columns, the fourth cell goes to
  // column 0.
  cell->width = columnWidths_[cells_.size() % columnWidths_.size()];
  if (border_) cell->SetBorder(border_);
  cell->fontIndex = fontIndex;
  flow_.AddBox(cell);
  cells_.push_back(cell);
  // After the push, a count that is a multiple of the column count means a row has just filled.
  if (cells_.size() % columnWidths_.size() == 0) {
    flow_.AddLineBreak();
    ++rows_;
  }
  return *cell;
}

void TPLTable::Measure() {
  const size_t columns = columnWidths_.size();
  for (size_t row = 0; row < cells_.size(); row += columns) {
    // A last row that is not full is still evened out over the cells it has.
    size_t end = std::min(row + columns, cells_.size());
    // Starting from the minimum means a row with cells 300, 450 and 200 high and a minimum of 400
    // becomes 450 high.
    int tallest = minRowHeight;
    for (size_t k = row; k < end; ++k) tallest = std::max(tallest, cells_[k]->height);
    for (size_t k = row; k < end; ++k) cells_[k]->SetHeight(tallest);
  }
}

}  // namespace tolvek
