/*
 * Thins a polyline one pixel column at a time: Add opens a column by emitting its first point and
 * afterwards only tracks the lowest, highest and last y with their arrival indices. CloseColumn
 * emits these when x changes or when Finish runs. Emit drops any point equal to the one just
 * written.
 */
#include "plot/column_reducer.h"

namespace tolvek {

void TColumnReducer::Emit(TPLPoint p) {
  if (emitted_ && p == lastEmitted_) return;
  out_.push_back(p);
  lastEmitted_ = p;
  emitted_ = true;
}

void TColumnReducer::CloseColumn() {
  if (!open_) return;
  open_ = false;
  // Lowest and highest in the order they were reached, then the last.
  if (lowAt_ <= highAt_) {
    Emit({column_, lowY_});
    Emit({column_, highY_});
  } else {
    Emit({column_, highY_});
    Emit({column_, lowY_});
  }
  Emit({column_, lastY_});
}

void TColumnReducer::Add(int x, int y) {
  ++index_;
  if (open_ && x == column_) {
    if (y < lowY_) {
      lowY_ = y;
      lowAt_ = index_;
    }
    if (y > highY_) {
      highY_ = y;
      highAt_ = index_;
    }
    lastY_ = y;
    lastAt_ = index_;
    return;
  }
  CloseColumn();
  open_ = true;
  column_ = x;
  lowY_ = highY_ = lastY_ = y;
  lowAt_ = highAt_ = lastAt_ = index_;
  Emit({x, y});
}

void TColumnReducer::Finish() {
  CloseColumn();
  // Resetting emitted_ lets the next polyline start with a point equal to this one's last point.
  emitted_ = false;
}

}  // namespace tolvek
