// The arithmetic of the five curve wizards: pure functions from a few parameters to the samples
// of a curve, with no dictionary, unit or window in sight, so they are tested and timed alone.
//
// Every generator answers a new sample vector or raises EError; it never hands back a partial
// result, so a caller that replaces a curve's samples only on success keeps the old curve when
// a generation fails. Failures: fewer than 2 samples "Invalid number of samples"; a curve time
// of 0, below 0 or not finite where the profile needs it "Invalid curve time"; a point-to-point
// speed or acceleration of 0, below 0 or not finite "Max Speed, Max Start Acc and Max Stop Acc
// must be greater than 0.".
#pragma once

#include <vector>

namespace tolvek {

// Start and end value and, for point to point, the speed and acceleration limits (base units).
struct TProfileLimits {
  double StartPoint = 0.0;
  double EndPoint = 0.0;
  double MaxSpeed = 1.0;
  double MaxStartAcc = 1.0;
  double MaxStopAcc = 1.0;
};

inline constexpr const char* kInvalidCurveTime = "Invalid curve time";
inline constexpr const char* kInvalidLimits = "Max Speed, Max Start Acc and Max Stop Acc must be greater than 0.";

// Values at the normalised position s (0 start, 1 end) of a curve of time t.
double RampValue(double start, double end, double s);
double SineValue(double start, double end, double s);
// Raises "Invalid curve time" for t ≤ 0 (or not finite).
double MinJerkValue(double start, double end, double s, double t);

// Ramp, sine and minimum jerk: n samples at s = 0, d, 2d, … (d = 1 / (n − 1), accumulated by
// addition, as the drive's own tools sample them) while s < 1 + d / 2.
std::vector<double> RampSamples(double start, double end, int n);
std::vector<double> SineSamples(double start, double end, int n);
std::vector<double> MinJerkSamples(double start, double end, int n, double t);
// Trapezoidal (or, when the speed is not reached, triangular) speed profile sampled every
// t / (n − 1) from 0 while below t + step / 2.
std::vector<double> PointToPointSamples(const TProfileLimits& limits, int n, double t);
// The time the point-to-point motion takes (what the wizard proposes as the curve's time).
double PointToPointTime(const TProfileLimits& limits);

// Raises the limits' text unless speed and both accelerations are finite and above 0.
void CheckPointToPointLimits(const TProfileLimits& limits);
// Raises "Invalid number of samples" below 2.
void CheckSampleCount(int n);

}  // namespace tolvek
