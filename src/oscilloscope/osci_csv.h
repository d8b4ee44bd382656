// The comma-separated export of a recording, readable without options by spreadsheet programs
// and data-frame readers: "." decimals, a header row with units, fields quoted when they hold a
// comma, a quote or a line break. Every line ends with a comma, as earlier exports did, so
// files written before read the same.
#pragma once

#include <string>
#include <vector>

namespace tolvek {

class TChanData;
class TGeneralSettings;

// The whole text: a header "Time(s)," plus each channel that is on as name and "(unit),"
// (or "," without a unit), then NrOfSamples lines of time and values. The time column uses the
// first channel that is on; a channel with fewer values leaves its field empty there.
std::string ExportCsv(const TGeneralSettings& active, const std::vector<TChanData>& channels);

// Writes the text to `fileName`; fails with the file's error.
void WriteCsvFile(const std::string& fileName, const std::string& text);

}  // namespace tolvek
