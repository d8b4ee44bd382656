// The wizards' profiles: ramp, half cosine, minimum jerk and the trapezoidal point to point.
#include "curves/curve_generators.h"

#include <cmath>
#include <numbers>

#include "platform/error.h"

namespace tolvek {

namespace {

// The speed profile of one point-to-point motion: its corner times and positions.
struct TPToPShape {
  double dir = 1.0;
  double x1 = 0.0;
  bool trapezoid = true;
  double t1 = 0.0, t2 = 0.0, t3 = 0.0;
};

// x1 is where the acceleration ramp reaches MaxSpeed and x2 is where braking must start. When x2
// is not behind x1 in the direction of travel, the speed is reached and held (a trapezoid).
// Example: s 0, e 10, v 2, a 1, b 1 gives x1 2 and x2 8, so t1 is 2, t2 is 2 + 6 / 2 = 5 and t3 is
// 5 + 2 = 7.
TPToPShape Shape(const TProfileLimits& p) {
  CheckPointToPointLimits(p);
  const double s = p.StartPoint, e = p.EndPoint, v = p.MaxSpeed, a = p.MaxStartAcc, b = p.MaxStopAcc;
  TPToPShape shape;
  shape.dir = e - s >= 0 ? 1.0 : -1.0;
  shape.x1 = s + shape.dir * v * v / (2 * a);
  const double x2 = e - shape.dir * v * v / (2 * b);
  if (shape.dir * (x2 - shape.x1) >= 0) {
    shape.t1 = v / a;
    shape.t2 = shape.t1 + std::fabs(x2 - shape.x1) / v;
    shape.t3 = shape.t2 + v / b;
  } else {
    shape.trapezoid = false;
    // The speed is never reached, so the peak lies at xm, which splits the distance in the ratio b
    // : a. Example: s 0, e 1, v 2, a 1, b 1 gives x1 2 and x2 −1, so this is a triangle; xm is
    // 0.5, t1 is sqrt(0.5 × 2 / 1) = 1 and t3 is 1 + 1 × 1 / 1 = 2.
    const double xm = (e * b + s * a) / (a + b);
    shape.t1 = std::sqrt(std::fabs(xm - s) * 2 / a);
    shape.t2 = shape.t1;
    shape.t3 = shape.t1 + a * shape.t1 / b;
  }
  return shape;
}

void CheckTime(double t) {
  // The negated comparison also refuses NaN, which fails every comparison.
  if (!(t > 0) || !std::isfinite(t)) throw EError(kInvalidCurveTime);
}

}  // namespace

void CheckSampleCount(int n) {
  // One sample makes the step infinite and none a negative step the loop never leaves.
  if (n < 2) throw EError("Invalid number of samples");
}

void CheckPointToPointLimits(const TProfileLimits& p) {
  for (double limit : {p.MaxSpeed, p.MaxStartAcc, p.MaxStopAcc})
    if (!(limit > 0) || !std::isfinite(limit)) throw EError(kInvalidLimits);
}

double RampValue(double start, double end, double s) { return start + (end - start) * s; }

double SineValue(double start, double end, double s) {
  return start + (end - start) * (std::sin(s * std::numbers::pi - std::numbers::pi / 2) + 1) / 2;
}

double MinJerkValue(double start, double end, double s, double t) {
  CheckTime(t);
  const double time = s * t;
  // The profile runs in four quarters of constant jerk ±j, and j = 32 × (end − start) / t³ makes
  // the first half travel exactly half the distance. Example: start 0, end 1, t 1 gives j 32, 1/12
  // at s 0.25 and 0.5 at s 0.5.
  const double j = 32 * (end - start) / (t * t * t);
  const double h = j / 6;
  const double l = t / 4;
  const double m = l * l * j / 2;
  const double o = h * l * l * l;
  if (time < t / 4) return start + h * time * time * time;
  if (time < t / 2) {
    const double u = time - l;
    return start + o + m * u + (j * l / 2) * u * u - h * u * u * u;
  }
  // The second half mirrors the first about the midpoint, measured back from end with u = 3t/4 −
  // time.
  if (time < 3 * t / 4) {
    const double u = 3 * l - time;
    return end - o - m * u - (j * l / 2) * u * u + h * u * u * u;
  }
  const double rest = t - time;
  return end - h * rest * rest * rest;
}

template <class F>
std::vector<double> SampleNormalised(int n, F value) {
  CheckSampleCount(n);
  const double d = 1.0 / (n - 1);
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(n));
  // Adding d up instead of multiplying can drift, and the d / 2 margin still takes the sample at s
  // ≈ 1. Example: n 3 gives d 0.5 and samples at 0, 0.5 and 1; the next step, 1.5, is not below
  // 1.25.
  for (double s = 0; s < 1 + d / 2; s += d) samples.push_back(value(s));
  return samples;
}

std::vector<double> RampSamples(double start, double end, int n) {
  return SampleNormalised(n, [&](double s) { return RampValue(start, end, s); });
}

std::vector<double> SineSamples(double start, double end, int n) {
  return SampleNormalised(n, [&](double s) { return SineValue(start, end, s); });
}

std::vector<double> MinJerkSamples(double start, double end, int n, double t) {
  CheckTime(t);
  return SampleNormalised(n, [&](double s) { return MinJerkValue(start, end, s, t); });
}

std::vector<double> PointToPointSamples(const TProfileLimits& p, int n, double t) {
  CheckSampleCount(n);
  CheckTime(t);
  const TPToPShape shape = Shape(p);
  const double dt = t / (n - 1);
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(n));
  // The first branch is the acceleration parabola up to t1 and the second is the cruise, which
  // only a trapezoid has. The third is the braking parabola, measured back from t3 to EndPoint.
  for (double r = 0; r < t + dt / 2; r += dt) {
    if (r <= shape.t1)
      samples.push_back(p.StartPoint + shape.dir * p.MaxStartAcc * r * r / 2);
    else if (shape.trapezoid && r <= shape.t2)
      samples.push_back(shape.x1 + shape.dir * p.MaxSpeed * (r - shape.t1));
    else
      samples.push_back(p.EndPoint - shape.dir * p.MaxStopAcc * (shape.t3 - r) * (shape.t3 - r) / 2);
  }
  return samples;
}

// Raises the limits' text through Shape, as the samples do.
double PointToPointTime(const TProfileLimits& p) { return Shape(p).t3; }

}  // namespace tolvek
