/*
 * A row-major grid of int32 cells: SetSize resizes the flat vector to columns times rows, keeping
 * existing elements by flat position and zero-filling new ones. Get, Set and the fill methods go
 * through Index, which raises EDataArray for any column or row outside the current size.
 */
#include "oscilloscope/data_array.h"

namespace tolvek {

void TDataArray::SetSize(int32_t colCount, int32_t rowCount) {
  if (colCount < 0) throw EDataArray("ColCount parameter negativ");
  if (rowCount < 0) throw EDataArray("RowCount parameter negativ");
  data_.resize(static_cast<size_t>(colCount) * static_cast<size_t>(rowCount), 0);
  cols_ = colCount;
  rows_ = rowCount;
}

size_t TDataArray::Index(int32_t col, int32_t row) const {
  if (col < 0 || col >= cols_) throw EDataArray("col index out of bounds");
  if (row < 0 || row >= rows_) throw EDataArray("row index out of bounds");
  // Cell column 2, row 1 of a 4-column grid is element 6.
  return static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col);
}

int32_t TDataArray::Get(int32_t col, int32_t row) const { return data_[Index(col, row)]; }
void TDataArray::Set(int32_t col, int32_t row, int32_t value) { data_[Index(col, row)] = value; }

void TDataArray::FillColumn(int32_t col, int32_t value) {
  for (int32_t row = 0; row < rows_; ++row) Set(col, row, value);
}

void TDataArray::FillRow(int32_t row, int32_t value) {
  for (int32_t col = 0; col < cols_; ++col) Set(col, row, value);
}

}  // namespace tolvek
