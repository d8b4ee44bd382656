// The object loader manager and the loader's worker.
#include "curves/object_loader.h"

#include "curves/axo_table.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/interp/sl_context.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"
#include "script/tasks/script_task.h"

namespace tolvek {

namespace {
TObjLoaderManager* currentManager = nullptr;
}

TObjLoaderManager::TObjLoaderManager() {
  // Only the first manager constructed becomes current, and only that same manager clears the
  // pointer in its destructor. A second manager made while the first exists never becomes current,
  // even after the first is gone.
  if (!currentManager) currentManager = this;
}

TObjLoaderManager::~TObjLoaderManager() {
  if (currentManager == this) currentManager = nullptr;
}

TObjLoaderManager* TObjLoaderManager::Current() noexcept { return currentManager; }

// The storage object's data is taken as a dictionary. SetInfo then keeps a reference to that
// dictionary in place of any earlier one.
void TObjLoaderManager::LoadInfo(const std::string& url) {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError(StrFormat("%s.LoadInfo: no storage manager", ClassName()));
  TRef<TSLStorageObject> object(storage->GetObject(url));
  SetInfo(*CastObj<TSLDictionary>(object->GetData()));
}

void TObjLoaderManager::SetInfo(TSLDictionary& info) { info_ = TRef<TSLDictionary>(&info); }

std::unique_ptr<TObjectLoader> TObjLoaderManager::CreateLoader() { return std::make_unique<TObjectLoader>(*this); }

// Walks the "ObjWriters" array in order and opens the first entry whose "ObjType" equals
// `objectType` exactly; entries without "ObjType" are skipped. The storage manager is only checked
// once an entry matches, so an unmatched type raises the "does not exists" error even when no
// storage manager is present.
TRef<TSLStorageObject> TObjLoaderManager::FindWriter(const std::string& objectType, bool debug) const {
  if (info_ && info_->Known("ObjWriters")) {
    TSLArray* writers = CastObj<TSLArray>(info_->GetObjWithName("ObjWriters"));
    for (int32_t i = 0; i < writers->GetCount(); ++i) {
      TSLDictionary* entry = CastObj<TSLDictionary>(writers->GetObjAtIndex(i));
      if (entry->Known("ObjType") && entry->GetStrWithName("ObjType") == objectType) {
        TStorageManager* storage = TStorageManager::Current();
        if (!storage) throw EError(StrFormat("%s.FindWriter: no storage manager", ClassName()));
        return TRef<TSLStorageObject>(storage->GetObject(entry->GetStrWithName("Name"), saRead, debug));
      }
    }
  }
  throw EError("ObjsWriter does not exists.");
}

// The worker starts at once. Each slice runs Step, which waits on signal_, so the worker idles
// until WriteObject raises the signal.
TObjectLoader::TObjectLoader(TObjLoaderManager& manager) : manager_(manager) {
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { Step(task); };
  task_->Start();
}

// The worker goes first so that Step cannot run on a half-destroyed loader. OnFinish is cleared so
// that Finished is never called on this loader again. A script task that is still busy is set to
// free itself, aborted and released, so the unique_ptr does not delete it while it runs. An idle
// one is deleted with the member.
TObjectLoader::~TObjectLoader() {
  task_.reset();
  if (scriptTask_) {
    scriptTask_->OnFinish = nullptr;
    if (scriptTask_->IsBusy()) {
      scriptTask_->SetAutoFree(true);
      scriptTask_->Abort();
      scriptTask_.release();
    }
  }
}

void TObjectLoader::WriteObject(const std::string& typeName, TSLDictionary& object, TCallback callback,
                                void* userData, bool debug, const std::string& deviceName) {
  // Example: a `typeName` equal to TAxoTable::kTypeName gives lsAxoTable (9), and any other name
  // gives lsObject (8). StartWriter later picks the writer type from this state.
  state_ = typeName == TAxoTable::kTypeName ? lsAxoTable : lsObject;
  object_ = TRef<TSLDictionary>(&object);
  debug_ = debug;
  deviceName_ = deviceName;
  callback_ = std::move(callback);
  userData_ = userData;
  // Clearing started_ and raising the signal makes the next worker slice start the writer once for
  // this request.
  started_ = false;
  signal_.SetSignal(true);
}

void TObjectLoader::Reset() {
  callback_ = nullptr;
  userData_ = nullptr;
  state_ = lsIdle;
  errorText_.clear();
  object_.Reset();
}

// The signal is lowered first, so the worker sleeps after this slice unless WriteObject raises it
// again. Any failure in StartWriter goes through Fail, so the caller still gets exactly one
// callback.
void TObjectLoader::Step(TMxTask& task) {
  signal_.SetSignal(false);
  if ((state_ == lsObject || state_ == lsAxoTable) && !started_) {
    try {
      StartWriter();
    } catch (const std::exception& failure) {
      Fail(failure.what());
    }
  }
  task.WaitFor(signal_, kMxInfinite);
}

// An existing script task is reused through Reset, and otherwise one is made. Ownership moves from
// `made` only after the cast succeeds, so a failed cast frees the new task through `made`.
// OnFinish is set on every start because the destructor clears it.
void TObjectLoader::StartWriter() {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError(StrFormat("%s: no storage manager for the writer script", ClassName()));
  if (scriptTask_) {
    scriptTask_->Reset();
  } else {
    std::unique_ptr<TScriptTaskInterface> made = storage->CreateScriptTask();
    auto* made_task = dynamic_cast<TScriptTask*>(made.get());
    if (!made_task) throw EInvalidCast();
    made.release();
    scriptTask_.reset(made_task);
  }
  scriptTask_->OnFinish = [this](TScriptTask& finished) { Finished(finished); };
  TRef<TSLContextImplementation> context = storage->CreateContext();
  TRef<TSLStorageObject> writer =
      manager_.FindWriter(state_ == lsAxoTable ? std::string(TAxoTable::kTypeName) : std::string("dsfds"), debug_);
  scriptTask_->SetDebug(debug_);
  scriptTask_->SetBlock(CastObj<TSLBlock>(writer->GetData()));
  context->SetSourceName(writer->GetName());
  scriptTask_->SetContext(context.Get());
  // The writer receives its parameters in this order: the device name, then the object.
  scriptTask_->PushParameter(MakeRef<TSLString>(deviceName_).Get());
  scriptTask_->PushParameter(object_.Get());
  // started_ is set before Start, so a throwing Start is reported through Fail once and not
  // retried on the next slice.
  started_ = true;
  scriptTask_->Start();
}

void TObjectLoader::Finished(TScriptTask& task) {
  // A raise from here would be dropped by the task: the failure path runs here instead.
  if (task.GetFailed()) return Fail(task.GetErrorText());
  // A finish that arrives when no write is pending (idle or failed) is ignored.
  if (state_ != lsObject && state_ != lsAxoTable) return;
  // The callback and user data are copied before the state is reset. A callback that calls
  // WriteObject then replaces callback_ without destroying the function that is running.
  TCallback callback = callback_;
  void* userData = userData_;
  state_ = lsIdle;
  object_.Reset();
  if (callback) callback(userData, *this);
}

// The callback runs while State() is lsFailed and ErrorText() holds the message. Reset afterwards
// returns the loader to idle and empties the text.
void TObjectLoader::Fail(const std::string& text) {
  state_ = lsFailed;
  errorText_ = text;
  TCallback callback = callback_;
  void* userData = userData_;
  if (callback) callback(userData, *this);
  Reset();
}

}  // namespace tolvek
