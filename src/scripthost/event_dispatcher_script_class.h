// "EventDispatcher": scripts register procedures for the events of their forms, record the
// events that come while they wait, and replay them afterwards into the procedures, one call per
// event with the event's dictionary on the stack. Events never run a script while they happen.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "scripthost/host_class.h"

namespace tolvek {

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

class TEventDispatcherScriptObject {
public:
  using TEvent = std::pair<std::string, TRef<TSLDictionary>>;

  explicit TEventDispatcherScriptObject(TEventDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  ~TEventDispatcherScriptObject();
  TEventDispatcherScriptObject(const TEventDispatcherScriptObject&) = delete;
  TEventDispatcherScriptObject& operator=(const TEventDispatcherScriptObject&) = delete;
  const char* ClassName() const { return "TEventDispatcherScriptObject"; }

  TEventDispatcher& Dispatcher() const { return dispatcher_; }
  // Starts recording for the script running in `context`; the context is forgotten when its
  // task ends, and events are recorded only while it runs.
  void StartRecording(TContextInterface& context);
  void StopRecording();
  bool Recording() const { return recording_; }
  // Appends the event when recording for a running script; otherwise drops it.
  void Record(const std::string& procedureName, TSLDictionary* event);

  std::vector<TEvent> RecordList;
  std::vector<TEvent> PlayList;

private:
  void ForgetContext();

  TEventDispatcher& dispatcher_;
  TContextInterface* context_ = nullptr;
  bool recording_ = false;
};

// Creation takes no operand. "Play" calls the procedure of every recorded event in recording
// order, each with the event's dictionary (keys with string or integer values) on the stack.
class TEventDispatcherScriptClass
    : public THostClass<TEventDispatcherScriptClass, TEventDispatcherScriptObject> {
public:
  TEventDispatcherScriptClass();
  const char* ClassName() const { return "TEventDispatcherScriptClass"; }

  std::unique_ptr<TEventDispatcherScriptObject> MakeObject(TContextInterface& context);
  // The process's dispatcher, which windows hand their events to.
  TEventDispatcher& Dispatcher() { return dispatcher_; }

private:
  static const TMethod kMethods[];
  using TSelf = TEventDispatcherScriptObject;
  void RegisterEventProcedure(TSelf& self, TContextInterface& context);
  void StartRecording(TSelf& self, TContextInterface& context);
  void StopRecording(TSelf& self, TContextInterface& context);
  void Play(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);

  TEventDispatcher dispatcher_;
};

}  // namespace tolvek
