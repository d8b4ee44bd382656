// Nearest sample and Fit View.
#include "curves/curve_graph.h"

#include <algorithm>
#include <cmath>

namespace tolvek {

int NearestSample(double time, double interval, int count) {
  if (count <= 0) return -1;
  // A zero, negative or NaN interval answers the first sample.
  if (!(interval > 0)) return 0;
  const double index = std::round(time / interval);
  // Negative and NaN times answer 0. Example: time 0.25 at interval 0.1 rounds 2.5 up to index 3.
  if (!(index > 0)) return 0;
  if (index >= count - 1) return count - 1;
  return static_cast<int>(index);
}

bool FitAxis(double max, double min, int k, TAxisFit& fit) {
  if (k == 0) return false;
  const double span = max - min;
  const double e = span / k * 110 / 100;
  // Wide spans get a whole division: the span per division plus 10 %, truncated and raised by one.
  // Example: max 100, min 0, k 10 gives Division 12 and Origin −5.
  if (span > k) {
    fit.Division = std::trunc(e) + 1;
    fit.Origin = std::trunc(min - span * 5 / 100);
    if (!(fit.Origin < min)) fit.Origin -= 1;
  } else if (span > 0) {
    fit.Division = e;
    fit.Origin = min - span * 5 / 100;
  } else if (std::fabs(min) >= 1 || min == 0) {
    fit.Division = 1;
    fit.Origin = std::trunc(min - k / 2.0);
  } else {
    const double size = std::fabs(min);
    fit.Division = size;
    fit.Origin = min - size * k / 2;
  }
  return true;
}

}  // namespace tolvek
