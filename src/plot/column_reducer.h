// Thins a polyline in device pixels without changing what it draws: of each run of
// consecutive points in one pixel column only the first, the lowest, the highest and the last
// are kept, in the order they came. The lines between the dropped points were vertical strokes
// inside that column, all within the lowest and highest point, so the kept ones cover the same
// pixels. Drawing then costs in proportion to the width in pixels, not to the number of points.
#pragma once

#include <vector>

#include "plot/pl_canvas.h"

namespace tolvek {

class TColumnReducer {
public:
  // Appends the kept points to `out`.
  explicit TColumnReducer(std::vector<TPLPoint>& out) : out_(out) {}

  void Add(int x, int y);
  // Ends the last column; the reducer can then take a new polyline.
  void Finish();

private:
  void Emit(TPLPoint p);
  void CloseColumn();

  std::vector<TPLPoint>& out_;
  bool open_ = false;
  bool emitted_ = false;
  TPLPoint lastEmitted_;
  int column_ = 0;
  int lowY_ = 0, highY_ = 0, lastY_ = 0;
  long lowAt_ = 0, highAt_ = 0, lastAt_ = 0, index_ = 0;
};

}  // namespace tolvek
