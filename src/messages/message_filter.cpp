// Filtering messages by source, text and time.
#include "messages/message_filter.h"

#include <algorithm>
#include <cctype>

#include "messages/message_time.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// Parses a filter line into a TMessageFilter and applies it to a message list. ParseMessageFilter
// pulls terms off the line with NextTerm and routes each one by its key to the source, text or
// time fields; FilterTime turns time values into milliseconds. Matches then checks the time
// bounds, the source and every text term, using ContainsFolded as a case-insensitive substring
// search.
bool ContainsFolded(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  const auto fold = [](char a, char b) {
    // Characters go through unsigned char because tolower is undefined for negative values other
    // than EOF.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), fold) != haystack.end();
}

// The next term of `line` (consumed), quotes resolved; empty at the end.
std::string NextTerm(std::string_view& line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  std::string term;
  bool quoted = false;
  while (!line.empty()) {
    const char c = line.front();
    line.remove_prefix(1);
    if (c == '"') {
      // Inside quotes, a doubled quote yields one literal quote. Outside quotes, "" just opens and
      // closes a quote and adds nothing.
      if (quoted && !line.empty() && line.front() == '"') {
        term += '"';
        line.remove_prefix(1);
      } else {
        quoted = !quoted;
      }
    } else if (c == ' ' && !quoted) {
      break;
    } else {
      term += c;
    }
  }
  if (quoted) throw EError(StrFormat("filter: '%s' lacks its closing quote", term));
  return term;
}

uint64_t FilterTime(std::string_view key, std::string_view value) {
  const auto ms = ParseMessageTime(value);
  if (!ms) throw EError(StrFormat("filter: %s'%s' is not a time like 12:05:30.250", key, value));
  return *ms;
}

}  // namespace

bool TMessageFilter::Matches(const TMessage& message) const {
  if (From && message.Milliseconds < *From) return false;
  if (To && message.Milliseconds > *To) return false;
  // An empty Source matches every caption, since an empty needle is always found.
  if (!ContainsFolded(message.SourceCaption, Source)) return false;
  for (const std::string& text : Texts)
    if (!ContainsFolded(message.Text, text)) return false;
  return true;
}

TMessageFilter ParseMessageFilter(std::string_view line) {
  TMessageFilter filter;
  while (true) {
    const bool more = line.find_first_not_of(' ') != std::string_view::npos;
    if (!more) break;
    const std::string term = NextTerm(line);
    const size_t colon = term.find(':');
    // The key keeps its colon, so it compares whole. A term like 12:05 gets the key "12:", matches
    // no key, and becomes a text term.
    const std::string_view key = colon == std::string::npos ? std::string_view() : std::string_view(term).substr(0, colon + 1);
    const std::string_view value = std::string_view(term).substr(key.size());
    // A repeated source:, from: or to: replaces the earlier value, while text: terms accumulate.
    if (key == "source:") filter.Source = value;
    else if (key == "text:") filter.Texts.emplace_back(value);
    else if (key == "from:") filter.From = FilterTime(key, value);
    else if (key == "to:") filter.To = FilterTime(key, value);
    else if (!term.empty()) filter.Texts.push_back(term);  // a bare word, or a time-like text
  }
  return filter;
}

std::vector<const TMessage*> FilterMessages(const TMessageList& list, const TMessageFilter& filter) {
  std::vector<const TMessage*> shown;
  shown.reserve(list.Count());
  for (const TMessage& message : list.Items())
    if (filter.Matches(message)) shown.push_back(&message);
  return shown;
}

}  // namespace tolvek
