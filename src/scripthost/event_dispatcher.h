// The process's event dispatcher: windows made by scripts hand it their events with their
// event id, and it passes each to the "EventDispatcher" object that registered the id.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvek {

class TSLDictionary;
class TEventDispatcherScriptObject;

// The process's list of (procedure name, object); an entry's index is its event id, and id 0
// is an empty entry, so ids given out start at 1. Entries are never removed: a destroyed
// object leaves its entries without an object, and their events are dropped.
class TEventDispatcher {
public:
  TEventDispatcher();
  const char* ClassName() const { return "TEventDispatcher"; }

  // Appends an entry and answers its event id.
  int64_t Register(std::string procedureName, TEventDispatcherScriptObject* object);
  // The object's entries lose it.
  void Forget(const TEventDispatcherScriptObject* object);
  // Hands the event to the entry's object, which records it only while recording for a running
  // script; "Invalid event id: %d" for an id that names no entry.
  void Dispatch(int64_t eventId, TSLDictionary* event);

private:
  std::vector<std::pair<std::string, TEventDispatcherScriptObject*>> entries_;
};

}  // namespace tolvek
