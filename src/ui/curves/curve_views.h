// The view factories of the curve and profile windows, registered under their kinds for as
// long as this object lives (the desktop program holds one), so curve services, curves,
// profile services and profiles show their windows in the device tree window.
#pragma once

#include <memory>

#include "devices/application_view.h"

namespace tolvek {

class TCurveViews {
public:
  TCurveViews();
  ~TCurveViews();
  TCurveViews(const TCurveViews&) = delete;
  TCurveViews& operator=(const TCurveViews&) = delete;

private:
  struct TFactories;
  std::unique_ptr<TFactories> factories_;
};

}  // namespace tolvek
