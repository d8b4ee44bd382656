// "ArchiveManager": scripts open archive files and list, read, add, remove and write their
// entries. A script object keeps the archives it opened in an array and names them by index.
#pragma once

#include <string>
#include <vector>

#include "script/archive.h"
#include "script/script_class.h"

namespace tolvek {

// The archives one script object has opened.
class TArchiveManagerScriptObject {
public:
  // Appends an archive (retained) and answers its index.
  int64_t Add(TSLArchive* archive);
  // The archive at `index`; fails "%s.GetArchiveAt: index (%d) out of bounds (%d)".
  TSLArchive& At(int64_t index);
  const char* ClassName() const { return "TArchiveManagerScriptObject"; }

private:
  std::vector<TRef<TSLArchive>> archives_;
};

// Archives are named by their index in the object's array; entries by name or index.
class TArchiveManagerScriptClass
    : public TMethodTableClass<TArchiveManagerScriptClass, TArchiveManagerScriptObject> {
public:
  TArchiveManagerScriptClass();
  const char* ClassName() const { return "TArchiveManagerScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TArchiveManagerScriptObject;
  void GetArchive(TSelf& self, TContextInterface& context);
  void GetIndexOfName(TSelf& self, TContextInterface& context);
  void GetNameAtIndex(TSelf& self, TContextInterface& context);
  void GetFormatAtIndex(TSelf& self, TContextInterface& context);
  void GetDataAtIndex(TSelf& self, TContextInterface& context);
  void GetCount(TSelf& self, TContextInterface& context);
  void AddEntry(TSelf& self, TContextInterface& context);
  void RemoveEntryWithName(TSelf& self, TContextInterface& context);
  void RemoveEntryAtIndex(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);
  void Write(TSelf& self, TContextInterface& context);
  void AddLink(TSelf& self, TContextInterface& context);
};

// The format names scripts use: "ascii", "eascii", "unknown".
const char* ScriptFormatName(TSLStorageFormat format);

}  // namespace tolvek
