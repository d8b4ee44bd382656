// The process's event dispatcher.
#include "scripthost/event_dispatcher.h"

#include "platform/error.h"
#include "platform/text_format.h"
#include "scripthost/event_dispatcher_script_class.h"

namespace tolvek {

// Slot 0 is filled with an empty entry, so the first Register answers 1 and callers can treat an
// id of 0 or less as "none".
TEventDispatcher::TEventDispatcher() { entries_.emplace_back(std::string(), nullptr); }

int64_t TEventDispatcher::Register(std::string procedureName, TEventDispatcherScriptObject* object) {
  entries_.emplace_back(std::move(procedureName), object);
  // The id is the new entry's index: after the filler and two registrations, the third one answers
  // 3.
  return static_cast<int64_t>(entries_.size()) - 1;
}

void TEventDispatcher::Forget(const TEventDispatcherScriptObject* object) {
  // Entries are only emptied, never erased, so ids already handed out keep naming the same slot.
  for (auto& entry : entries_)
    if (entry.second == object) entry.second = nullptr;
}

void TEventDispatcher::Dispatch(int64_t eventId, TSLDictionary* event) {
  if (eventId < 0 || eventId >= static_cast<int64_t>(entries_.size()))
    throw EError(StrFormat("Invalid event id: %d", eventId));
  const auto& [procedureName, object] = entries_[static_cast<size_t>(eventId)];
  if (object) object->Record(procedureName, event);
}

}  // namespace tolvek
