// The printout of an oscilloscope's recording, laid out by the print layout engine on one
// page: the heading "Orbex Ltd. - Quarvo Oscilloscope", the footer "Page 1/1", the plot (its
// X axis, one Y axis per channel and the curves of the channels shown) in the upper 65 % of the
// body and a summary of the settings below it, all in "Arial". The curves read the channels
// while the document is painted, so the channels must outlive the printing. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "plot/pl_document.h"
#include "plot/pl_object.h"

namespace tolvek {

class TChanData;
class TDisplaySettings;
class TGeneralSettings;
class TPLContext;

inline constexpr const char* kOsciPrintHeading = "Orbex Ltd. - Quarvo Oscilloscope";

// A display unit of time and the seconds one of it stands for.
struct TTimeUnit {
  std::string Name;
  double Seconds;
};
// The display units of the base unit "Time" of the process's unit definitions, in their order;
// "s", "ms" and "us" when there are none.
std::vector<TTimeUnit> TimeUnits();
// Seconds per unit of the time display unit `unit`; 1 for a name that is no such unit.
double TimeUnitFactor(const std::string& unit);

// The summary lines below the plot; a line ending in ":" is a heading.
std::vector<std::string> OsciSettingsSummary(const TGeneralSettings& settings);

// The document for `context` (measured on it once to learn the body's height; its page size,
// or A4 when it has none).
TPLRef<TPLDocument> OsciPrintDocument(const TGeneralSettings& settings, const TDisplaySettings& display,
                                      const std::vector<TChanData>& channels, bool hasData, TPLContext& context);

}  // namespace tolvek
