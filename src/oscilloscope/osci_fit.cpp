/*
 * Computes the axis offsets and division widths of an oscilloscope's display settings. FitView
 * sets them from the recording, ZoomTo from a selection, and ZoomBy scales them about their
 * middles. The X axis runs ten divisions right of its Offset; a Y axis runs four divisions on
 * either side of its Offset.
 */
#include "oscilloscope/osci_fit.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "oscilloscope/osci_client.h"
#include "platform/error.h"

namespace tolvek {

void FitView(TOsciClient& scope) {
  TAxisDisplayInfo& x = scope.DisplaySettings.AxisX;
  x.Offset = scope.XStart;
  x.DivWidth = scope.ActiveSettings.RecTime / 10.0;
  std::optional<std::string> failure;
  // Only the first four channels have Y axes; the loop stops at the shorter of the channel list
  // and the axis count.
  for (size_t i = 0; i < scope.Channels.size() && static_cast<int>(i) < scope.DisplaySettings.AxisCount(); ++i) {
    const TChanData& channel = scope.Channels[i];
    if (!channel.ChanOn) continue;
    double max = 0, min = 0;
    try {
      channel.GetMaxMin(max, min);
    } catch (const std::exception& e) {
      if (!failure) failure = e.what();
      continue;
    }
    TAxisDisplayInfo& y = scope.DisplaySettings.Axis(static_cast<int>(i));
    if (max != min) {
      // Example: values from 0 to 40 give a margin of 1 and a span of 42 starting at -1, so
      // DivWidth is 5.25 and Offset is 20.
      const double margin = (max - min) / 40.0;
      const double low = min - margin, span = (max + margin) - low;
      y.DivWidth = span / 8.0;
      y.Offset = low + span / 2.0;
    } else {
      y.DivWidth = 1.0 / 8.0;
      y.Offset = min;
    }
  }
  if (failure) throw EError(*failure);
}

bool ZoomTo(TOsciClient& scope, double x0, double x1, double f0, double f1) {
  if (x1 < x0) std::swap(x0, x1);
  if (f1 < f0) std::swap(f0, f1);
  TAxisDisplayInfo& x = scope.DisplaySettings.AxisX;
  const double xDiv = (x1 - x0) / 10.0;
  // The negated comparisons also reject NaN. An f1 - f0 below 0.01 means less than 1 % of the Y
  // span.
  if (!(xDiv >= x.DivWidth * 0.01) || !((f1 - f0) >= 0.01)) return false;
  x.Offset = x0;
  x.DivWidth = xDiv;
  for (int i = 0; i < scope.DisplaySettings.AxisCount(); ++i) {
    TAxisDisplayInfo& y = scope.DisplaySettings.Axis(i);
    const double low = y.Offset - 4.0 * y.DivWidth, span = 8.0 * y.DivWidth;
    const double a = low + f0 * span, b = low + f1 * span;
    y.DivWidth = (b - a) / 8.0;
    y.Offset = (a + b) / 2.0;
  }
  return true;
}

void ZoomBy(TOsciClient& scope, double factor) {
  TAxisDisplayInfo& x = scope.DisplaySettings.AxisX;
  const double middle = x.Offset + 5.0 * x.DivWidth;
  x.DivWidth *= factor;
  x.Offset = middle - 5.0 * x.DivWidth;
  for (int i = 0; i < scope.DisplaySettings.AxisCount(); ++i) scope.DisplaySettings.Axis(i).DivWidth *= factor;
}

}  // namespace tolvek
