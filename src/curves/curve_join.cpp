// Join arithmetic.
#include "curves/curve_join.h"

#include <algorithm>
#include <cmath>

#include "curves/curve.h"
#include "curves/curve_generators.h"
#include "platform/error.h"

namespace tolvek {

double JoinedTime(const std::vector<const TCurve*>& curves) {
  double total = 0;
  for (const TCurve* curve : curves) total += curve->Time();
  return total;
}

int ProposedJoinLength(const std::vector<const TCurve*>& curves) {
  if (curves.empty()) throw EError("Invalid curve");
  // SampleInterval raises "Invalid curve" for any curve with fewer than 2 samples.
  double minimum = curves.front()->SampleInterval();
  for (const TCurve* curve : curves) minimum = std::min(minimum, curve->SampleInterval());
  const double total = JoinedTime(curves);
  const double count = static_cast<double>(curves.size());
  // Widening the step to total / count gives every curve at least one step. Example: two curves of
  // time 1 with a smallest interval of 5 give trunc(0.4) = 0 < 2, so the step becomes 1 and the
  // proposal 3.
  if (std::trunc(total / minimum) < count) minimum = total / count;
  const double proposed = std::trunc(total / minimum) + 1;
  return proposed > kMaxJoinedSamples ? kMaxJoinedSamples : static_cast<int>(proposed);
}

std::vector<double> ResampleJoined(const std::vector<const TCurve*>& curves, int n) {
  CheckSampleCount(n);
  const double total = JoinedTime(curves);
  if (!(total > 0)) throw EError("Invalid curve");
  const double step = total / (n - 1);
  std::vector<double> samples;
  double carried = 0;
  for (size_t k = 0; k < curves.size(); ++k) {
    const TCurve& source = *curves[k];
    const double time = source.Time();
    // carried is how far the last step overshot the previous curve's end, which keeps the spacing
    // even across joins. Example: two curves of time 1 and n 4 give step 2/3, samples at 0 and
    // 0.667, then 0.333 and 1.0 on the second curve.
    double t = carried;
    if (k + 1 < curves.size()) {
      for (; t < time; t += step) samples.push_back(source.ValueAt(t));
      carried = t - time;
    } else {
      // The last curve alone also takes its end time, with a step / 2 margin against rounding.
      for (; t <= time + step / 2; t += step) samples.push_back(source.ValueAt(t));
    }
  }
  return samples;
}

std::string JoinMismatchQuestion(int k) {
  return "End point in curve " + std::to_string(k) + " and start point in curve " + std::to_string(k + 1) +
         " are not the same. Proceed anyway?";
}

}  // namespace tolvek
