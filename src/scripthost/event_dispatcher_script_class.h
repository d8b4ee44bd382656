// "EventDispatcher": scripts register procedures for the events of their forms, record the
// events that come while they wait, and replay them afterwards into the procedures, one call per
// event with the event's dictionary on the stack. Events never run a script while they happen.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "scripthost/event_dispatcher.h"
#include "scripthost/host_class.h"

namespace tolvek {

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
  // Objects register with the process's dispatcher, `dispatcher`.
  explicit TEventDispatcherScriptClass(TEventDispatcher& dispatcher);
  const char* ClassName() const { return "TEventDispatcherScriptClass"; }

  std::unique_ptr<TEventDispatcherScriptObject> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TSelf = TEventDispatcherScriptObject;
  void RegisterEventProcedure(TSelf& self, TContextInterface& context);
  void StartRecording(TSelf& self, TContextInterface& context);
  void StopRecording(TSelf& self, TContextInterface& context);
  void Play(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);

  TEventDispatcher& dispatcher_;
};

}  // namespace tolvek
