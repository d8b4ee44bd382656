// Messages as comma-separated text (RFC 4180): a header line "Time,Source,Message", one line
// per message, CR LF at every line end, and a field quoted (with its quotes doubled) when it
// holds a comma, a quote, a line break or a leading or trailing blank. pandas.read_csv and
// spreadsheets read it without options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "messages/message_list.h"

namespace tolvek {

std::string MessagesCsv(const std::vector<const TMessage*>& messages);

// Writes the text to `path` (replacing the file); raises "couldn't write messages to <path>:
// <reason>" when the file cannot be written completely.
void WriteMessagesCsv(const std::string& path, const std::vector<const TMessage*>& messages);

}  // namespace tolvek
