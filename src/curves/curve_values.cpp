// Reading and writing curve value files.
#include "curves/curve_values.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
  // Written beside the file and renamed over it, so a program killed or a disk filled during
  // the write leaves the previous file as it was, never a truncated one.
  const std::string text = FormatCurveValues(values);
  const std::string temporary = path + ".partial";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = written && ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw EError(StrFormat("cannot write curve value file '%s'", path));
  }
}

}  // namespace tolvek
