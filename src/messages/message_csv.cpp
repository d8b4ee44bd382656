// Comma-separated export of messages.
#include "messages/message_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// Builds the comma-separated text of a message list and writes it to disk. MessagesCsv emits the
// header and one CR LF line per message, passing the time text, source caption and text through
// AppendField, which quotes a field only when needed. WriteMessagesCsv renders the whole text
// first, then writes it to a ".part" file beside the target and renames that file over the target.
void AppendField(std::string& out, std::string_view field) {
  const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // Quotes are doubled inside a quoted field: say "hi" becomes "say ""hi""". An empty field has
    // nothing to trigger quoting and stays bare.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string MessagesCsv(const std::vector<const TMessage*>& messages) {
  std::string out = "Time,Source,Message\r\n";
  for (const TMessage* message : messages) {
    AppendField(out, message->TimeText);
    out += ',';
    AppendField(out, message->SourceCaption);
    out += ',';
    AppendField(out, message->Text);
    out += "\r\n";
  }
  return out;
}

void WriteMessagesCsv(const std::string& path, const std::vector<const TMessage*>& messages) {
  const std::string text = MessagesCsv(messages);
  const std::string native = NativePath(path);
  // Written beside the target and renamed over it, so a failed export never leaves half a file
  // where a good one was.
  const std::string temporary = native + ".part";
  auto fail = [&](int error) {
    std::remove(temporary.c_str());
    throw EError(StrFormat("couldn't write messages to %s: %s", path, std::strerror(error)));
  };
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) fail(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // errno is saved before fclose, which may overwrite it, so a failed write reports its own cause
  // rather than fclose's.
  const int writeError = errno;
  if (std::fclose(file) != 0 || !written) fail(written ? errno : writeError);
  if (std::rename(temporary.c_str(), native.c_str()) != 0) fail(errno);
}

}  // namespace tolvek
