// Which messages a view or an export shows: a source, a piece of text and a time range, each
// optional. Written as one line of terms, as the view's filter line and scripts give it:
//
//   source:Flash text:"write refused" from:0:00:10 to:1:30:00.5
//
// A term without a key searches the message text; several text terms must all be found.
// Source and text match pieces of the caption and text without regard to letter case; the
// time range includes both ends. Values with blanks are quoted with ", and "" inside quotes is
// one ". A bad term raises "filter: ..." naming it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message_list.h"

namespace tolvek {

struct TMessageFilter {
  std::string Source;
  std::vector<std::string> Texts;
  std::optional<uint64_t> From;
  std::optional<uint64_t> To;

  bool Empty() const { return Source.empty() && Texts.empty() && !From && !To; }
  bool Matches(const TMessage& message) const;
};

TMessageFilter ParseMessageFilter(std::string_view line);

// The messages of `list` the filter lets through, in list order.
std::vector<const TMessage*> FilterMessages(const TMessageList& list, const TMessageFilter& filter);

}  // namespace tolvek
