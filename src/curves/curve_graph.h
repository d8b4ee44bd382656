// The arithmetic of a curve's graph, apart from any window: which sample lies nearest a time,
// and the axis scaling of "Fit View".
#pragma once

namespace tolvek {

// The sample nearest `time` on a curve of `count` samples spaced `interval` apart: rounded,
// kept within 0..count − 1 (a time left of 0 answers the first sample). −1 without samples.
int NearestSample(double time, double interval, int count);

// Origin and division value of a Y axis with `divisions` divisions showing max..min.
struct TAxisFit {
  double Origin = 0.0;
  double Division = 1.0;
};

// The fit of max..min over k divisions (k = 0: false, nothing to fit). A flat curve whose
// value lies strictly between −1 and 1 (but is not 0) is scaled by |min|.
bool FitAxis(double max, double min, int divisions, TAxisFit& fit);

}  // namespace tolvek
