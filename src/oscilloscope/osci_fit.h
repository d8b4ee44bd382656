// Fitting and zooming an oscilloscope's axes: the display settings' X axis (ten divisions from
// its Offset) and Y axes (eight divisions centred on their Offset) set from a recording or from
// a selected part of the plot. Main thread; the graph view redraws from the result.
#pragma once

namespace tolvek {

class TOsciClient;

// X from XStart over the recording time; each channel that is on over its values with a
// margin of 1/40 of their range (a flat channel over 1.0 around its value). A channel whose
// range cannot be had (unknown type) keeps its axis and the failure is raised after the others.
void FitView(TOsciClient& scope);

// Sets the X axis to [x0, x1] and every Y axis to the same fraction [f0, f1] of its current
// span (0 bottom, 1 top); ignored when a division would fall below 1 % of the current one.
// Answers whether it zoomed.
bool ZoomTo(TOsciClient& scope, double x0, double x1, double f0, double f1);

// Halves or doubles every axis's division about its middle.
void ZoomBy(TOsciClient& scope, double factor);

}  // namespace tolvek
