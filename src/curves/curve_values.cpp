// Reading and writing curve value files.
#include "curves/curve_values.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"

namespace tolvek {

std::vector<double> ParseCurveValues(std::string_view text) {
  std::vector<double> values;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    values.push_back(ParseFloat(text.substr(begin, end - begin)));
    begin = end;
    if (begin < text.size() && text[begin] == '\r') ++begin;
    if (begin < text.size() && text[begin] == '\n' && text[begin - 1] != '\n') ++begin;
  }
  return values;
}

std::string FormatCurveValues(const std::vector<double>& values) {
  std::string text;
  for (double v : values) {
    // 15 digits read best; a value they do not give back exactly takes 17, so an exported
    // curve imports unchanged.
    std::string number = FormatFloatGeneral(v, 15);
    double back = 0;
    if (!TryParseFloat(number, back) || back != v) number = FormatFloatGeneral(v, 17);
    text += number;
    text += '\n';
  }
  return text;
}

std::vector<double> ReadCurveValueFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw EError(StrFormat("cannot open curve value file '%s'", path));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseCurveValues(text);
}

void WriteCurveValueFile(const std::string& path, const std::vector<double>& values) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::string text = FormatCurveValues(values);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!file) throw EError(StrFormat("cannot write curve value file '%s'", path));
}

}  // namespace tolvek
