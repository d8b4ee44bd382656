/*
 * Builds the CSV text of a recording and writes it to a file. ExportCsv gathers the channels that
 * are on and writes their header fields through AppendField's quoting. It then writes one line per
 * sample, taking the time from the first such channel. WriteCsvFile writes the bytes unchanged in
 * binary mode, so the CRLF line ends stay as built.
 */
#include "oscilloscope/osci_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_settings.h"
#include "platform/error.h"
#include "platform/number_text.h"

namespace tolvek {

namespace {

// Quotes a field only when it holds a comma, quote or line break, and doubles each inner quote:
// a"b,c becomes "a""b,c".
void AppendField(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string ExportCsv(const TGeneralSettings& active, const std::vector<TChanData>& channels) {
  std::vector<const TChanData*> on;
  for (const TChanData& channel : channels)
    if (channel.ChanOn) on.push_back(&channel);
  std::string out = "Time(s),";
  for (const TChanData* channel : on) {
    AppendField(out, channel->UnitText.empty() ? channel->Name : channel->Name + "(" + channel->UnitText + ")");
    out += ',';
  }
  out += "\r\n";
  const double xStart = on.empty() ? 0.0 : on.front()->XStart;
  const double period = on.empty() ? 0.0 : on.front()->SamplePeriod;
  // With no channel on, every line is just a time of 0 and a comma, since both xStart and period
  // are zero.
  for (int64_t i = 0; i < active.NrOfSamples; ++i) {
    out += FormatFloatGeneral(xStart + static_cast<double>(i) * period, 15);
    out += ',';
    for (const TChanData* channel : on) {
      if (i < channel->Count()) out += FormatFloatGeneral(channel->Value(static_cast<int32_t>(i)), 15);
      out += ',';
    }
    out += "\r\n";
  }
  return out;
}

void WriteCsvFile(const std::string& fileName, const std::string& text) {
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (!file) throw EError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The file is closed even when the write came up short, and a failed close also counts as a
  // write failure.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) throw EError("Cannot write file \"" + fileName + "\".");
}

}  // namespace tolvek
