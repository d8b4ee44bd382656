// A table: a grid of text boxes that are elements of a flow box, one line of the flow per
// row. Rows are evened out (every cell of a row as tall as the tallest, at least the minimum
// row height) after the cells are measured and before the flow is laid out. The table is not
// an element itself; the flow box keeps it for that step.
#pragma once

#include <vector>

#include "plot/pl_box.h"

namespace tolvek {

class TPLTable : public TPLObject {
public:
  // All `columnCount` columns `columnWidth` wide; the table's cells start at the flow box's
  // current element count. The flow box keeps the table.
  static TPLRef<TPLTable> Create(TPLFlowBox& flow, int columnWidth, int columnCount);

  // A text box with auto height, as wide as its column, with the table's border and font,
  // appended to the flow box; a line break follows every full row.
  TPLTextBox& NewCell();
  void SetColumnWidth(int index, int width);
  int ColumnCount() const { return static_cast<int>(columnWidths_.size()); }
  // Created on first use; shared by the cells made afterwards.
  TPLBorder& Border();

  int fontIndex = 0;
  int minRowHeight = 0;
  int CellCount() const { return static_cast<int>(cells_.size()); }
  int RowCount() const { return rows_; }
  size_t FirstCell() const { return firstCell_; }
  TPLTextBox& Cell(int index) { return *cells_[static_cast<size_t>(index)]; }

  // Evens out the rows (cells already measured).
  void Measure();
  void Process(TPLPass, TPLContext&) override {}
  const char* ClassName() const override { return "TPLTable"; }

private:
  TPLTable(TPLFlowBox& flow, int columnWidth, int columnCount);

  TPLFlowBox& flow_;
  std::vector<int> columnWidths_;
  TPLRef<TPLBorder> border_;
  std::vector<TPLRef<TPLTextBox>> cells_;
  int rows_ = 0;
  size_t firstCell_;
};

}  // namespace tolvek
