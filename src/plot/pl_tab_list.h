// The tab stops of a text box: positions ascending, each with an alignment byte, and a
// default tab width for beyond the last stop. Layout moves to the position only; the
// alignment is reported for whoever wants it.
#pragma once

#include <cstdint>
#include <vector>

#include "plot/pl_object.h"

namespace tolvek {

class TPLTabList : public TPLObject {
public:
  explicit TPLTabList(int defaultWidth = 0) : defaultWidth(defaultWidth) {}

  int defaultWidth;

  // Keeps the stops ascending.
  void AddStop(int position, uint8_t alignment);
  int Count() const { return static_cast<int>(stops_.size()); }
  // Fail with "TPLTabList.GetPosition: tabulator index error" / ".GetAlignment: ..." for an
  // index at or beyond the count.
  int Position(int index) const;
  uint8_t Alignment(int index) const;
  // The first stop beyond `position` (a stop exactly there is passed over); beyond the last
  // stop the next multiple of the default width, or `position` itself without one.
  void NextStop(int& position, uint8_t& alignment) const;

  void Process(TPLPass, TPLContext&) override {}
  const char* ClassName() const override { return "TPLTabList"; }

private:
  struct TStop {
    int position;
    uint8_t alignment;
  };
  std::vector<TStop> stops_;
};

}  // namespace tolvek
