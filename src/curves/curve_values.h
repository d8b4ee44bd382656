// Curve value files: one number per line, "." as decimal separator, for importing samples into
// a manual curve and exporting a curve's samples.
//
// Reading takes every line (LF, CR LF or CR ends one); an empty last line ends the file. A line
// that is not a number raises the conversion error "'<text>' is not a valid floating point
// value" before anything is returned, so an import adds all values or none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

std::vector<double> ParseCurveValues(std::string_view text);
// One line per value in general form, each ending in LF: 15 significant digits, or 17 where
// 15 would not read back as the same value.
std::string FormatCurveValues(const std::vector<double>& values);

// The same on files; failures name the file.
std::vector<double> ReadCurveValueFile(const std::string& path);
void WriteCurveValueFile(const std::string& path, const std::vector<double>& values);

}  // namespace tolvek
