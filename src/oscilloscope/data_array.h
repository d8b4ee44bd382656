// A matrix of signed 32-bit integers, element (col, row) at row * ColCount + col, used as the
// sample store of a recorded channel. Resizing keeps the elements in their linear order.
// Failures raise EDataArray with the texts below.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/error.h"

namespace tolvek {

class EDataArray : public EError {
public:
  using EError::EError;
  const char* ClassName() const noexcept override { return "EDataArray"; }
};

class TDataArray {
public:
  // Fails "ColCount parameter negativ" / "RowCount parameter negativ".
  void SetSize(int32_t colCount, int32_t rowCount);
  int32_t ColCount() const { return cols_; }
  int32_t RowCount() const { return rows_; }
  // Fail "col index out of bounds" / "row index out of bounds".
  int32_t Get(int32_t col, int32_t row) const;
  void Set(int32_t col, int32_t row, int32_t value);
  void FillColumn(int32_t col, int32_t value);
  void FillRow(int32_t row, int32_t value);

private:
  size_t Index(int32_t col, int32_t row) const;
  int32_t cols_ = 0;
  int32_t rows_ = 0;
  std::vector<int32_t> data_;
};

}  // namespace tolvek
