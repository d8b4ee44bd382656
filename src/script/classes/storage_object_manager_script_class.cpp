// The "StorageObjectManager" script class.
#include "script/classes/storage_object_manager_script_class.h"

#include "platform/text_format.h"
#include "script/classes/archive_manager_script_class.h"
#include "script/interp/context_interface.h"
#include "script/storage_manager.h"

namespace tolvek {

namespace {

// Stage of "GetObject" after "loadstoobj" has opened the object.
constexpr int32_t kStageOpened = 1;

// Scripts run without a storage manager fail here with a message instead of dereferencing null.
TStorageManager& StorageOf(TContextInterface& context) {
  TStorageManager* storage = context.GetStorageManager();
  if (!storage) throw EError("no storage manager serves this script");
  return *storage;
}

}  // namespace

// Objects are only appended, so an index stays valid for the life of the script object.
int64_t TStorageObjectManagerScriptObject::Add(TSLStorageObject* object) {
  objects_.emplace_back(object);
  return static_cast<int64_t>(objects_.size()) - 1;
}

// The bounds check uses the signed index, so negative values fail here instead of wrapping as
// size_t.
TSLStorageObject& TStorageObjectManagerScriptObject::At(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(objects_.size()))
    throw EError(StrFormat("%s.GetObjectAt: index (%d) out of bounds (%d)", ClassName(), index,
                           objects_.size()));
  return *objects_[static_cast<size_t>(index)];
}

const TStorageObjectManagerScriptClass::TMethod TStorageObjectManagerScriptClass::kMethods[] = {
    {"GetObject", &TStorageObjectManagerScriptClass::GetObject},
    {"CreateObject", &TStorageObjectManagerScriptClass::CreateObject},
    {"ObjectExists", &TStorageObjectManagerScriptClass::ObjectExists},
    {"SetData", &TStorageObjectManagerScriptClass::SetData},
    {"GetData", &TStorageObjectManagerScriptClass::GetData},
    {"SetFormat", &TStorageObjectManagerScriptClass::SetFormat},
    {"GetFormat", &TStorageObjectManagerScriptClass::GetFormat},
    {"GetName", &TStorageObjectManagerScriptClass::GetName},
    {"Read", &TStorageObjectManagerScriptClass::Read},
    {"Write", &TStorageObjectManagerScriptClass::Write},
};

TStorageObjectManagerScriptClass::TStorageObjectManagerScriptClass() : TMethodTableClass(kMethods) {}

// The operation of each method runs before its operands are popped, so that a failure leaves
// the stack as the script left it.

void TStorageObjectManagerScriptClass::GetObject(TSelf& self, TContextInterface& context) {
  // GetObject runs in two stages. At stage 0 it hands the name and access name to the script
  // procedure "loadstoobj" and sets stage kStageOpened. When the method runs again at that stage,
  // it records the object left on top, answers its index and resets the stage to 0, so the next
  // call starts afresh.
  if (context.GetReexec() == kStageOpened) {
    // "loadstoobj" left the storage object on top.
    auto* object = CastObj<TSLStorageObject>(context.ObjectAt(0));
    const int64_t result = self.Add(object);
    context.Drop(1);
    context.PushInt64(result);
    context.SetReexec(0);
    return;
  }
  // Popping and pushing in this order leaves the stack as it was, with the name below and the
  // access name on top.
  const std::string access = context.PopString();
  const std::string name = context.PopString();
  context.PushString(name);
  context.PushString(access);
  context.SetReexec(kStageOpened);
  context.CallName("loadstoobj");
}

// Answers the index of the object CreateObject returns.
void TStorageObjectManagerScriptClass::CreateObject(TSelf& self, TContextInterface& context) {
  const std::string name = context.PopString();
  context.PushInt64(self.Add(StorageOf(context).CreateObject(name)));
}

// Pushes a boolean, not an index; no object is recorded.
void TStorageObjectManagerScriptClass::ObjectExists(TSelf&, TContextInterface& context) {
  const std::string name = context.PopString();
  context.PushBoolean(StorageOf(context).ObjectExists(name));
}

// Operands: object index below, value on top. The value is held in a TRef while SetData runs.
void TStorageObjectManagerScriptClass::SetData(TSelf& self, TContextInterface& context) {
  TRef<TSLObject> value(context.ObjectAt(0));
  self.At(context.Int64At(1)).SetData(value.Get());
  context.Drop(2);
}

void TStorageObjectManagerScriptClass::GetData(TSelf& self, TContextInterface& context) {
  TRef<TSLObject> value(self.At(context.Int64At(0)).GetData());
  context.Drop(1);
  context.PushObject(value.Get());
}

void TStorageObjectManagerScriptClass::SetFormat(TSelf& self, TContextInterface& context) {
  // The format name is converted before the object is looked up, so an unknown name fails first.
  const TSLStorageFormat format = StorageFormatFromName(context.StringAt(0));
  self.At(context.Int64At(1)).SetFormat(format);
  context.Drop(2);
}

void TStorageObjectManagerScriptClass::GetFormat(TSelf& self, TContextInterface& context) {
  const std::string text = ScriptFormatName(self.At(context.Int64At(0)).GetFormat());
  context.Drop(1);
  context.PushString(text);
}

// Answers the name the stored object reports.
void TStorageObjectManagerScriptClass::GetName(TSelf& self, TContextInterface& context) {
  const std::string text = self.At(context.Int64At(0)).GetName();
  context.Drop(1);
  context.PushString(text);
}

void TStorageObjectManagerScriptClass::Read(TSelf& self, TContextInterface& context) {
  // Read calls Load and Write calls Save on the indexed object; each pops its index only after
  // that call returns.
  self.At(context.Int64At(0)).Load();
  context.Drop(1);
}

void TStorageObjectManagerScriptClass::Write(TSelf& self, TContextInterface& context) {
  self.At(context.Int64At(0)).Save();
  context.Drop(1);
}

}  // namespace tolvek
