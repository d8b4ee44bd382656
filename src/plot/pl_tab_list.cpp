/*
 * Keeps tab stops sorted by position and finds the stop that follows a position. When no stop
 * follows, it falls back to multiples of the default width. Index lookups throw EPLError.
 */
#include "plot/pl_tab_list.h"

#include <algorithm>
#include <string>

#include "plot/pl_error.h"

namespace tolvek {

void TPLTabList::AddStop(int position, uint8_t alignment) {
  // upper_bound inserts a stop after any stops at the same position, so duplicates stay in
  // insertion order.
  auto at = std::upper_bound(stops_.begin(), stops_.end(), position,
                             [](int p, const TStop& s) { return p < s.position; });
  stops_.insert(at, {position, alignment});
}

int TPLTabList::Position(int index) const {
  // A negative index fails the same way as one past the end.
  if (index < 0 || index >= Count()) throw EPLError(std::string(ClassName()) + ".GetPosition: tabulator index error");
  return stops_[static_cast<size_t>(index)].position;
}

uint8_t TPLTabList::Alignment(int index) const {
  if (index < 0 || index >= Count()) throw EPLError(std::string(ClassName()) + ".GetAlignment: tabulator index error");
  return stops_[static_cast<size_t>(index)].alignment;
}

void TPLTabList::NextStop(int& position, uint8_t& alignment) const {
  for (const TStop& stop : stops_) {
    if (stop.position > position) {
      position = stop.position;
      alignment = stop.alignment;
      return;
    }
  }
  // Past the last stop the alignment is reported as 0.
  alignment = 0;
  // When the default width is 0 or negative, the position stays where it is.
  if (defaultWidth > 0) {
    // Floor division, so that a position left of the box's edge still moves right.
    int q = position / defaultWidth;
    if (position < 0 && position % defaultWidth != 0) --q;
    // With a width of 500: 700 moves to 1000; 500 moves to 1000, because a stop exactly there is
    // passed over; -200 gives q = -1, which moves to 0.
    position = defaultWidth * (q + 1);
  }
}

}  // namespace tolvek
