// "StorageObjectManager": scripts open, create, read and write storage objects by name. A
// script object keeps the storage objects it opened in an array and names them by index.
#pragma once

#include <string>
#include <vector>

#include "script/script_class.h"
#include "script/storage_object.h"

namespace tolvek {

// The storage objects one script object has opened.
class TStorageObjectManagerScriptObject {
public:
  // Appends a storage object (retained) and answers its index.
  int64_t Add(TSLStorageObject* object);
  // The object at `index`; fails "%s.GetObjectAt: index (%d) out of bounds (%d)".
  TSLStorageObject& At(int64_t index);
  const char* ClassName() const { return "TStorageObjectManagerScriptObject"; }

private:
  std::vector<TRef<TSLStorageObject>> objects_;
};

// Storage objects are named by their index in the object's array.
class TStorageObjectManagerScriptClass
    : public TMethodTableClass<TStorageObjectManagerScriptClass, TStorageObjectManagerScriptObject> {
public:
  TStorageObjectManagerScriptClass();
  const char* ClassName() const { return "TStorageObjectManagerScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TStorageObjectManagerScriptObject;
  void GetObject(TSelf& self, TContextInterface& context);
  void CreateObject(TSelf& self, TContextInterface& context);
  void ObjectExists(TSelf& self, TContextInterface& context);
  void SetData(TSelf& self, TContextInterface& context);
  void GetData(TSelf& self, TContextInterface& context);
  void SetFormat(TSelf& self, TContextInterface& context);
  void GetFormat(TSelf& self, TContextInterface& context);
  void GetName(TSelf& self, TContextInterface& context);
  void Read(TSelf& self, TContextInterface& context);
  void Write(TSelf& self, TContextInterface& context);
};

}  // namespace tolvek
