// Joining curves into one: the proposed sample count and the resampling with a carried time
// offset, kept apart from the service so they are tested on plain curves.
#pragma once

#include <string>
#include <vector>

namespace tolvek {

class TCurve;

// The largest sample count a join proposes or accepts.
inline constexpr int kMaxJoinedSamples = 4096;

// Trunc(total / smallest interval) + 1 (the interval raised to total / count when that gives
// fewer points than curves), at most 4096. Raises "Invalid curve" for a curve without an interval.
int ProposedJoinLength(const std::vector<const TCurve*>& curves);
// The sum of the curves' times.
double JoinedTime(const std::vector<const TCurve*>& curves);
// n samples (n ≥ 2) spaced by total / (n − 1) across the curves, in order.
std::vector<double> ResampleJoined(const std::vector<const TCurve*>& curves, int n);
// The question asked when curve k's start differs from curve k − 1's end (k is 0-based).
std::string JoinMismatchQuestion(int k);

}  // namespace tolvek
