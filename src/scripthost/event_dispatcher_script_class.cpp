// The "EventDispatcher" script class.
#include "scripthost/event_dispatcher_script_class.h"

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Stages of "Play": moving the recorded events, pushing the next event's dictionary, calling
// its procedure.
constexpr int32_t kStageNextEvent = 1;
// Play starts at stage 0. These values are stored with SetReexec and read back with GetReexec when
// Play is entered again.
constexpr int32_t kStageCallProcedure = 2;

}  // namespace

TEventDispatcherScriptObject::~TEventDispatcherScriptObject() {
  // Leaving the dispatcher first means no later Dispatch reaches this object. ForgetContext then
  // removes the task-end callback that captures it.
  dispatcher_.Forget(this);
  ForgetContext();
}

void TEventDispatcherScriptObject::StartRecording(TContextInterface& context) {
  // Removes the callback set on any earlier context before that context is replaced.
  ForgetContext();
  context_ = &context;
  // The object may outlive the script: it must not keep a context whose task has ended.
  context.SetTaskEndCompletion(this, [this] { context_ = nullptr; });
  recording_ = true;
}

void TEventDispatcherScriptObject::StopRecording() { recording_ = false; }

void TEventDispatcherScriptObject::Record(const std::string& procedureName, TSLDictionary* event) {
  // Events that come before StartRecording, after StopRecording, or once the task has ended are
  // dropped.
  if (!recording_ || !context_ || !context_->IsTaskRunning()) return;
  // Each recorded event holds a reference to its dictionary, so the dictionary lasts until it is
  // played or cleared.
  RecordList.emplace_back(procedureName, TRef<TSLDictionary>(event));
}

void TEventDispatcherScriptObject::ForgetContext() {
  if (context_) context_->ClearTaskEndCompletion(this);
  context_ = nullptr;
}

const TEventDispatcherScriptClass::TMethod TEventDispatcherScriptClass::kMethods[] = {
    {"RegisterEventProcedure", &TEventDispatcherScriptClass::RegisterEventProcedure},
    {"StartRecording", &TEventDispatcherScriptClass::StartRecording},
    {"StopRecording", &TEventDispatcherScriptClass::StopRecording},
    {"Play", &TEventDispatcherScriptClass::Play},
    {"Clear", &TEventDispatcherScriptClass::Clear},
};

TEventDispatcherScriptClass::TEventDispatcherScriptClass(TEventDispatcher& dispatcher)
    : THostClass(kMethods), dispatcher_(dispatcher) {}

std::unique_ptr<TEventDispatcherScriptObject> TEventDispatcherScriptClass::MakeObject(TContextInterface&) {
  return std::make_unique<TEventDispatcherScriptObject>(dispatcher_);
}

void TEventDispatcherScriptClass::RegisterEventProcedure(TSelf& self, TContextInterface& context) {
  const std::string procedureName = context.PopName();
  // Each call adds a new dispatcher entry, even for a name already registered, so one procedure
  // can own several ids.
  context.PushInt64(self.Dispatcher().Register(procedureName, &self));
}

void TEventDispatcherScriptClass::StartRecording(TSelf& self, TContextInterface& context) {
  // A second StartRecording while recording fails instead of moving the recording to another
  // context.
  if (self.Recording()) throw EError("StartRecording must be called in state 'stopped'");
  self.StartRecording(context);
}

void TEventDispatcherScriptClass::StopRecording(TSelf& self, TContextInterface&) {
  if (!self.Recording()) throw EError("StopRecording must be called in state 'recording'");
  self.StopRecording();
}

void TEventDispatcherScriptClass::Play(TSelf& self, TContextInterface& context) {
  switch (context.GetReexec()) {
    case 0:
      // The recorded events are moved out, so events recorded during playback go to a fresh list
      // and are only played by a later Play.
      self.PlayList = std::move(self.RecordList);
      // Puts the moved-from list into a known empty state.
      self.RecordList.clear();
      context.SetReexec(kStageNextEvent);
      return;
    case kStageNextEvent: {
      if (self.PlayList.empty()) {
        context.SetReexec(0);
        return;
      }
      TSLDictionary& event = *self.PlayList.front().second;
      const int32_t count = event.GetCount();
      // Every value is checked before anything is pushed: a failure leaves the stack alone.
      for (int32_t i = 0; i < count; ++i) {
        TSLObject* value = event.GetObjAtIndex(i);
        if (!dynamic_cast<TSLString*>(value) && !dynamic_cast<TSLLongint*>(value))
          throw EError("EventDispatcher.Play: illegal type in play list");
      }
      // Pushes each key and its value, then the count for "cdict". For an event with keys Event,
      // Name and ModalResult, that is six values followed by 3.
      for (int32_t i = 0; i < count; ++i) {
        context.PushName(event.GetNameAtIndex(i));
        TSLObject* value = event.GetObjAtIndex(i);
        if (auto* text = dynamic_cast<TSLString*>(value))
          context.PushString(text->GetText());
        else
          context.PushInt64(static_cast<TSLLongint*>(value)->GetInt64());
      }
      // The stage is set before the call, so on the next entry the procedure runs with the built
      // dictionary on the stack.
      context.SetReexec(kStageCallProcedure);
      context.PushInt64(count);
      context.CallName("cdict");
      return;
    }
    default: {
      // Covers a list emptied before this stage runs, for example by Clear.
      if (self.PlayList.empty()) {
        context.SetReexec(0);
        return;
      }
      // The name is copied before the erase. The event stayed at the front until now, so the
      // dictionary built at stage 1 and the procedure called here belong to the same event.
      const std::string procedureName = self.PlayList.front().first;
      self.PlayList.erase(self.PlayList.begin());
      // Back to stage 1 for the next event; once the list is empty there, Play ends with stage 0.
      context.SetReexec(kStageNextEvent);
      context.CallName(procedureName);
      return;
    }
  }
}

void TEventDispatcherScriptClass::Clear(TSelf& self, TContextInterface&) {
  // Clearing PlayList during a Play makes the next stage find it empty and end the Play.
  self.RecordList.clear();
  self.PlayList.clear();
}

}  // namespace tolvek
